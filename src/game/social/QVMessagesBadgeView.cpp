/*
 * Reads the unread count from the chat inbox on each refresh, treats a missing manager as zero,
 * and sets the label only when its text would change.
 */
#include "game/social/QVMessagesBadgeView.h"

#include <string>

#include "game/session/QVChatManager.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVMessagesBadgeView, QVBadgeView)

void QVMessagesBadgeView::refreshView() {
    auto manager = QVChatManager::sharedInstance();
    const std::uint32_t unread = manager ? manager->chatInbox()->unreadMessages() : 0;
    setHidden(unread == 0);
    if (unread == 0) return;
    const std::string text = std::to_string(unread);
    if (badgeLabel() && badgeLabel()->title() != text) badgeLabel()->setTitle(text);
}
