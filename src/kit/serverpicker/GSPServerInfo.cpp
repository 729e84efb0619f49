/*
 * Turns entries of the downloaded server list into server objects and handles their dates. An
 * entry is checked for its two required texts, then its deployment details are flattened into one
 * dictionary of strings, with dates passed through a parse and format round trip. The expiry
 * checks parse that stored text again and compare it with the current wall time. Missing details
 * become empty strings or absent keys, which the readers treat alike.
 */
#include "kit/serverpicker/GSPServerInfo.h"

#include <cstdio>
#include <ctime>

#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

PLATFORM_CLASS_IMPL(GSPServerInfo, platform::Object)
PLATFORM_CLASS_IMPL(XKServerInfo, platform::Object)

namespace gsp {

// The %n at the end records how many characters were read and is not counted in the result of 5.
// Comparing it with the length rejects trailing text: "2024-05-01 12:30" reads 16 of 16 and
// passes, while "2024-05-01 12:30:15" stops at 16 of 19 and gives nothing.
std::optional<double> parseDateFromSQLDateString(const std::string& s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, used = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d%n", &y, &mo, &d, &h, &mi, &used) != 5 || used != static_cast<int>(s.size()))
        return std::nullopt;
    // The day is checked against 31 whatever the month; timegm carries a surplus over, so
    // "2023-02-30" becomes March 2.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 || mi < 0) return std::nullopt;
    std::tm tm{};
    // The tm structure counts years from 1900 and months from 0, so 2024-05 is stored as 124 and
    // 4.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<double>(timegm(&tm));
}

std::optional<double> parseDateFromSQLDateString(const platform::Value& text) {
    if (!text.isString()) return std::nullopt;
    return parseDateFromSQLDateString(text.string());
}

std::string parseDisplayStringFromDate(std::optional<double> date) {
    if (!date) return "";
    const std::time_t t = static_cast<std::time_t>(*date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return out;
}

// The round trip pads short fields, so "2024-5-1 9:05" comes out as "2024-05-01 09:05".
std::string normalizedDateString(const platform::Value& text) { return parseDisplayStringFromDate(parseDateFromSQLDateString(text)); }

// Falls back to the shared clock when there is no main loop.
double wallNow() {
    if (auto loop = platform::MainLoop::mainShared()) return loop->clock()->wallTime();
    return platform::Clock::shared()->wallTime();
}

}  // namespace gsp

std::shared_ptr<GSPServerInfo> GSPServerInfo::initWithJsonObject(const platform::Value& object) {
    if (!object.isDictionary()) {
        platform::logWarning("server list: skipped an entry that is not an object");
        return nullptr;
    }
    const platform::Value* name = object.find(kName);
    const platform::Value* ip = object.find(kIPAddress);
    if (!name || !name->isString() || !ip || !ip->isString()) {
        platform::logWarning("server list: skipped an entry without a text \"name\" and \"ip_address\"");
        return nullptr;
    }
    platform::Dictionary data;
    data.set(kName, platform::Value(name->string()));
    data.set(kIPAddress, platform::Value(ip->string()));
    const platform::Value* deploy = object.find("last_deploy");
    // Without a non-empty deployment object only the name and address are set, and field() gives
    // "" for the rest.
    if (deploy && deploy->isDictionary() && deploy->size() > 0) {
        auto text = [&](const char* key) {
            const platform::Value* v = deploy->find(key);
            return v && v->isString() ? v->string() : std::string();
        };
        // The commit is cut to its first six characters, "a1b2c3d4e5" to "a1b2c3"; a shorter or
        // empty text is kept whole, since substr from 0 cannot go out of range.
        data.set(kGitCommit, platform::Value(text(kGitCommit).substr(0, 6)));
        // An absent date is passed on as an empty Value, which is not text and so ends up as "".
        data.set(kDataValidDatetime, platform::Value(gsp::normalizedDateString(deploy->find(kDataValidDatetime) ? *deploy->find(kDataValidDatetime) : platform::Value())));
        data.set(kDeployDatetime, platform::Value(gsp::normalizedDateString(deploy->find(kDeployDatetime) ? *deploy->find(kDeployDatetime) : platform::Value())));
        for (const char* key : {kGitBranch, kMessage, kOwner, kDataset}) data.set(key, platform::Value(text(key)));
    }
    return initWithDictionary(std::move(data));
}

std::shared_ptr<GSPServerInfo> GSPServerInfo::initWithDictionary(platform::Dictionary data) {
    auto info = std::make_shared<GSPServerInfo>();
    info->data = std::move(data);
    return info;
}

std::string GSPServerInfo::field(const char* key) const {
    const platform::Value* v = data.find(key);
    return v && v->isString() ? v->string() : std::string();
}

// A missing state counts as reachable. One that is present must be exactly the text "running"; a
// state of another kind makes the server unreachable.
bool GSPServerInfo::isReachable() const {
    const platform::Value* state = data.find(kState);
    return !state || (state->isString() && state->string() == "running");
}

// A missing or unparsable date means the data does not expire. The bound is inclusive: data valid
// until 12:30 has expired at 12:30:00.
bool GSPServerInfo::hasDataExpired() const {
    auto valid = gsp::parseDateFromSQLDateString(field(kDataValidDatetime));
    return valid && *valid <= gsp::wallNow();
}

// The setter stores either normalized text or "", so the early return covers servers without a
// usable date.
bool XKServerInfo::hasDataExpired() const {
    if (dataValidDatetime_.empty()) return false;
    auto valid = gsp::parseDateFromSQLDateString(dataValidDatetime_);
    return valid && *valid <= gsp::wallNow();
}
