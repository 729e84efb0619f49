// The install report's payload, token, body and reply handling, without a server: the first-run
// flags across a 200 and a non-200 success, the token over the exact payload text, the body's
// escaping, and the reply read after lower-casing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <filesystem>
#include <string>

#include "game/commerce/marketing/TazlinCommonData.h"
#include "game/commerce/marketing/TazlinCrypto.h"
#include "game/commerce/marketing/TazlinMarketing.h"
#include "game/commerce/marketing/TazlinMarketingBase.h"
#include "platform/Encodings.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

using Json = nlohmann::json;

namespace {

// Plays launches of the marketing client and feeds it replies by hand, then reads the flags,
// payload, token and body it produces. A launch is one call to activate, and terminate ends it.
// The live instance is lost at terminate, while the run and retry marks survive it, which lets one
// test play several launches in a row. Each test starts with an empty temporary directory and
// cleared marks. The secret is known here, so tokens can be recomputed independently.
const std::string kSecret(64, 's');

class Marketing : public ::testing::Test {
protected:
    void SetUp() override {
        previousData_ = platform::Paths::dataDir();
        previousState_ = platform::Paths::userStateDir();
        // The paths are switched before the pasteboard and defaults are reset, and TearDown
        // restores them last, so the resets on both sides happen while the temporary directories
        // are in force.
        platform::Paths::setDataDir(dir_ / "data");
        platform::Paths::setUserStateDir(dir_ / "state");
        platform::Pasteboard::resetProcessState();
        platform::UserDefaults::resetStandard();
        TazlinMarketing::terminate();
    }
    void TearDown() override {
        TazlinMarketing::terminate();
        platform::UserDefaults::resetStandard();
        platform::Pasteboard::resetProcessState();
        platform::Paths::setDataDir(previousData_);
        platform::Paths::setUserStateDir(previousState_);
    }
    // One activation as the game starts the client.
    static void activate(bool appFirstRun) {
        // The options, the first-run value and the device id belong to the instance, so every
        // launch has to give them again after a terminate.
        TazlinMarketing::initializeWithOptions({{"gameKey", platform::Value(std::string(64, 'k'))}, {"gameSecretKey", platform::Value(kSecret)}});
        TazlinMarketing::setIsAppFirstRun(appFirstRun);
        TazlinMarketing::setDeviceID("device-1");
    }
    // Packs the flags into three characters in the order app, sdk, overall: 1 for true, 0 for
    // false and - for a value that is not a boolean. "111" is thus a complete first run.
    static std::string flags() {
        const Json p = TazlinMarketing::payloadData();
        const auto text = [&](const char* key) { return p[key].is_boolean() ? (p[key].get<bool>() ? "1" : "0") : "-"; };
        return std::string(text("is_app_first_run")) + text("is_sdk_first_run") + text("is_first_run");
    }
    // Undoes %XX escapes and copies other characters as they are. A plus sign is not turned into a
    // space, so the body must write a space as %20 to survive the round trip.
    static std::string percentDecode(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }

    qvtest::TempDir dir_;
    std::filesystem::path previousData_, previousState_;
};

TEST_F(Marketing, TheFirstRunFlagsFollowTheRepliesStatus) {
    // A first launch answered 200: all three true, then the client has run.
    activate(true);
    EXPECT_EQ(flags(), "111");
    TazlinMarketing::handleSuccess(200, R"({"clientsdkkeys": {}})");
    EXPECT_TRUE(TazlinMarketing::hasRun());
    EXPECT_FALSE(TazlinMarketing::retryFirstInstall());
    TazlinMarketing::terminate();
    activate(false);
    // The run mark outlives terminate, so this launch reports no first run at all.
    EXPECT_EQ(flags(), "000");

    // A fresh install answered 204: the next activation repeats all three, though the game is no
    // longer on its first launch; its 200 settles it.
    platform::UserDefaults::standard().removeObject(TazlinMarketing::kFirstRunKey);
    activate(true);
    // A 204 reaches the success handler but does not count as accepted: it sets the retry mark and
    // leaves the client as not run.
    TazlinMarketing::handleSuccess(204, "");
    EXPECT_TRUE(TazlinMarketing::retryFirstInstall());
    EXPECT_FALSE(TazlinMarketing::hasRun());
    TazlinMarketing::terminate();
    activate(false);
    // This launch passed false for the app's first run, yet the retry mark turns all three flags
    // back on.
    EXPECT_EQ(flags(), "111");
    TazlinMarketing::handleSuccess(200, "{}");
    EXPECT_FALSE(TazlinMarketing::retryFirstInstall());
    EXPECT_TRUE(TazlinMarketing::hasRun());

    // A failure changes nothing.
    platform::UserDefaults::standard().removeObject(TazlinMarketing::kFirstRunKey);
    // The run key was just removed, so both checks start from false and would show a failure that
    // sets either mark.
    TazlinMarketing::handleFailure("timed out");
    EXPECT_FALSE(TazlinMarketing::hasRun());
    EXPECT_FALSE(TazlinMarketing::retryFirstInstall());
}

TEST_F(Marketing, ALateReplyAfterTerminateIsHandledByAFreshInstance) {
    activate(true);
    // The reply now finds no live instance. The call is static and the run mark is stored outside
    // the instance, so the result can still be kept.
    TazlinMarketing::terminate();
    // The fresh instance holds no first-run value: a 200 still marks the client as run.
    TazlinMarketing::handleSuccess(200, "{}");
    EXPECT_TRUE(TazlinMarketing::hasRun());
    EXPECT_FALSE(TazlinMarketing::retryFirstInstall());
}

TEST_F(Marketing, ThePayloadCarriesEveryKeyWithThisPlatformsDeviceData) {
    activate(true);
    const Json p = TazlinMarketing::payloadData();
    for (const char* key : {"game_public_key", "is_app_first_run", "is_sdk_first_run", "openudid", "sdk_version", "sdk_os", "ip", "device_type",
                            "os_version", "timezone", "mac", "carrier", "orig_country", "datetime_stamp", "is_first_run", "idfa",
                            "fb_attribution_id", "tazlin_device_id"})
        EXPECT_TRUE(p.contains(key)) << key;
    // The loop above looks for 18 names, so this size also rules out a key that is not on the
    // list.
    EXPECT_EQ(p.size(), 18u);
    EXPECT_EQ(p["sdk_version"], "1.4");
    EXPECT_EQ(p["sdk_os"], "ios");
    EXPECT_EQ(p["ip"], "0.0.0.0");
    EXPECT_EQ(p["mac"], "");
    EXPECT_EQ(p["carrier"], "Unknown");
    // Missing values do not share one form: the advertising id is null, the mac an empty string
    // and the carrier a word. A server that reads them can tell these apart, so the forms must
    // stay.
    EXPECT_TRUE(p["idfa"].is_null());
    EXPECT_TRUE(p["fb_attribution_id"].is_null()) << "no attribution pasteboard";
    EXPECT_EQ(p["tazlin_device_id"], "device-1");
    EXPECT_TRUE(p["datetime_stamp"].is_number_integer());
    // The open device id is kept in its shared pasteboard: the next start finds the same.
    const std::string udid = p["openudid"].get<std::string>();
    EXPECT_EQ(udid.size(), 40u);
    // Forgets the pasteboards held in memory, as a new process would. The id can match afterwards
    // only if it was kept outside the process state.
    platform::Pasteboard::resetProcessState();
    EXPECT_EQ(TazlinCommonData::sharedOpenUDID(), udid);

    // An attribution left in the shared pasteboard is sent.
    auto board = platform::Pasteboard::withName(TazlinFacebookHelper::kAttributionPasteboard, true);
    const std::string attribution = "fb-attr-1";
    // The attribution is stored as raw bytes under its own type. The next payload picks it up
    // without a new activation, since the pasteboard is read while the payload is built.
    board->setData(platform::Bytes(attribution.begin(), attribution.end()), TazlinFacebookHelper::kAttributionType);
    EXPECT_EQ(TazlinMarketing::payloadData()["fb_attribution_id"], attribution);

    // The country comes from the locale.
    struct Row {
        const char* locale;
        std::optional<std::string> region;
    } rows[] = {{"en-US", "US"}, {"pt_BR.UTF-8", "BR"}, {"fr", std::nullopt}, {"", std::nullopt}};
    for (const auto& row : rows) EXPECT_EQ(TazlinCommonData::regionOfLocale(row.locale), row.region) << row.locale;
}

TEST_F(Marketing, TheTokenCoversTheExactPayloadTextAndTheBodyEscapesEveryReservedCharacter) {
    activate(true);
    // The text is made once and reused, because the payload holds a time stamp and a second call
    // could give different text and so a different token.
    const std::string text = TazlinMarketing::payloadData().dump();
    const std::string token = TazlinMarketing::generateTokenWithString(text);
    EXPECT_EQ(token, platform::stringSHA256(text + kSecret));
    EXPECT_EQ(token.size(), 64u);
    // The comparison of tokens is by text, so the case of the hex digits matters; lower case is
    // the rule.
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); }));
    std::string changed = text;
    // Replaces the middle character by x, or by y if it is already x, so the text is sure to
    // differ in one place.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'x' ? 'y' : 'x';
    EXPECT_NE(TazlinMarketing::generateTokenWithString(changed), token);

    const std::string body = TazlinMarketing::buildBody(text);
    ASSERT_EQ(body.rfind("data=", 0), 0u);
    const std::string encoded = body.substr(5);
    // Apart from % itself, just the unreserved URL characters may appear. A bare &, = or + would
    // be read as form syntax and damage the envelope.
    for (char c : encoded)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string("-._~%").find(c) != std::string::npos) << c;
    const Json envelope = Json::parse(percentDecode(encoded));
    EXPECT_EQ(envelope["payload"], text) << "the payload travels as the very text that was signed";
    EXPECT_EQ(envelope["token"], token);
}

TEST_F(Marketing, RepliesAreReadAfterLowerCasing) {
    activate(false);
    // The first row's keys are found only once the reply is in lower case. A non-empty error wins,
    // so keys beside it are not looked at, while an empty error string counts as none. Text that
    // is not JSON gives neither an error nor keys.
    struct Row {
        const char* reply;
        bool error, keysFound;
    } rows[] = {
        {R"({"ClientSdkKeys": {"Adjust": {"key": "v"}}})", false, true},
        {R"({"clientsdkkeys": {}})", false, true},
        {R"({"error": ["quota"], "clientsdkkeys": {}})", true, false},
        {R"({"error": "", "clientsdkkeys": {}})", false, true},
        {"not json", false, false},
        {R"({"other": 1})", false, false},
    };
    for (const auto& row : rows) {
        const auto outcome = TazlinMarketing::handleSuccess(200, row.reply);
        EXPECT_EQ(outcome.error, row.error) << row.reply;
        EXPECT_EQ(outcome.keysFound, row.keysFound) << row.reply;
        EXPECT_TRUE(TazlinMarketing::instance()->plugins.empty()) << "no plugin classes exist: " << row.reply;
    }
}

TEST_F(Marketing, TheReportGoesToALoopbackServerOnly) {
    struct Row {
        const char* base;
        std::optional<std::string> address;
    } rows[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/index.php/ostrivel/marketing"},
        {"http://localhost:9/qa/", "http://localhost:9/qa/index.php/ostrivel/marketing"},
        {"http://[::1]:9", "http://[::1]:9/index.php/ostrivel/marketing"},
        {"https://game.example.com/", std::nullopt},
        {"http://127.0.0.1.example.com/", std::nullopt},
        {"http://user@evil.example/@127.0.0.1/", std::nullopt},
        {"no address", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(TazlinMarketing::reportAddress(row.base), row.address) << row.base;
}

TEST_F(Marketing, TheCryptoHelpersKeepTheirRules) {
    EXPECT_EQ(TazlinStringCrypto::tazlinStringSHA256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The data form returns the 32 raw digest bytes, while the string form above writes them as 64
    // hex digits.
    EXPECT_EQ(TazlinStringCrypto::tazlinDataSHA256("abc").size(), 32u);
    // These two bytes split into the six-bit values 62, 63 and 60. The first two are the places
    // where the alphabets differ, + and / against - and _, and the third is 8 in both. The URL
    // form keeps its = padding.
    const std::string bytes = "\xfb\xff";
    EXPECT_EQ(TazlinDataCrypto::tazlinBase64Encoding(bytes), "+/8=");
    EXPECT_EQ(TazlinDataCrypto::tazlinBase64URLEncoding(bytes), "-_8=");
    EXPECT_EQ(TazlinDataCrypto::tazlinBase64Encoding(""), "");
    // AES takes keys of 16, 24 or 32 bytes; with 15 the helper returns an empty result.
    EXPECT_FALSE(TazlinDataCrypto::tazlinAesEncryptedDataWithKey("data", std::string(15, 'k')));
    const auto sealed = TazlinDataCrypto::tazlinAesEncryptedDataWithKey("data", std::string(32, 'k'));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 32u) << "16 bytes of IV, one block";
}

}  // namespace
