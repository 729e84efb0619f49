#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Object.h"

using namespace platform;

namespace {

struct MadeTally {
    int made = 0, destroyed = 0;
};

struct MadeOtherBase {
    virtual ~MadeOtherBase() = default;
    long long padding[3] = {1, 2, 3};
};

// Object is not the first base: its part of the object does not start where the object does.
class MadeProbe : public MadeOtherBase, public Object {
public:
    explicit MadeProbe(MadeTally& tally, std::string name) : name(std::move(name)), tally_(tally) { ++tally_.made; }
    ~MadeProbe() override { ++tally_.destroyed; }
    std::string name;

private:
    MadeTally& tally_;
};

class MadeRefuses : public Object {
public:
    explicit MadeRefuses(MadeTally& tally) {
        ++tally.made;
        throw std::runtime_error("refused");
    }
};

// No constructor of its own: made without arguments, its members start at zero.
class MadePlain : public Object {
public:
    int count;
    double ratio;
};

}  // namespace

TEST(MakeObject, OwnersSharesWeakReferencesAndDestructionBehaveAsWithMakeShared) {
    MadeTally tally;
    std::weak_ptr<Object> weak;
    {
        auto probe = makeObject<MadeProbe>(tally, "first");
        EXPECT_EQ(tally.made, 1);
        EXPECT_EQ(probe->name, "first");
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(probe.get()) % alignof(std::max_align_t), 0u);
        // The object knows its owner: a share from inside it counts with the first.
        auto again = probe->sharedAs<MadeProbe>();
        ASSERT_EQ(again, probe);
        EXPECT_EQ(probe.use_count(), 2);
        weak = probe->weakSelf();
        std::shared_ptr<MadeOtherBase> other = probe;
        probe.reset();
        again.reset();
        EXPECT_EQ(tally.destroyed, 0) << "a share through another base still owns it";
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST(MakeObject, AConstructorThatThrowsLeavesNothingBehind) {
    MadeTally tally;
    EXPECT_THROW(makeObject<MadeRefuses>(tally), std::runtime_error);
    EXPECT_EQ(tally.made, 1);  // the leak checker at exit shows the block was freed
}

TEST(MakeObject, MembersWithoutInitialisersStartAtZero) {
    for (int i = 0; i < 64; ++i) {
        auto plain = makeObject<MadePlain>();
        EXPECT_EQ(plain->count, 0);
        EXPECT_EQ(plain->ratio, 0.0);
        plain->count = 0x5a5a5a5a;  // left behind for the next block to be made in the same place
        plain->ratio = 7;
    }
}
