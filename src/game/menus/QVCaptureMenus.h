#pragma once
// The dialogs of a base changing hands: the capture in progress (both sides' commanders and units
// in two columns, the morale, the battle interval and the time to the next battle, with
// reinforcement and morale), and the warning before a capture when the next base's items are
// short, with their purchase and the way on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/model/QVCaptureReport.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"

class QVBlockingView;
class QVButton;
class QVCommanderModel;
class QVItemStaticObject;
class QVTile;
class QVTown;
class QVUnit;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

class QVCaptureInProgressCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCaptureInProgressCommanderCell)
public:
    static std::shared_ptr<QVCaptureInProgressCommanderCell> create() { return makeConfigured<QVCaptureInProgressCommanderCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;
    // Without a model the frame, picture, name and level hide.
    void setCommanderModel(const std::shared_ptr<QVCommanderModel>& model);
    const std::shared_ptr<QVCommanderModel>& commanderModel() const { return model_; }

    std::shared_ptr<XKImageView> frameImageView;
    std::shared_ptr<XKAsyncImageView> iconImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel;

private:
    std::shared_ptr<QVCommanderModel> model_;
};

class QVCaptureInProgressArmyCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCaptureInProgressArmyCell)
public:
    static std::shared_ptr<QVCaptureInProgressArmyCell> create() { return makeConfigured<QVCaptureInProgressArmyCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;
    void setPlayerUnit(const std::shared_ptr<QVUnit>& unit);
    const std::shared_ptr<QVUnit>& playerUnit() const { return unit_; }

    std::shared_ptr<XKAsyncImageView> iconImageView;
    std::shared_ptr<XKLabel> nameLabel, amountLabel;

private:
    std::shared_ptr<QVUnit> unit_;
};

namespace qvcapture {
// Entries of one unit key summed into the first of them (in 64 bits, held at the 32-bit edge),
// in the order their keys first come.
std::vector<std::shared_ptr<QVUnit>> mergeUnits(const std::vector<std::shared_ptr<QVUnit>>& units);
// One grid item: a commander, a unit or nothing, and whether it stands in the player's column.
struct Item {
    std::shared_ptr<QVCommanderModel> commander;
    std::shared_ptr<QVUnit> unit;
    bool commanderLine = false, playerColumn = false;
};
}  // namespace qvcapture

class QVCaptureInProgressMenu : public QVDialog,
                                public XKCollectionViewDataSource,
                                public XKCollectionViewDelegate,
                                public QVGetCaptureReportCommandProtocol {
    PLATFORM_CLASS(QVCaptureInProgressMenu)
public:
    static std::shared_ptr<QVCaptureInProgressMenu> create() { return platform::makeObject<QVCaptureInProgressMenu>(); }
    static std::shared_ptr<QVCaptureInProgressMenu> initWithTown(const std::shared_ptr<QVTown>& town);
    // Once only: keeps the town and follows the frames.
    void setTown(const std::shared_ptr<QVTown>& town);
    const std::shared_ptr<QVTown>& town() const { return town_; }
    std::shared_ptr<QVCaptureInProgressMenu> debugCloneDialog() const { return initWithTown(town_); }

    void serviceDidFinishGetCaptureReport(const platform::Value& report) override;
    void serviceDidFinishGetCaptureReportWithError(const std::string& reason) override;
    // The details as the reply brought them; none takes the failure road.
    void showCaptureReport(const std::shared_ptr<QVCaptureReport>& report);
    void update();
    void didTapReinforceButton();
    void didTapAddMoraleButton();

    // The grid: 2 x (commander lines + unit lines) items, line i / 2, column i % 2.
    std::int32_t numberOfItems() const;
    qvcapture::Item itemAt(std::int32_t item) const;
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return numberOfItems(); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;

    std::shared_ptr<QVCaptureReport> captureDetails;
    std::vector<std::shared_ptr<QVCommanderModel>> playerCommanders, enemyCommanders, alliedCommanders;
    std::vector<std::shared_ptr<QVUnit>> playerUnits, enemyUnits, alliedUnits;
    std::int32_t maxCommandersCount = 0;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> reinforceButton, addMoraleButton;
    std::shared_ptr<XKLabel> currentMoraleLabel, nextBattleTimeLabel, descriptionLabel, outpostFallsLabel;
    float commanderRowHeight = 80, unitRowHeight = 56, columnWidth = 400;
    std::shared_ptr<QVBlockingView> blockingView;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVTown> town_;
    std::shared_ptr<int> frameListener_;
    // Line counts of the details before merging.
    std::int32_t unitLines_ = 0;
};

class QVCaptureBaseMenu : public QVDialog, public QVPurchaseItemCommandProtocol {
    PLATFORM_CLASS(QVCaptureBaseMenu)
public:
    static std::shared_ptr<QVCaptureBaseMenu> create() { return platform::makeObject<QVCaptureBaseMenu>(); }
    static std::shared_ptr<QVCaptureBaseMenu> initWithTile(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVCaptureBaseMenu> debugCloneDialog() const { return initWithTile(tile_, backDialog); }
    const std::shared_ptr<QVTile>& tile() const { return tile_; }

    void updateView();
    void didTapAttackCommandButton();
    void didTapBuyButton();
    void didTapCloseButton();
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> imageView;
    std::shared_ptr<XKLabel> descriptionLabel, requirementsLabel, buyCostLabel;
    std::shared_ptr<XKDynamicLabel> inventoryLabel;
    std::shared_ptr<QVButton> attackCommandButton, buyButton;

protected:
    void viewDidLoad() override;

private:
    void attackAndHide();
    std::shared_ptr<QVTile> tile_;
};

void qvRegisterCaptureMenus();
