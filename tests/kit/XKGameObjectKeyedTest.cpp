/*
 * Archives a game object by key, reads it back, and checks that its negative id, its name and its
 * name flag survive. The class is registered before archiving starts. A second, nameless object
 * shows that an unset name leaves no key behind.
 */
#include <gtest/gtest.h>

#include "kit/XKGameObject.h"
#include "platform/ClassInfo.h"

TEST(XKGameObject, KeyedArchiveKeepsIdAndName) {
    platform::ClassRegistry::shared().registerClass(XKGameObject::staticClassInfo());
    auto o = XKGameObject::create();
    o->setObjectID(-42);
    o->setName("Barracks");
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(platform::Value(o));
    ASSERT_TRUE(data);
    auto back = platform::KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    auto g = back->as<std::shared_ptr<XKGameObject>>();
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)->objectID, -42);
    EXPECT_EQ((*g)->name, "Barracks");
    EXPECT_TRUE((*g)->hasName);

    platform::KeyedArchiver coder;
    XKGameObject::create()->encodeWithCoder(coder);  // no name: only the id is written
    EXPECT_EQ(coder.values().keys(), std::vector<std::string>{"id"});
}
