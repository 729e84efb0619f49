/*
 * Subscribes to the uplink service and gives the delegate the uplink_info part of the reply, or an
 * error when it is absent.
 */
#include "game/commands/QVUplinkSubscribeCommand.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVUplinkSubscribeCommand, QVCommand)

std::shared_ptr<QVUplinkSubscribeCommand> QVUplinkSubscribeCommand::uplinkSubscribeWithDelegate(
    const std::shared_ptr<platform::Object>& delegate) {
    // This call carries no parameter list at all, which the server tells apart from an empty one.
    return sendCommandWithTarget<QVUplinkSubscribeCommand>(
        delegate, qvSelector(&QVUplinkSubscribeCommandProtocol::serviceDidFinishUplinkSubscribeWithResult),
        qvSelector(&QVUplinkSubscribeCommandProtocol::serviceDidFinishUplinkSubscribeWithError), "uplinkservice.uplinkservice",
        "subscribe", platform::Value());
}

void QVUplinkSubscribeCommand::sendSuccessResultWithDictionary(const platform::Value& reply) {
    // Replies that are not dictionaries become a null pointer here, so they share the error path
    // with a missing key.
    const platform::Value* info = reply.isDictionary() ? reply.find("uplink_info") : nullptr;
    // Tests the pointer first, then the value, so {uplink_info: null} fails too.
    if (!info || info->isNull()) {
        sendErrorResultWithReason("uplink_info is nil!");
        return;
    }
    communicateSuccess({*info});
}
