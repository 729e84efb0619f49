#pragma once
// Tells the game server when the device's identifiers changed, so that it moves the account from
// the old identifiers to the new ones. The last identifiers seen are kept in the user defaults
// ("xkiphoneudid", "xkudid"); a change sends one signed GET to the server's transfer address.
#include <memory>
#include <optional>
#include <string>

#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/UserDefaults.h"

struct XKAutoAccountXferDelegate {
    virtual ~XKAutoAccountXferDelegate() = default;
    virtual void onAutoAccountXferComplete() {}
    virtual void onAutoAccountXferFail() {}
    virtual void onAutoAccountXferNotNecessary() {}
};

class XKAutoAccountXfer : public platform::Object, public XKAutoAccountXferDelegate {
    PLATFORM_CLASS(XKAutoAccountXfer)
public:
    static constexpr const char* kStoredDeviceKey = "xkiphoneudid";
    static constexpr const char* kStoredKitKey = "xkudid";

    struct Options {
        std::shared_ptr<platform::HttpClient> http;   // default: the shared client
        std::shared_ptr<platform::MainLoop> loop;     // default: the main loop
        platform::UserDefaults* defaults = nullptr;   // default: the standard defaults
        std::string salt;                             // default: the build's transfer salt
    };

    static std::shared_ptr<XKAutoAccountXfer> create(std::weak_ptr<XKAutoAccountXferDelegate> delegate);
    static std::shared_ptr<XKAutoAccountXfer> create(std::weak_ptr<XKAutoAccountXferDelegate> delegate, Options options);

    // When the identifiers changed, asks the server to move the account; otherwise tells the
    // delegate that nothing was necessary.
    void transferAccountForUdidIfNecessary(const std::string& iphoneUdid, const std::string& velmoroUdid,
                                           const std::string& serverUrl);
    // The first call stores the identifiers and answers false.
    bool udidNeedsTransfer(const std::string& iphoneUdid, const std::string& velmoroUdid);

    std::optional<std::string> storediPhoneUdid() const;
    std::optional<std::string> storedvelmoroUdid() const;
    void storeiPhoneUdid(const std::string& udid);
    void storevelmoroUdid(const std::string& udid);

    // Lower-case hex MD5 of "salt,newDevice,newKit,oldDevice,oldKit".
    static std::string digest(const std::string& salt, const std::string& newDevice, const std::string& newKit,
                              const std::string& oldDevice, const std::string& oldKit);
    // The base address followed by the transfer path and the five components, each escaped.
    static std::string requestURL(const std::string& serverUrl, const std::string& newDevice, const std::string& newKit,
                                  const std::string& oldDevice, const std::string& oldKit, const std::string& digest);

    XKAutoAccountXfer(std::weak_ptr<XKAutoAccountXferDelegate> delegate, Options options);

private:
    void finished(const platform::HttpResult& result);
    platform::UserDefaults& defaults() const;

    std::weak_ptr<XKAutoAccountXferDelegate> delegate_;
    Options options_;
    std::string newiphoneudid_;
    std::string newvelmoroudid_;
};
