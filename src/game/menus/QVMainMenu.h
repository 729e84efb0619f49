#pragma once
// The hub the HUD's menu button opens over the map: one button per feature menu. It hides the
// bottom of the HUD while open and closes on its close button, on a tap on the map, or when one
// of its buttons opens another menu.
#include <memory>
#include <string>

#include "kit/ui/XKDialog.h"

class QVEvent;

class QVMainMenuCommon : public XKDialog {
    PLATFORM_CLASS(QVMainMenuCommon)
public:
    static std::shared_ptr<QVMainMenuCommon> create() { return platform::makeObject<QVMainMenuCommon>(); }

    bool wantsDarkBackground() const override { return false; }
    // Pushed on the menu stack with the bottom HUD hidden; removed before hiding.
    void show() override;
    void hide() override;
    // A new, plainly made menu of the same class (the live configuration reload reopens it).
    std::shared_ptr<XKDialog> debugCloneDialog() const;
};

class QVMainMenu : public QVMainMenuCommon {
    PLATFORM_CLASS(QVMainMenu)
public:
    static std::shared_ptr<QVMainMenu> create() { return platform::makeObject<QVMainMenu>(); }

    void onTileTapped(QVEvent& event);

    void didTapItemStoreButton();
    void didTapBattleReportsButton();
    void didTapInventoryButton();
    void didTapProfileButton();
    void didTapYourRankButton();
    void didTapCommandersButton();
    void didTapAllianceButton();

protected:
    void viewDidLoad() override;

private:
    // Hides this menu, then makes and shows the named one (after its set-up method, when named and answered).
    void open(const std::string& className, const char* initMethod = nullptr);
};
