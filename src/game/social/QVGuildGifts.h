#pragma once
// Gifts bought for the guild by its members wait on the server until claimed: the gifts popup
// claims them all at once, lists what arrived and lets the player open or use each at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "platform/Value.h"

class QVButton;
class QVItem;
class QVItemStaticObject;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

class QVGuildGiftSlot : public platform::Object {
    PLATFORM_CLASS(QVGuildGiftSlot)
public:
    static std::shared_ptr<QVGuildGiftSlot> create(std::shared_ptr<QVItemStaticObject> item, std::int32_t quantity);
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    // How many the claim granted (not shown: the cell shows what the player holds).
    std::int32_t quantity = 0;
};

namespace qvguildgifts {
// One slot per gift of a claim reply ({item id: quantity}), in the reply's order; a key that is no
// whole number or names no item row is skipped with a log line, quantities saturate.
std::vector<std::shared_ptr<QVGuildGiftSlot>> slotsFromGifts(const platform::Value& gifts);
}  // namespace qvguildgifts

class QVGuildGiftsCell : public QVCollectionViewCell,
                         public QVOpenResourcePackCommandProtocol,
                         public QVConsumePlayerItemCommandProtocol,
                         public QVGrantBuffCommandProtocol {
    PLATFORM_CLASS(QVGuildGiftsCell)
public:
    static std::shared_ptr<QVGuildGiftsCell> create() { return makeConfigured<QVGuildGiftsCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVGuildGiftSlot>& guildGiftSlot() const { return slot_; }
    void setGuildGiftSlot(const std::shared_ptr<QVGuildGiftSlot>& slot);
    void refresh();
    // The player's stack of the gift's item type, if any.
    std::shared_ptr<QVItem> heldItem() const;
    void didTapOpenButton();
    void itemCrateOpened() { refresh(); }
    void commanderCrateOpened() { refresh(); }
    void serviceDidFinishOpenResourcePack() override { refresh(); }
    void serviceDidFinishConsumePlayerItem() override { refresh(); }
    void serviceDidFinishGrantBuff() override { refresh(); }

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<QVButton> openButton;
    std::shared_ptr<XKLabel> itemQuantityLabel;
    std::shared_ptr<XKImageView> itemQuantityBackground;

private:
    std::shared_ptr<QVGuildGiftSlot> slot_;
};

class QVGuildGiftsMenu : public QVDialog,
                         public XKCollectionViewDataSource,
                         public XKCollectionViewDelegate,
                         public QVClaimGuildGiftsCommandProtocol {
    PLATFORM_CLASS(QVGuildGiftsMenu)
public:
    static constexpr const char* kPopupName = "guild_gifts";
    static constexpr const char* kSmallBackgroundConfiguration = "Guild Gifts Small Background Image View";
    static constexpr const char* kLargeBackgroundConfiguration = "Guild Gifts Large Background Image View";
    // Set while a popup made by `init` exists; the player model queues no second one meanwhile.
    static bool& guildGiftMenuShown();
    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);

    static std::shared_ptr<QVGuildGiftsMenu> create() { return platform::makeObject<QVGuildGiftsMenu>(); }
    // Claims the waiting gifts and sets the class flag.
    static std::shared_ptr<QVGuildGiftsMenu> init();
    // Shows the given slots without claiming.
    static std::shared_ptr<QVGuildGiftsMenu> initWithGiftSlots(std::vector<std::shared_ptr<QVGuildGiftSlot>> slots);
    std::shared_ptr<QVGuildGiftsMenu> debugCloneDialog() const { return initWithGiftSlots(gifts); }
    ~QVGuildGiftsMenu() override;

    // Gone from the screen: a later "has gifts" reply may queue a new popup.
    void hide() override;
    void refreshView();
    void didTapBuyGiftsButton();
    void serviceDidFinishClaimGuildGifts(const platform::Value& gifts) override;
    void serviceDidFinishClaimGuildGiftsWithError(const std::string& reason) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(gifts.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVGuildGiftSlot>> gifts;
    std::shared_ptr<XKLabel> descriptionLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> buyGiftsButton;
    std::shared_ptr<XKImageView> collectionViewPanel;

protected:
    void viewDidLoad() override;

private:
    bool claims_ = false;
};

// Registers the gifts' classes and their popup.
void qvRegisterGuildGiftMenus();
