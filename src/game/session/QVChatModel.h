#pragma once
// Chat records: one message, a time-ordered list of them, the whisper inbox by partner, an entry
// of the ignore list, and the chat events. Every screen reads chat through these.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "scenegraph/QVEvent.h"

// One chat message. The dictionary is the uplink payload or a history reply's element; it is the
// server's relay of other players' input, so every key is checked for its kind.
class QVChatModel : public platform::Object {
    PLATFORM_CLASS(QVChatModel)
public:
    static std::shared_ptr<QVChatModel> create() { return platform::makeObject<QVChatModel>(); }
    static std::shared_ptr<QVChatModel> initWithDictionary(const platform::Value& dictionary);

    std::optional<std::string> senderId, senderName, senderGuild, channel;
    std::string receiverName;
    std::string message;
    platform::Value msgId;
    double unixTimestamp = 0;

    // The body with every link replaced by its display text; made once.
    const std::string& plainText() const;
    bool isPrivateMessage() const { return !receiverName.empty(); }
    bool isWorldChannel() const { return !channel || channel->rfind("/world", 0) == 0; }
    bool isGuildChannel() const { return !channel || channel->rfind("/guild", 0) == 0; }
    platform::Color labelColor() const;
    // "(to name)" for one's own whisper, "(from name)" for another's, else the sender's name.
    std::string displayName() const;
    std::string displayedTimestamp() const;
    std::string description() const override;

    // Earlier first; equal times by channel (a missing channel first).
    static int compare(const QVChatModel& a, const QVChatModel& b);
    bool operator<(const QVChatModel& other) const { return compare(*this, other) < 0; }

private:
    mutable std::optional<std::string> plainText_;
};

// Ascending time order, index 0 the oldest.
class QVChatHistory : public platform::Object {
    PLATFORM_CLASS(QVChatHistory)
public:
    static std::shared_ptr<QVChatHistory> create() { return platform::makeObject<QVChatHistory>(); }
    static std::shared_ptr<QVChatHistory> initWithChatHistory(const std::shared_ptr<QVChatHistory>& other);

    // Appended when not older than the newest; else placed by time, then channel.
    void insertChatModel(const std::shared_ptr<QVChatModel>& model);
    void removeOldestChatModel();
    // Two-way merge by time; on equal times this history's record goes first.
    void mergeWithChatHistory(const std::shared_ptr<QVChatHistory>& other);
    std::size_t count() const { return array_.size(); }
    const std::shared_ptr<QVChatModel>& chatModelAtIndex(std::size_t i) const { return array_.at(i); }
    std::shared_ptr<QVChatModel> mostRecentChatModel() const { return array_.empty() ? nullptr : array_.back(); }
    const std::vector<std::shared_ptr<QVChatModel>>& array() const { return array_; }
    std::string description() const override;

private:
    std::vector<std::shared_ptr<QVChatModel>> array_;
};

// Whispers by conversation partner, with the unread count kept against per-partner read marks.
class QVMessagesInbox : public platform::Object {
    PLATFORM_CLASS(QVMessagesInbox)
public:
    static std::shared_ptr<QVMessagesInbox> create();
    static std::string keyFromPlayerName(const std::string& name);

    void clear();
    void loadHistory(const platform::Array& messages);
    void addChatModel(const std::shared_ptr<QVChatModel>& model, bool dispatchEvent);
    void updateUnreadMessages();
    std::shared_ptr<QVChatHistory> messagesForPlayer(const std::string& name) const;
    std::vector<std::string> getSortedPlayers() const;
    std::uint32_t unreadMessagesForPlayer(const std::string& name) const;
    void readAllMessagesForPlayer(const std::string& name);
    void readAllMessages();

    const std::vector<std::string>& players() const { return players_; }
    const std::shared_ptr<QVChatHistory>& fullHistory() const { return fullHistory_; }
    std::uint32_t unreadMessages() const { return unreadMessages_; }
    std::shared_ptr<QVChatModel> lastMessageReceived() const { return lastMessageReceived_.lock(); }

private:
    std::vector<std::string> players_;
    std::shared_ptr<QVChatHistory> fullHistory_;
    std::map<std::string, std::shared_ptr<QVChatHistory>> lookupTable_;
    std::uint32_t unreadMessages_ = 0;
    std::weak_ptr<QVChatModel> lastMessageReceived_;
};

// One entry of the ignore list, as the server sends it.
class QVChatIgnoreModel : public platform::Object {
    PLATFORM_CLASS(QVChatIgnoreModel)
public:
    static std::shared_ptr<QVChatIgnoreModel> create() { return platform::makeObject<QVChatIgnoreModel>(); }
    std::string sourcePlayerId, targetPlayerId, targetPlayerName;
};

class QVMsgChatReceivedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgChatReceivedEvent)
public:
    static constexpr const char* kType = "qvMsgChatReceived";
    explicit QVMsgChatReceivedEvent(std::shared_ptr<QVChatModel> model) : QVEvent(kType), chatModel(std::move(model)) {}
    std::shared_ptr<QVChatModel> chatModel;
};

class QVMsgChatHistoryReceivedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgChatHistoryReceivedEvent)
public:
    static constexpr const char* kType = "qvMsgChatHistoryReceived";
    QVMsgChatHistoryReceivedEvent() : QVEvent(kType) {}
};

class QVMsgMessageInboxReceivedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgMessageInboxReceivedEvent)
public:
    static constexpr const char* kType = "qvMsgMessageInboxReceived";
    explicit QVMsgMessageInboxReceivedEvent(std::shared_ptr<QVChatModel> model) : QVEvent(kType), chatModel(std::move(model)) {}
    std::shared_ptr<QVChatModel> chatModel;
};

class QVMsgMessageInboxHistoryReceivedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgMessageInboxHistoryReceivedEvent)
public:
    static constexpr const char* kType = "qvMsgMessageInboxHistoryReceived";
    QVMsgMessageInboxHistoryReceivedEvent() : QVEvent(kType) {}
};

inline constexpr const char* kQVMsgChatIgnoreChanged = "qvMsgChatIgnoreChanged";
