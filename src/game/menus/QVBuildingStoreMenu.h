#pragma once
// Putting a new building on an empty hex of a town: the grid of every building the store sells
// (greyed where the hex does not allow it) and the purchase dialog of one building, with its
// level-1 costs, build time, benefit and, for absolute speed-ups, an instant price. Every question
// about the hex and the construction itself go through the placement parameters.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/map/QVTile.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVModalDialog.h"
#include "kit/ui/XKDialog.h"

class QVBuildingLevelStaticObject;
class QVBuildingStaticObject;
class QVBuildingStoreMenuParams;
class QVBuildingTypeStaticObject;
class QVBuyButton;
class QVButton;
class QVCollectionView;
class QVEvent;
class QVInstantSpeedupCostStaticObject;
class QVResourceView;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKView;

namespace qvbuildingstore {
// Whole minutes an instant construction of these hours is priced at: rounded up, saturating; 0 for
// a time that is not a positive number.
std::int32_t instantMinutesForHours(double hours);
// A cost as shown and floated: nearest whole number, saturating.
std::int64_t wholeCost(double amount);
}  // namespace qvbuildingstore

class QVBuildingPurchaseMenuDelegate {
public:
    virtual ~QVBuildingPurchaseMenuDelegate() = default;
    virtual void purchaseMenuDidComplete() = 0;
    virtual QVTileResource resource() const = 0;
    virtual void buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                       std::function<void()> failure) = 0;
    virtual void buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                              std::function<void()> failure) = 0;
};

class QVBuildingStoreMenu;

class QVBuildingStoreCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBuildingStoreCell)
public:
    static std::shared_ptr<QVBuildingStoreCell> create() { return makeConfigured<QVBuildingStoreCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVBuildingStaticObject>& buildingStaticObject() const { return building_; }
    void setBuildingStaticObject(const std::shared_ptr<QVBuildingStaticObject>& building);
    // The tutorial points at a store building by this name.
    std::string name() const override;

    std::weak_ptr<QVBuildingStoreMenu> parentDialog;
    std::shared_ptr<XKAsyncImageView> buildingImageView;
    std::shared_ptr<XKLabel> buildingNameLabel, buildingDescriptionLabel;

private:
    std::shared_ptr<QVBuildingStaticObject> building_;
};

class QVBuildingStoreMenu : public XKDialog,
                            public XKCollectionViewDataSource,
                            public XKCollectionViewDelegate,
                            public QVBuildingPurchaseMenuDelegate {
    PLATFORM_CLASS(QVBuildingStoreMenu)
public:
    static std::shared_ptr<QVBuildingStoreMenu> create() { return platform::makeObject<QVBuildingStoreMenu>(); }
    static std::shared_ptr<QVBuildingStoreMenu> initWithBuildingStoreMenuParams(const std::shared_ptr<QVBuildingStoreMenuParams>& params);
    std::shared_ptr<QVBuildingStoreMenu> debugCloneDialog() const { return initWithBuildingStoreMenuParams(params); }
    ~QVBuildingStoreMenu() override;

    // The store's buildings, in display order.
    static std::vector<std::shared_ptr<QVBuildingStaticObject>> storeBuildings();
    const std::vector<std::shared_ptr<QVBuildingStaticObject>>& buildingsInStore() const { return buildings_; }
    bool allows(const QVBuildingStaticObject& building) const;

    void updateResourceLabels();
    void update(QVEvent&);
    // Deselects the map tile and hides the town preview, then hides.
    void hide() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(buildings_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    void purchaseMenuDidComplete() override;
    QVTileResource resource() const override;
    void buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                               std::function<void()> failure) override;
    void buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                      std::function<void()> failure) override;

    std::shared_ptr<QVBuildingStoreMenuParams> params;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> ironLabel, oilLabel, moneyLabel;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVBuildingStaticObject>> buildings_;
};

class QVBuildingPurchaseMenu : public QVModalDialog {
    PLATFORM_CLASS(QVBuildingPurchaseMenu)
public:
    static constexpr const char* kNoBuyConfiguration = "Building Purchase No Buy Menu";
    static std::shared_ptr<QVBuildingPurchaseMenu> create() { return platform::makeObject<QVBuildingPurchaseMenu>(); }
    static std::shared_ptr<QVBuildingPurchaseMenu> initWithDelegate(const std::shared_ptr<QVBuildingPurchaseMenuDelegate>& delegate,
                                                                    const std::shared_ptr<QVBuildingStaticObject>& building);
    std::shared_ptr<QVBuildingPurchaseMenu> debugCloneDialog() const { return initWithDelegate(delegate.lock(), buildingStaticObject); }

    // Instant construction only for a building type served by absolute speed-ups alone.
    bool offersInstantConstruction() const;
    XKConfigurationPtr defaultConfiguration() const override;

    void populateBenefitUI();
    void didTapBuildButton();
    void didTapBuyNowButton();
    void displayFloatingDialog();
    void displayGoldFloatingDialog();

    std::weak_ptr<QVBuildingPurchaseMenuDelegate> delegate;
    QVTileResource resource;
    std::shared_ptr<QVBuildingStaticObject> buildingStaticObject;
    std::shared_ptr<QVBuildingLevelStaticObject> buildingLevelStaticObject;
    std::shared_ptr<QVBuildingTypeStaticObject> buildingTypeStaticObject;
    std::shared_ptr<QVInstantSpeedupCostStaticObject> instantSpeedupCostStaticObject;

    std::shared_ptr<XKAsyncImageView> buildingImageView;
    std::shared_ptr<XKLabel> titleLabel, descriptionLabel;
    std::shared_ptr<XKDynamicLabel> buildTimeLabel, benefitLabel, benefitAmountLabel;
    std::shared_ptr<XKImageView> benefitIcon;
    std::shared_ptr<QVButton> buildButton;
    std::shared_ptr<QVBuyButton> buildInstantlyButton;
    std::shared_ptr<XKView> centerOfDialog;
    std::shared_ptr<QVResourceView> resourceView;

protected:
    void viewDidLoad() override;

private:
    // Either way the purchase menu goes, then the store is told.
    void finished(bool success, bool instant);
};
