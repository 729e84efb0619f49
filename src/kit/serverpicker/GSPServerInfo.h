#pragma once
// One game server the pickers offer: a deployed QA server from the server-list service, or one of
// the fixed test servers. GSPServerInfo keeps the fields as a dictionary of strings; XKServerInfo
// (the kit selector's) keeps them typed. Dates are "yyyy-MM-dd HH:mm" text, read and written in
// UTC so that the list sorts and displays the same on every machine.
#include <memory>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

namespace gsp {
// Seconds since 1970 of a "yyyy-MM-dd HH:mm" text; nothing for null or text that does not parse.
std::optional<double> parseDateFromSQLDateString(const platform::Value& text);
std::optional<double> parseDateFromSQLDateString(const std::string& text);
// The text of a date in the same format; "" for none.
std::string parseDisplayStringFromDate(std::optional<double> date);
// The date text reformatted, or "" when missing or unparsable.
std::string normalizedDateString(const platform::Value& text);
// Now, on the main loop's wall clock (a manual clock in tests).
double wallNow();
}  // namespace gsp

class GSPServerInfo : public platform::Object {
    PLATFORM_CLASS(GSPServerInfo)
public:
    // The keys of `data`.
    static constexpr const char* kName = "name";
    static constexpr const char* kIPAddress = "ip_address";
    static constexpr const char* kGitCommit = "git_commit";
    static constexpr const char* kDataValidDatetime = "data_valid_datetime";
    static constexpr const char* kDeployDatetime = "deploy_datetime";
    static constexpr const char* kGitBranch = "git_branch";
    static constexpr const char* kMessage = "message";
    static constexpr const char* kOwner = "owner";
    static constexpr const char* kDataset = "dataset";
    static constexpr const char* kState = "state";

    GSPServerInfo() = default;
    // A server object of the list. Null (with a log line) when it is not an object or its name or
    // address is not text; other fields of the wrong kind count as missing.
    static std::shared_ptr<GSPServerInfo> initWithJsonObject(const platform::Value& object);
    static std::shared_ptr<GSPServerInfo> initWithDictionary(platform::Dictionary data);

    platform::Dictionary data;
    // The text under a key, "" when missing.
    std::string field(const char* key) const;
    std::string name() const { return field(kName); }

    bool isReachable() const;
    bool hasDataExpired() const;

    static std::optional<double> parseDateFromSQLDateString(const platform::Value& text) { return gsp::parseDateFromSQLDateString(text); }
    static std::string parseDisplayStringFromDate(std::optional<double> date) { return gsp::parseDisplayStringFromDate(date); }
};
using GSPServerInfoPtr = std::shared_ptr<GSPServerInfo>;

class XKServerInfo : public platform::Object {
    PLATFORM_CLASS(XKServerInfo)
public:
    XKServerInfo() = default;
    static std::shared_ptr<XKServerInfo> create() { return platform::makeObject<XKServerInfo>(); }

    std::string serverName, ipAddress, gitBranch, gitCommit, owner, dataset;
    bool isReachable = true;

    const std::string& message() const { return message_; }
    // Null stores "".
    void setMessage(const std::optional<std::string>& message) { message_ = message.value_or(""); }
    const std::string& dataValidDatetime() const { return dataValidDatetime_; }
    const std::string& deployDatetime() const { return deployDatetime_; }
    // Parsed and written back in the same format; "" when unparsable.
    void setDataValidDatetime(const platform::Value& text) { dataValidDatetime_ = gsp::normalizedDateString(text); }
    void setDeployDatetime(const platform::Value& text) { deployDatetime_ = gsp::normalizedDateString(text); }
    bool hasDataExpired() const;

    static std::optional<double> parseDateFromSQLDateString(const platform::Value& text) { return gsp::parseDateFromSQLDateString(text); }
    static std::string parseDisplayStringFromDate(std::optional<double> date) { return gsp::parseDisplayStringFromDate(date); }

private:
    std::string message_, dataValidDatetime_, deployDatetime_;
};
using XKServerInfoPtr = std::shared_ptr<XKServerInfo>;
