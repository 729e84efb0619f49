#include "services/RGServerResult.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(RGServerResult, platform::Object)
PLATFORM_CLASS_IMPL(RGGameInformation, platform::Object)

std::shared_ptr<RGServerResult> RGServerResult::resultWithValue(platform::Value value, const std::string& status,
                                                                platform::ObjectPtr playerData, platform::Value metadata) {
    auto r = std::make_shared<RGServerResult>();
    r->resultValue = std::move(value);
    r->playerData = std::move(playerData);
    r->metadata = std::move(metadata);
    r->statusOK_ = status == "OK";
    return r;
}

bool RGServerResult::isSuccess() const {
    if (!statusOK_) return false;
    const platform::Value* s = resultValue.isDictionary() ? resultValue.find("success") : nullptr;
    return s ? s->boolValue(false) : true;
}

const platform::Value& RGServerResult::objectForKey(std::string_view key) const {
    const platform::Value* v = resultValue.isDictionary() ? resultValue.find(key) : nullptr;
    return v ? *v : platform::Value::null();
}

bool RGServerResult::containsKey(std::string_view key) const { return resultValue.isDictionary() && resultValue.contains(key); }

std::shared_ptr<RGGameInformation> RGGameInformation::sharedInstance() {
    static std::shared_ptr<RGGameInformation> shared = std::make_shared<RGGameInformation>();
    return shared;
}

bool RGGameInformation::isPlayerRecord(const platform::Value& v) {
    if (!v.isObject() || !v.object()) return false;
    const platform::ClassInfo* player = platform::ClassRegistry::shared().find("RGPlayer");
    return player && v.object()->isKindOf(*player);
}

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
platform::Dictionary RGGameInformation::assetTypeMd5s() const {
    std::lock_guard lock(mutex_);
    return assetTypeMd5s_;
}
void RGGameInformation::setAssetTypeMd5s(platform::Dictionary d) {
    std::lock_guard lock(mutex_);
    assetTypeMd5s_ = std::move(d);
}
