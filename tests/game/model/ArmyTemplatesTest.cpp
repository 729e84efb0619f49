// Army templates: saving keeps units above 0, the keyed archive file reads back after the
// templates in memory are gone, a missing file loads empty, an unreadable one is moved aside.
#include <gtest/gtest.h>

#include <fstream>

#include "game/model/QVArmyTemplates.h"
#include "game/records/QVUnit.h"
#include "platform/KeyedArchive.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace {

class ArmyTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir_.path());
        QVArmyTemplates::resetForTesting();
    }
    void TearDown() override {
        QVArmyTemplates::resetForTesting();
        platform::Paths::setDataDir(previous_);
    }
    static std::vector<std::shared_ptr<QVUnit>> units(std::initializer_list<std::pair<int, int>> amounts) {
        std::vector<std::shared_ptr<QVUnit>> out;
        for (auto [id, amount] : amounts) out.push_back(QVUnit::initWithUnitId(id, amount));
        return out;
    }
    qvtest::TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace

TEST_F(ArmyTemplates, SavedTemplatesReadBackFromTheFile) {
    QVArmyTemplates::saveArmyAsTemplate(units({{3, 0}, {5, 12}, {5, 4}}), "Army Template #3", 2);
    const auto path = QVArmyTemplates::pathForArmyTemplatesFile();
    EXPECT_EQ(path, dir_.path() / "Documents" / "ArmyTemplates.archive");
    ASSERT_TRUE(std::filesystem::exists(path));

    // Nothing in memory, as in a new process: everything comes from the file.
    QVArmyTemplates::resetForTesting();
    EXPECT_FALSE(QVArmyTemplates::getArmyTemplates());
    QVArmyTemplates::loadArmyTemplates();
    const auto& all = QVArmyTemplates::getArmyTemplates();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    const auto& t = all->at(2);
    EXPECT_EQ(t->index, 2);
    EXPECT_EQ(t->name, "Army Template #3");
    ASSERT_EQ(t->units.size(), 2u) << "entries of one unit stay apart, amounts of 0 are left out";
    EXPECT_EQ(t->units[0]->unitId, 5);
    EXPECT_EQ(t->units[0]->amount, 12);
    EXPECT_EQ(t->units[1]->amount, 4);
    EXPECT_EQ(t->description(), "{\nname: Army Template #3\nindex: 2\n#units:2\n}");

    // The archive holds the root entry and the class names other readers look for.
    std::string data;
    ASSERT_TRUE(platform::readFile(path, data));
    auto root = platform::KeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_TRUE(root && root->isDictionary());
    EXPECT_TRUE(root->find("armyTemplates"));

    // Only zero amounts change nothing, not even that slot, nor the file.
    QVArmyTemplates::saveArmyAsTemplate(units({{7, 0}}), "Empty", 2);
    QVArmyTemplates::saveArmyAsTemplate({}, "None", 2);
    EXPECT_EQ(QVArmyTemplates::getArmyTemplates()->at(2)->name, "Army Template #3");
    std::string after;
    ASSERT_TRUE(platform::readFile(path, after));
    EXPECT_EQ(after, data);
}

TEST_F(ArmyTemplates, MissingOrUnreadableFilesLoadAsNoTemplates) {
    QVArmyTemplates::loadArmyTemplates();
    ASSERT_TRUE(QVArmyTemplates::getArmyTemplates());
    EXPECT_TRUE(QVArmyTemplates::getArmyTemplates()->empty());

    const auto path = QVArmyTemplates::pathForArmyTemplatesFile();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "not an archive";
    QVArmyTemplates::loadArmyTemplates();
    EXPECT_TRUE(QVArmyTemplates::getArmyTemplates()->empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto aside = qvtest::corruptCopyIn(path.parent_path());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(qvtest::fileText(aside), "not an archive");

    // The next save writes a new file beside the copy.
    QVArmyTemplates::saveArmyAsTemplate(units({{1, 3}}), "Again", 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(qvtest::fileText(aside), "not an archive");
}

TEST_F(ArmyTemplates, AFailedWriteKeepsTheTemplatesInMemory) {
    // Documents is a file, so nothing can be written under it.
    std::ofstream(dir_.path() / "Documents") << "in the way";
    QVArmyTemplates::saveArmyAsTemplate(units({{1, 3}}), "Kept", 4);
    ASSERT_TRUE(QVArmyTemplates::getArmyTemplates());
    EXPECT_EQ(QVArmyTemplates::getArmyTemplates()->at(4)->name, "Kept");
    EXPECT_EQ(qvtest::fileText(dir_.path() / "Documents"), "in the way");
}
