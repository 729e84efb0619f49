/*
 * Exercises the row cache behind XKStaticObject, the registry that ties table names to row
 * classes, and two SQL quoting helpers. The StaticObjects fixture registers LevelRow for a table
 * and starts a loader, then each test queries through static functions and compares the returned
 * pointers, since sharing one object per row is the behaviour checked. Registry and cache are
 * reached through static functions, not through the fixture, so tests set up or reset what they
 * depend on. The registry and quoting tests need no loader.
 */
#include <gtest/gtest.h>

#include "GameDataTestSupport.h"
#include "services/XKDatabase.h"
#include "services/XKStaticObject.h"

using namespace gamedatatest;

namespace {

class LevelRow : public XKStaticObject {
    PLATFORM_CLASS(LevelRow)
public:
    static std::shared_ptr<LevelRow> create() { return std::make_shared<LevelRow>(); }
    // The base class reads its part of the row first, then this override adds its own two columns.
    // The counter goes up once per row built, which lets a test tell a cached object from a
    // rebuilt one.
    void initWithDictionary(const platform::Dictionary& row) override {
        XKStaticObject::initWithDictionary(row);
        level = static_cast<int>(xkrow::integer(row, "level"));
        rate = xkrow::real(row, "output_rate");
        ++built;
    }
    int level = 0;
    double rate = 0;
    // Shared by the whole process and not reset by the fixture, so a test must zero it before
    // counting.
    static inline int built = 0;
};

class UnregisteredRow : public XKStaticObject {
    PLATFORM_CLASS(UnregisteredRow)
public:
    static std::shared_ptr<UnregisteredRow> create() { return std::make_shared<UnregisteredRow>(); }
};

}  // namespace

PLATFORM_CLASS_IMPL(LevelRow, XKStaticObject)
PLATFORM_CLASS_IMPL(UnregisteredRow, XKStaticObject)

namespace {

class StaticObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before the start, so the class is already tied to its table when the
        // loader comes up. A failed start is fatal here, and gtest then skips the test body.
        XKGameDataLoader::registerTableName("resource_level", LevelRow::staticClassInfo());
        ASSERT_TRUE(env.loader->start());
    }
    LoaderEnvironment env;
};

}  // namespace

TEST_F(StaticObjects, RowsAreSharedBetweenQueriesAndLookups) {
    EXPECT_EQ(XKStaticObject::lookupObjectById<LevelRow>(0), nullptr);
    auto all = XKStaticObject::getAllObjectsByClass<LevelRow>();
    ASSERT_EQ(all.size(), 4u);
    auto byLevel = XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where level = 2");
    ASSERT_EQ(byLevel.size(), 1u);
    // Compares pointers, not contents: the filtered query must hand back the very object that the
    // full query built.
    EXPECT_EQ(byLevel[0], all[1]);
    EXPECT_EQ(byLevel[0]->rate, 240.25);
    EXPECT_EQ(XKStaticObject::lookupObjectById<LevelRow>(11), all[1]);
    EXPECT_EQ(XKStaticObject::lookupObjectById<LevelRow>(4242), nullptr);

    // A tail that reads like an id look-up keeps its own kind of entry, in both orders.
    EXPECT_EQ(XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where id=12").size(), 1u);
    EXPECT_NE(XKStaticObject::lookupObjectById<LevelRow>(12), nullptr);
    EXPECT_EQ(XKStaticObject::lookupObjectById<LevelRow>(13)->level, 3);
    EXPECT_EQ(XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where id=13").size(), 1u);

    // Each row was built once however many queries met it.
    XKStaticObject::clearObjectAndQueryCache();
    // Zeroed after the cache is emptied, because objects still cached would be served without
    // being built. The vector `all` keeps the earlier objects alive, so `all[1]` stays usable
    // below.
    LevelRow::built = 0;
    XKStaticObject::getAllObjectsByClass<LevelRow>();
    XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where resource_type_id = 1");
    XKStaticObject::lookupObjectById<LevelRow>(10);
    // Four rows in the table give four builds. The filtered query and the look-up of id 10 reuse
    // those objects; building afresh would push the count above 4.
    EXPECT_EQ(LevelRow::built, 4);

    auto copy = std::dynamic_pointer_cast<LevelRow>(all[1]->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objectID, 11);
    EXPECT_EQ(copy->name, "Oil field II");
    // The copy carries the id and name but not what LevelRow adds: level is 2 in the source and
    // the default 0 here.
    EXPECT_EQ(copy->level, 0);
    EXPECT_EQ(all[1]->dictionary().get<std::string>("name"), "Oil field II");
}

TEST_F(StaticObjects, CacheServesUntilEmptiedAndErrorsAreNotCached) {
    auto before = XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where level = 99");
    EXPECT_TRUE(before.empty());
    auto first = XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("");
    // Taken after two successful queries, one of them with no matching rows, as the baseline for
    // the failing query below.
    const std::size_t entries = XKStaticObject::cachedEntryCount();
    EXPECT_TRUE(XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where no_such_column = 1").empty());
    EXPECT_EQ(XKStaticObject::cachedEntryCount(), entries) << "a failed query leaves no entry";

    // With the connection gone underneath, cached answers still come back and others are empty.
    env.loader->gameDataDatabaseQueue()->close();
    EXPECT_EQ(XKStaticObject::getAllObjectsByClass<LevelRow>(), first) << "the empty tail is the no-tail entry";
    EXPECT_TRUE(XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where level = 99").empty());
    EXPECT_TRUE(XKStaticObject::getAllObjectsByClassWithWhereClause<LevelRow>("where level = 1").empty());

    // Reopening empties the cache: same rows, new objects.
    ASSERT_TRUE(env.loader->loadDatabase());
    auto again = XKStaticObject::getAllObjectsByClass<LevelRow>();
    ASSERT_EQ(again.size(), first.size());
    // `first` still owns the old objects, so their addresses cannot have been reused and different
    // pointers do prove new objects.
    EXPECT_NE(again[0], first[0]);
    EXPECT_EQ(again[0]->objectID, first[0]->objectID);

    // Without a database nothing is read and nothing cached.
    env.loader->closeCurrentDatabase();
    EXPECT_TRUE(XKStaticObject::getAllObjectsByClass<LevelRow>().empty());
    EXPECT_EQ(XKStaticObject::lookupObjectById<LevelRow>(10), nullptr);
    EXPECT_EQ(XKStaticObject::cachedEntryCount(), 0u);
    ASSERT_TRUE(env.loader->loadDatabase());
    // The null answer given for id 10 while no database was open was not remembered.
    EXPECT_NE(XKStaticObject::lookupObjectById<LevelRow>(10), nullptr);

    EXPECT_TRUE(XKStaticObject::getAllObjectsByClass<UnregisteredRow>().empty());
}

TEST_F(StaticObjects, PresetRowsAnswerWithoutTheDatabase) {
    auto a = LevelRow::create();
    a->objectID = 501;
    // The preset object is a LevelRow filed under another class's info, so the calls use the
    // overloads that take class info rather than the templates. Its id is set beforehand, and the
    // look-up of 501 finds it by that id.
    XKStaticObject::setAllObjects(UnregisteredRow::staticClassInfo(), {a});
    EXPECT_EQ(XKStaticObject::getAllObjectsByClass(UnregisteredRow::staticClassInfo()).size(), 1u);
    EXPECT_EQ(XKStaticObject::lookupObjectById(UnregisteredRow::staticClassInfo(), 501), a);
    // Replaces the preset with an empty list, so that row 501 does not linger for tests that run
    // later.
    XKStaticObject::setAllObjects(UnregisteredRow::staticClassInfo(), {});
}

TEST(TableRegistry, NamesAndClasses) {
    XKGameDataLoader::registerTableName("registry_test", UnregisteredRow::staticClassInfo());
    EXPECT_EQ(XKGameDataLoader::classFromTableType("registry_test"), &UnregisteredRow::staticClassInfo());
    EXPECT_EQ(XKGameDataLoader::tableNameFromClassType(UnregisteredRow::staticClassInfo()), "registry_test");
    // Registering a name again moves it to the new class and also drops the reverse entry:
    // UnregisteredRow then has the empty name, not a stale "registry_test".
    XKGameDataLoader::registerTableName("registry_test", LevelRow::staticClassInfo());
    EXPECT_EQ(XKGameDataLoader::classFromTableType("registry_test"), &LevelRow::staticClassInfo());
    EXPECT_EQ(XKGameDataLoader::tableNameFromClassType(UnregisteredRow::staticClassInfo()), "");
    EXPECT_EQ(XKGameDataLoader::classFromTableType("no_such_table"), nullptr);
}

// The enclosing quote character is doubled inside the text: single quotes for a string value,
// double quotes for an identifier.
TEST(SqlText, QuotingAndIdentifiers) {
    EXPECT_EQ(xkSqlQuoted("IT'S"), "'IT''S'");
    EXPECT_EQ(xkSqlIdentifier("a\"b"), "\"a\"\"b\"");
}
