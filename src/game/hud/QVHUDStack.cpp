/*
 * Keeps a menu stack and a context stack of dialog entries and shows or hides the bottom HUD from
 * what lies on top of them. Lower-bar panels report through an observer installed at program
 * start, while menus enter through push. Each change to a stack ends in updateHUDVisibility, which
 * looks at both stacks again, so no caller has to toggle the HUD itself. One shared instance is
 * built on first use and listens for the event that dismisses context dialogs.
 */
#include "game/hud/QVHUDStack.h"

#include "game/hud/QVBaseHUD.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
// The lower-bar panels below report to the stack from the start of the program.
const bool gLowerBarPanelsReported = [] {
    // The lambda asks for the shared stack only when a panel reports, so installing it during
    // static initialization does not build the stack early.
    QVEmptyLowerBarPanelView::shownObserver() = [](const std::shared_ptr<XKDialog>& dialog, bool shown) {
        if (shown) QVHUDStack::sharedInstance()->contextDialogWillShow(dialog);
        else QVHUDStack::sharedInstance()->contextDialogWillHide(dialog);
    };
    return true;
}();
}  // namespace

PLATFORM_CLASS_IMPL(QVDialogHUDState, platform::Object)
PLATFORM_CLASS_IMPL(QVHUDStack, platform::Object)

std::string QVDialogHUDState::description() const {
    return (dialog ? dialog->description() : std::string("(null)")) + ", " + (showingHUD ? "1" : "0");
}

namespace {
std::shared_ptr<QVHUDStack>& instance() {
    // A function-local static is constructed on first call, so the slot is ready even for code
    // running during static initialization.
    static std::shared_ptr<QVHUDStack> stack;
    return stack;
}
}  // namespace

std::shared_ptr<QVHUDStack> QVHUDStack::sharedInstance() {
    auto& s = instance();
    if (!s) {
        s = std::make_shared<QVHUDStack>();
        // The menu stack must be created first: each call appends, and the constants 0 and 1 have
        // to match the resulting indexes.
        s->createNewStackThread(kMenuStack);
        s->createNewStackThread(kContextStack);
        QVBroadcaster::sharedInstance().addEventListener(&QVHUDStack::onDismissedContextDialogs, s,
                                                         QVContextDialog::kDismissContextDialogsEvent);
    }
    return s;
}

void QVHUDStack::resetSharedInstanceForTesting() { instance().reset(); }

void QVHUDStack::createNewStackThread(std::size_t thread) {
    // Appending ignores the argument, which only picks where the base entry goes. It must
    // therefore equal stackCount() before the call, so that the new stack gets its own base.
    stacks_.emplace_back();
    if (thread < stacks_.size()) stacks_[thread].push_back(QVDialogHUDState::create(nullptr, true));
}

bool QVHUDStack::validThread(std::size_t thread, const char* operation) const {
    if (thread < stacks_.size()) return true;
    platform::logWarning("QVHUDStack: %s refused for stack %zu (there are %zu)", operation, thread, stacks_.size());
    return false;
}

void QVHUDStack::push(const std::shared_ptr<XKDialog>& dialog, bool showHUD, std::size_t thread) {
    if (!dialog) {
        platform::logWarning("QVHUDStack: push of a null dialog refused");
        return;
    }
    if (!validThread(thread, "push")) return;
    stacks_[thread].push_back(QVDialogHUDState::create(dialog, showHUD));
    updateHUDVisibility();
}

void QVHUDStack::removeDialog(const std::shared_ptr<XKDialog>& dialog) {
    // Base entries hold a null dialog, so without this check a null argument would match and erase
    // one.
    if (!dialog) return;
    for (auto& stack : stacks_) {
        for (auto it = stack.begin(); it != stack.end(); ++it) {
            if ((*it)->dialog == dialog) {
                stack.erase(it);
                updateHUDVisibility();
                // Erasing invalidates the iterator, so the loop must end here. A dialog pushed
                // twice loses one entry per call.
                return;
            }
        }
    }
}

void QVHUDStack::reset(std::size_t thread) {
    if (!validThread(thread, "reset")) return;
    auto& stack = stacks_[thread];
    // The size check keeps begin() + 1 valid if a stack has no entries at all.
    if (stack.size() > 1) stack.erase(stack.begin() + 1, stack.end());
    updateHUDVisibility();
}

void QVHUDStack::contextDialogWillShow(const std::shared_ptr<XKDialog>& dialog) {
    // Clearing first leaves at most one docked dialog above the base. If B shows while A is
    // docked, A's entry goes here, and A's later hide finds nothing to remove.
    reset(kContextStack);
    push(dialog, false, kContextStack);
}

void QVHUDStack::contextDialogWillHide(const std::shared_ptr<XKDialog>& dialog) { removeDialog(dialog); }

void QVHUDStack::onDismissedContextDialogs(QVEvent&) { reset(kContextStack); }

void QVHUDStack::onDismissedEverything() {
    reset(kMenuStack);
    reset(kContextStack);
}

void QVHUDStack::updateHUDVisibility() {
    auto hud = QVBaseHUD::sharedInstance();
    for (const auto& stack : stacks_) {
        // One top entry that forbids the HUD outweighs the other stack: a menu with showHUD true
        // under a docked panel pushed with false still hides it. An empty stack has no say.
        if (!stack.empty() && !stack.back()->showingHUD) {
            if (hud) hud->hideBottomHUD();
            return;
        }
    }
    if (hud) hud->showBottomHUD();
}

const QVHUDStack::Stack* QVHUDStack::stackAtIndex(std::size_t thread) const {
    // The pointer refers into stacks_, so it must not be kept across createNewStackThread, which
    // may move the stacks.
    return thread < stacks_.size() ? &stacks_[thread] : nullptr;
}

std::shared_ptr<QVDialogHUDState> QVHUDStack::bottomOfStack(std::size_t thread) const {
    auto s = stackAtIndex(thread);
    return s && !s->empty() ? s->front() : nullptr;
}

std::shared_ptr<QVDialogHUDState> QVHUDStack::topOfStack(std::size_t thread) const {
    auto s = stackAtIndex(thread);
    return s && !s->empty() ? s->back() : nullptr;
}

std::string QVHUDStack::stackTrace() const {
    std::string out;
    for (std::size_t i = 0; i < stacks_.size(); ++i) {
        out += "Stack #" + std::to_string(i) + "\n";
        for (const auto& e : stacks_[i]) out += (e->dialog ? std::string(e->dialog->classInfo().name()) : "(null)") + "\n";
    }
    return out;
}
