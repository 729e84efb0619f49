#pragma once
// The chat manager as the game object drives it: one per game object, asked once for the chat
// history after start-up. Channels, messages and the chat screens arrive with the chat issue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/session/QVChatModel.h"
#include "platform/Object.h"

class QVChatManager : public platform::Object {
    PLATFORM_CLASS(QVChatManager)
public:
    static std::shared_ptr<QVChatManager> create() { return std::make_shared<QVChatManager>(); }
    static std::shared_ptr<QVChatManager> sharedInstance();
    static void setSharedInstance(const std::weak_ptr<QVChatManager>& manager);

    // Requests the last messages of the player's channels (the shared property's length).
    void getChatHistory();
    // Requests the whisper inbox.
    void getInboxMessages();
    // Every channel's messages merged in time order; empty until channels are kept.
    std::shared_ptr<QVChatHistory> getFullChatHistory() const { return QVChatHistory::create(); }
    // The whisper inbox (empty until channels are kept).
    const std::shared_ptr<QVChatHistory>& chatInbox() const { return chatInbox_; }
    // Sends a chat text to a channel (none: to the chat's current partner). Until the chat service
    // is reached from here the message is logged and kept, in order.
    void sendMessage(const std::string& text, const std::optional<std::string>& channel);
    struct SentMessage {
        std::string text;
        std::optional<std::string> channel;
    };
    const std::vector<SentMessage>& sentMessages() const { return sentMessages_; }
    int historyRequests() const { return historyRequests_; }
    int inboxRequests() const { return inboxRequests_; }

private:
    int historyRequests_ = 0, inboxRequests_ = 0;
    std::vector<SentMessage> sentMessages_;
    std::shared_ptr<QVChatHistory> chatInbox_ = QVChatHistory::create();
};
