#pragma once
// The local player's profile in tabs (personal, messages, bases, boosts), opened on the personal
// tab. Only the selected tab exists; each selection builds it anew.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/QVNameDialogs.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/TableView.h"

class QVBoostsPanel;
class QVButton;
class QVEvent;
class QVMsgPreRenderEvent;
class QVProfileMenu;
class QVProgressBar;
class QVTown;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKTextRun;
class XKWrapperView;
namespace platform::ui {
class ScrollView;
}

// What every profile tab is: a view controller made by class name and given the menu.
class QVProfileTab : public XKViewController {
    PLATFORM_CLASS(QVProfileTab)
public:
    virtual void initWithProfileMenu(const std::shared_ptr<QVProfileMenu>& /*menu*/) {}
};

class QVProfileMenu : public XKDialog {
    PLATFORM_CLASS(QVProfileMenu)
public:
    static std::shared_ptr<QVProfileMenu> create() { return initWithInitialCategory(0); }
    static std::shared_ptr<QVProfileMenu> initWithInitialCategory(std::int32_t category);
    // The tab classes in tab order (personal, messages, bases, boosts).
    static std::vector<std::string> defaultTabs() {
        return {"QVProfilePersonalTab", "QVProfileMessagesTab", "QVProfileBasesTab", "QVProfileBoostsTab"};
    }

    // Pushed on the menu stack with the bottom HUD left showing; removed before hiding.
    void show() override;
    void hide() override;

    // Builds the tab at that index anew; an index outside the tab table is ignored with a log line.
    void selectTab(std::int32_t index);
    void didTapPersonalTabButton() { selectTab(0); }
    void didTapMessagesTabButton() { selectTab(1); }
    void didTapBasesTabButton() { selectTab(2); }
    void didTapBoostsTabButton() { selectTab(3); }
    void didTapSettingsButton();

    const std::vector<std::string>& tabDialogs() const { return tabDialogs_; }
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }
    std::int32_t initialCategory() const { return initialCategory_; }

    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> personalTabButton, messagesTabButton, basesTabButton, boostsTabButton, settingsButton;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::string> tabDialogs_;
    std::shared_ptr<XKViewController> selectedTab_;
    std::int32_t initialCategory_ = 0;
};

class QVProfilePersonalTab : public QVProfileTab, public QVChangeNameProtocol {
    PLATFORM_CLASS(QVProfilePersonalTab)
public:
    static constexpr const char* kWithoutFacebookConfiguration = "Profile Personal Tab Without Facebook";
    static std::shared_ptr<QVProfilePersonalTab> create() { return platform::makeObject<QVProfilePersonalTab>(); }

    void initWithProfileMenu(const std::shared_ptr<QVProfileMenu>& menu) override;
    void onPreRender(QVMsgPreRenderEvent& event);
    void onFacebookDidLogin(QVEvent& event);
    void didChangeName() override { updateView(); }
    void updateView();
    void updateResources();
    void updateImmunityLabel();

    void didTapEditButton();
    void didTapFacebookButton();
    void openStoreMenu();

    // "%1$s/hr" with the rate's resource text.
    static std::string formatResourceRate(double perHour);
    // The fill of a bar: amount over cap, 0 when the cap is not above 0.
    static float fillFraction(float amount, float cap);
    // The first letter of each word in upper case, the rest in lower case.
    static std::string capitalized(const std::string& text);

    std::shared_ptr<XKImageView> facebookPanel, generalPanel, alliancePanel;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<XKLabel> playerNameLabel, playerImmunityLabel, allianceNameLabel;
    std::shared_ptr<XKDynamicLabel> playerLevelLabel, playerWorldLabel, facebookBonusLabel;
    std::shared_ptr<XKTextRun> allianceRankBaseTextRun, allianceRankValueTextRun, generalCommandersBaseTextRun,
        generalCommandersValueTextRun, generalTotalUnitValueBaseTextRun, generalTotalUnitValueValueTextRun,
        generalTotalUnitsBaseTextRun, generalTotalUnitsValueTextRun, generalTotalBasesBaseTextRun, generalTotalBasesValueTextRun,
        generalAttackPointsBaseTextRun, generalAttackPointsValueTextRun, generalFuelProductionBaseTextRun,
        generalFuelProductionValueTextRun, generalFuelConsumptionBaseTextRun, generalFuelConsumptionValueTextRun,
        protectedResourcesBaseTextRun, protectedResourcesValueTextRun;
    std::shared_ptr<XKLabel> oilCap, oilRate, uraniumCap, uraniumRate, moneyCap, moneyRate, ironCap, ironRate, titaniumCap,
        titaniumRate, powerCap, powerRate;
    std::shared_ptr<QVProgressBar> oilProgressBar, uraniumProgressBar, moneyProgressBar, ironProgressBar, titaniumProgressBar,
        powerProgressBar;
    // Each resource row's icon, so the rows can be told apart; the resource's own picture unless
    // the layout names one.
    std::shared_ptr<XKImageView> oilIcon, uraniumIcon, moneyIcon, ironIcon, titaniumIcon, powerIcon;
    std::shared_ptr<QVButton> editButton, facebookButton, addOilButton, addMoneyButton, addPowerButton, addTitaniumButton,
        addUraniumButton, addIronButton;
    // Where the caption and value runs of each statistic are drawn: the first row's frame in the
    // general panel and the height of a row.
    CGRect statisticsFrame{};
    float statisticsRowHeight = 0;

protected:
    void viewDidLoad() override;

private:
    void placeStatistics();
};

class QVProfileBaseCell : public QVTableViewCell, public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVProfileBaseCell)
public:
    static constexpr const char* kIdentifier = "ProfileBaseCell";
    static std::shared_ptr<QVProfileBaseCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setTown(const std::shared_ptr<QVTown>& town);
    const std::shared_ptr<QVTown>& town() const { return town_; }
    void didTapAbandonButton();
    void didTapGoToLocationButton();
    void didTapAddMoraleButton();
    void confirmed(bool yes) override;

    // Red at or below half the maximum; a maximum of 0 counts as no morale.
    static bool isMoraleLow(double morale, double maxMorale);

    std::shared_ptr<XKLabel> baseNameLabel;
    std::shared_ptr<XKDynamicLabel> baseLocationLabel, baseStatusLabel, baseMoraleLabel, unitsLabel, unitValueLabel, commandersLabel;
    std::shared_ptr<QVButton> abandonButton, goToLocationButton, addMoraleButton;

private:
    std::shared_ptr<QVTown> town_;
};

class QVProfileBasesTab : public QVProfileTab,
                          public QVPlayerDelegate,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVProfileBasesTab)
public:
    static std::shared_ptr<QVProfileBasesTab> create() { return platform::makeObject<QVProfileBasesTab>(); }

    void initWithProfileMenu(const std::shared_ptr<QVProfileMenu>& menu) override;
    void loadTowns();
    void townAdded(const std::shared_ptr<QVTown>&) override { loadTowns(); }
    void townChanged(const std::shared_ptr<QVTown>&) override { loadTowns(); }
    void townDeleted(const std::shared_ptr<QVTown>&) override { loadTowns(); }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(towns_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    const std::vector<std::shared_ptr<QVTown>>& towns() const { return towns_; }
    std::shared_ptr<QVTableView> basesTableView;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVTown>> towns_;
};

class QVProfileBoostsTab : public QVProfileTab {
    PLATFORM_CLASS(QVProfileBoostsTab)
public:
    static std::shared_ptr<QVProfileBoostsTab> create() { return platform::makeObject<QVProfileBoostsTab>(); }

    std::shared_ptr<QVBoostsPanel> boostsPanel;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    float yOffset = 0;

protected:
    void viewDidLoad() override;
};
