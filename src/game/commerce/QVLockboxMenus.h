#pragma once
// The lockbox event's dialog (three lockpicks, the cooldown between attempts and its early end
// for gold) and the dialog that shows what an opened lockbox gave.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVEventCommands.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKDialog.h"

class QVButton;
class QVEvent;
class QVLockboxEventStaticObject;
class QVMsgAddHUDFloatingOverlayEvent;
class QVTimeWidget;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

namespace qvlockbox {
// Gold (7) or money (5) and how much a kit costs; none (0) when neither price is set.
struct Price {
    std::int32_t resourceType = 0;
    std::int32_t amount = 0;
};
constexpr std::int32_t kGold = 7;
constexpr std::int32_t kMoney = 5;
// Gold when it is above 0, else money per level times the level (saturating).
Price kitPrice(std::int32_t goldCost, std::int32_t moneyCostPerLevel, std::int32_t level);
// 0 without a cooldown; the whole price, or a started hour's share of it per hour left, rounded up.
std::int32_t finishTimerCost(double cooldownSeconds, std::int32_t cost, bool perHour);
}  // namespace qvlockbox

class QVOpenLockboxMenu : public QVDialog,
                          public QVPlayerCommonDelegate,
                          public QVOpenLockboxCommandProtocol,
                          public QVResetLockboxCooldownCommandProtocol {
    PLATFORM_CLASS(QVOpenLockboxMenu)
public:
    enum Lockpick : std::int32_t { LowChance = 1, FairChance = 2, HighChance = 3 };
    static std::shared_ptr<QVOpenLockboxMenu> create() { return platform::makeObject<QVOpenLockboxMenu>(); }
    std::shared_ptr<QVOpenLockboxMenu> debugCloneDialog() const { return create(); }
    ~QVOpenLockboxMenu() override;

    // Takes the event running now; without one the dialog does not show.
    void show() override;
    std::int32_t finishTimerCost() const;
    void updateView();
    void updateTimedThings(bool force);
    void onPreRender(QVEvent& event);
    void itemsChanged(const platform::Dictionary&) override { updateView(); }

    void didTapLowChanceButton() { attempt(LowChance, lowChanceButton); }
    void didTapFairChanceButton() { attempt(FairChance, fairChanceButton); }
    void didTapHighChanceButton() { attempt(HighChance, highChanceButton); }
    void didTapFinishTimerButton();
    void didTapRewardsButton();
    void didTapLeadersButton();

    void serviceDidFinishOpenLockboxWithResult(const std::shared_ptr<QVLockboxResult>& result) override;
    void serviceDidFinishOpenLockboxWithError(const std::string& reason) override;
    void serviceDidFinishResetLockboxCooldown() override;
    void serviceDidFinishResetLockboxCooldownWithError(const std::string& reason) override;

    // A request is out: further attempts and finishes wait for its answer.
    bool waitingForResponse() const { return waiting_; }
    const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& floatTextEventOnRequestSuccess() const { return floatText_; }

    std::shared_ptr<QVLockboxEventStaticObject> event;
    bool showingCooldown = false;
    std::string lockboxTitle, lockboxDescription, lockboxSubDescription;

    std::shared_ptr<QVTimeWidget> timeWidget, cooldownTimeWidget;
    std::shared_ptr<XKLabel> tokensLabel, fairChanceCostLabel, highChanceCostLabel, lockboxNameLabel, finishTimerCostLabel,
        lockboxDescriptionLabel, lockboxSubDescriptionLabel;
    std::shared_ptr<XKDynamicLabel> amountOwnedLabel;
    std::shared_ptr<XKAsyncImageView> lockboxImage, tokenImage;
    std::shared_ptr<QVButton> lowChanceButton, fairChanceButton, highChanceButton, finishTimerButton, rewardsButton, leadersButton;
    std::shared_ptr<XKImageView> fairChanceGoldIcon, fairChanceMoneyIcon, highChanceGoldIcon, highChanceMoneyIcon;

protected:
    void viewDidLoad() override;

private:
    void attempt(Lockpick level, const std::shared_ptr<QVButton>& button);
    void prepareFloatText(const qvlockbox::Price& price, const std::shared_ptr<QVButton>& over);
    void showFloatText();
    void setOpenButtonsShown(bool shown);
    std::int32_t stock() const;

    std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent> floatText_;
    bool waiting_ = false;
};

class QVLockboxResultMenu : public XKDialog {
    PLATFORM_CLASS(QVLockboxResultMenu)
public:
    static std::shared_ptr<QVLockboxResultMenu> create() { return platform::makeObject<QVLockboxResultMenu>(); }
    static std::shared_ptr<QVLockboxResultMenu> initWithItemType(std::int32_t itemType, std::int32_t quantity);
    std::shared_ptr<QVLockboxResultMenu> debugCloneDialog() const { return initWithItemType(itemType, quantity); }
    void didTapOkayButton() { hide(); }

    std::int32_t itemType = 0;
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, numOwnedLabel, itemDescriptionLabel;

protected:
    void viewDidLoad() override;
};

void qvRegisterLockboxMenus();
