#pragma once
// The base of the marketing client's conversion-tracking plugins (none is defined, so none is ever
// made), and the attribution reader built on it.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class TazlinMarketingBase {
public:
    // The user default that records, per plugin id, that its conversion was reported.
    static constexpr const char* kReportedKey = "TazlinMarketing";

    virtual ~TazlinMarketingBase() = default;
    // Takes the options under its own id and is enabled; an empty string option is an error that
    // leaves the plugin disabled, so it never starts.
    virtual void initWithOptions(const nlohmann::json& options, const std::string& pluginStringId);

    void conversionTrack();
    // The hook a plugin overrides.
    virtual void startConversionTracking() {}
    bool shouldSendConversionTrack() const;
    bool isConversionTrackReported() const;
    void reportConversionTrack();
    void clearConversionTrackRecord();

    const std::string& pluginStringId() const { return pluginStringId_; }
    bool pluginEnabled() const { return pluginEnabled_; }
    const nlohmann::json& pluginOptions() const { return options_; }

private:
    std::string pluginStringId_;
    nlohmann::json options_;
    bool pluginEnabled_ = true;
};

class TazlinFacebookHelper : public TazlinMarketingBase {
public:
    static constexpr const char* kAttributionPasteboard = "fb_app_attribution";
    static constexpr const char* kAttributionType = "public.utf8-plain-text";
    // The text of the shared "fb_app_attribution" pasteboard (never created here); none when it
    // does not exist or holds no text.
    static std::optional<std::string> getAttributionID();
};
