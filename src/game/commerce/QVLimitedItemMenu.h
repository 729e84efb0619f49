/*
 * Declares two dialogs that show a list of items through the shared collection view, and the cell
 * used for such a list. The first dialog is built around one item and is also the receiver of the
 * purchase command's result, so the buy tap and the two service callbacks belong to one exchange,
 * tracked by a waiting flag. Both dialogs are their own data source: the number of cells comes
 * straight from the items vector, so that vector has to be filled before the collection view is
 * reloaded.
 */
#pragma once
// The start-up offer of one limited-time item, with everything it can hold, the time it has left
// and a buy button; and an unfinished reward dialog kept for its layout (nothing opens it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVBuyButton;
class QVButton;
class QVItem;
class QVItemStaticObject;
class QVLootStaticObject;
class QVTimeWidget;
class XKAsyncImageView;
class XKLabel;
class XKView;

class QVLimitedItemMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate, public QVPurchaseItemCommandProtocol {
    PLATFORM_CLASS(QVLimitedItemMenu)
public:
    static constexpr const char* kPopupName = "limited_items";
    static constexpr const char* kCommanderCellConfiguration = "Commander Loot Cell Limited";
    static std::shared_ptr<QVLimitedItemMenu> create() { return platform::makeObject<QVLimitedItemMenu>(); }
    static std::shared_ptr<QVLimitedItemMenu> initWithItem(const std::shared_ptr<QVItemStaticObject>& item);
    // Builds a fresh dialog from the same item rather than copying this one, so loaded loot, views
    // and the waiting flag are not carried over.
    std::shared_ptr<QVLimitedItemMenu> debugCloneDialog() const { return initWithItem(itemStaticObject); }
    ~QVLimitedItemMenu() override;

    // Of the available limited items on offer now, the one that ends first; the first in table
    // order on equal ends; none without one.
    static std::shared_ptr<QVItemStaticObject> firstLimitedItemAvailableNow();
    // Runs the same search that picks the item, so the popup is wanted exactly when there is an
    // item to put in it.
    static bool shouldShowLoginPopup() { return firstLimitedItemAvailableNow() != nullptr; }
    static std::string eventId();
    static void showPopupWithData(const platform::Value& data);

    void loadLootItems();
    void updateTimer();
    void displayFloatingDialog();
    void didTapBuyNowButton();
    // Read-only view of the private flag, so other code can ask about an open request but cannot
    // change its state.
    bool waitingForResponse() const { return waiting_; }

    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    // The only source of the row count; a change to items needs a reload of the collection view,
    // or the two disagree.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::vector<std::shared_ptr<QVLootStaticObject>> items;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVBuyButton> buyNowButton;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKView> centerOfDialog;
    UIEdgeInsets edgeInsetsOne{}, edgeInsetsTwo{}, edgeInsetsMany{};

protected:
    void viewDidLoad() override;

private:
    // False until a request is out, so a new dialog starts ready for a tap.
    bool waiting_ = false;
};

// Unfinished: shows the first item of the table; its open button only logs.
class QVLimitedTimeRewardCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLimitedTimeRewardCell)
public:
    static std::shared_ptr<QVLimitedTimeRewardCell> create() { return makeConfigured<QVLimitedTimeRewardCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    // The using declaration above keeps the base's other overloads of this name visible; without
    // it this override would hide them.
    void awakeFromConfiguration() override;
    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    void didTapOpenButton();

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<QVButton> openButton;
};

class QVLimitedTimeRewardMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVLimitedTimeRewardMenu)
public:
    static std::shared_ptr<QVLimitedTimeRewardMenu> create() { return platform::makeObject<QVLimitedTimeRewardMenu>(); }
    // Starts from create() and takes nothing from this dialog, whose items are not passed on.
    std::shared_ptr<QVLimitedTimeRewardMenu> debugCloneDialog() const { return create(); }
    ~QVLimitedTimeRewardMenu() override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    // Empty on creation, which makes the section count 0 until something fills it.
    std::vector<std::shared_ptr<QVItemStaticObject>> items;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> infoLabel;

protected:
    void viewDidLoad() override;
};

void qvRegisterLimitedItemMenus();
