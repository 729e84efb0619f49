#pragma once
// A town's morale against the most its command centre allows, and the consumable town items that
// raise it: owned ones with their quantity, the others with their gold price. A tap uses the item
// on the town at once; the server decides whether an owned one goes or gold is charged.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVEvent;
class QVGoldWidget;
class QVItemStaticObject;
class QVProgressBar;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

namespace qvmorale {
// "%.0f/%.0f" of the morale and the maximum.
std::string moraleText(double morale, double maximum);
// Morale over the maximum in single precision, held to [0, 1]; a maximum of 0 or less, or either
// not a number, shows an empty bar.
float moraleFill(double morale, double maximum);
// The quantity of the first inventory entry of that item, 0 without one.
std::int32_t ownedQuantity(const std::vector<std::shared_ptr<QVItem>>& items, std::int32_t itemId);
}  // namespace qvmorale

class QVAddMoraleCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVAddMoraleCell)
public:
    static std::shared_ptr<QVAddMoraleCell> create() { return makeConfigured<QVAddMoraleCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    void updateView();
    // The item's own (not localized) name, for the tutorial.
    std::string name() const override;

    std::shared_ptr<XKImageView> backgroundImage, goldImageView;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, goldCostLabel;
    std::shared_ptr<XKDynamicLabel> moraleDescriptionLabel, qtyLabel;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVAddMoraleMenu : public XKDialog,
                        public QVTownDelegate,
                        public QVPlayerCommonDelegate,
                        public XKCollectionViewDataSource,
                        public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVAddMoraleMenu)
public:
    static std::shared_ptr<QVAddMoraleMenu> create() { return platform::makeObject<QVAddMoraleMenu>(); }
    static std::shared_ptr<QVAddMoraleMenu> createWithTown(const std::shared_ptr<QVTownCommon>& town);
    ~QVAddMoraleMenu() override;
    // Watches the town, the player's items and the frames; once only.
    void initWithTown(const std::shared_ptr<QVTownCommon>& town);
    std::shared_ptr<QVAddMoraleMenu> debugCloneDialog() const { return createWithTown(town()); }

    std::shared_ptr<QVTownCommon> town() const { return town_.lock(); }
    const std::vector<std::shared_ptr<QVItemStaticObject>>& items() const { return items_; }
    void updateView();
    void updateMorale();
    void onPreRender(QVEvent& event);
    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;
    void itemsChanged(const platform::Dictionary& items) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<XKLabel> townNameLabel;
    std::shared_ptr<XKAsyncImageView> townImageView;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVTownCommon> town_;
    std::vector<std::shared_ptr<QVItemStaticObject>> items_;
    std::shared_ptr<int> frameListener_;
};

void qvRegisterAddMoraleMenu();
