/*
 * Pins the text the player sees for durations, amounts and gold, together with a set of smaller
 * helpers for sounds, coordinates, files, bounds and points. Most tests are tables of an input and
 * its exact output, chosen around the thresholds where a format changes. Much of the code depends
 * on process-wide state, such as the string lookup, number locale, audio class and hooks. A test
 * that replaces one of these generally puts it back or clears it before it ends, so that later
 * tests start from the usual state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <vector>

#include "game/core/QVUtilsCommon.h"
#include "kit/DynamicStrings.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "support/TempDir.h"

namespace {
const std::string kInf = "\xe2\x88\x9e";

// The player's number locale for one scope ("" names none).
struct ScopedNumberLocale {
    // Setting the new list returns the old one, so saving and replacing happen in one step. An
    // empty code installs an empty list.
    explicit ScopedNumberLocale(const std::string& code)
        : previous(platform::setPreferredLanguagesForTesting(code.empty() ? std::vector<std::string>{} : std::vector<std::string>{code})) {}
    // Runs at the end of each loop pass in the tests, so the locale of one case does not reach the
    // next.
    ~ScopedNumberLocale() { platform::setPreferredLanguagesForTesting(previous); }
    std::optional<std::vector<std::string>> previous;
};

// A process-wide C++ locale that groups by twos with "'": nothing on screen may follow it.
struct OddGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    char do_decimal_point() const override { return ','; }
    // Each character is a group size by its numeric value, not a digit. A stream that followed
    // this locale would print 1234 as 12'34.
    std::string do_grouping() const override { return "\2"; }
};
}  // namespace

TEST(QVUtilsCommon, SecondsFormats) {
    // The extended form leaves out hours below one hour and swaps seconds for days from one day
    // on: 90000 s is 1 day, 1 hour, 0 minutes. The last form never splits off hours, so the same
    // value gives 1500 minutes.
    struct Case { std::int64_t s; const char* spaced; const char* spaceless; const char* extended; const char* minsec; };
    for (const Case& c : {
             Case{59, "00 : 00 : 59", "00:00:59", "00m : 59s", "00:59"},
             Case{3599, "00 : 59 : 59", "00:59:59", "59m : 59s", "59:59"},
             Case{3600, "01 : 00 : 00", "01:00:00", "01h : 00m : 00s", "60:00"},
             Case{90000, "25 : 00 : 00", "25:00:00", "1d : 01h : 00m", "1500:00"},
             Case{86399, "23 : 59 : 59", "23:59:59", "23h : 59m : 59s", "1439:59"},
             Case{-5, "00 : 00 : 00", "00:00:00", "00m : 00s", "00:00"},  // a countdown past its end
         }) {
        EXPECT_EQ(QVUtilsCommon::formattedStringFromSeconds(c.s), c.spaced) << c.s;
        EXPECT_EQ(QVUtilsCommon::spacelessFormattedStringFromSeconds(c.s), c.spaceless) << c.s;
        EXPECT_EQ(QVUtilsCommon::extendedFormattedStringFromSeconds(c.s), c.extended) << c.s;
        EXPECT_EQ(QVUtilsCommon::minutesAndSecondsFormattedStringFromSeconds(c.s), c.minsec) << c.s;
    }
    // The largest 32-bit value is the mark for "endless", and anything above it counts as endless
    // too.
    for (std::int64_t endless : {std::int64_t(2147483647), std::int64_t(1) << 40}) {
        EXPECT_EQ(QVUtilsCommon::formattedStringFromSeconds(endless), kInf);
        EXPECT_EQ(QVUtilsCommon::spacelessFormattedStringFromSeconds(endless), kInf);
        EXPECT_EQ(QVUtilsCommon::extendedFormattedStringFromSeconds(endless), kInf);
        EXPECT_EQ(QVUtilsCommon::minutesAndSecondsFormattedStringFromSeconds(endless), kInf);
    }
    // Just below the endless mark, past what 32-bit hours * 3600 would hold.
    EXPECT_EQ(QVUtilsCommon::formattedStringFromSeconds(2147483646), "596523 : 14 : 06");
}

TEST(QVUtilsCommon, HoursAndMinutesFormats) {
    // Below one hour a single unit is shown, from 24 hours on days and hours. The short form keeps
    // a zero second part, as in "1 h 0 min", while the verbose one drops it. For 1e30 the hours
    // stop at the 64-bit maximum, 9223372036854775807, which is 384307168202282325 days and 7
    // hours.
    struct Case { double hours; const char* shortText; const char* verbose; };
    for (const Case& c : {
             Case{0.01, "36 sec", "36 seconds"}, Case{0.5, "30 min", "30 minutes"},
             Case{1.0, "1 h 0 min", "1 hour"}, Case{1.5, "1 h 30 min", "1 hour 30 minutes"},
             Case{2.0, "2 h 0 min", "2 hours"}, Case{2.25, "2 h 15 min", "2 hours 15 minutes"},
             Case{24, "1 d 0 h", "1 days"}, Case{50, "2 d 2 h", "2 days 2 hours"},
             Case{1e30, "384307168202282325 d 7 h", "384307168202282325 days 7 hours"},  // saturates, no overflow
         }) {
        EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(c.hours), c.shortText) << c.hours;
        EXPECT_EQ(QVUtilsCommon::verboseFormattedStringFromHours(c.hours), c.verbose) << c.hours;
    }
    // The first value is the largest finite float widened to double, so a float maximum used as
    // "forever" reads as endless too.
    for (double endless : {3.4028234663852886e38, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(endless), kInf);
        EXPECT_EQ(QVUtilsCommon::verboseFormattedStringFromHours(endless), kInf);
    }
    EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(std::nan("")), "0 d 0 h");
    EXPECT_EQ(QVUtilsCommon::minutesToText(59), "59 min");
    EXPECT_EQ(QVUtilsCommon::minutesToText(120), "2 hr");
    EXPECT_EQ(QVUtilsCommon::minutesToText(125), "2 hr, 5 min");
}

TEST(QVUtilsCommon, FormatKeysGoThroughTheInstalledLookup) {
    std::vector<std::string> asked;
    // The English format itself is the key. Returning nullopt makes the caller fall back to that
    // key as the text, as the second call shows.
    kit::setStringLookup([&](const std::string& key) -> std::optional<std::string> {
        asked.push_back(key);
        // Numbered placeholders let a translation change the order: hours stay argument 1 and
        // minutes argument 2, wherever they appear.
        if (key == "%1$d h %2$d min") return std::string("%2$d Min. / %1$d Std.");
        return std::nullopt;
    });
    EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(1.5), "30 Min. / 1 Std.");
    EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(0.01), "36 sec");
    // The lookup captures the local vector by reference, so it is removed before that vector goes
    // out of scope.
    kit::setStringLookup(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"%1$d h %2$d min", "%1$d sec"}));
    // Placeholders without a number count through the arguments on their own, whatever the
    // numbered ones used: %d takes 3.14159 and prints 3, %@ takes "b" and %x takes 7.
    EXPECT_EQ(kit::fillPlaceholders("%2$s-%1$05.1f-%d-%@-%%-%x", {3.14159, "b", 7}), "b-003.1-3-b-%-7");
    // A missing argument prints as 0 for a number and as nothing for text, and a lone percent sign
    // at the end is kept.
    EXPECT_EQ(kit::fillPlaceholders("%3$d|%s|%", {}), "0||%");
}

TEST(QVUtilsCommon, CompactValues) {
    // The unit is chosen before rounding: 999999 is still counted in thousands and shows as 1000k,
    // and 9999.6 lies below the 10000 threshold, so it shows as 10000 and not as 10k. Whole
    // thousands such as 12000 go without a decimal.
    struct Case { double v; const char* text; };
    for (const Case& c : {
             Case{9999, "9999"}, Case{9999.6, "10000"}, Case{10000, "10k"}, Case{12345, "12.3k"}, Case{12000, "12k"},
             Case{25500, "25.5k"}, Case{99999, "100.0k"}, Case{150000, "150k"}, Case{999999, "1000k"},
             Case{1000000, "1.0M"}, Case{1500000, "1.5M"}, Case{1234567, "1.23M"}, Case{10000000, "10M"},
             Case{123456789, "123M"}, Case{2500000000.0, "2.5B"}, Case{-25000, "-25k"}, Case{1e12, "1.0B"},
             Case{0, "0"}, Case{-12, "-12"},
             Case{std::numeric_limits<double>::infinity(), "\xe2\x88\x9e"},
             Case{-std::numeric_limits<double>::infinity(), "-\xe2\x88\x9e"}, Case{std::nan(""), "0"},
         }) {
        EXPECT_EQ(QVUtilsCommon::compactValueFormat(c.v), c.text) << c.v;
    }
    EXPECT_FALSE(QVUtilsCommon::compactValueFormat(1e300).empty());  // ends, whatever it shows
    EXPECT_EQ(QVUtilsCommon::formattedStringFromResourceAmount(12345), "12.3k");
}

TEST(QVUtilsCommon, WholeNumbersUseThePlayersGrouping) {
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here.
    const std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new OddGrouping));
    // The three formats round differently. Whole amounts round down, so -1234567.2 becomes
    // -1,234,568; gold cuts toward zero and stops at the 32-bit maximum; the compact form rounds
    // to nearest, so 1234.9 becomes 1235.
    struct Case { const char* locale; double amount; const char* whole; const char* gold; const char* compact; };
    for (const Case& c : {Case{"", 1234.9, "1,234", "1,234", "1235"}, Case{"en-US", -1234567.2, "-1,234,568", "-1,234,567", "-1.23M"},
                          Case{"de-DE", 245310, "245.310", "245.310", "245k"}, Case{"de-DE", 12345, "12.345", "12.345", "12,3k"},
                          Case{"", 999.99, "999", "999", "1000"}, Case{"", 1e15, "1,000,000,000,000,000", "2,147,483,647", "1.0B"}}) {
        ScopedNumberLocale locale(c.locale);
        EXPECT_EQ(QVUtilsCommon::formattedStringFromResourceAmount(c.amount, true), c.whole) << c.locale << " " << c.amount;
        EXPECT_EQ(QVUtilsCommon::formattedStringFromGoldAmount(c.amount), c.gold) << c.locale << " " << c.amount;
        EXPECT_EQ(QVUtilsCommon::compactValueFormat(c.amount), c.compact) << c.locale << " " << c.amount;
    }
    EXPECT_EQ(QVUtilsCommon::formattedStringFromGoldAmount(std::nan("")), "0");
    // The global locale belongs to the whole process and would otherwise affect the tests that
    // follow.
    std::locale::global(previousGlobal);
}

TEST(QVUtilsCommon, ArmySoundsHexLinksAndQuickBroadcast) {
    struct Recorder : QVAbstractAudioClassProtocol {
        std::vector<std::string> played;
        void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
    };
    auto audio = std::make_shared<Recorder>();
    // Refers into the recorder, which the local pointer keeps alive after the audio class is
    // cleared further down.
    auto& played = audio->played;
    QVAbstractAudio::setAudioClass(audio);
    QVUtilsCommon::setRandomArmySounds({});
    QVUtilsCommon::playRandomSendArmySound();  // an empty list plays the deploy sound alone
    EXPECT_EQ(played, (std::vector<std::string>{"deploy_army.aifc"}));
    played.clear();
    QVUtilsCommon::setRandomArmySounds({"march1.aifc", "march2.aifc"});
    for (int i = 0; i < 20; ++i) QVUtilsCommon::playRandomSendArmySound();
    // Each of the 20 calls plays two sounds, a random one and then the deploy sound, so even
    // positions hold the random picks.
    ASSERT_EQ(played.size(), 40u);
    for (std::size_t i = 0; i < played.size(); i += 2) {
        EXPECT_TRUE(played[i] == "march1.aifc" || played[i] == "march2.aifc");
        EXPECT_EQ(played[i + 1], "deploy_army.aifc");
    }
    QVAbstractAudio::setAudioClass(nullptr);
    QVUtilsCommon::playRandomSendArmySound();  // nothing registered: nothing plays
    EXPECT_EQ(played.size(), 40u);

    struct Case { const char* text; std::optional<QVHexPair> hex; };
    // A comma is required, and parts after the second are ignored. A part that is no number reads
    // as 0, and one too large for 32 bits is held at the maximum.
    for (const Case& c : {Case{"12,-7", QVHexPair{12, -7}}, Case{" 3, 4", QVHexPair{3, 4}}, Case{"1,2,3", QVHexPair{1, 2}},
                          Case{"x,5", QVHexPair{0, 5}}, Case{"99999999999,1", QVHexPair{INT32_MAX, 1}},
                          Case{"12", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(QVUtilsCommon::parseHexCoord(c.text), c.hex) << c.text;
    }

    struct Counter : platform::Object {
        void on(const QVEvent& e) { types.push_back(e.eventType()); }
        std::vector<std::string> types;
    };
    auto counter = std::make_shared<Counter>();
    QVBroadcaster::sharedInstance().addEventListener(&Counter::on, counter, "qvMsgQuickTest");
    QVUtilsCommon::quickBroadcast("qvMsgQuickTest");
    // The event has arrived by the time quickBroadcast returns, so no loop has to run first.
    EXPECT_EQ(counter->types, (std::vector<std::string>{"qvMsgQuickTest"}));
}

TEST(QVUtilsCommon, DatesMemoryAndOlderHelpers) {
    const char* old = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid after setenv; later on it
    // serves only to tell whether TZ was set.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // The C library keeps its own copy of the zone and may not notice a changed TZ until it is
    // told to read it again.
    tzset();
    // Dates count from the start of 2001 in UTC, so 90 seconds is one minute past midnight; the
    // format leaves out the seconds.
    EXPECT_EQ(QVUtilsCommon::stringFromDate(platform::Date{90.0}), "2001-01-01 00:01");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    EXPECT_GT(QVUtilsCommon::usedMemory(), 0u);
    QVUtilsCommon::checkMemoryUsage();  // the first call logs (change from 0)
    // Straight after the first call usage has hardly changed, so nothing is logged again.
    EXPECT_FALSE(QVUtilsCommon::checkMemoryUsage().logged);
    EXPECT_TRUE(QVUtilsCommon::pixelIdForString("KrV Unique Payers"));
    EXPECT_FALSE(QVUtilsCommon::pixelIdForString("unknown"));

    qvtest::TempDir dir;
    platform::Paths::setDataDir(dir.path());
    QVUtils::writeString("a\n", "dump.txt");
    QVUtils::appendString("b\n", "dump.txt");
    // Appending to a file that does not exist creates it.
    QVUtils::appendString("new", "other.txt");
    std::string text;
    ASSERT_TRUE(platform::readFile(QVUtils::filePathForName("dump.txt"), text));
    EXPECT_EQ(text, "a\nb\n");
    ASSERT_TRUE(platform::readFile(QVUtils::filePathForName("other.txt"), text));
    EXPECT_EQ(text, "new");

    // The order is minimum x, maximum x, minimum y, maximum y, so the union takes the smaller,
    // larger, smaller and larger of each pair.
    EXPECT_EQ(QVUtils::getBoundsUnion({0, 5, -1, 1}, {-2, 3, 0, 4}), (QVUtils::Bounds{-2, 5, -1, 4}));
    EXPECT_EQ(QVUtils::roundBuffedValue(2.5f), 3);
    // Halves round away from zero on both sides, so a penalty and a bonus of equal size stay
    // symmetrical.
    EXPECT_EQ(QVUtils::roundBuffedValue(-2.5f), -3);
    auto sum = QVUtils::addDictionary({{"wood", 1.5}, {"iron", 2}}, {{"wood", 1}, {"gold", 4}});
    // Keys of the first dictionary come first in their own order, followed by those found only in
    // the second; shared keys are summed.
    EXPECT_EQ(sum.keys(), (std::vector<std::string>{"wood", "iron", "gold"}));
    EXPECT_EQ(sum["wood"].doubleValue(), 2.5);
    EXPECT_EQ(sum["gold"].doubleValue(), 4);
    // Index 5 is the time 1.25 multiplied by the last argument, 4; a zero there gives index 0.
    EXPECT_EQ(QVUtils::frameIndexAtTime(1.25, 10, 4), 5);
    EXPECT_EQ(QVUtils::frameIndexAtTime(1.0, 10, 0), 0);
}

TEST(QVUtils, PointsBetweenSpacesFromListsAndInsideGrownBounds) {
    auto root = SPSprite::create();
    auto child = SPSprite::create();
    child->setX(10);
    child->setY(20);
    child->setScaleX(2);
    root->addChild(child);
    // The child's scale applies before its offset: x is 1 * 2 + 10 = 12, and y, which is not
    // scaled, is 1 + 20 = 21.
    const SPPoint p = QVUtils::transformPoint(SPPoint(1, 1), child.get(), root.get());
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 21);
    // Unrelated trees keep the point.
    auto stranger = SPSprite::create();
    const SPPoint kept = QVUtils::transformPoint(SPPoint(3, 4), child.get(), stranger.get());
    EXPECT_FLOAT_EQ(kept.x, 3);
    EXPECT_FLOAT_EQ(kept.y, 4);

    const SPPoint q = QVUtils::arrayToPoint(platform::Array{1.5, -2, 7});
    EXPECT_FLOAT_EQ(q.x, 1.5f);
    EXPECT_FLOAT_EQ(q.y, -2);
    // An array with fewer than two elements gives no partial point: x is 0 although a 1 was
    // passed. Elements after the second are ignored.
    EXPECT_FLOAT_EQ(QVUtils::arrayToPoint(platform::Array{1}).x, 0);

    const SPRectangle r(0, 0, 10, 10);
    // A buffer of 2 grows the rectangle on each side, so x may lie between -2 and 12 with both
    // edges excluded.
    EXPECT_TRUE(QVUtils::boundsWithBufferContainPoint(r, 2, SPPoint(-1.5f, 5)));
    EXPECT_FALSE(QVUtils::boundsWithBufferContainPoint(r, 2, SPPoint(-2, 5)));  // strictly inside
    EXPECT_FALSE(QVUtils::boundsWithBufferContainPoint(r, 0, SPPoint(10, 5)));
}

TEST(QVUtilsCommon, GoldAlertsAndDismissalGoThroughTheInstalledHooks) {
    // Without a gold hook the amount reads as 0, so callers need no check of their own.
    EXPECT_EQ(QVUtilsCommon::gold(), 0);
    std::vector<std::string> seen;
    QVUtilsCommon::Hooks hooks;
    hooks.gold = [] { return 1234; };
    hooks.alert = [&](const std::string& t, const std::string& m, const std::string& b) { seen.push_back(t + "|" + m + "|" + b); };
    hooks.dismissAllDialogs = [&] { seen.push_back("dialogs"); };
    hooks.onDismissedEverything = [&] { seen.push_back("hud"); };
    QVUtilsCommon::setHooks(hooks);
    EXPECT_EQ(QVUtilsCommon::gold(), 1234);
    EXPECT_EQ(QVUtilsCommon::goldAsString(), QVUtilsCommon::formattedStringFromGoldAmount(1234));
    QVUtilsCommon::showAlertError("boom");
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    // One list records all the hooks, which also fixes their order: dialogs are dismissed before
    // the final callback runs. The title and button of the error alert are filled in by
    // showAlertError.
    EXPECT_EQ(seen, (std::vector<std::string>{"Error|boom|Ok", "dialogs", "hud"}));
    // The hooks hold references to the local list, so they must be gone before this test returns.
    QVUtilsCommon::setHooks({});
}
