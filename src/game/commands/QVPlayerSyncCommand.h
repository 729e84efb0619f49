#pragma once
// Brings the local player up to date with the server (player sync service type).
#include <memory>
#include <string>

#include "services/QVCommand.h"

struct QVPlayerSyncCommandProtocol {
    virtual ~QVPlayerSyncCommandProtocol() = default;
    virtual void serviceDidFinishPlayerSync() {}
    virtual void serviceDidFinishPlayerSyncWithError(const std::string& /*reason*/) {}
};

class QVPlayerSyncCommand : public QVCommand {
    PLATFORM_CLASS(QVPlayerSyncCommand)
public:
    static std::shared_ptr<QVPlayerSyncCommand> playerSyncWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};
