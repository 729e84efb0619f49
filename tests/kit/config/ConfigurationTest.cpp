/*
 * Checks how named configurations are found, decrypted, inherited and applied to objects. A name
 * goes through the shared index to the file that lists it, that file is read when one of its
 * configurations is first needed, and the values land on a ConfigTestPanel with parents applied
 * before children. The shared index and the current device are process-wide, so the fixture
 * installs a new index before a test and resets both afterwards. Read counts on the index show
 * when files are loaded, and pointer comparisons show when an instance is reused or replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ConfigFixtures.h"
#include "kit/config/XKObject.h"
#include "platform/Crypto.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

using namespace configtest;
using platform::Device;
using platform::DeviceKind;

namespace {

// Gives a test its own index, so read counts start at zero and nothing loaded by an earlier test
// is visible.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpConfigTests();
        // Saved because a test may switch the device; TearDown puts this value back for whatever
        // runs next in the process.
        saved_ = Device::current();
        index_ = bundleIndex();
        // XKConfiguration::configurationNamed and setConfigurationName take no index argument and
        // resolve through this shared one, so it must be set before a test body uses either.
        XKConfigurationIndex::setSharedIndex(index_);
    }
    void TearDown() override {
        Device::setCurrent(saved_);
        XKConfigurationIndex::setSharedIndex(nullptr);
    }
    // An unknown name does not fail here: the panel comes back with its default values and has not
    // been woken.
    std::shared_ptr<ConfigTestPanel> apply(const std::string& name) {
        auto panel = ConfigTestPanel::create();
        panel->setConfigurationName(name);
        return panel;
    }
    Device saved_;
    std::shared_ptr<XKConfigurationIndex> index_;
};

TEST_F(ConfigurationTest, BuildEncryptedIndexListsEveryConfiguration) {
    auto names = index_->allConfigs();
    EXPECT_NE(std::find(names.begin(), names.end(), "TestPanel"), names.end());
    EXPECT_EQ(index_->resourceNameForConfigurationName("TestWidget"), "TestWidgets");
    EXPECT_EQ(index_->resourceNameForConfigurationName("Nowhere"), "");
    EXPECT_EQ(XKConfiguration::configurationNamed("Nowhere"), nullptr);
    EXPECT_EQ(index_->fileReads(), 0u);  // a name no file lists reads nothing
}

TEST_F(ConfigurationTest, ParentsApplyFirstAndChildrenOverride) {
    // The wake list is static and shared by all panels, so entries from earlier work must go
    // before the count of six below can hold.
    ConfigTestPanel::wakes().clear();
    auto panel = apply("TestPanel");
    EXPECT_EQ(panel->title, "panel");
    EXPECT_EQ(panel->level, 2);  // from TestMiddle, over TestBase's 1
    // Array values append instead of replacing, so the "a" and "b" of TestBase stay in front of
    // what a descendant adds.
    EXPECT_EQ(panel->tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(panel->frame, (CGRect{{0, 0}, {320, 44}}));
    ASSERT_TRUE(panel->child);
    EXPECT_EQ(panel->child->title, "child of middle");  // the parent's sub-object, refined
    EXPECT_EQ(panel->child->level, 9);
    ASSERT_TRUE(panel->second);
    EXPECT_EQ(panel->second->title, "widget");  // the named parent applied first...
    EXPECT_EQ(panel->second->level, 7);         // ...then the member's own values

    // Every touched object hears of the caller's configuration once, then each gets the plain call
    // once, the nested ones before the root: a widget built inside another's layout finishes as
    // one built alone, before the one holding it.
    auto panelConfig = XKConfiguration::configurationNamed("TestPanel");
    for (auto* o : {panel.get(), panel->child.get(), panel->second.get()}) {
        ASSERT_EQ(o->awakened.size(), 1u);
        // Comparing addresses works because the index hands out the same instance for a name once
        // its file is loaded.
        EXPECT_EQ(o->awakened[0], panelConfig.get());
        EXPECT_EQ(o->plainAwakes, 1);
    }
    const auto& wakes = ConfigTestPanel::wakes();
    // Three objects times two calls. This is an ASSERT because back() below needs a list that is
    // not empty.
    ASSERT_EQ(wakes.size(), 6u);
    // The bool is false for a call that carries the configuration and true for the plain one, so
    // entries 0 to 2 must be false and 3 to 5 true.
    for (std::size_t i = 0; i < wakes.size(); ++i) EXPECT_EQ(wakes[i].second, i >= 3) << "the configuration's calls come first";
    EXPECT_EQ(wakes.back().first, panel.get()) << "the root wakes last";

    EXPECT_TRUE(panelConfig->verified());
    EXPECT_TRUE(panelConfig->localized());
    EXPECT_FALSE(panelConfig->cached());
    EXPECT_EQ(panelConfig->parentName(), "TestMiddle");
    EXPECT_EQ(panelConfig->requestedClassName(), "ConfigTestPanel");  // inherited from TestBase
    EXPECT_EQ(panelConfig->requestedClass(), &ConfigTestPanel::staticClassInfo());
}

// Applying is not idempotent for arrays: the second pass appends "a", "b" again with no check for
// duplicates. Scalars are simply overwritten.
TEST_F(ConfigurationTest, ApplyingTwiceAddsArrayElementsTwice) {
    auto panel = apply("TestBase");
    panel->setConfigurationName("TestBase");
    EXPECT_EQ(panel->tags, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(ConfigurationTest, FileIsReadOnceAndMissingNamesAreRemembered) {
    apply("TestBase");
    apply("TestMiddle");
    // One read covers both names, because the first lookup loads the whole file and the second
    // finds its configuration already there.
    EXPECT_EQ(index_->fileReads(), 1u);
    // Listed in the index but absent from its file: one more read, then the miss is remembered.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(XKConfiguration::configurationNamed("TestListedOnly"), nullptr);
    EXPECT_EQ(index_->fileReads(), 2u);
    // A new index has remembered no misses. It is asked directly, since the static lookup would go
    // to the shared index instead; its single read serves both calls.
    auto fresh = bundleIndex();
    EXPECT_EQ(fresh->configurationNamed("TestListedOnly"), nullptr);
    EXPECT_EQ(fresh->configurationNamed("TestListedOnly"), nullptr);
    EXPECT_EQ(fresh->fileReads(), 1u);
}

TEST_F(ConfigurationTest, DeviceVariantsBySuffix) {
    struct Case {
        DeviceKind kind;
        const char* title;
    } cases[] = {{DeviceKind::Tablet, "menu for tablets"}, {DeviceKind::TallPhone, "menu"}, {DeviceKind::Phone, "menu"}};
    for (const auto& c : cases) {
        Device::setCurrent(Device(c.kind));
        // An index keeps what it has loaded, so a new one is made after each device switch.
        // Reusing the first would return the tablet title for the phones too.
        auto index = bundleIndex();
        XKConfigurationIndex::setSharedIndex(index);
        EXPECT_EQ(apply("TestMenu")->title, c.title);
        // Exactly one read means a single variant is opened for the device, not the general file
        // plus a special one.
        EXPECT_EQ(index->fileReads(), 1u);
    }
}

TEST_F(ConfigurationTest, CachedConfigurationSharesOneInstance) {
    auto c = XKConfiguration::configurationNamed("TestCachedPanel");
    ASSERT_TRUE(c && c->cached());
    auto a = xkCreateInstanceWithConfiguration(ConfigTestPanel::staticClassInfo(), c);
    auto b = xkCreateInstanceWithConfiguration(ConfigTestPanel::staticClassInfo(), c);
    EXPECT_EQ(a, b);
    // The static cast is valid because the instance was created from ConfigTestPanel's own class
    // info.
    EXPECT_EQ(std::static_pointer_cast<ConfigTestPanel>(a)->title, "shared");
    // An uncached configuration makes a new instance each time.
    auto w = XKConfiguration::configurationNamed("TestWidget");
    // Both results stay alive until the comparison is done, so the second object cannot reuse the
    // first one's address and look equal by chance.
    EXPECT_NE(xkCreateInstanceWithConfiguration(ConfigTestPanel::staticClassInfo(), w),
              xkCreateInstanceWithConfiguration(ConfigTestPanel::staticClassInfo(), w));
}

// The default configuration is looked up by class name, with "$" and what follows dropped, so
// "ConfigTestPanel$special" is looked up as "ConfigTestPanel". When a class has none, the search
// moves on to its parent class and gives null once the chain runs out.
TEST_F(ConfigurationTest, ClassDefaultConfigurationCutsAtDollar) {
    platform::ClassInfo variant("ConfigTestPanel$special", &ConfigTestPanel::staticClassInfo());
    platform::ClassInfo unnamed("SomethingElse", &ConfigTestPanel::staticClassInfo());
    auto expected = XKConfiguration::configurationNamed("ConfigTestPanel");
    ASSERT_TRUE(expected);
    EXPECT_EQ(xkDefaultClassConfiguration(variant), expected);
    EXPECT_EQ(xkDefaultClassConfiguration(unnamed), expected);  // the parent class's
    EXPECT_EQ(xkDefaultClassConfiguration(platform::Object::staticClassInfo()), nullptr);
}

TEST_F(ConfigurationTest, ParentLoopsAndMissingParentsAreRefusedCleanly) {
    auto panel = apply("TestLoopA");  // A inherits B inherits A: the loop is cut, both apply once
    EXPECT_EQ(panel->title, "loop a");
    EXPECT_EQ(panel->level, 5);
    // Neither member of the loop names a class, so the search through the parents has to stop by
    // itself and end with an empty name.
    EXPECT_EQ(XKConfiguration::configurationNamed("TestLoopA")->requestedClassName(), "");

    auto other = ConfigTestPanel::create();
    // A bad name raises only when it stands inside a configuration, where the message can give the
    // class and property. The same kind of name passed in directly is ignored, as the last case
    // shows.
    try {
        other->setConfigurationName("TestBadParent");
        FAIL() << "a missing parent inside a configuration must raise";
    } catch (const XKPropertyException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown configuration NoSuchConfiguration requested for property ConfigTestPanel.second"),
                  std::string::npos);
    }
    // No configuration: nothing is applied and nobody is woken.
    auto idle = apply("Nowhere");
    EXPECT_EQ(idle->plainAwakes, 0);
}

TEST_F(ConfigurationTest, StringValuesNameConfigurations) {
    auto panel = ConfigTestPanel::create();
    // This configuration is built from text and is in no index, yet the names in its values are
    // still resolved through the shared index.
    auto c = XKConfiguration::create("Inline", R"({"child": "TestWidget", "second": "NotAConfiguration"})");
    xkSetConfiguration(panel, c);
    ASSERT_TRUE(panel->child);
    EXPECT_EQ(panel->child->title, "widget");
    ASSERT_TRUE(panel->second);  // a plain instance when no configuration has the name
    EXPECT_EQ(panel->second->title, "");
    // An existing object takes the named configuration in place.
    auto before = panel->child;
    // Only the contents of the child change: the title goes from "widget" to "menu" while the
    // pointer stays, so others holding the child keep a valid object.
    xkSetConfiguration(panel, XKConfiguration::create("Again", R"({"child": "TestMenu"})"));
    EXPECT_EQ(panel->child, before);
    EXPECT_EQ(panel->child->title, "menu");
}

TEST_F(ConfigurationTest, EncryptedFormRefusesOtherKeysAndDamage) {
    const std::string plain = R"({"Files": ["A"]})";
    const std::string sealed = xkconfig::encrypt(plain);
    // The plain text is exactly 16 bytes, one full block, and padding then adds a whole second
    // block, which makes the ciphertext 32 bytes.
    EXPECT_EQ(sealed.size(), 16u + 32u + 32u);  // IV, two cipher blocks, the tag
    // The first 16 bytes are skipped so that a different IV alone cannot satisfy this; the
    // ciphertext itself has to differ.
    EXPECT_NE(sealed.substr(16), xkconfig::encrypt(plain).substr(16));  // a fresh IV each time
    EXPECT_EQ(xkconfig::decrypt(sealed), plain);
    // 20 bytes cannot hold even the IV and the tag, which take 48 together, so the length must be
    // checked before anything is sliced.
    EXPECT_EQ(xkconfig::decrypt(sealed.substr(0, 20)), std::nullopt);
    EXPECT_EQ(xkconfig::decrypt(sealed.substr(0, sealed.size() - 32)), std::nullopt);  // the tag cut off
    EXPECT_EQ(xkconfig::decrypt(""), std::nullopt);
    // Other keys are refused every time, not only when the padding happens to be wrong.
    for (int i = 0; i < 3000; ++i) {
        // With the usual block padding, a wrong key gives a valid-looking ending about once in 256
        // tries. In 3000 rounds roughly a dozen keys would get through if padding were the only
        // check.
        const auto key = platform::crypto::randomBytes(32);
        ASSERT_EQ(xkconfig::decrypt(sealed, platform::crypto::hex(key)), std::nullopt) << i;
    }
    // So is any one changed bit, in the IV, the ciphertext or the tag.
    for (std::size_t at = 0; at < sealed.size(); ++at)
        for (const unsigned char bit : {0x01, 0x80}) {
            // Starts from an intact copy each time, so exactly one bit differs. Over 80 bytes and
            // two bits that makes 160 variants.
            std::string damaged = sealed;
            damaged[at] = static_cast<char>(damaged[at] ^ bit);
            ASSERT_EQ(xkconfig::decrypt(damaged), std::nullopt) << at;
        }

    // An index written under another key gives an empty index, not a crash.
    qvtest::TempDir dir;
    const auto path = dir.path() / "ConfigIndex.jsonc";
    ASSERT_TRUE(platform::writeFileAtomically(path, xkconfig::encrypt(plain, std::string(64, 'k'))));
    auto index = XKConfigurationIndex::createWithEncryptedIndexFile(path);
    EXPECT_TRUE(index->allConfigs().empty());
    // A listed file that is damaged contributes nothing.
    ASSERT_TRUE(platform::writeFileAtomically(path, xkconfig::encrypt(R"({"Broken": ["X"]})")));
    // The JSON stops in the middle of an object but is encrypted under the default key, so
    // decryption succeeds and it is the parsing that fails.
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "Broken.jsonc", xkconfig::encrypt(R"({"X": {"title": )")));
    index = XKConfigurationIndex::createWithEncryptedIndexFile(path);
    EXPECT_EQ(index->configurationNamed("X"), nullptr);
}

TEST_F(ConfigurationTest, PlainFilesLoadForToolsAndReloadInPlace) {
    qvtest::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "ConfigIndex.json", R"({"Plain": ["A", "B"]})"));
    // The keys carry more than a name: what follows "#" is not part of it, what follows ":" is the
    // parent, and ",c" marks the configuration as cached.
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "Plain.json", R"({"A#ConfigTestPanel": {"level": 1}, "B:A,c": {"title": "b"}})"));
    auto index = XKConfigurationIndex::createWithIndexFile(dir.path() / "ConfigIndex.json");
    auto file = index->fileForConfigurationName("B");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "Plain");
    // Finding the file for a name does not read it; the call to configurations() below triggers
    // the load.
    EXPECT_FALSE(file->isLoaded());
    ASSERT_EQ(file->configurations().size(), 2u);
    EXPECT_TRUE(index->isLoaded("A") && index->isLoaded("B"));
    auto b = file->configurations()[1];
    EXPECT_EQ(b->parentName(), "A");
    EXPECT_TRUE(b->cached());
    // The body is returned as written in the file, spacing included, without the level that would
    // come from parent A.
    EXPECT_EQ(b->jsonData(), R"({"title": "b"})");
    file->loadConfigurations();  // read again: the same two, replaced
    EXPECT_EQ(file->configurations().size(), 2u);
    // b still holds the old object, so its address cannot be reused and a different pointer proves
    // that a new one was made.
    EXPECT_NE(file->configurations()[1], b);
}

TEST_F(ConfigurationTest, OverlayIndexReplacesTheFilesItLists) {
    qvtest::TempDir data;
    // The data folder is process-wide and TearDown does not restore it, so the test keeps the old
    // value and sets it back itself.
    const auto savedData = platform::Paths::dataDir();
    platform::Paths::setDataDir(data.path());
    const auto overlay = platform::Paths::caches() / "overlay";
    std::filesystem::create_directories(overlay);
    ASSERT_TRUE(platform::writeFileAtomically(overlay / "ConfigIndex.jsonc", xkconfig::encrypt(R"({"TestWidgets": ["TestWidget"]})")));
    ASSERT_TRUE(platform::writeFileAtomically(overlay / "TestWidgets.jsonc", xkconfig::encrypt(R"({"TestWidget": {"title": "downloaded"}})")));

    // Loads the bundled file first, so the switch below has to displace a configuration that is
    // already in memory.
    EXPECT_EQ(apply("TestWidget")->title, "widget");
    index_->setCacheIndexDir("overlay");
    EXPECT_EQ(apply("TestWidget")->title, "downloaded");  // read again, from the caches folder
    // One read for the bundled file and one for the overlay's. Reading an index is not counted.
    EXPECT_EQ(index_->fileReads(), 2u);
    platform::Paths::setDataDir(savedData);
}

}  // namespace

// An unknown name still yields a usable object, but it keeps its defaults and gets no wake call,
// whereas a known one is woken once.
TEST_F(ConfigurationTest, InitialisersMakePlainObjectsThenApplyTheNamedConfiguration) {
    auto panel = initWithConfigurationNamed<ConfigTestPanel>("TestPanel");
    EXPECT_EQ(panel->title, "panel");
    EXPECT_EQ(panel->level, 2);
    EXPECT_EQ(panel->plainAwakes, 1);
    auto plain = initWithConfigurationNamed<ConfigTestPanel>("Nowhere");
    EXPECT_EQ(plain->title, "");
    EXPECT_EQ(plain->plainAwakes, 0);
}
