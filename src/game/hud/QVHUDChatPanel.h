#pragma once
// The HUD's two-line chat ticker: the two newest messages of all channels, the older on top.
// Tapping it opens the chat menu; a tapped link inside a line runs its action.
#include <memory>
#include <string>

#include "game/ui/QVButton.h"
#include "kit/ui/XKFormattedText.h"

class QVChatHistory;
class QVChatModel;
class QVMsgChatReceivedEvent;
class QVMsgMessageInboxReceivedEvent;
class QVEvent;
class XKLabel;

class QVHUDChatPanel : public QVButton, public XKFormatRunTarget {
    PLATFORM_CLASS(QVHUDChatPanel)
public:
    // Made and listening for chat events.
    static std::shared_ptr<QVHUDChatPanel> create();
    using QVButton::QVButton;
    void awakeFromConfiguration() override;

    void onChatReceived(QVMsgChatReceivedEvent& event);
    void onInboxReceived(QVMsgMessageInboxReceivedEvent& event);
    void onChatHistoryReceived(QVEvent& event);
    void loadChatMessagesFromHistory();
    void addChatModel(const std::shared_ptr<QVChatModel>& model);
    void layoutSubviews() override;
    void refreshView();
    void updateLabel(XKLabel& label, const QVChatModel& model);
    void formatRunWasTapped(XKFormatRun& run) override;

    const std::shared_ptr<QVChatHistory>& chatMessages() const { return chatMessages_; }
    std::shared_ptr<XKLabel> topLabel, bottomLabel;

    // How many UTF-8 bytes of `run` may stay when the line can hold `fitting` UTF-16 units of
    // `running` (which ends with the run): never negative, never past the run, never inside a
    // character.
    static std::size_t keptBytesOfRun(const std::string& run, const std::string& running, std::size_t fitting);

private:
    void listen();
    bool listening_ = false;
    std::shared_ptr<QVChatHistory> chatMessages_;
};
