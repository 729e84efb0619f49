#pragma once
// Asks the server for an uplink subscription (id, token, stream host and port, chat channels).
#include <memory>
#include <string>

#include "services/QVCommand.h"

struct QVUplinkSubscribeCommandProtocol {
    virtual ~QVUplinkSubscribeCommandProtocol() = default;
    virtual void serviceDidFinishUplinkSubscribeWithResult(const platform::Value& /*uplinkInfo*/) {}
    virtual void serviceDidFinishUplinkSubscribeWithError(const std::string& /*reason*/) {}
};

class QVUplinkSubscribeCommand : public QVCommand {
    PLATFORM_CLASS(QVUplinkSubscribeCommand)
public:
    static std::shared_ptr<QVUplinkSubscribeCommand> uplinkSubscribeWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Hands over "uplink_info" alone; no model class is told.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};
