/*
 * Sends the players.players sync call and passes the reply to the shared response handler, tagged
 * as a player sync, before telling the delegate that it succeeded.
 */
#include "game/commands/QVPlayerSyncCommand.h"

#include "platform/ClassInfo.h"
#include "services/QVMetadataDelegate.h"

PLATFORM_CLASS_IMPL(QVPlayerSyncCommand, QVCommand)

std::shared_ptr<QVPlayerSyncCommand> QVPlayerSyncCommand::playerSyncWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return sendCommandWithTarget<QVPlayerSyncCommand>(delegate, qvSelector(&QVPlayerSyncCommandProtocol::serviceDidFinishPlayerSync),
                                                      qvSelector(&QVPlayerSyncCommandProtocol::serviceDidFinishPlayerSyncWithError),
                                                      "players.players", "sync", platform::Value(platform::Array{}));
}

void QVPlayerSyncCommand::sendSuccessResultWithDictionary(const platform::Value& reply) {
    // The handler runs before the success callback, which gets no arguments and so never sees the
    // reply.
    QVServicesCommon::handleResponseWithDictionary(reply, qvservicetype::kPlayerSync);
    communicateSuccess({});
}
