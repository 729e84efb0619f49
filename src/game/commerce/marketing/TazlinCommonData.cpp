/*
 * Collects device and locale facts into one shared, replaceable instance. startWithOptions fills
 * the stored fields once and publishes the object under a mutex, while the other getters work out
 * their values at each call. The open device id outlives the instance, because it is kept in a
 * named pasteboard and read back from there.
 */
#include "game/commerce/marketing/TazlinCommonData.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/Crypto.h"
#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/Pasteboard.h"

namespace {

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TazlinCommonData>& current() {
    static std::shared_ptr<TazlinCommonData> data;
    return data;
}

}  // namespace

std::shared_ptr<TazlinCommonData> TazlinCommonData::startWithOptions(const platform::Dictionary& options) {
    auto data = std::make_shared<TazlinCommonData>();
    if (const auto* id = options.find("iTunesAppId"); id && id->isString()) data->itunesAppId = id->stringValue();
    // No advertising-identifier service and no per-device identifier here.
    data->openUDID = sharedOpenUDID();
    // No "en0" interface on this platform.
    data->macAddress = "";
    // Taken only once the object is filled in, so the pasteboard work runs outside the lock and
    // instance cannot return a half-made object. Callers holding the earlier instance keep it
    // alive through their own pointer.
    std::lock_guard lock(instanceMutex());
    current() = data;
    return data;
}

std::shared_ptr<TazlinCommonData> TazlinCommonData::instance() {
    std::lock_guard lock(instanceMutex());
    return current();
}

void TazlinCommonData::terminate() {
    std::lock_guard lock(instanceMutex());
    current().reset();
}

std::string TazlinCommonData::ipAddress() const {
    // Only the "en0" and "pdp_ip0" interfaces count, and neither exists here.
    return "0.0.0.0";
}

std::string TazlinCommonData::osVersion() const {
    struct utsname name {};
    // The normal answer is the kernel's release string; the device's system version is used only
    // when uname fails.
    if (uname(&name) != 0) return platform::Device::current().systemVersion();
    return name.release;
}

std::string TazlinCommonData::deviceModel() const { return platform::Device::current().model(); }

std::string TazlinCommonData::carrierName() const { return "Unknown"; }

std::optional<std::string> TazlinCommonData::isoCountryCode() const {
    // Goes through the languages in order and takes the first that names a region: "en" then
    // "pt_BR" gives "BR".
    for (const auto& locale : platform::preferredLanguages())
        if (auto region = regionOfLocale(locale)) return region;
    return std::nullopt;
}

std::optional<std::string> TazlinCommonData::regionOfLocale(const std::string& locale) {
    const auto at = locale.find_first_of("-_");
    if (at == std::string::npos) return std::nullopt;
    std::string region;
    // Stops at the first non-letter, so "pt_BR.UTF-8" yields "BR", while "es-419" yields nothing
    // and is refused by the length check. The unsigned char casts matter because isalpha and
    // toupper are undefined for negative values.
    for (std::size_t i = at + 1; i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])); ++i)
        region.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i]))));
    if (region.size() != 2) return std::nullopt;
    return region;
}

std::string TazlinCommonData::timeZone() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff;
    char text[96];
    // An offset of 19800 seconds prints as "GMT+5:30"; for -12600 the hours carry the sign and
    // labs keeps the minutes positive, giving "GMT-3:30".
    std::snprintf(text, sizeof text, "%s (GMT%+ld:%02ld) offset %ld", local.tm_zone ? local.tm_zone : "UTC", offset / 3600,
                  std::labs(offset % 3600) / 60, offset);
    return text;
}

std::string TazlinCommonData::sharedOpenUDID() {
    auto board = platform::Pasteboard::withName(kOpenUDIDPasteboard, true);
    if (!board) return {};
    if (!board->isPersistent()) board->setPersistent(true);
    // Only the length is checked; a stored value of another size is replaced by a new id below.
    if (auto data = board->dataForType(kOpenUDIDType); data && data->size() == 40) return std::string(data->begin(), data->end());
    // 40 lower-case hex digits, as open device ids are written.
    const auto bytes = platform::crypto::randomBytes(20);
    std::string id;
    char pair[3];
    for (auto b : bytes) {
        // The zero padding keeps each byte at two digits (10 becomes "0a"), so 20 bytes make
        // exactly the 40 characters the check above expects on the next read.
        std::snprintf(pair, sizeof pair, "%02x", b);
        id += pair;
    }
    board->setData(platform::Bytes(id.begin(), id.end()), kOpenUDIDType);
    return id;
}
