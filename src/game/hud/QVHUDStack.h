#pragma once
// Decides whether the bottom part of the HUD may show. Two stacks of dialog entries: 0 for the
// full-screen menus, 1 for the context dialogs docked on the lower bar. Each keeps a base entry
// {nil, shows} at its bottom that nothing removes; only the top entries count.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

class XKDialog;
class QVEvent;

class QVDialogHUDState : public platform::Object {
    PLATFORM_CLASS(QVDialogHUDState)
public:
    static std::shared_ptr<QVDialogHUDState> create(std::shared_ptr<XKDialog> dialog, bool showingHUD) {
        auto s = std::make_shared<QVDialogHUDState>();
        s->dialog = std::move(dialog);
        s->showingHUD = showingHUD;
        return s;
    }
    std::shared_ptr<XKDialog> dialog;  // null in a base entry
    bool showingHUD = true;
    // "<dialog>, <0|1>"
    std::string description() const override;
};

class QVHUDStack : public platform::Object {
    PLATFORM_CLASS(QVHUDStack)
public:
    static constexpr std::size_t kMenuStack = 0;
    static constexpr std::size_t kContextStack = 1;
    using Stack = std::vector<std::shared_ptr<QVDialogHUDState>>;

    static std::shared_ptr<QVHUDStack> sharedInstance();
    // Tests start from the two base entries again.
    static void resetSharedInstanceForTesting();

    // A null dialog or a stack other than 0 or 1 is refused with a log line.
    void push(const std::shared_ptr<XKDialog>& dialog, bool showHUD, std::size_t thread);
    // The first entry of that very dialog, stack 0 before stack 1, bottom first.
    void removeDialog(const std::shared_ptr<XKDialog>& dialog);
    // Keeps only the bottom entry.
    void reset(std::size_t thread);
    void contextDialogWillShow(const std::shared_ptr<XKDialog>& dialog);
    void contextDialogWillHide(const std::shared_ptr<XKDialog>& dialog);
    void onDismissedContextDialogs(QVEvent& event);
    void onDismissedEverything();
    void updateHUDVisibility();

    const Stack* stackAtIndex(std::size_t thread) const;
    std::shared_ptr<QVDialogHUDState> bottomOfStack(std::size_t thread) const;
    std::shared_ptr<QVDialogHUDState> topOfStack(std::size_t thread) const;
    std::size_t stackCount() const { return stacks_.size(); }
    std::string stackTrace() const;
    void createNewStackThread(std::size_t thread);

private:
    bool validThread(std::size_t thread, const char* operation) const;
    std::vector<Stack> stacks_;
};
