#pragma once
// The client's identifiers: the persistent device identity (kept in the global store, the
// keychain and the shared pasteboards so that losing one keeps the player), the per-run request
// and session ids, and the hashed hardware address. Every accessor is safe from any thread: the
// log front and the command road read the identity from their worker threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/XKLog.h"
#include "platform/Value.h"

class XKSystemUtilities {
public:
    struct Interface {
        std::string name;
        std::vector<std::uint8_t> hardwareAddress;
        bool loopback = false;
    };
    // The hardware address of the first interface that is not a loopback and has a six-byte,
    // non-zero address, as "aa:bb:cc:dd:ee:ff"; nothing when there is none.
    static std::optional<std::string> getMACAddress();
    static std::optional<std::string> hardwareAddressOf(const std::vector<Interface>& interfaces);
    static std::vector<Interface> interfaces();
};

class XKSession {
public:
    static constexpr const char* kIdentityKey = "XKID";
    static constexpr const char* kMacAddressKey = "MacAddress";
    static constexpr const char* kSendMacAddressKey = "sendMacAddress";

    static XKSession& sharedSession();
    // Forgets the shared session (tests simulate a new launch).
    static void resetShared();

    XKSession();

    // The device identity: the override when set, else found once per process (global store,
    // then keychain, then the shared pasteboards) and written back to the global store.
    std::string velmoroUuid();
    std::string primaryID() { return velmoroUuid(); }
    // Logs (type "keychainIDs") a keychain or pasteboard identity that differs from the store's.
    void logVelmoroIdDiscrepancies();
    // The upper-case MD5 of the hardware address, kept in the keychain; nothing when the keychain
    // withholds it or no hardware address exists.
    std::optional<std::string> macAddress();
    // This platform has neither an advertising nor a vendor identifier: both are null.
    platform::Value advertisingIdentifier() const { return platform::Value(); }
    platform::Value identifierForVendor() const { return platform::Value(); }

    std::string reqId() const;
    void setReqId(std::string v);
    std::string sessionId() const;
    void setSessionId(std::string v);
    std::optional<std::string> hackOverrideUdid() const;
    void setHackOverrideUdid(std::optional<std::string> v);

    // Where the hardware address comes from (tests replace the machine's interfaces).
    using HardwareAddressSource = std::function<std::optional<std::string>()>;
    static void setHardwareAddressSource(HardwareAddressSource source);

    // The log front's identity source, reading this process's shared session.
    static std::shared_ptr<const XKLogIdentitySource> logIdentitySource();

private:
    mutable std::mutex mutex_;
    std::mutex identityMutex_;  // held while the identity is first found
    std::string reqId_;
    std::string sessionId_;
    std::optional<std::string> override_;
    std::optional<std::string> identity_;
    std::mutex macMutex_;
    bool macComputed_ = false;
    std::optional<std::string> mac_;
};
