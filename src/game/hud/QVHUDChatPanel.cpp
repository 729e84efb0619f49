#include "game/hud/QVHUDChatPanel.h"

#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVChatModel.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
void describeQVHUDChatPanel(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVHUDChatPanel, topLabel);
    XK_PROPERTY(i, QVHUDChatPanel, bottomLabel);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVHUDChatPanel, QVButton, describeQVHUDChatPanel)

std::shared_ptr<QVHUDChatPanel> QVHUDChatPanel::create() {
    auto p = make<QVHUDChatPanel>();
    p->listen();
    return p;
}

void QVHUDChatPanel::awakeFromConfiguration() {
    QVButton::awakeFromConfiguration();
    // The layout gives the two lines as members only; they show once they lie on the plate.
    for (const auto& label : {topLabel, bottomLabel})
        if (label && !label->superview()) addSubview(label);
    listen();
}

void QVHUDChatPanel::listen() {
    if (listening_) return;
    listening_ = true;
    auto self = sharedAs<QVHUDChatPanel>();
    auto& b = QVBroadcaster::sharedInstance();
    b.addEventListener(&QVHUDChatPanel::onChatReceived, self, QVMsgChatReceivedEvent::kType);
    b.addEventListener(&QVHUDChatPanel::onInboxReceived, self, QVMsgMessageInboxReceivedEvent::kType);
    b.addEventListener(&QVHUDChatPanel::onChatHistoryReceived, self, QVMsgChatHistoryReceivedEvent::kType);
    b.addEventListener(&QVHUDChatPanel::onChatHistoryReceived, self, QVMsgMessageInboxHistoryReceivedEvent::kType);
    loadChatMessagesFromHistory();
}

void QVHUDChatPanel::onChatReceived(QVMsgChatReceivedEvent& event) { addChatModel(event.chatModel); }
void QVHUDChatPanel::onInboxReceived(QVMsgMessageInboxReceivedEvent& event) { addChatModel(event.chatModel); }
void QVHUDChatPanel::onChatHistoryReceived(QVEvent&) { loadChatMessagesFromHistory(); }

void QVHUDChatPanel::loadChatMessagesFromHistory() {
    chatMessages_ = QVChatHistory::create();
    if (auto manager = QVChatManager::sharedInstance()) {
        auto full = manager->getFullChatHistory();
        const std::size_t n = full ? full->count() : 0;
        for (std::size_t i = n > 2 ? n - 2 : 0; i < n; ++i) chatMessages_->insertChatModel(full->chatModelAtIndex(i));
    }
    refreshView();
}

void QVHUDChatPanel::addChatModel(const std::shared_ptr<QVChatModel>& model) {
    if (!model) return;
    if (!chatMessages_) chatMessages_ = QVChatHistory::create();
    chatMessages_->insertChatModel(model);
    if (chatMessages_->count() > 2) chatMessages_->removeOldestChatModel();
    refreshView();
}

void QVHUDChatPanel::layoutSubviews() {
    QVButton::layoutSubviews();
    refreshView();
}

void QVHUDChatPanel::refreshView() {
    if (!chatMessages_) return;
    const std::size_t n = chatMessages_->count();
    if (n >= 2 && bottomLabel) updateLabel(*bottomLabel, *chatMessages_->chatModelAtIndex(1));
    if (n >= 1 && topLabel) updateLabel(*topLabel, *chatMessages_->chatModelAtIndex(0));
}

std::size_t QVHUDChatPanel::keptBytesOfRun(const std::string& run, const std::string& running, std::size_t fitting) {
    const auto runUnits = static_cast<long long>(platform::utf16Length(run));
    const auto runningUnits = static_cast<long long>(platform::utf16Length(running));
    long long keep = static_cast<long long>(fitting) + runUnits - runningUnits;
    if (keep <= 0) return 0;
    if (keep > runUnits) keep = runUnits;
    // Walk whole characters until the next one would pass the allowance.
    std::size_t bytes = 0;
    long long units = 0;
    while (bytes < run.size()) {
        const auto lead = static_cast<unsigned char>(run[bytes]);
        const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const long long u = len == 4 ? 2 : 1;
        if (units + u > keep || bytes + len > run.size()) break;
        units += u;
        bytes += len;
    }
    return bytes;
}

void QVHUDChatPanel::updateLabel(XKLabel& label, const QVChatModel& model) {
    label.removeFormatRuns();
    const std::string sender = model.displayName() + ": ";
    label.addFormatRun(XKTextRun::create(sender, model.labelColor()));
    auto runs = QVTextRun::createTextRunsFromString(model.message, std::dynamic_pointer_cast<XKFormatRunTarget>(sharedAs<QVHUDChatPanel>()));
    const auto frame = label.frame();
    const platform::Size size{frame.width, frame.height};
    // The line is measured as shown: against its own label, with "name: " counted.
    std::string running = sender;
    for (const auto& run : runs) {
        auto textRun = std::dynamic_pointer_cast<XKTextRun>(run);
        std::shared_ptr<XKFont> font = textRun && textRun->font() ? textRun->font() : label.font();
        const std::string text = run->text();
        running += text;
        if (!font) {
            label.addFormatRun(run);
            continue;
        }
        const std::size_t all = XKLabel::numberOfCharactersInMessage(running, size, *font, "");
        if (all >= platform::utf16Length(running)) {
            label.addFormatRun(run);
            continue;
        }
        const std::size_t withSuffix = XKLabel::numberOfCharactersInMessage(running, size, *font, "...");
        const std::size_t keep = keptBytesOfRun(text, running, withSuffix);
        if (keep >= 1) {
            run->setText(text.substr(0, keep) + "...");
            label.addFormatRun(run);
        }
        break;
    }
}

void QVHUDChatPanel::formatRunWasTapped(XKFormatRun& run) { QVHyperlinkAction::runLinkOfRun(run); }
