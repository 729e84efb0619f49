/*
 * Extends the kit button with a click sound, replacement actions and one switch that disables all
 * buttons but the exempt names. A send goes either through the base class or through the override
 * list, and the did-send notification then triggers the sound. The switch is static state that
 * isEnabled and setState read; changing it touches no button by itself, so setAllDisabled walks
 * the view trees and re-applies each state.
 */
#include "game/ui/QVButton.h"

#include <algorithm>

#include "game/session/QVGameCommon.h"
#include "game/ui/QVViewLookup.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/QVAbstractAudio.h"

namespace {
void describeQVButton(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVButton, onClickSound);
    XK_PROPERTY(i, QVButton, overrideActions);
}

struct SwitchState {
    bool allDisabled = false;
    std::vector<std::string> exempt;
};
SwitchState& switchState() {
    static SwitchState s;
    return s;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVButton, XKButton, describeQVButton)

QVButton::~QVButton() {
    if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void QVButton::sendActionToTarget() {
    // The flag makes this a one-time registration: a second observer would play the sound twice
    // for one send.
    if (!observing_) {
        // The sound follows the did-send announcement, whoever made the button send.
        observing_ = true;
        // Capturing a shared pointer instead would let the stored handler keep its own button
        // alive, and the destructor that removes the observer would not run.
        std::weak_ptr<QVButton> weak = sharedAs<QVButton>();
        platform::NotificationCenter::defaultCenter().addObserver(
            sharedAs<QVButton>(), kXKButtonDidSendActionToTarget,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->buttonDidSend();
            },
            sharedAs<QVButton>());
    }
    if (!overrideActions.isArray()) {
        XKButton::sendActionToTarget();
        return;
    }
    auto self = sharedAs<QVButton>();  // an action may release the button
    auto& center = platform::NotificationCenter::defaultCenter();
    // This path bypasses the base class's send, so both notices are posted by hand; without the
    // second one the click sound would stay silent.
    center.post(kXKButtonWillSendActionToTarget, self);
    runOverrideActions();
    center.post(kXKButtonDidSendActionToTarget, self);
}

void QVButton::runOverrideActions() {
    const platform::Value actions = overrideActions;  // a called method may replace them
    for (const platform::Value& element : actions.array()) {
        const platform::Value* params = element.find("params");
        const platform::Value* action = element.find("action");
        const platform::Value* target = element.find("target");
        if (!target || !target->isObject() || !target->object()) {
            platform::logError("Error: couldn't find override action target");
            continue;
        }
        // A missing or non-string action becomes an empty name and fails the check below. A bad
        // element is only skipped: the ones after it still run.
        const std::string name = action && action->isString() ? action->string() : std::string();
        auto& object = *target->object();
        if (name.empty() || !object.classInfo().respondsTo(name)) {
            platform::logError("Error: couldn't find selector named %s", name.c_str());
            continue;
        }
        std::vector<platform::Value> args;
        if (params && params->isArray()) args = params->array();
        // Three or more parameters skip the element without a log line, while params that are
        // missing or not an array give a call without arguments.
        if (args.size() > 2) continue;
        platform::callMethod(object, name, args);
    }
}

void QVButton::buttonDidSend() {
    if (!onClickSound.empty()) QVAbstractAudio::playFrameworkFriendlySound(onClickSound);
}

bool QVButton::isExempt() const {
    const auto& names = switchState().exempt;
    return std::find(names.begin(), names.end(), name()) != names.end();
}

bool QVButton::isEnabled() const {
    // The button's own disabled bit comes first: an exemption lifts the class-wide switch and
    // nothing else.
    if (state() & kXKStateDisabled) return false;
    return !switchState().allDisabled || isExempt();
}

void QVButton::setState(unsigned newState) {
    if (switchState().allDisabled && !isExempt() && !(state() & kXKStateDisabled)) {
        // The disabled look only: the stored state stays as it was asked, so switching back
        // and re-applying restores the normal look.
        XKButton::setState(newState | kXKStateDisabled);
        // For a newState of 0 the base class has just been given the disabled bit, and this puts 0
        // back as the stored state. It must come second, or the bit would outlast the switch.
        setStoredState(newState & ~kXKStateDisabled);
        return;
    }
    XKButton::setState(newState);
}

void QVButton::awakeFromConfiguration() {
    XKButton::awakeFromConfiguration();
    // Sends the loaded state through the override above, so a button made while the switch is on
    // takes the disabled look at once unless exempt.
    setState(state());
}

void QVButton::setAllDisabled(bool disabled, std::vector<std::string> exceptNamed) {
    // Stored before the walk, because each setState on the way reads it.
    switchState() = {disabled, std::move(exceptNamed)};
    // The HUD's buttons too: the tutorial locks the whole screen.
    for (const auto& view : qvTopLevelViewsOrderedByLevel()) qvUpdateStateRecursively(*view);
}

bool QVButton::allDisabled() { return switchState().allDisabled; }

void qvUpdateStateRecursively(platform::ui::View& view) {
    if (auto* kit = dynamic_cast<XKView*>(&view)) kit->setState(kit->state());
    const auto children = view.subviews();
    for (const auto& child : children) qvUpdateStateRecursively(*child);
}
