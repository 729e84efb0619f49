#pragma once
// The command road's settings read from the kit: the kit settings' metadata and user agent, the
// session identity, the global store and the kit's server clock. Installed at start-up with
// XKServerCommandSettings::setShared.
#include "services/XKServerCommandSettings.h"

class XKKitServerCommandSettings final : public XKServerCommandSettings {
public:
    platform::Dictionary metadata() const override;
    void setMetadata(const platform::Dictionary& metadata) override;
    std::string userAgent() const override;
    int commandRetryCount() const override;
    double commandQueueSendInterval() const override;
    bool usePersistentCommandQueue() const override;
    std::string velmoroUuid() const override;
    std::string reqId() const override;
    std::string sessionId() const override;
    std::string macAddress() const override;
    std::string deviceType() const override;
    std::optional<std::string> previousClientVersion() const override;
    double currentServerTime() const override;
    double clientWallTime() const override;
};
