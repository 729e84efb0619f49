#pragma once
// The speed-up menu: one running timer (its picture, caption and bar, redrawn every frame) over a
// list of lines (guild help, instant finish, the items that apply), a cancel button and the gold
// the player has. Everything it knows of the timer comes from its parameters (QVSpeedUpParams.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/QVSpeedUpParams.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVEvent;
class QVGoldWidget;
class QVMsgPreRenderEvent;
class QVProgressBar;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

class QVSpeedUpCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVSpeedUpCell)
public:
    static constexpr const char* kInstantFinishConfiguration = "Speedup Cell Instant Finish";
    static constexpr const char* kGuildHelpConfiguration = "Speedup Cell Guild Help";
    static constexpr const char* kItemConfiguration = "QVSpeedupCell";

    static std::shared_ptr<QVSpeedUpCell> create();
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVSpeedUpSlot>& speedUpSlot() const { return slot_; }
    // Stores the slot and redraws.
    void setSpeedUpSlot(const std::shared_ptr<QVSpeedUpSlot>& slot);
    void updateView();
    void onPreRender(QVMsgPreRenderEvent& event);
    // The instant price of the time left; nothing for other lines.
    void updateTimer();
    // "INSTANT FINISH", the item's untranslated name, none for guild help.
    std::string name() const override;

    std::shared_ptr<XKImageView> backgroundImage, goldImageView;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, goldCostLabel, boostDescriptionLabel;
    std::shared_ptr<XKDynamicLabel> qtyLabel;

private:
    void listen();
    std::shared_ptr<QVSpeedUpSlot> slot_;
    bool listening_ = false;
};

class QVSpeedUpMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate, public QVSpeedupDelegate {
    PLATFORM_CLASS(QVSpeedUpMenu)
public:
    static constexpr const char* kCloseEvent = "CLOSE_SPEEDUP_MENU";

    // Made by class name the menu has no timer and closes at its first frame.
    static std::shared_ptr<QVSpeedUpMenu> create() { return platform::makeObject<QVSpeedUpMenu>(); }
    static std::shared_ptr<QVSpeedUpMenu> initWithParams(const std::shared_ptr<QVSpeedUpParams>& params);
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVSpeedUpParams>& params() const { return params_; }
    const std::vector<std::shared_ptr<QVSpeedUpSlot>>& slots() const { return slots_; }

    void refreshView();
    void updateProgressBar();
    void update(QVMsgPreRenderEvent& event);
    void onCloseSpeedupMenu(QVEvent& event);
    void didTapCancelButton();
    // What a tap on a line does: the parameters act, then the price and whether gold was spent.
    void selectSlotAtIndex(int index);
    void speedupCompleted() override;
    void displayFloatingDialog();

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(slots_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectSlotAtIndex(path.item); }

    // Gold spent by the last tap, and whether it spent gold at all.
    std::int32_t speedupGoldCost = 0;
    bool purchaseMade = false;

    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    // Labels the layout may show; the menu writes nothing into them.
    std::shared_ptr<XKLabel> oilLabel, uraniumLabel, ironLabel;
    std::shared_ptr<XKLabel> speepupItemLabel;
    std::shared_ptr<QVProgressBar> progressBar;

protected:
    void viewDidLoad() override;

public:
    // Takes the parameters once (the road by class name, "initWithParams:").
    void setParams(const std::shared_ptr<QVSpeedUpParams>& params);

private:
    std::shared_ptr<QVSpeedUpParams> params_;
    std::vector<std::shared_ptr<QVSpeedUpSlot>> slots_;
};

// Registers the menu's, its cell's and its parameters' classes.
void qvRegisterSpeedUpMenuClasses();
