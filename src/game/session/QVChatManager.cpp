#include "game/session/QVChatManager.h"

#include "game/commands/QVSocialCommands.h"
#include "game/data/QVSharedGameProperties.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVChatManager, platform::Object)

namespace {
std::weak_ptr<QVChatManager>& slot() {
    static std::weak_ptr<QVChatManager> m;
    return m;
}
}  // namespace

std::shared_ptr<QVChatManager> QVChatManager::sharedInstance() { return slot().lock(); }
void QVChatManager::setSharedInstance(const std::weak_ptr<QVChatManager>& manager) { slot() = manager; }

void QVChatManager::getChatHistory() {
    ++historyRequests_;
    auto props = QVSharedGameProperties::sharedInstance();
    const std::int32_t length = props ? props->chatHistoryLength : 0;
    QVGetChatHistoryCommand::getChatHistoryWithDelegate(nullptr, static_cast<std::uint32_t>(length > 0 ? length : 0));
}

void QVChatManager::getInboxMessages() {
    ++inboxRequests_;
    platform::logInfo("QVChatManager: whisper inbox requested");
}

void QVChatManager::sendMessage(const std::string& text, const std::optional<std::string>& channel) {
    // The text is the player's or the server's: an argument, never a format.
    platform::logInfo("QVChatManager: message to %s: %s", channel ? channel->c_str() : "(no channel)", text.c_str());
    sentMessages_.push_back({text, channel});
}
