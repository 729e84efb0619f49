#pragma once
// The device data the install report carries. This platform has no "en0" interface, no cellular
// provider and no advertising identifier: the MAC address is "", the IP address "0.0.0.0", the
// carrier "Unknown", the country comes from the locale and the advertising id is none. The open
// device id is a random one kept in a persistent named pasteboard, shared by the user's programs.
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

class TazlinCommonData {
public:
    static constexpr const char* kOpenUDIDPasteboard = "org.tazlin.openudid";
    static constexpr const char* kOpenUDIDType = "public.utf8-plain-text";

    // Made with the options ("iTunesAppId" is read when given), replacing any earlier instance.
    static std::shared_ptr<TazlinCommonData> startWithOptions(const platform::Dictionary& options);
    static std::shared_ptr<TazlinCommonData> instance();
    static void terminate();

    // Read at creation.
    std::optional<std::string> itunesAppId;
    std::optional<std::string> idfa;
    std::optional<std::string> uniqueIdentifier;
    std::string openUDID;
    std::string macAddress;

    // Read at each call.
    std::string ipAddress() const;
    std::string osVersion() const;
    std::string deviceModel() const;
    std::string carrierName() const;
    // The provider's country, else the current locale's region; none when neither names one.
    std::optional<std::string> isoCountryCode() const;
    std::string timeZone() const;

    // The region of a locale code ("en-US", "pt_BR.UTF-8": "US", "BR"); none without one.
    static std::optional<std::string> regionOfLocale(const std::string& locale);
    // The open device id of the shared pasteboard, made and stored on first use.
    static std::string sharedOpenUDID();
};
