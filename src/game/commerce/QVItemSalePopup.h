#pragma once
// The start-up offer of items on sale: up to three of them with the time the first sale has left,
// and a button that takes the player to the item store at the first one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVEvent;
class QVItemStaticObject;
class QVTimeWidget;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

// One item on sale: its old price struck through, the sale price and the share taken off.
class QVItemSaleCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVItemSaleCell)
public:
    static constexpr const char* kNameWide = "Item Name Label Wide";
    static constexpr const char* kNameNarrow = "Item Name Label Narrow";
    static std::shared_ptr<QVItemSaleCell> create() { return makeConfigured<QVItemSaleCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    void didTapItemInfoButton();
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, itemDescriptionLabel, itemCostLabel, itemSaleCostLabel, itemQuantityLabel;
    std::shared_ptr<XKImageView> itemQuantityBackground, saleBackground, goldImage, saleStrikeImage, saleStrikeWideImage;
    std::shared_ptr<XKDynamicLabel> saleLabel;
    std::shared_ptr<QVButton> itemInfoButton;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVItemSalePopup : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVItemSalePopup)
public:
    static constexpr const char* kPopupName = "sale";
    static constexpr std::size_t kMaxItems = 3;
    static std::shared_ptr<QVItemSalePopup> create() { return platform::makeObject<QVItemSalePopup>(); }
    static std::shared_ptr<QVItemSalePopup> initWithItems(std::vector<std::shared_ptr<QVItemStaticObject>> items);
    std::shared_ptr<QVItemSalePopup> debugCloneDialog() const { return initWithItems(items); }
    ~QVItemSalePopup() override;

    // The first three available items found on sale now, in table order, then by their sale's end.
    static std::vector<std::shared_ptr<QVItemStaticObject>> itemsOnSaleInOrderOfExpireTime();
    static bool shouldShowLoginPopup();
    static std::string eventId();
    static void showPopupWithData(const platform::Value& data);

    std::shared_ptr<QVItemStaticObject> firstItem() const;
    void updateTimer();
    void didTapGoToStoreButton();

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVItemStaticObject>> items;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<QVButton> goToStoreButton;
    UIEdgeInsets edgeInsetsOne{}, edgeInsetsTwo{}, edgeInsetsMany{};

protected:
    void viewDidLoad() override;
};

void qvRegisterItemSalePopup();
