// The bookmarks: keys and names, what a save or a removal sends, how replies replace the store and
// tell the listeners, the old archive's upload (kept until a reply lists each entry; a damaged file
// left alone), and the three bookmark screens.
#include <fmt/format.h>

#include <fstream>

#include "game/mapview/MapMenusTestSupport.h"
#include "game/social/QVBookmarkMenus.h"
#include "game/social/QVBookmarks.h"
#include "game/ui/QVTextField.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ui/Keyboard.h"
#include "services/QVCommand.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Writes each callback down as a word and the length of the list it was given, so a test can
// compare kind, order and size in a single vector.
struct Listener : QVBookmarksDelegate {
    void bookmarksChanged(const std::vector<std::shared_ptr<QVBookmark>>& list) override { heard.push_back("changed " + std::to_string(list.size())); }
    void bookmarksLoaded(const std::vector<std::shared_ptr<QVBookmark>>& list) override { heard.push_back("loaded " + std::to_string(list.size())); }
    std::vector<std::string> heard;
};

// Runs the bookmark code against a temporary data directory, with no server: outgoing commands are
// read from the dispatch queue by sent(), and replies are handed in by the tests through
// serverLists() or the service callbacks. Log lines and listener calls are collected for
// comparison.
class Bookmarks : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        // Saved before the switch to the temporary directory, so that TearDown can put it back.
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        for (const char* file : {"Periphery.json", "GameDialogs.json", "WidgetsText.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterBookmarkMenus();
        QVBookmarks::resetForTesting();
        QVBookmarks::addDelegate(listener);
        XKLog::sharedLog();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // Tests compare the whole of sent(), so nothing queued during set-up may remain.
        dropUnsentCommands();
    }
    void TearDown() override {
        // The sink captured this fixture by pointer, so it goes first; a line logged after the
        // fixture is gone would write into a dead vector.
        platform::setLogSink(nullptr);
        QVBookmarks::resetForTesting();
        // Put back while dir still exists, since members are destroyed only after TearDown.
        platform::Paths::setDataDir(previousDataDir);
        MapMenuTest::TearDown();
    }
    // The bookmark commands waiting to be sent: "method [params]".
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        // Cancelled batches are passed over and other services filtered out. A command reads as
        // its method, a space and its parameters as JSON, for example add_bookmark ["New",7,-2].
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->serviceName == "profile.profile")
                        out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The list is pasted as raw JSON: several records need commas between them, and an empty
    // string gives a reply with an empty list, which is not the same as a reply without one.
    static Value records(const std::string& list) { return decode(R"({"bookmarks": [)" + list + "]}"); }
    // With no name given the key is left out altogether, which makes the store fall back to the
    // default name. The name is not escaped, so it must not contain quotes or backslashes. Doubled
    // braces are fmt's way to write a single one.
    static std::string record(std::int32_t x, std::int32_t y, const std::string& name = "") {
        return fmt::format(R"({{"_explicitType": "QVBookmark", "hex_x": {}, "hex_y": {}{}}})", x, y,
                           name.empty() ? "" : R"(, "name": ")" + name + "\"");
    }
    void serverLists(const std::string& list) { QVBookmarks::notifyDataDownloaded(records(list), 0); }
    // An archive as the old client wrote it.
    void writeArchive(const std::vector<std::shared_ptr<QVBookmark>>& entries) {
        platform::Dictionary all;
        // Entries are filed under their hex key, so two for the same hex would leave just one in
        // the archive.
        for (const auto& b : entries) all.set(b->key(), Value(std::static_pointer_cast<platform::Object>(b)));
        const auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(platform::Dictionary{{"bookmarks", Value(std::move(all))}}));
        ASSERT_TRUE(data);
        // The directory has to exist before the write. A failed ASSERT here leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(platform::Paths::ensureDir(QVBookmarks::pathForBookmarksFile().parent_path()));
        ASSERT_TRUE(platform::writeFileAtomically(QVBookmarks::pathForBookmarksFile(), *data));
    }
    // Reads the file afresh on each call, so it shows what is really on disk and not what
    // QVBookmarks remembers. An unreadable file fails the test; a root without a bookmarks
    // dictionary just yields no keys.
    std::vector<std::string> archivedKeys() const {
        std::string data;
        EXPECT_TRUE(platform::readFile(QVBookmarks::pathForBookmarksFile(), data));
        std::vector<std::string> keys;
        if (auto root = platform::KeyedUnarchiver::unarchiveObjectWithData(data))
            if (const Value* all = root->find("bookmarks"); all && all->isDictionary())
                for (const auto& [key, v] : all->dictionary()) keys.push_back(key);
        return keys;
    }
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::vector<std::string> logLines;
};

// The key keeps x and y as they are, while the name shows x + y/2 with y unchanged. For (4,-3)
// that is 4 + (-1) = 3; rounding down instead would give 2. For (2,4) it is 2 + 2 = 4.
TEST_F(Bookmarks, KeysAreAxialAndDefaultNamesPlayerFacing) {
    const std::tuple<std::int32_t, std::int32_t, const char*, const char*> rows[] = {
        {4, -3, "4_-3", "(3,-3)"},  // -3/2 truncates to -1
        {2, 4, "2_4", "(4,4)"},
        {0, 0, "0_0", "(0,0)"},
        {2147483647, 2, "2147483647_2", "(2147483647,2)"},  // held at the edge, not wrapped
    };
    for (const auto& [x, y, key, name] : rows) {
        // Each reply replaces the store, so the row's bookmark is the only one in it.
        serverLists(record(x, y));
        ASSERT_EQ(QVBookmarks::bookmarks().size(), 1u);
        const auto& b = QVBookmarks::bookmarks().begin()->second;
        EXPECT_EQ(b->key(), key);
        EXPECT_EQ(b->name, name);
        EXPECT_FALSE(b->isTown());
    }
}

// A save compares with the store: same hex and name sends nothing, a known hex with another name
// becomes a rename, an unknown hex becomes an add.
TEST_F(Bookmarks, SavesAndRemovalsSendOnlyWhatTheStoreDoesNotSayAlready) {
    serverLists(record(5, 6, "Mine"));
    QVBookmarks::saveLocationAsBookmarkHexX(5, 6, "Mine");
    EXPECT_TRUE(sent().empty()) << "an equal name sends nothing";
    QVBookmarks::saveLocationAsBookmarkHexX(5, 6, "Ore");
    QVBookmarks::saveLocationAsBookmarkHexX(7, -2, "New");
    // The entry is still there to look up, because the rename above has only been queued.
    QVBookmarks::removeBookmark(*QVBookmarks::bookmarks().at("5_6"));
    // Names come before the coordinates in the parameters, and a delete carries the coordinates
    // alone.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(rename_bookmark ["Ore",5,6])", R"(add_bookmark ["New",7,-2])", "delete_bookmark [5,6]"}));
    EXPECT_EQ(QVBookmarks::bookmarks().at("5_6")->name, "Mine") << "the store changes on replies only";
    EXPECT_EQ(QVBookmarks::bookmarks().size(), 1u);
}

TEST_F(Bookmarks, RepliesReplaceTheStoreAndTellTheListeners) {
    ownTowns(2);
    serverLists(record(1, 1, "First") + "," + record(3, 3, "Old") + "," + record(3, 3, "Later"));
    EXPECT_EQ(QVBookmarks::bookmarks().size(), 2u);
    EXPECT_EQ(QVBookmarks::bookmarks().at("3_3")->name, "Later") << "the later record of a hex wins";
    auto all = QVBookmarks::allBookmarks();
    // Two towns and two saved bookmarks. The towns are joined in by allBookmarks() and are not
    // part of bookmarks().
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[0]->isTown() && all[1]->isTown()) << "towns first";

    QVBookmarks::notifyDataDownloaded(decode(R"({"towns": []})"), 0);
    EXPECT_EQ(QVBookmarks::bookmarks().size(), 2u) << "a reply without the list changes nothing";
    serverLists("");
    EXPECT_TRUE(QVBookmarks::bookmarks().empty()) << "an empty list empties the store";
    EXPECT_EQ(QVBookmarks::allBookmarks().size(), 2u) << "the towns stay";

    // Earlier replies may have left entries, and the comparison below is for the whole list.
    listener->heard.clear();
    auto shared = QVBookmarks::sharedInstance();
    // The answer to a bookmark command carries its list under player_bookmarks, whereas downloaded
    // data uses bookmarks.
    shared->serviceDidFinishBookmark(decode(R"({"player_bookmarks": [)" + record(9, 9, "Nine") + "]}"));
    shared->serviceDidFinishBookmark(decode("{}"));
    shared->serviceDidFinishBookmarkWithError("BOOKMARK_LIMIT");
    // The counts are 1 although two towns are owned: listeners get the saved bookmarks only.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"loaded 1", "changed 1", "changed 1"}));
    // Neither the reply without a list nor the error took the entry away.
    EXPECT_EQ(QVBookmarks::bookmarks().at("9_9")->name, "Nine");
}

// Follows three archived entries: (1,1) is already on the server, (2,2) is accepted and (4,-3) is
// refused. An entry leaves the file when a server list names its hex, not when its add is sent, so
// a lost or refused add can be offered again.
TEST_F(Bookmarks, TheOldArchiveIsUploadedOnceAndEachEntryLeavesOnlyWhenAReplyListsIt) {
    serverLists(record(1, 1, "Known"));
    writeArchive({QVBookmark::savedWithHexX(1, 1, "Known"), QVBookmark::savedWithHexX(2, 2, "Base"), QVBookmark::savedWithHexX(4, -3, "")});
    listener->heard.clear();
    QVBookmarks::loadBookmarks();
    auto calls = sent();
    // Sorted so that the test does not depend on the order in which the entries are uploaded.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{R"(add_bookmark ["",4,-3])", R"(add_bookmark ["Base",2,2])"})) << "known hexes send nothing";
    // Only the server's bookmark is counted; entries waiting for an answer are not in the store
    // yet.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"loaded 1"});
    EXPECT_EQ(archivedKeys(), (std::vector<std::string>{"2_2", "4_-3"})) << "the known entry leaves at once, the others wait";

    // The add of (2, 2) is answered; the other one is refused and stays for the next run.
    QVBookmarks::sharedInstance()->serviceDidFinishBookmark(decode(R"({"player_bookmarks": [)" + record(1, 1, "Known") + "," + record(2, 2, "Base") + "]}"));
    // The error says nothing about which hex it concerns. The entry stays simply because no list
    // has named it.
    QVBookmarks::sharedInstance()->serviceDidFinishBookmarkWithError("BAD_NAME");
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{"4_-3"});
    EXPECT_EQ(QVBookmarks::pendingArchiveCount(), 1u);

    // A second panel in this run reads nothing and only tells.
    dropUnsentCommands();
    listener->heard.clear();
    QVBookmarks::loadBookmarks();
    EXPECT_TRUE(sent().empty());
    // The two are (1,1) and (2,2), both from the last reply.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"loaded 2"});

    // The next run offers the refused one again.
    QVBookmarks::resetForTesting();
    // After the reset the archive is read once more. By now it holds just 4_-3, so a single add
    // goes out.
    QVBookmarks::loadBookmarks();
    EXPECT_EQ(sent(), std::vector<std::string>{R"(add_bookmark ["",4,-3])"});
    // An ordinary download clears the entry as well as the answer to an add does. The match is by
    // hex: this record has no name, and the archived one has an empty name.
    serverLists(record(4, -3));
    EXPECT_TRUE(archivedKeys().empty()) << "emptied once the server lists it";
}

// A file that cannot be used as a whole must neither send anything nor be overwritten, or the
// player's old bookmarks would be lost. A wrong entry inside a good file costs only that entry.
TEST_F(Bookmarks, ADamagedArchiveUploadsNothingAndIsLeftAsItIs) {
    const auto path = QVBookmarks::pathForBookmarksFile();
    ASSERT_TRUE(platform::Paths::ensureDir(path.parent_path()));
    const auto plist = [](const Value& root) { return *platform::KeyedArchiver::archivedDataWithRootObject(root); };
    const std::pair<const char*, std::string> files[] = {
        {"not an archive", "garbage bytes"},
        {"bookmarks of the wrong kind", plist(Value(platform::Dictionary{{"bookmarks", Value(platform::Array{Value(1)})}}))},
        {"a root of the wrong kind", plist(Value(platform::Array{Value("x")}))},
        {"too large", std::string(QVBookmarks::kMaxArchiveBytes + 1, 'x')},
    };
    for (const auto& [what, data] : files) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(platform::writeFileAtomically(path, data));
        // The archive is read once per run, so without the reset only the first file in the table
        // would be tried.
        QVBookmarks::resetForTesting();
        // Otherwise the line logged for the previous file would satisfy the check for this one.
        logLines.clear();
        QVBookmarks::loadBookmarks();
        EXPECT_TRUE(sent().empty());
        std::string after;
        ASSERT_TRUE(platform::readFile(path, after));
        // Compared as a bool so that a failure does not print the whole contents, which can be
        // larger than the archive limit.
        EXPECT_TRUE(after == data) << "the file is untouched";
        EXPECT_TRUE(logged("QVBookmarks:")) << "a line says why";
    }
    // Entries of the wrong kind are skipped; the good one goes up.
    platform::Dictionary all{{"6_6", Value(std::static_pointer_cast<platform::Object>(QVBookmark::savedWithHexX(6, 6, "Good")))},
                             {"7_7", Value("not a bookmark")}};
    ASSERT_TRUE(platform::writeFileAtomically(path, plist(Value(platform::Dictionary{{"bookmarks", Value(std::move(all))}}))));
    QVBookmarks::resetForTesting();
    QVBookmarks::loadBookmarks();
    EXPECT_EQ(sent(), std::vector<std::string>{R"(add_bookmark ["Good",6,6])"});
}

// The limit applies to the length after the edit: 24 + 1 = 25 passes, 25 + 1 = 26 does not, and
// pasting six characters at the front would make 31.
TEST_F(Bookmarks, TheCreateDialogOffersTheFriendlyNameAndTakesAtMost25Characters) {
    auto menu = QVCreateBookmarkMenu::initWithHexX(4, -3);
    menu->show();
    ASSERT_TRUE(menu->textField && menu->textField->textField());
    EXPECT_EQ(menu->textField->text(), "(3,-3)");
    auto& field = *menu->textField->textField();
    const std::string name24(24, 'a');
    field.setText(name24);
    EXPECT_EQ(menu->textFieldShouldChangeCharacters(field, {24, 0}, "b"), std::optional<bool>(true)) << "the 25th";
    // The callback only gives its answer; the test puts the accepted character in itself.
    field.setText(name24 + "b");
    EXPECT_EQ(menu->textFieldShouldChangeCharacters(field, {25, 0}, "c"), std::optional<bool>(false)) << "the 26th";
    EXPECT_EQ(menu->textFieldShouldChangeCharacters(field, {0, 0}, "pasted"), std::optional<bool>(false)) << "pasted too";

    field.setText("(3,-3)");
    menu->didTapSetBookmarkButton();
    EXPECT_FALSE(menu->isOpen());
    // The custom x delimiter is needed because the name ends in a parenthesis followed by a quote,
    // which would close a plain raw string early.
    EXPECT_EQ(sent(), std::vector<std::string>{R"x(add_bookmark ["(3,-3)",4,-3])x"});
    // Answered, the same text for the same hex sends nothing more.
    dropUnsentCommands();
    // The record has no name, so the store gives it the default (3,-3). The second dialog offers
    // that same text, and saving an equal name sends nothing.
    serverLists(record(4, -3));
    auto again = QVCreateBookmarkMenu::initWithHexX(4, -3);
    again->show();
    again->didTapSetBookmarkButton();
    EXPECT_TRUE(sent().empty());
}

// Covers the panel, which is a snapshot taken when shown, and then the edit list, whose cells turn
// taps into commands but keep showing what the store says.
TEST_F(Bookmarks, ThePanelListsTownsFirstAndTheEditListRenamesOnReturnOnly) {
    ownTowns(1);
    serverLists(record(7, 7, "Ore"));
    auto panel = QVBookmarksMenu::create();
    panel->show();
    const auto buttons = panel->bookmarkButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0]->bookmark()->isTown());
    EXPECT_EQ(buttons[1]->bookmark()->name, "Ore");
    serverLists(record(7, 7, "Ore") + "," + record(8, 8, "More"));
    // Still the town and Ore, although the store now has More too.
    EXPECT_EQ(panel->bookmarkButtons().size(), 2u) << "the panel does not follow changes";
    QVContextDialog::dismissContextDialogs();
    EXPECT_FALSE(panel->isOpen()) << "closed with the context dialogs";

    auto edit = QVEditBookmarksMenu::create();
    edit->show();
    ASSERT_TRUE(edit->tableView);
    auto& table = *edit->tableView;
    // Rows follow the same order as the panel, towns before saved bookmarks, so row 0 is the town
    // and row 1 is Ore.
    auto town = std::dynamic_pointer_cast<QVEditBookmarkCell>(edit->cellForRow(table, {0, 0}));
    auto ore = std::dynamic_pointer_cast<QVEditBookmarkCell>(edit->cellForRow(table, {0, 1}));
    ASSERT_TRUE(town && ore);
    EXPECT_TRUE(town->renameButton->isHidden() && town->deleteButton->isHidden()) << "no rename or delete for towns";
    EXPECT_FALSE(ore->renameButton->isHidden());
    // The friendly form of (7,7): 7 + 7/2 = 7 + 3 = 10, then y unchanged.
    EXPECT_EQ(ore->locationLabel->title(), "10,7") << "no parentheses";

    // Return saves; ending the edit any other way ("Done") discards.
    ore->didTapRenameButton();
    EXPECT_TRUE(ore->isEditing());
    // The reference is used again for the second edit below, so the cell has to keep the same
    // field between edits.
    auto& field = *ore->textField->textField();
    field.setText("Discarded");
    // Called without textFieldShouldReturn before it, which is what makes this a discard.
    ore->textFieldDidEndEditing(field);
    EXPECT_FALSE(ore->isEditing());
    EXPECT_TRUE(sent().empty());
    ore->didTapRenameButton();
    field.setText("Iron hill");
    ore->textFieldShouldReturn(field);
    // The rename is still unanswered, so the delete is queued behind it for the same hex.
    ore->didTapDeleteButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(rename_bookmark ["Iron hill",7,7])", "delete_bookmark [7,7]"}));
    EXPECT_EQ(ore->nameLabel->title(), "Ore") << "until the reply";
}

}  // namespace
