#pragma once
// The timed events' own dialogs: the event dialog with its prize grid (before and during an
// event), the prize cells that the invasion and war screens reuse, the results dialog after an
// event, and the reward dialog that lets the player open or use what an event gave.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVEvent;
class QVFactionContainer;
class QVItem;
class QVItemStaticObject;
class QVLeaderboardInfo;
class QVLootStaticObject;
class QVTimeWidget;
class QVTimer;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageRun;
class XKImageView;
class XKLabel;
class XKTextRun;

namespace qveventdialogs {
using Band = QVEventLeaderboardRewardStaticObject::Band;
// The place text of a rank band: none for a band starting at 0, "1st PLACE" for a single rank,
// "2nd TO 3rd PLACE" for a longer one.
std::string placeText(const Band& band);
// An event's prize rows, in table order.
std::vector<std::shared_ptr<QVEventLeaderboardRewardStaticObject>> rewardRows(const QVEventLeaderboardStaticObject& event);
// The prizes an event's dialog lists: every row of an event without leagues; for a league event
// the rows of the league the server's info names, and none until that info has come.
QVEventLeaderboardRewardStaticObject::LootsAndRanks eventPrizes(const QVEventLeaderboardStaticObject& event,
                                                                const std::shared_ptr<QVLeaderboardInfo>& info);
// The leader shown for a board's first page: a guild's name, a player's name, "-" otherwise.
std::string leaderName(const platform::Array& page);
// A page entry's display name (player or guild), none for any other kind of entry.
std::optional<std::string> entryName(const platform::Value& entry);
// Every "<LEAGUE>" of a text replaced by the name; the text is never read as a format.
std::string replaceLeague(const std::string& text, const std::string& leagueName);
// The league shield's picture for a league row.
std::string shieldPath(const std::string& baseCacheKey);
// Shows the league's shield in the view; without a league (an empty key) the view is hidden
// instead of waiting on a picture that no league has.
void showShield(XKAsyncImageView* view, const std::string& baseCacheKey);
// The title label shows the image run, then the title run (both optional).
void attachTitleRuns(XKDialog& dialog, const std::shared_ptr<XKImageRun>& imageRun, const std::shared_ptr<XKTextRun>& titleRun);
// The run shown after the label's own caption.
void appendRunToTitle(XKLabel& label, const std::shared_ptr<XKTextRun>& run);
}  // namespace qveventdialogs

// A prize of an event's grid: the item, the places that win it and how many.
class QVLeaderboardEventCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLeaderboardEventCell)
public:
    static constexpr const char* kWithDescription = "Leaderboard Event Cell With Description";
    static constexpr const char* kWithoutDescription = "Leaderboard Event Cell Without Description";
    static std::shared_ptr<QVLeaderboardEventCell> create() { return makeConfigured<QVLeaderboardEventCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setLootStaticObject(const std::shared_ptr<QVLootStaticObject>& loot, const qveventdialogs::Band& ranking);
    void didTapInfoButton();
    const std::shared_ptr<QVItemStaticObject>& item() const { return item_; }

    std::shared_ptr<XKLabel> placeLabel, nameLabel, itemQuantityLabel, itemDescriptionLabel;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKImageView> itemQuantityBackground;
    std::shared_ptr<QVButton> infoButton;

protected:
    // The configurations of the description variants; none: the layout's only one.
    virtual const char* withDescriptionConfiguration() const { return kWithDescription; }
    virtual const char* withoutDescriptionConfiguration() const { return kWithoutDescription; }

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVInvasionsPromoCell : public QVLeaderboardEventCell {
    PLATFORM_CLASS(QVInvasionsPromoCell)
public:
    static std::shared_ptr<QVInvasionsPromoCell> create() { return makeConfigured<QVInvasionsPromoCell>(); }
    using QVLeaderboardEventCell::QVLeaderboardEventCell;

protected:
    const char* withDescriptionConfiguration() const override { return "Invasions Promo Cell With Description"; }
    const char* withoutDescriptionConfiguration() const override { return "Invasions Promo Cell Without Description"; }
};

class QVInvasionsRewardsCell : public QVLeaderboardEventCell {
    PLATFORM_CLASS(QVInvasionsRewardsCell)
public:
    static std::shared_ptr<QVInvasionsRewardsCell> create() { return makeConfigured<QVInvasionsRewardsCell>(); }
    using QVLeaderboardEventCell::QVLeaderboardEventCell;

protected:
    const char* withDescriptionConfiguration() const override { return nullptr; }
    const char* withoutDescriptionConfiguration() const override { return nullptr; }
};

// The event dialog; its phase is the event's when it is made.
class QVLeaderboardEventMenu : public XKDialog,
                               public XKCollectionViewDataSource,
                               public XKCollectionViewDelegate,
                               public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVLeaderboardEventMenu)
public:
    static constexpr const char* kPopupName = "during_event_leaderboard";
    static constexpr const char* kDuringConfiguration = "Leaderboard During Event Menu";
    static constexpr const char* kPreConfiguration = "Leaderboard Pre Event Menu";
    enum Style : std::int32_t { PreEvent = 0, During = 1 };

    // Takes the active event, fills the prizes and asks for the board where it needs it.
    static std::shared_ptr<QVLeaderboardEventMenu> create() { return init<QVLeaderboardEventMenu>(); }
    ~QVLeaderboardEventMenu() override;
    std::shared_ptr<QVLeaderboardEventMenu> debugCloneDialog() const { return create(); }

    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);

    void fillRewardsList();
    void onPreRender(QVEvent& event);
    void didTapOkayButton() { hide(); }

    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    XKConfigurationPtr defaultConfiguration() const override;

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    Style menuStyle = During;
    std::shared_ptr<QVLeaderboardInfo> leaderboardInfo;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<qveventdialogs::Band> rankings;
    std::shared_ptr<QVTimer> timer;
    // Whether the board was asked for at creation.
    bool requested = false;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> dateLabel, infoLabel, descriptionLabel, currentLeaderLabel, tierCalculatingLabel;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKTextRun> leaderInfoTextRun, titleRun;
    std::shared_ptr<XKImageRun> imageRun;
    std::shared_ptr<XKImageView> gridPanelImageView, backgroundImageView, blockingView;
    std::string dateFormat = "MMM d";
    std::shared_ptr<XKDynamicLabel> leagueInfoLabel;
    std::shared_ptr<XKAsyncImageView> leagueShield;
    std::shared_ptr<QVButton> okayButton;

protected:
    template <class T>
    static std::shared_ptr<T> init() {
        auto menu = std::make_shared<T>();
        menu->setUp();
        return menu;
    }
    void viewDidLoad() override;

private:
    void setUp();
};

// The same dialog in its own popup slot before the event.
class QVLeaderboardPreEventMenu : public QVLeaderboardEventMenu {
    PLATFORM_CLASS(QVLeaderboardPreEventMenu)
public:
    static constexpr const char* kPopupName = "pre_event_leaderboard";
    static std::shared_ptr<QVLeaderboardPreEventMenu> create() { return init<QVLeaderboardPreEventMenu>(); }
    static bool shouldShowLoginPopup();
};

// The winners of the event that has just ended.
class QVLeaderboardEventResultsMenu : public XKDialog, public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVLeaderboardEventResultsMenu)
public:
    static constexpr const char* kPopupName = "post_event_leaderboard";
    static std::shared_ptr<QVLeaderboardEventResultsMenu> create();
    std::shared_ptr<QVLeaderboardEventResultsMenu> debugCloneDialog() const { return create(); }

    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value&) { create()->show(); }

    void updateWinnersWithLeaderboard(const std::shared_ptr<QVLeaderboardInfo>& info);
    void fillFactionContainer(const std::shared_ptr<QVFactionContainer>& container, const std::shared_ptr<QVLeaderboardInfo>& info, std::size_t index);
    void didTapOkayButton() { hide(); }
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVFactionContainer> firstFactionContainer, secondFactionContainer, thirdFactionContainer;
    std::shared_ptr<XKImageRun> imageRun;
    std::shared_ptr<XKTextRun> titleRun;
    std::shared_ptr<XKDynamicLabel> leagueInfoLabel;
    std::shared_ptr<XKImageView> blockingView;
    std::shared_ptr<XKAsyncImageView> leagueShield;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVLeaderboardInfo> pendingInfo_;
};

// One prize the player was given, with the button that opens or uses it from the inventory.
class QVLeaderboardEventRewardCell : public QVCollectionViewCell,
                                     public QVOpenResourcePackCommandProtocol,
                                     public QVConsumePlayerItemCommandProtocol,
                                     public QVGrantBuffCommandProtocol {
    PLATFORM_CLASS(QVLeaderboardEventRewardCell)
public:
    static std::shared_ptr<QVLeaderboardEventRewardCell> create() { return makeConfigured<QVLeaderboardEventRewardCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t quantity);
    void refreshView();
    void didTapOpenButton();
    // The player's stack of the item, read anew each time.
    std::shared_ptr<QVItem> heldItem() const;

    void serviceDidFinishOpenResourcePack() override;
    void serviceDidFinishOpenResourcePackWithError(const std::string& reason) override;
    void serviceDidFinishConsumePlayerItem() override;
    void serviceDidFinishConsumePlayerItemWithError(const std::string& reason) override;
    void serviceDidFinishGrantBuff() override;
    void serviceDidFinishGrantBuffWithError(const std::string& reason) override;
    // Told by the crate dialogs (by name) once a crate is open.
    void itemCrateOpened() { crateFinished(); }
    void commanderCrateOpened() { crateFinished(); }

    const std::shared_ptr<QVItemStaticObject>& item() const { return item_; }
    std::int32_t quantity() const { return quantity_; }
    // A use is on its way (a request in flight or a crate dialog open).
    bool busy() const;

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel, itemQuantityLabel;
    std::shared_ptr<QVButton> openButton;
    std::shared_ptr<XKImageView> itemQuantityBackground;

private:
    void requestFinished();
    void crateFinished();
    std::shared_ptr<QVItemStaticObject> item_;
    std::int32_t quantity_ = 0;
    bool requestInFlight_ = false;
    std::weak_ptr<XKDialog> crateDialog_;
};

// What an event gave the player, announced by a board's reply.
class QVLeaderboardEventRewardMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVLeaderboardEventRewardMenu)
public:
    static constexpr const char* kPopupName = "event_leaderboard";
    static constexpr const char* kSmallGrid = "Leaderboard Event Reward Grid Small Background Image View";
    static constexpr const char* kLargeGrid = "Leaderboard Event Reward Grid Large Background Image View";
    static std::shared_ptr<QVLeaderboardEventRewardMenu> create() { return platform::makeObject<QVLeaderboardEventRewardMenu>(); }
    static std::shared_ptr<QVLeaderboardEventRewardMenu> initWithLeaderboardInfo(const std::shared_ptr<QVLeaderboardInfo>& info);
    std::shared_ptr<QVLeaderboardEventRewardMenu> debugCloneDialog() const { return initWithLeaderboardInfo(leaderboardInfo); }
    ~QVLeaderboardEventRewardMenu() override;

    static void showPopupWithData(const platform::Value& data);

    void fillRewardsList(std::int32_t lootGroupId);
    void didTapOkayButton() { hide(); }

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVLeaderboardInfo> leaderboardInfo;
    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;

    std::shared_ptr<XKImageView> gridBackgroundImageView;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<XKTextRun> titleRun;
    std::shared_ptr<XKImageRun> imageRun;
    std::shared_ptr<XKAsyncImageView> leagueShield;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

// Registers the event dialogs, the war popups and the defense-leader choice, with their popups.
void qvRegisterEventDialogs();
