#pragma once
// The settings: one on/off row per entry the game object supplies, each kept in the user
// defaults, and buttons to the help pages, the ignore list, the world choice, the about box, the
// support mail and the social-network log-in.
#include <memory>
#include <vector>

#include "game/ui/QVDialog.h"
#include "game/ui/QVSettingsMenuEntry.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVEvent;
class XKLabel;

class QVSettingsCell : public XKTableViewCell {
    PLATFORM_CLASS(QVSettingsCell)
public:
    static constexpr const char* kIdentifier = "SettingsCellIdentifier";
    static constexpr double kSwitchScale = 1.65;
    static constexpr double kSwitchRightInset = 70;
    static std::shared_ptr<QVSettingsCell> create();
    using XKTableViewCell::XKTableViewCell;

    // Shows the stored value; with none stored, shows and stores the entry's default.
    void setMenuEntry(const std::shared_ptr<QVSettingsMenuEntry>& entry);
    const std::shared_ptr<QVSettingsMenuEntry>& menuEntry() const { return menuEntry_; }
    // The switch's value-changed action: stores the new state, then runs the entry's block.
    void toggled();
    // The switch sits at the row's right end, centred on its height.
    void layoutSubviews() override;

    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<platform::ui::Switch> toggle;

private:
    std::shared_ptr<QVSettingsMenuEntry> menuEntry_;
};

class QVSettingsMenu : public XKDialog,
                       public QVGenericConfirmationDialogDelegate,
                       public platform::ui::TableViewDataSource,
                       public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVSettingsMenu)
public:
    static std::shared_ptr<QVSettingsMenu> create() { return platform::makeObject<QVSettingsMenu>(); }

    void setMenuEntries(std::vector<std::shared_ptr<QVSettingsMenuEntry>> entries);
    const std::vector<std::shared_ptr<QVSettingsMenuEntry>>& menuEntries() const { return menuEntries_; }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(menuEntries_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    void didTapTosButton();
    void didTapHelpButton();
    void didTapIgnoreListButton();
    void didTapChangeWorldButton();
    void didTapAboutButton();
    void didTapContactSupportButton();
    void didTapTransferGameButton();
    void didTapGameCenterButton();
    void didTapFacebookButton();
    void confirmed(bool yes) override;
    void onFacebookDidLogin(QVEvent&);
    void onFacebookDidLogout(QVEvent&);
    std::shared_ptr<XKDialog> debugCloneDialog() const { return create(); }

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVButton> facebookButton, tosButton, helpButton, ignoreListButton, changeWorldButton, aboutButton,
        contactSupportButton, transferGameButton, gameCenterButton;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVSettingsMenuEntry>> menuEntries_;
};
