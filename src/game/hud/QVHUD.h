#pragma once
// The world-map HUD: the resource strip (iron, oil, power, money with rate arrows) and the
// feature buttons of the column; its subclass, the one the world-map scene shows, adds the event
// buttons, the goal ticker, the bookmarks radar and the bases, locations and chat-location
// buttons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/hud/QVBaseHUD.h"
#include "game/records/QVWorldBounds.h"
#include "game/ui/QVRandomTimedRewardButton.h"

class QVGoal;
class QVLoot;
class QVMsgAddHUDFloatingOverlayEvent;
class QVRadarView;
class QVTimer;
class QVTown;

// What the HUD asks of systems not kept yet; unset answers are "none".
struct QVHUDProviders {
    std::function<std::optional<double>()> firstExpiringBundleSecondsLeft;  // no bundle: nullopt
    std::function<std::optional<double>()> saleSecondsLeft;                 // no sale: nullopt
    std::function<void(const std::shared_ptr<QVGoal>&)> showMeGoal;         // the show-me manager's
    static QVHUDProviders& shared();
};

class QVHUD : public QVBaseHUD, public QVClaimRandomTimedRewardCommandProtocol {
    PLATFORM_CLASS(QVHUD)
public:
    static std::shared_ptr<QVHUD> create();
    QVHUD() = default;

    void onPreRender(QVMsgPreRenderEvent& event) override;
    void updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                      std::vector<std::shared_ptr<platform::ui::View>>& disabled) override;
    void bounceArrowsWithOffset(float offset) override;
    void onPlayerLockboxChangedUpdated(QVEvent& event);

    bool showSaleButton() const { return hasCommerceBundle() || saleIsActive(); }
    bool hasCommerceBundle() const;
    bool saleIsActive() const;
    double saleSecondsLeft() const;
    bool showFreeGoldButton() const;

    // The claim reply; "rewards", "loot" or "resources" of another kind count as empty.
    void serviceDidFinishClaimRandomTimedReward(const platform::Value& reply) override;
    void serviceDidFinishClaimRandomTimedRewardWithError(const std::string& reason) override;
    // The random reward button's look for the time left and rarity.
    static const char* randomRewardConfigurationName(double secondsLeft, bool rare);

    void didTapResourceViewButton();
    void didTapBundleSaleButton();
    void didTapFreeGoldButton();
    void didTapRandomRewardButton();
    void didTapJoinAllianceButton();
    void didTapLockboxButton();

    // The up and down arrows of one resource: up while it grows below its store, down while it
    // shrinks.
    struct Arrows {
        bool up = false, down = false;
        bool operator==(const Arrows&) const = default;
    };
    static Arrows arrowsFor(float rate, float amount, float max);

    std::shared_ptr<XKImageView> resourceView;
    std::shared_ptr<XKLabel> ironLabel, oilLabel, powerLabel, moneyLabel;
    std::shared_ptr<XKImageView> ironArrowUp, oilArrowUp, powerArrowUp, moneyArrowUp;
    std::shared_ptr<XKImageView> ironArrowDown, oilArrowDown, powerArrowDown, moneyArrowDown;
    std::shared_ptr<QVButton> bundleSaleButton, freeGoldButton, joinAllianceButton, lockboxButton;
    std::shared_ptr<QVRandomTimedRewardButton> randomRewardButton;
    std::shared_ptr<XKLabel> bundleSaleTimeLabel, lockboxTimeLabel;
    std::shared_ptr<XKImageView> joinAllianceArrow, lockboxTimeBackground;
    std::shared_ptr<XKView> lockboxBadge;

protected:
    void initialise() override;
    void viewDidLoad() override;
    void collectControls(std::vector<std::shared_ptr<platform::ui::View>>& controls) const override;

private:
    // The lockbox cooldown's time and backing while one runs; both hidden once it is over.
    void showLockboxCooldown();
    void placeSaleTimeLabel();
    // The rare prize's dialog, made by class name and given the loot record.
    void showRareRewardMenu(const std::shared_ptr<QVLoot>& loot);
    CGPoint joinAllianceArrowInitialPosition_{};
};

class QVHUDViewController : public QVHUD, public QVGoalClaimRewardCommandProtocol {
    PLATFORM_CLASS(QVHUDViewController)
public:
    static constexpr double kNearBaseDistance = 15;
    static std::shared_ptr<QVHUDViewController> create();
    QVHUDViewController() = default;

    void updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                      std::vector<std::shared_ptr<platform::ui::View>>& disabled) override;
    void onPreRender(QVMsgPreRenderEvent& event) override;
    void onAvailableBundlesUpdated(QVEvent& event);
    void goalsChanged() override;
    void updateRecommendedGoal();
    void showBottomHUD() override;
    void hideBottomHUD() override;
    void bookmarksMenuOpened() override { showRadar(); }
    void bookmarksMenuClosed() override { hideRadar(); }
    void showRadar();
    void hideRadar();
    void setDebugMenuShown(bool shown);
    void serviceDidFinishClaimReward() override;
    platform::Array getClaimGoalFloatingTextEntries(const QVGoal& goal) const;

    void didTapEventButton();
    void didTapInvasionsButton();
    void didTapHoldoutButton();
    void didTapWorldDominationButton();
    void didTapGoalTickerButton();
    void didTapBasesButton();
    void didTapLocationsButton();
    void didTapChatLocationButton();
    void didTapFacebookButton();
    void didTapFacebookLogoutButton();
    void didTapFacebookPostButton();
    // The debug button is never shown; its action opens the developer menu by name.
    void didTapDebugMenuButton();

    // Home town first, then ascending town id.
    static std::vector<std::shared_ptr<QVTown>> sortedBases(std::vector<std::shared_ptr<QVTown>> towns);
    // The next base from the camera: the one after the nearest when that lies below 15 (wrapping),
    // else the home town; null without towns.
    static std::shared_ptr<QVTown> nextBase(const std::vector<std::shared_ptr<QVTown>>& sorted, QVPlanePoint camera);
    // The player-facing coordinates of the hex that holds a plane point.
    static std::pair<std::int32_t, std::int32_t> playerFacingHexAt(QVPlanePoint point);

    const std::shared_ptr<QVRadarView>& radar() const { return radar_; }
    const std::shared_ptr<QVTimer>& eventTimer() const { return eventTimer_; }

    std::shared_ptr<QVButton> eventButton, invasionsButton, holdoutButton, wdButton, goalTickerButton;
    std::shared_ptr<XKLabel> goalTickerTitleLabel, goalTickerActionLabel;
    std::shared_ptr<XKImageView> radarWrapper;
    std::shared_ptr<QVButton> chatLocationButton, basesButton, locationsButton, debugMenuButton, emitterTestButton;
    std::shared_ptr<XKView> debugInfoImageView;

protected:
    void initialise() override;
    void viewDidLoad() override;
    void collectControls(std::vector<std::shared_ptr<platform::ui::View>>& controls) const override;

private:
    std::shared_ptr<QVRadarView> radar_;
    std::shared_ptr<QVTimer> eventTimer_;
    std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent> claimRewardOverlayEvent_;
};
