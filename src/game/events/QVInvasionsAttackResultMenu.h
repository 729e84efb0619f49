#pragma once
// The small dialog that tells how an invasion's wave ended: won, or lost with the wave and the
// invasion as ordinals ("2nd wave of the 3rd NPC invasion"). The battle report list asks for it by
// name when a wave's report arrives.
#include <cstdint>
#include <memory>

#include "game/ui/QVDialog.h"

class QVButton;
class XKLabel;

class QVInvasionsAttackResultMenu : public QVDialog {
    PLATFORM_CLASS(QVInvasionsAttackResultMenu)
public:
    static constexpr const char* kWonConfiguration = "Invasions Attack Result Won Menu";
    static constexpr const char* kLostConfiguration = "Invasions Attack Result Lost Menu";
    static constexpr const char* kLostBody = "You failed to defeat the %1$d wave of\nthe %2$d NPC invasion.";

    static std::shared_ptr<QVInvasionsAttackResultMenu> create() { return platform::makeObject<QVInvasionsAttackResultMenu>(); }
    static std::shared_ptr<QVInvasionsAttackResultMenu> initWithInvasionId(std::int32_t invasionId, std::int32_t waveId, bool victory);

    std::int32_t invasionId() const { return invasionId_; }
    std::int32_t waveId() const { return waveId_; }
    bool victory() const { return victory_; }

    XKConfigurationPtr defaultConfiguration() const override;
    void didTapOkayButton();
    std::shared_ptr<QVInvasionsAttackResultMenu> debugCloneDialog() const;

    std::shared_ptr<XKLabel> headerLabel, bodyLabel;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;

private:
    std::int32_t invasionId_ = 0, waveId_ = 0;
    bool victory_ = false;
};

// Registers the event dialogs by name and as the popups the model asks for.
void qvRegisterEventMenus();
