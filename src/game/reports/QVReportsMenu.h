#pragma once
// src/game/reports: the reports menus. Above the general menus.
//
// The reports menu: the player's battle history, the armies sent out, the armies coming in and
// the guild mates' battles, one tab at a time. Opening it marks every report read. At most one
// reports menu is known as the open one; the armies' info menus close it through that reference.
#include <cstdint>
#include <memory>

#include "kit/ui/XKDialog.h"

class QVButton;
class QVEvent;
class XKButtonBar;
class XKWrapperView;

class QVReportsMenu : public XKDialog {
    PLATFORM_CLASS(QVReportsMenu)
public:
    enum Tab : std::int32_t { kYourBattlesTab = 0, kDeployedTab = 1, kIncomingTab = 2, kAlliedBattlesTab = 3 };

    static std::shared_ptr<QVReportsMenu> create() { return initWithTab(kYourBattlesTab); }
    static std::shared_ptr<QVReportsMenu> initWithTab(std::int32_t tab);
    // The open reports menu, or null.
    static std::shared_ptr<QVReportsMenu> sharedInstance();

    // Pushed on the menu stack with the bottom HUD showing; hiding also forgets the open menu.
    void show() override;
    void hide() override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    // Builds the tab anew; a number outside the four tabs shows nothing new.
    void selectTab(std::int32_t tab);
    void didTapYourBattlesButton() { selectTab(kYourBattlesTab); }
    void didTapDeployedButton() { selectTab(kDeployedTab); }
    void didTapIncomingButton() { selectTab(kIncomingTab); }
    void didTapAlliedBattlesButton() { selectTab(kAlliedBattlesTab); }
    void onCloseReportsMenus(QVEvent& event);

    // What "initWithTab:" does on a menu made by class name: the tab to open on; the menu becomes
    // the open one.
    void selectTabOnLoad(std::int32_t tab);
    // The controller class of a tab number, or null.
    static const char* tabClassName(std::int32_t tab);

    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }
    std::int32_t initialTab() const { return initialTab_; }

    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> deployedButton, incomingButton, yourBattlesButton, alliedBattlesButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<XKViewController> selectedTab_;
    std::int32_t initialTab_ = kYourBattlesTab;
};

// Registers the reports menu, its tabs and cells by class name, and the map menus' maker of the
// reports menu.
void qvRegisterReportsMenuClasses();
