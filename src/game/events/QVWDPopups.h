/*
 * Declares popups built on XKDialog, which supplies showing and hiding; each popup overrides
 * viewDidLoad for its own set-up. What a popup displays sits in public fields beside its controls:
 * a war result, a battle report, a rival's name or a list of loot. The two popups with a loot grid
 * act as the grid's data source and delegate themselves, so the grid's item count comes straight
 * from their lootItems vector. Buttons lead to the didTap methods, several of which simply hide
 * the dialog. debugCloneDialog gives a second dialog of the same kind, built again from the stored
 * input where there is one.
 */
#pragma once
// The guild war's small dialogs: the start-up promotion of the war event, the match found, a war's
// result, one battle's result with its attack-again buttons, the end of the war time, and two
// prize and result popups kept for the layouts (nothing opens them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVAttackButton;
class QVButton;
class QVEvent;
class QVFactionContainer;
class QVLootStaticObject;
class QVTimeWidget;
class QVTimer;
class QVWDBattleReport;
class QVWorldDominationWarResult;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKMarkedupLabel;
class XKTextRun;

// Promotion popup whose look is picked by a configuration name held per object, not per class. It
// feeds its own loot grid, so lootItems has to stay in step with what the grid has loaded: after
// changing the vector, the grid must be reloaded or its indexes refer to the old contents.
class QVWDPromoEventPopup : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVWDPromoEventPopup)
public:
    static constexpr const char* kPopupName = "pre_event_world_domination";
    static constexpr const char* kNotInGuild = "WD Pre Event Popup Not In Guild";
    static constexpr const char* kInGuild = "WD Pre Event Popup In Guild";
    static constexpr const char* kDuring = "WD During Event Popup";
    static std::shared_ptr<QVWDPromoEventPopup> create();
    // Starts over from create(), so nothing set on this object by hand, such as lootItems or
    // event, is carried into the clone.
    std::shared_ptr<QVWDPromoEventPopup> debugCloneDialog() const { return create(); }
    ~QVWDPromoEventPopup() override;

    static bool shouldShowLoginPopup();
    // The value passed in is ignored. The decision rests on shouldShowLoginPopup alone, and it is
    // asked first, so no popup object is made when the answer is false.
    static void showPopupWithData(const platform::Value&) {
        if (shouldShowLoginPopup()) create()->show();
    }

    XKConfigurationPtr defaultConfiguration() const override;
    // Returns a reference into this object, so a caller that needs the name after the popup is
    // gone must copy it.
    const std::string& configurationName() const { return configurationName_; }
    void onPreRender(QVEvent& event);
    // Confirming takes the same route as the close button, so any change to closing applies to
    // both.
    void didTapConfirmButton() { didTapCloseButton(); }
    void didTapJoinAllianceButton();
    void didTapMoreInfoButton();

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    // The section argument can be ignored because numberOfSections reports a single one. The cast
    // is there because the interface counts in int while the vector counts in size_t.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<QVEventLeaderboardRewardStaticObject::Band> rankings;
    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    std::shared_ptr<QVTimer> timer;

    std::shared_ptr<XKImageView> backgroundImageView, gridPanelImageView;
    std::shared_ptr<XKLabel> eventDateLabel, eventDetailsLabel;
    std::shared_ptr<QVButton> confirmButton, joinAllianceButton, moreInfoButton;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::string dateFormat = "MMM d";

protected:
    void viewDidLoad() override;

private:
    // Starts as the during-event name, so configurationName() has a usable value even before
    // another variant is chosen.
    std::string configurationName_ = kDuring;
    bool countdown_ = false;
};

// Popup naming the matched rival. The name is held as a plain string, apart from the text run and
// label that display it.
class QVWDMatchedPopup : public XKDialog {
    PLATFORM_CLASS(QVWDMatchedPopup)
public:
    static std::shared_ptr<QVWDMatchedPopup> create() { return platform::makeObject<QVWDMatchedPopup>(); }
    std::shared_ptr<QVWDMatchedPopup> debugCloneDialog() const;
    // Stores the string and nothing more. The run and the label are not touched here, so a call
    // made once they are filled does not by itself change the text on screen.
    void setGuildName(const std::string& name) { guildName = name; }
    void didTapEnterWarButton();

    std::string guildName;
    std::shared_ptr<XKTextRun> rivalGuildNameTextRun;
    // The label the rival's name is shown in.
    std::shared_ptr<XKLabel> rivalGuildNameLabel;
    std::shared_ptr<QVButton> enterWarButton;

protected:
    void viewDidLoad() override;
};

// Shows one war's outcome for two sides. The result object is the sole input, and it is held by
// shared pointer, so it lives at least as long as the popup.
class QVWDWarResultPopup : public XKDialog {
    PLATFORM_CLASS(QVWDWarResultPopup)
public:
    static constexpr const char* kWin = "WDWarResultWin";
    static constexpr const char* kLose = "WDWarResultLose";
    static std::shared_ptr<QVWDWarResultPopup> create() { return platform::makeObject<QVWDWarResultPopup>(); }
    static std::shared_ptr<QVWDWarResultPopup> initWithResult(const std::shared_ptr<QVWorldDominationWarResult>& result);
    // Hands over the same result object rather than a duplicate, so the clone and this popup are
    // built from one shared result.
    std::shared_ptr<QVWDWarResultPopup> debugCloneDialog() const { return initWithResult(result); }
    // The largest max ranking of the event's reward rows; 0 without the event or rows.
    static std::int32_t largestMaxRanking(std::int32_t eventId);

    XKConfigurationPtr defaultConfiguration() const override;
    void didTapConfirmButton() { hide(); }

    std::shared_ptr<QVWorldDominationWarResult> result;
    std::shared_ptr<XKImageView> playerPanelImageView, enemyPanelImageView;
    std::shared_ptr<XKLabel> playerAllianceNameLabel, enemyAllianceNameLabel, playerAllianceRankLabel, enemyAllianceRankLabel;
    // Two sides with two figures each make four runs: new points and total points, for player and
    // enemy. Each run pairs by name with one of the labels below, so a run added here needs its
    // label too.
    std::shared_ptr<XKTextRun> playerNewPointsEarnedTextRun, playerTotalPointsTextRun, enemyNewPointsEarnedTextRun, enemyTotalPointsTextRun;
    // The labels the four point runs are shown in.
    std::shared_ptr<XKLabel> playerNewPointsEarnedLabel, playerTotalPointsLabel, enemyNewPointsEarnedLabel, enemyTotalPointsLabel;
    std::shared_ptr<XKDynamicLabel> rankPromotionLabel;
    std::shared_ptr<XKMarkedupLabel> pointsForNextTierLabel;
    std::shared_ptr<QVButton> confirmButton;

protected:
    void viewDidLoad() override;
};

// Shows one battle's outcome and lets the player attack again from the same popup. The fields
// cover more than one kind of battle: unit labels for both sides, a fortification damage run, and
// a separate label for a nonplayer result.
class QVWDBattleResultPopup : public XKDialog {
    PLATFORM_CLASS(QVWDBattleResultPopup)
public:
    static constexpr const char* kPlayer = "WD Battle Result Popup";
    static constexpr const char* kBunker = "WD Battle Bunker Result Popup";
    static constexpr const char* kFortification = "WD Battle Fortification Result Popup";
    static std::shared_ptr<QVWDBattleResultPopup> create() { return platform::makeObject<QVWDBattleResultPopup>(); }
    static std::shared_ptr<QVWDBattleResultPopup> initWithBattleReport(const std::shared_ptr<QVWDBattleReport>& report);
    // Passes the stored report on, so both popups refer to the same report object.
    std::shared_ptr<QVWDBattleResultPopup> debugCloneDialog() const { return initWithBattleReport(battleReport); }
    // "45%" for 0.456: the rate in whole percent, rounded down and held in range.
    static std::string revivePercentText(float rate);

    XKConfigurationPtr defaultConfiguration() const override;
    // Both attack buttons end in attackAgain and differ only in the flag, which keeps whatever
    // must happen before a new attack in one place.
    void didTapNormalAttackButton() { attackAgain(false); }
    void didTapPowerAttackButton() { attackAgain(true); }
    void attackAgain(bool powerAttack);

    std::shared_ptr<QVWDBattleReport> battleReport;
    std::shared_ptr<QVAttackButton> normalAttackButton, powerAttackButton;
    std::shared_ptr<XKTextRun> battlePointsEarnedTextRun, fortificationDamageTextRun;
    // The labels the two runs are shown in.
    std::shared_ptr<XKLabel> battlePointsEarnedLabel, fortificationDamageLabel;
    std::shared_ptr<XKMarkedupLabel> playerUnitLostLabel, playerUnitRebuiltLabel, enemyUnitLostLabel, enemyUnitRebuiltLabel;
    std::shared_ptr<XKLabel> nonplayerResultLabel;

protected:
    void viewDidLoad() override;
};

class QVWDWarEndPopup : public XKDialog {
    PLATFORM_CLASS(QVWDWarEndPopup)
public:
    static std::shared_ptr<QVWDWarEndPopup> create() { return platform::makeObject<QVWDWarEndPopup>(); }
    std::shared_ptr<QVWDWarEndPopup> debugCloneDialog() const { return create(); }
    // Back to the map with every dialog closed; only from the war scene.
    void exit();
    std::shared_ptr<QVButton> exitButton;

protected:
    void viewDidLoad() override;
};

// Takes no input through its factory, so a clone is just another fresh popup. The three containers
// are separate named fields, not a list, so a fourth place would need a field of its own.
class QVWDEventResultPopup : public XKDialog {
    PLATFORM_CLASS(QVWDEventResultPopup)
public:
    static std::shared_ptr<QVWDEventResultPopup> create() { return platform::makeObject<QVWDEventResultPopup>(); }
    std::shared_ptr<QVWDEventResultPopup> debugCloneDialog() const { return create(); }
    void didTapConfirmButton() { hide(); }

    std::shared_ptr<XKImageView> backgroundImageView;
    std::shared_ptr<QVFactionContainer> firstFactionContainer, secondFactionContainer, thirdFactionContainer;
    std::shared_ptr<QVButton> confirmButton;

protected:
    void viewDidLoad() override;
};

// Popup with a loot grid that it feeds itself. The loot group reaches it as an argument of
// fillRewardsList, so the list is not tied to kLootGroup by the method's signature.
class QVWDEventGuildPrizePopup : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVWDEventGuildPrizePopup)
public:
    static constexpr std::int32_t kLootGroup = 10;
    static constexpr const char* kSmallGrid = "WD Event Reward Grid Small Background Image View";
    static constexpr const char* kLargeGrid = "WD Event Reward Grid Large Background Image View";
    static std::shared_ptr<QVWDEventGuildPrizePopup> create() { return platform::makeObject<QVWDEventGuildPrizePopup>(); }
    std::shared_ptr<QVWDEventGuildPrizePopup> debugCloneDialog() const { return create(); }
    ~QVWDEventGuildPrizePopup() override;

    void fillRewardsList(std::int32_t lootGroupId);
    void didTapConfirmButton() { hide(); }

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    // The grid's length is the current size of lootItems, so an empty vector means a grid with no
    // cells.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::shared_ptr<XKImageView> backgroundImageView, gridBackgroundImageView;
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> confirmButton;

protected:
    void viewDidLoad() override;
};

// Registers the war popups' classes and the promotion's start-up popup.
void qvRegisterWDPopups();
