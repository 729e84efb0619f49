/*
 * Wraps command replies as result objects and keeps the process-wide game information. A result
 * combines the reply status with the "success" member of its value, and a batch derives its
 * outcome from the results it holds. RGGameInformation guards its fields with one mutex, which is
 * not recursive, so a method holding it must not call another that locks. The two digest checks
 * record their outcome there before they throw, and the isValid getters report it afterwards.
 */
#include "services/RGServerResult.h"

#include <algorithm>
#include <cctype>

#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/PropertyList.h"
#include "platform/StringUtils.h"
#include "services/ReplyHelpers.h"

PLATFORM_CLASS_IMPL(RGServerResult, platform::Object)
PLATFORM_CLASS_IMPL(RGGameInformation, platform::Object)
PLATFORM_CLASS_IMPL(RGBatchServerResult, RGServerResult)

std::shared_ptr<RGServerResult> RGServerResult::resultWithValue(platform::Value value, const std::string& status,
                                                                platform::ObjectPtr playerData, platform::Value metadata) {
    auto r = std::make_shared<RGServerResult>();
    r->resultValue = std::move(value);
    r->playerData = std::move(playerData);
    r->metadata = std::move(metadata);
    // An exact, case-sensitive comparison: "ok" counts as failure. A result made without this
    // function keeps the default false and so counts as failed too.
    r->statusOK_ = status == "OK";
    return r;
}

bool RGServerResult::isSuccess() const {
    if (!statusOK_) return false;
    const platform::Value* s = resultValue.isDictionary() ? resultValue.find("success") : nullptr;
    return s ? s->boolValue(false) : true;
}

// Returns a reference into resultValue, or the shared null value for an absent key, so it must not
// outlive a change of the result. Use containsKey to tell an absent key from a stored null.
const platform::Value& RGServerResult::objectForKey(std::string_view key) const {
    const platform::Value* v = resultValue.isDictionary() ? resultValue.find(key) : nullptr;
    return v ? *v : platform::Value::null();
}

bool RGServerResult::containsKey(std::string_view key) const { return resultValue.isDictionary() && resultValue.contains(key); }

std::shared_ptr<RGGameInformation> RGGameInformation::sharedInstance() {
    static std::shared_ptr<RGGameInformation> shared = std::make_shared<RGGameInformation>();
    return shared;
}

// Tested against the registered class, so records of a derived class pass as well; without a
// registered "RGPlayer" nothing passes.
bool RGGameInformation::isPlayerRecord(const platform::Value& v) {
    if (!v.isObject() || !v.object()) return false;
    const platform::ClassInfo* player = platform::ClassRegistry::shared().find("RGPlayer");
    return player && v.object()->isKindOf(*player);
}

// The lock covers the pointer, not the player it points to; the caller gets its own share of the
// object.
platform::ObjectPtr RGGameInformation::player() const {
    std::lock_guard lock(mutex_);
    return player_;
}
void RGGameInformation::updateUserWithPlayer(platform::ObjectPtr player) {
    std::lock_guard lock(mutex_);
    player_ = std::move(player);
}
bool RGGameInformation::isStartupComplete() const {
    std::lock_guard lock(mutex_);
    return isStartupComplete_;
}
void RGGameInformation::setIsStartupComplete(bool v) {
    std::lock_guard lock(mutex_);
    isStartupComplete_ = v;
}
// Returns a copy, because a reference would be read after the lock is released.
platform::Dictionary RGGameInformation::assetTypeMd5s() const {
    std::lock_guard lock(mutex_);
    return assetTypeMd5s_;
}
void RGGameInformation::setAssetTypeMd5s(platform::Dictionary d) {
    std::lock_guard lock(mutex_);
    assetTypeMd5s_ = std::move(d);
}

bool RGBatchServerResult::isSuccessForAll() const {
    // A null entry counts as a failure, while an empty batch counts as a success.
    return std::all_of(results.begin(), results.end(), [](const auto& r) { return r && r->isSuccess(); });
}

// Keyed by position in the batch, so a failure can be matched to its command. For a success, a
// null and a failure the keys are 1 and 2, and key 1 maps to a null pointer that callers must
// check.
std::map<std::size_t, std::shared_ptr<RGServerResult>> RGBatchServerResult::failedResults() const {
    std::map<std::size_t, std::shared_ptr<RGServerResult>> out;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i] || !results[i]->isSuccess()) out[i] = results[i];
    return out;
}

std::string RGErrorManager::messageForError(const platform::Error& error) {
    // The text is found in steps: a reason of "X" selects entry "X" of the table, whose "text" is
    // returned. Any step that fails ends in the general text below.
    if (error.domain == kErrorDomain && error.code == 6002) {
        const platform::Value* result = error.userInfo.find("result");
        const platform::Value* reason = result && result->isDictionary() ? result->find("reason") : nullptr;
        if (reason && reason->isString()) {
            if (auto data = platform::Bundle::main().contentsOfResource("ErrorCodesAndTexts", "plist")) {
                // A table that cannot be parsed becomes a null value, which the dictionary test on
                // the next line turns away.
                platform::Value table = platform::PropertyList::parse(*data).value_or(platform::Value());
                const platform::Value* entry = table.isDictionary() ? table.find(reason->string()) : nullptr;
                const platform::Value* text = entry && entry->isDictionary() ? entry->find("text") : nullptr;
                if (text && text->isString()) return text->string();
            }
        }
        return "Unknown error";
    }
    if (!error.domain.empty()) return "There was a problem connecting to the internet";
    return "Unknown error";
}

void RGGameInformation::initializeSharedGamePropertiesWithJson(const std::string& json, const std::string& md5) {
    // Hashed before the lock is taken, so other threads do not wait for it. The salt goes after
    // the JSON text, and that order is part of the digest.
    const std::string mine = md5_generator::generate_md5(json + md5_generator::getSalt());
    std::lock_guard lock(mutex_);
    clientPropertiesMd5_ = mine;
    // Upper-cased so that the letter case of the server's digest does not matter.
    serverPropertiesMd5_ = platform::uppercaseStringGetter(md5);
    validProperties_ = mine == serverPropertiesMd5_;
    // Thrown after the fields are set, so isValidSharedGamePropertiesMD5 gives false once the
    // exception is caught; the lock is released on the way out.
    if (!validProperties_) throw RGDigestException("SharedGamePropertiesInvalidMd5", "Invalid MD5 for shared game properties");
}

// The same check for the data changes, with its own digests and flag, so one outcome does not
// disturb the other.
void RGGameInformation::initializeDataChangesWithJson(const std::string& json, const std::string& md5) {
    const std::string mine = md5_generator::generate_md5(json + md5_generator::getSalt());
    std::lock_guard lock(mutex_);
    clientChangesMd5_ = mine;
    serverChangesMd5_ = platform::uppercaseStringGetter(md5);
    validChanges_ = mine == serverChangesMd5_;
    if (!validChanges_) throw RGDigestException("GameDataChangedMD5Validation", "Invalid MD5 for game data changes");
}

// False until a check has passed, and false again after a later one fails.
bool RGGameInformation::isValidSharedGamePropertiesMD5() const {
    std::lock_guard lock(mutex_);
    return validProperties_;
}

bool RGGameInformation::isValidGameDataChangeMD5() const {
    std::lock_guard lock(mutex_);
    return validChanges_;
}
