#pragma once
// One chat message and a time-ordered list of them; the ticker and the chat screens read these.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class XKFormatRun;
class XKFormatRunTarget;

class QVChatModel : public platform::Object {
    PLATFORM_CLASS(QVChatModel)
public:
    static std::shared_ptr<QVChatModel> create() { return std::make_shared<QVChatModel>(); }
    std::optional<std::string> displayName, message, senderName;
    platform::Color labelColor{1, 1, 1, 1};
    double time = 0;  // seconds since 1970
};

// Ascending time order, index 0 the oldest.
class QVChatHistory : public platform::Object {
    PLATFORM_CLASS(QVChatHistory)
public:
    static std::shared_ptr<QVChatHistory> create() { return std::make_shared<QVChatHistory>(); }
    // After every message of the same or an earlier time.
    void insertChatModel(const std::shared_ptr<QVChatModel>& model);
    void removeOldest();
    std::size_t count() const { return messages_.size(); }
    const std::shared_ptr<QVChatModel>& objectAtIndex(std::size_t i) const { return messages_.at(i); }
    std::shared_ptr<QVChatModel> lastMessageReceived() const { return messages_.empty() ? nullptr : messages_.back(); }

private:
    std::vector<std::shared_ptr<QVChatModel>> messages_;
};

// "qvMsgChatReceived" and "qvMsgMessageInboxReceived" carry the new message.
class QVChatReceivedEvent : public QVEvent {
    PLATFORM_CLASS(QVChatReceivedEvent)
public:
    static constexpr const char* kChatReceived = "qvMsgChatReceived";
    static constexpr const char* kMessageInboxReceived = "qvMsgMessageInboxReceived";
    static constexpr const char* kChatHistoryReceived = "qvMsgChatHistoryReceived";
    static constexpr const char* kMessageInboxHistoryReceived = "qvMsgMessageInboxHistoryReceived";
    QVChatReceivedEvent(const std::string& type, std::shared_ptr<QVChatModel> model)
        : QVEvent(type), chatModel(std::move(model)) {}
    std::shared_ptr<QVChatModel> chatModel;
};

class QVTextRun {
public:
    // The message as format runs; links are not recognised yet, so one plain run.
    static std::vector<std::shared_ptr<XKFormatRun>> createTextRunsFromString(const std::string& text,
                                                                              const std::shared_ptr<XKFormatRunTarget>& target);
};
