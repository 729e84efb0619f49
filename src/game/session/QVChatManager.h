#pragma once
// The client's chat service, one per game object: channel histories (at most 101 records each),
// the whisper inbox, the ignore list; lines arrive over the uplink and in history replies, and
// what the player types goes to the chat service. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVSocialCommands.h"
#include "game/session/QVChatModel.h"
#include "game/session/QVConnectionManager.h"
#include "platform/Object.h"

class QVChatManager : public platform::Object,
                      public QVConnectionManagerUplinkProtocol,
                      public QVSendChatMessageCommandProtocol,
                      public QVWhisperChatMessageByNameCommandProtocol,
                      public QVGetChatHistoryCommandProtocol,
                      public QVGetWhispersHistoryCommandProtocol {
    PLATFORM_CLASS(QVChatManager)
public:
    static constexpr std::size_t kChannelHistoryCap = 100;

    // Made, listening for new uplink subscriptions and registered with the connection manager
    // (when one is given).
    static std::shared_ptr<QVChatManager> create(const std::shared_ptr<QVConnectionManager>& connection = nullptr);
    ~QVChatManager() override;
    static std::shared_ptr<QVChatManager> sharedInstance();
    static void setSharedInstance(const std::weak_ptr<QVChatManager>& manager);

    // Where the error popup of a send without a channel is shown; the game installs it.
    static std::function<void(const std::string& reason)>& errorPresenter();

    // --- the whisper command ("/w name message") ---
    static std::string formatWhisperMessageForPlayerName(const std::string& name, const std::optional<std::string>& message);
    bool isWhisperMessage(const std::string& text) const;
    struct Whisper {
        std::string playerName, message;
    };
    Whisper parseWhisperMessage(const std::string& text) const;

    // --- sending ---
    bool isValidMessage(const std::string& text) const;
    std::string replaceMyGuildInString(const std::string& text) const;
    void sendMessage(const std::string& text, const std::optional<std::string>& channel);

    // --- histories ---
    void getChatHistory();
    void getInboxMessages();
    std::shared_ptr<QVChatHistory> chatHistoryForChannel(const std::string& channel) const;
    const std::map<std::string, std::shared_ptr<QVChatHistory>>& channelHistories() const { return chatHistoryForChannel_; }
    std::shared_ptr<QVChatHistory> inboxMessagesHistory() const { return chatInbox_->fullHistory(); }
    // Every channel merged in time order, and the whispers when they are switched on.
    std::shared_ptr<QVChatHistory> getFullChatHistory() const;
    void addChatModel(const std::shared_ptr<QVChatModel>& model, bool dispatchEvent);
    const std::shared_ptr<QVMessagesInbox>& chatInbox() const { return chatInbox_; }

    // --- the ignore list ---
    const std::vector<std::shared_ptr<QVChatIgnoreModel>>& ignoreList() const { return ignoreList_; }
    void setIgnoreList(std::vector<std::shared_ptr<QVChatIgnoreModel>> list);
    bool isBlocked(const QVChatModel& model) const;

    // Every reply handed to the models passes here: its "chat_ignore_list" replaces the list.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);

    void connectionManagerDidReceiveUplinkChatMessage(const platform::Value& message) override;
    void onUplinkInfoChanged(QVMsgUplinkInfoChangedEvent& event);

    void serviceDidFinishGetChatHistory(const platform::Value& reply) override;
    void serviceDidFinishGetWhispersHistory(const platform::Value& reply) override;

private:
    std::map<std::string, std::shared_ptr<QVChatHistory>> chatHistoryForChannel_;
    std::shared_ptr<QVMessagesInbox> chatInbox_ = QVMessagesInbox::create();
    std::vector<std::shared_ptr<QVChatIgnoreModel>> ignoreList_;
    std::weak_ptr<QVConnectionManager> connection_;
};
