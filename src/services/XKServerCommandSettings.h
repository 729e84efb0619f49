#pragma once
// What the command road reads of the kit settings, the session identity and the global store.
// The road reads it from the batch's own turn and the metadata handler writes it, so every read
// and write is one locked step. The kit settings plug in through this interface.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Value.h"

class XKServerCommandSettings {
public:
    virtual ~XKServerCommandSettings() = default;

    // The kit metadata ("server_url", "client_build", "player_id", ...), as one snapshot.
    virtual platform::Dictionary metadata() const = 0;
    // Merges a reply's metadata: a key already present keeps its value.
    virtual void setMetadata(const platform::Dictionary& metadata) = 0;

    virtual std::string userAgent() const = 0;
    virtual int commandRetryCount() const { return 1; }
    virtual double commandQueueSendInterval() const { return 30.0; }
    virtual bool usePersistentCommandQueue() const { return true; }

    // Session identity.
    virtual std::string velmoroUuid() const = 0;
    virtual std::string reqId() const = 0;
    virtual std::string sessionId() const = 0;
    virtual std::string macAddress() const = 0;
    virtual std::string deviceType() const = 0;
    // Global-store "prev_client_ver".
    virtual std::optional<std::string> previousClientVersion() const = 0;
    // The server clock, Unix seconds (the timestamp of every batch).
    virtual double currentServerTime() const = 0;
    // The client's wall clock, Unix seconds (the session's transaction time).
    virtual double clientWallTime() const = 0;

    // The process-wide settings; an in-memory set until the kit settings are installed.
    static std::shared_ptr<XKServerCommandSettings> shared();
    static void setShared(std::shared_ptr<XKServerCommandSettings> settings);
};

// In-memory settings: the default, and what tests fill.
class XKBasicServerCommandSettings : public XKServerCommandSettings {
public:
    explicit XKBasicServerCommandSettings(std::shared_ptr<platform::Clock> clock = platform::Clock::shared());

    platform::Dictionary metadata() const override;
    void setMetadata(const platform::Dictionary& metadata) override;
    std::string userAgent() const override;
    int commandRetryCount() const override;
    std::string velmoroUuid() const override;
    std::string reqId() const override;
    std::string sessionId() const override;
    std::string macAddress() const override;
    std::string deviceType() const override;
    std::optional<std::string> previousClientVersion() const override;
    double currentServerTime() const override;
    double clientWallTime() const override;

    // Replaces a metadata value (the settings' own start values).
    void setMetadataValue(const std::string& key, platform::Value value);
    void removeMetadataValue(const std::string& key);
    void setUserAgent(std::string v);
    void setCommandRetryCount(int n);
    void setIdentity(std::string uuid, std::string reqId, std::string sessionId, std::string macAddress);
    void setDeviceType(std::string v);
    void setPreviousClientVersion(std::optional<std::string> v);
    // Server clock minus client clock, seconds.
    void setServerTimeOffset(double seconds);

private:
    std::shared_ptr<platform::Clock> clock_;
    mutable std::mutex mutex_;
    platform::Dictionary metadata_;
    std::string userAgent_ = "qvclient";
    int retryCount_ = 1;
    std::string uuid_, reqId_, sessionId_, macAddress_, deviceType_ = "Linux";
    std::optional<std::string> previousClientVersion_;
    double serverOffset_ = 0;
};
