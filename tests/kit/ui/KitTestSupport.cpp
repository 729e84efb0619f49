/*
 * Gives ButtonTarget a method table, so that its recording methods can be found by name, and adds
 * observers that write the button notifications into the same list, keeping actions and
 * notifications in the order they happened.
 */
#include "KitTestSupport.h"

#include "kit/ui/XKButton.h"
#include "platform/NotificationCenter.h"

namespace kittest {

namespace {
void describeTarget(platform::ClassInfo& i) {
    i.addMethod("didTapOkButton:", platform::bindMethod(&ButtonTarget::tappedOk));
    i.addMethod("didTapRepeatButton:", platform::bindMethod(&ButtonTarget::tappedRepeat));
    i.addMethod("didHoldRepeatButton:", platform::bindMethod(&ButtonTarget::heldRepeat));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(ButtonTarget, platform::Object, describeTarget)

void recordButtonNotifications(const std::shared_ptr<ButtonTarget>& target) {
    // A weak reference, so the stored handlers don't keep the target alive.
    std::weak_ptr<ButtonTarget> weak = target;
    for (const char* name : {kXKButtonWillSendActionToTarget, kXKButtonDidSendActionToTarget,
                             kXKButtonWillSendHoldActionToTarget, kXKButtonDidSendHoldActionToTarget}) {
        const std::string n = name;
        platform::NotificationCenter::defaultCenter().addObserver(target, n, [weak, n](const platform::Notification&) {
            if (auto t = weak.lock()) t->events.push_back(n);
        });
    }
}

}  // namespace kittest
