#include "game/session/QVChatModel.h"

#include <algorithm>

#include "kit/ui/XKFormattedText.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVChatModel, platform::Object)
PLATFORM_CLASS_IMPL(QVChatHistory, platform::Object)
PLATFORM_CLASS_IMPL(QVChatReceivedEvent, QVEvent)

void QVChatHistory::insertChatModel(const std::shared_ptr<QVChatModel>& model) {
    if (!model) return;
    auto at = std::upper_bound(messages_.begin(), messages_.end(), model->time,
                               [](double t, const std::shared_ptr<QVChatModel>& m) { return t < m->time; });
    messages_.insert(at, model);
}

void QVChatHistory::removeOldest() {
    if (!messages_.empty()) messages_.erase(messages_.begin());
}

std::vector<std::shared_ptr<XKFormatRun>> QVTextRun::createTextRunsFromString(const std::string& text,
                                                                            const std::shared_ptr<XKFormatRunTarget>&) {
    return {XKTextRun::create(text)};
}
