#pragma once
// The commander boost menu: the items that raise one value of one commander (experience, energy
// or star points), the commander's progress in that value, and a tap that uses an item on the
// commander, buying it for gold on the server when none is held.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/model/QVCommanderCommands.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVCommander;
class QVGoldWidget;
class QVItemStaticObject;
class QVProgressBar;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

namespace qvboosts {
enum MenuType : std::int32_t { kExperience = 0, kEnergy = 1, kStars = 2 };
// The items of a menu type the player holds or can buy, by display order then id; another type
// lists nothing.
std::vector<std::shared_ptr<QVItemStaticObject>> itemsForMenuType(std::int32_t menuType);
// The first positive gain of the item in its localized form: percent experience, experience,
// percent energy, star points; nothing when the item raises none of them.
std::optional<std::string> boostDescription(const QVItemStaticObject& item);
// "ENERGY BOOSTS", "XP BOOSTS" or "STAR BOOSTS" (untranslated); empty for another type.
std::string titleKey(std::int32_t menuType);
}  // namespace qvboosts

class QVBoostItemCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBoostItemCell)
public:
    static std::shared_ptr<QVBoostItemCell> create();
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    // The held count, or the gold price when none is held; the picture, name and gain.
    void updateView();
    // The item's untranslated name, for the tutorial and the show-me pointer.
    std::string name() const override;

    std::shared_ptr<XKImageView> backgroundImage, goldImageView;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, goldCostLabel, boostDescriptionLabel;
    std::shared_ptr<XKDynamicLabel> qtyLabel;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVBoostItemMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate, public QVBoostCommandProtocol {
    PLATFORM_CLASS(QVBoostItemMenu)
public:
    static std::shared_ptr<QVBoostItemMenu> create() { return platform::makeObject<QVBoostItemMenu>(); }
    static std::shared_ptr<QVBoostItemMenu> initWithMenuType(std::int32_t menuType, const std::shared_ptr<QVCommander>& commander);
    // Takes the type and commander once and fixes the list.
    void setMenuType(std::int32_t menuType, const std::shared_ptr<QVCommander>& commander);
    std::shared_ptr<QVBoostItemMenu> debugCloneDialog() const { return initWithMenuType(menuType, commander); }
    // A title that replaces the type's own (the army composer's "OUT OF ENERGY").
    void setTitleOverride(const std::string& title);

    // The gold and the commander's progress in the menu's value.
    void updateLabels();
    void displayFloatingDialog();
    // Uses the item of that row on the commander; nothing while a use is on its way.
    void selectItemAtIndex(int index);
    bool isWaitingForAnswer() const { return waiting_; }

    void serviceDidFinishBoost(const platform::Value& reply) override;
    void serviceDidFinishBoostWithError(const std::string& reason) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(validSpeedUps.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectItemAtIndex(path.item); }

    std::int32_t menuType = 0;
    std::shared_ptr<QVCommander> commander;
    std::vector<std::shared_ptr<QVItemStaticObject>> validSpeedUps;
    // The gold price of the last tapped item, and whether its use had to buy it.
    std::int32_t speedupGoldCost = 0;
    bool purchaseMade = false;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<XKAsyncImageView> cmdrImageView, chevron, energyIcon, starIcon;
    std::shared_ptr<XKLabel> cmdrNameLabel, levelLabel;
    // Labels only the layout fills.
    std::shared_ptr<XKLabel> oilLabel, ironLabel, uraniumLabel, speepupItemLabel;

protected:
    void viewDidLoad() override;

private:
    bool typeSet_ = false;
    bool waiting_ = false;
    std::optional<std::string> titleOverride_;
};

// Registers the menu and its cell, and the map opener's maker for the army composer.
void qvRegisterBoostItemMenu();
