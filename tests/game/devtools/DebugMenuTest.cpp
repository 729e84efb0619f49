// The debug menu's admin forms and request order, its user grid numbering and the build line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/devtools/QVDebugMenu.h"

namespace {

// Names and ids are percent-encoded, so in "A&level=99 b" the "&", "=" and space become %26, %3D
// and %20 and the text stays within player_name. The last argument is form data already and is
// appended after a "&" as it stands; when it is empty no "&" is added.
TEST(DebugMenuForms, InsertedValuesAreEscapedSoTheyCannotSetOtherFields) {
    struct Row {
        const char* name;
        std::string form, expected;
    } rows[] = {
        {"player, no data", qvdebug::playerForm("p1", "Ann", ""), "player_id=p1&player_name=Ann&level=0&update_player_reason="},
        {"player with data", qvdebug::playerForm("p1", "Ann", "tech_id=10010"), "player_id=p1&player_name=Ann&level=0&update_player_reason=&tech_id=10010"},
        {"a name with '&' and '='", qvdebug::playerForm("p1", "A&level=99 b", ""),
         "player_id=p1&player_name=A%26level%3D99%20b&level=0&update_player_reason="},
        {"user", qvdebug::userForm("u+1", "hard_currency=5"), "user_id=u%2B1&is_tutorial_complete=1&update_user_reason=&hard_currency=5"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.form, row.expected) << row.name;
    EXPECT_EQ(qvdebug::adminAddress("http://127.0.0.1:9/", "give_all_items"), "http://127.0.0.1:9/index.php/admin/give_all_items");
    EXPECT_EQ(QVAdminToolMenu::adminToolAddress("http://h", "p 1"), "http://h/index.php/admin/player/p%201");
    EXPECT_EQ(qvdebug::requestLabelText({"add_reserves", "a=1&b=2"}), "(add_reserves)\na=1\nb=2");
}

// Positions follow from the counts: 0 and 1 are the two single methods, 2 to 17 the 16 reserves,
// 18 the commander, 19 and 20 the buildings, 21 to 31 the 11 research steps and 32 the user. A
// change to one count shifts the indexes after it.
TEST(DebugMenuForms, SuperSizeSendsItsMethodsInOrderAndCount) {
    const auto requests = qvdebug::superSizeRequests("p1", "Ann", "u1");
    std::vector<std::string> methods;
    for (const auto& r : requests) methods.push_back(r.method);
    std::vector<std::string> expected = {"update_player", "give_all_items"};
    expected.insert(expected.end(), 16, "add_reserves");
    expected.push_back("add_commander");
    expected.insert(expected.end(), 2, "update_player_buildings");
    expected.insert(expected.end(), 11, "unlock_research_up_to");
    expected.push_back("update_user");
    EXPECT_EQ(methods, expected);
    // The first and last reserve requests: units 1002 and 1017 are the ends of a run of 16.
    EXPECT_EQ(requests[2].body, qvdebug::playerForm("p1", "Ann", "town_id=1&unit=1002&count=10000"));
    EXPECT_EQ(requests[17].body, qvdebug::playerForm("p1", "Ann", "town_id=1&unit=1017&count=10000"));
    EXPECT_EQ(requests[20].body, qvdebug::playerForm("p1", "Ann", "payload%5B0%5D%5Bid%5D=2&payload%5B0%5D%5Brank%5D=10"));
    std::vector<std::string> techs;
    // The tech id is the last field's value, so the text after the last "=" is enough.
    for (std::size_t i = 21; i < 32; ++i) techs.push_back(requests[i].body.substr(requests[i].body.rfind('=') + 1));
    EXPECT_EQ(techs, (std::vector<std::string>{"10010", "10020", "10030", "10040", "10050", "10060", "10068", "10069", "10071", "10082", "10092"}));
    EXPECT_EQ(requests.back().body, "user_id=u1&is_tutorial_complete=1&update_user_reason=&hard_currency=50000000&is_tutorial_complete=1");
}

TEST(DebugMenuForms, TheUserGridNumbersDownEachColumnAndTheBuildLineMarksAnotherDataVersion) {
    // 2 columns by 3 rows: 1 2 3 down the first, 4 5 6 down the second.
    std::vector<int> numbers;
    // The number is column x rows + row + 1, with both counted from 0: column 1, row 0 of 3 rows
    // gives 1 x 3 + 0 + 1 = 4.
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r) numbers.push_back(qvdebug::userButtonNumber(c, r, 3));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The star marks a second version that differs from the first; an equal one, or none at all,
    // leaves the text plain.
    EXPECT_EQ(QVBuildInfoPopup::gameDataVersionText("qv_1", "qv_1"), "GDV: qv_1");
    EXPECT_EQ(QVBuildInfoPopup::gameDataVersionText("qv_1", "qv_2"), "GDV: qv_1*");
    EXPECT_EQ(QVBuildInfoPopup::gameDataVersionText("qv_1", std::nullopt), "GDV: qv_1");
}

}  // namespace
