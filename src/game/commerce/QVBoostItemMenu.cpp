/*
 * Lists the items that raise a commander's experience, energy or star points and uses the tapped
 * one through a server command. The menu type picks the list, title, icon and meter, and is set
 * once, so row indexes keep pointing at the same items. A tap records whether the item must be
 * bought and at what price, then blocks further taps until the command answers. A successful
 * answer replaces the commander and redraws the labels and cells, which read the held quantities
 * again.
 */
#include "game/commerce/QVBoostItemMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVAddMoraleMenu.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVCommander.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

void describeQVBoostItemCell(platform::ClassInfo& i) {
    using C = QVBoostItemCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, goldImageView);
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemNameLabel);
    XK_PROPERTY(i, C, goldCostLabel);
    XK_PROPERTY(i, C, boostDescriptionLabel);
    XK_PROPERTY(i, C, qtyLabel);
}

void describeQVBoostItemMenu(platform::ClassInfo& i) {
    using M = QVBoostItemMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, progressBar);
    XK_PROPERTY(i, M, cmdrImageView);
    XK_PROPERTY(i, M, chevron);
    XK_PROPERTY(i, M, energyIcon);
    XK_PROPERTY(i, M, starIcon);
    XK_PROPERTY(i, M, cmdrNameLabel);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, uraniumLabel);
    XK_PROPERTY(i, M, speepupItemLabel);
    // Made by class name from the commander menus: [menu type, commander].
    i.addMethod("initWithMenuType:commander:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        // Called on another class of object, or with fewer than two arguments, this leaves the
        // menu untouched and its type still open to be set.
        if (!menu || a.size() < 2) return {};
        const auto type = a[0].intValue();
        // Anything but a commander becomes null: the menu still lists its items, but a tap does
        // nothing.
        auto commander = a[1].isObject() ? std::dynamic_pointer_cast<QVCommander>(a[1].object()) : nullptr;
        // Clamped before narrowing so that a large number cannot wrap into a valid type:
        // 4294967297 would otherwise become 1, the energy menu.
        menu->setMenuType(static_cast<std::int32_t>(std::clamp<std::int64_t>(type, INT32_MIN, INT32_MAX)), commander);
        return {};
    });
    // The clone takes the type and commander only; a title override or a pending use does not
    // carry over.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        return menu ? Value(std::static_pointer_cast<platform::Object>(menu->debugCloneDialog())) : Value();
    });
}

// With no local player the count is 0, so every item shows its gold price.
std::int32_t heldQuantity(std::int32_t itemId) {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player ? qvmorale::ownedQuantity(player->items(), itemId) : 0;
}

// A gain cut to a whole number for "%d"; out-of-range values hold at the edge.
std::int32_t wholeGain(float value) {
    // NaN fails both range checks below and would reach the cast, where the result is undefined.
    if (std::isnan(value)) return 0;
    // As a float this limit rounds up to 2147483648, the first value that does not fit, so the
    // test must include equality. The largest float below it, 2147483520, casts normally.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBoostItemCell, QVCollectionViewCell, describeQVBoostItemCell)
PLATFORM_CLASS_IMPL_WITH(QVBoostItemMenu, XKDialog, describeQVBoostItemMenu)

// --- lists and texts -------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVItemStaticObject>> qvboosts::itemsForMenuType(std::int32_t menuType) {
    std::vector<std::shared_ptr<QVItemStaticObject>> candidates;
    switch (menuType) {
        case kExperience: candidates = QVItemStaticObject::cmdrXPBoosts(); break;
        case kEnergy: candidates = QVItemStaticObject::cmdrEnergyBoosts(); break;
        case kStars: candidates = QVItemStaticObject::cmdrStarBoosts(); break;
        default: return {};
    }
    // Null entries have to go before the sort, whose comparison dereferences both items.
    std::erase_if(candidates, [](const auto& item) { return !item || !item->isPossessedOrInStore(); });
    // Ids break ties in display order: items with order and id (2, 5), (1, 9), (1, 7) end as 7, 9,
    // 5.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->objectID < b->objectID;
    });
    return candidates;
}

std::optional<std::string> qvboosts::boostDescription(const QVItemStaticObject& item) {
    // The array order is the priority. An item with expPer 20 and expAbs 500 is described as "20%
    // XP" alone, before translation.
    const std::pair<float, const char*> gains[] = {
        {item.expPer, "%1$d%% XP"}, {item.expAbs, "%1$d XP"}, {item.energyPer, "+%1$d%% Energy"}, {item.bonusPointsAbs, "%1$d Star Points"}};
    // The test looks at the uncut value, so a gain of 0.5 counts as positive and is shown as 0.
    for (const auto& [value, key] : gains)
        if (value > 0) return XKLocalizedDynamicString(key, {Value(wholeGain(value))});
    return std::nullopt;
}

std::string qvboosts::titleKey(std::int32_t menuType) {
    switch (menuType) {
        case kExperience: return "XP BOOSTS";
        case kEnergy: return "ENERGY BOOSTS";
        case kStars: return "STAR BOOSTS";
        default: return {};
    }
}

// --- cell ------------------------------------------------------------------------------------------

std::shared_ptr<QVBoostItemCell> QVBoostItemCell::create() { return makeConfigured<QVBoostItemCell>(); }

void QVBoostItemCell::awakeFromConfiguration() {
    // The base class goes first, and the controls are adopted after it, as the list below reads
    // the members at that moment.
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVBoostItemCell>(),
                    {backgroundImage, itemImageView, itemNameLabel, goldImageView, goldCostLabel, boostDescriptionLabel, qtyLabel});
}

void QVBoostItemCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item) {
    item_ = item;
    updateView();
}

void QVBoostItemCell::updateView() {
    // Without an item the cell keeps whatever it showed before.
    if (!item_) return;
    const std::int32_t held = heldQuantity(item_->objectID);
    // Price and quantity exclude each other: with 0 held the gold icon and cost show and the
    // quantity hides; with 3 held only the quantity shows, with 3 as its parameter.
    const bool buy = held < 1;
    if (goldImageView) goldImageView->setHidden(!buy);
    if (goldCostLabel) {
        goldCostLabel->setHidden(!buy);
        if (buy) goldCostLabel->setTitle(std::to_string(item_->goldCost()));
    }
    if (qtyLabel) {
        qtyLabel->setHidden(buy);
        if (!buy) qtyLabel->setTitleParameters({Value(held)});
    }
    if (itemImageView) itemImageView->setImagePath(item_->imagePath());
    if (itemNameLabel) itemNameLabel->setTitle(item_->displayName);
    // A reused cell keeps its last text for an item that raises nothing, as the layout allows.
    if (const auto text = qvboosts::boostDescription(*item_); text && boostDescriptionLabel) boostDescriptionLabel->setTitle(*text);
}

std::string QVBoostItemCell::name() const { return item_ ? item_->nonlocalizedName() : std::string(); }

// --- menu ------------------------------------------------------------------------------------------

std::shared_ptr<QVBoostItemMenu> QVBoostItemMenu::initWithMenuType(std::int32_t type, const std::shared_ptr<QVCommander>& c) {
    auto menu = create();
    menu->setMenuType(type, c);
    return menu;
}

void QVBoostItemMenu::setMenuType(std::int32_t type, const std::shared_ptr<QVCommander>& c) {
    // Only the first call counts. The list is not rebuilt afterwards, so an item used up while the
    // menu is open keeps its row and goes back to showing its price.
    if (typeSet_) return;
    typeSet_ = true;
    menuType = type;
    commander = c;
    validSpeedUps = qvboosts::itemsForMenuType(type);
    // Before the view is loaded there is nothing to refresh; viewDidLoad then does the first
    // reload and label update from the values stored here.
    if (isViewLoaded()) {
        if (collectionView) collectionView->reloadData();
        updateLabels();
    }
}

void QVBoostItemMenu::setTitleOverride(const std::string& title) {
    // Kept for viewDidLoad when the view is not loaded yet; otherwise the title also changes at
    // once.
    titleOverride_ = title;
    if (isViewLoaded()) setTitle(title);
}

void QVBoostItemMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVBoostItemMenu>();
    qvAdoptControls(*view(), self,
                    {cmdrImageView, chevron, energyIcon, starIcon, cmdrNameLabel, levelLabel, progressBar, goldWidget, oilLabel, ironLabel,
                     uraniumLabel, speepupItemLabel, collectionView});
    if (commander && cmdrImageView) cmdrImageView->setImagePath(commander->imagePath());
    // An override is shown exactly as given, while the type's own title is a key that goes through
    // translation.
    setTitle(titleOverride_ ? *titleOverride_ : kit::translateString(qvboosts::titleKey(menuType)));
    const auto show = [](const std::shared_ptr<XKAsyncImageView>& v, bool on) {
        if (v) v->setHidden(!on);
    };
    // One icon at most stays visible; an unknown type hides all three.
    show(energyIcon, menuType == qvboosts::kEnergy);
    show(chevron, menuType == qvboosts::kExperience);
    show(starIcon, menuType == qvboosts::kStars);
    if (cmdrNameLabel) cmdrNameLabel->setTitle(commander ? commander->name() : std::string());
    if (levelLabel) levelLabel->setHidden(menuType != qvboosts::kExperience);
    if (collectionView) {
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        // The data source and delegate are set before the reload, which needs them for the row
        // count and the cells.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    updateLabels();
}

void QVBoostItemMenu::updateLabels() {
    if (!isViewLoaded()) return;
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // The gold above is refreshed even without a commander or a bar; only the meter needs both.
    if (!commander || !progressBar) return;
    std::int64_t value = 0, maximum = 0;
    switch (menuType) {
        case qvboosts::kEnergy:
            value = commander->energy();
            maximum = commander->maxEnergy();
            break;
        case qvboosts::kStars:
            value = commander->bonusPoints();
            maximum = commander->maxBonusPoints();
            break;
        case qvboosts::kExperience:
            // Experience is measured within the current level, not over the commander's whole
            // life, so the bar starts again after a level-up.
            value = commander->xpSinceLastLevelUp();
            maximum = commander->xpForThisLevel();
            if (levelLabel) levelLabel->setTitle(std::to_string(commander->currentLevel()));
            break;
        // An unknown type has no value to measure, so the bar keeps its state.
        default: return;
    }
    // A maximum of 0 or less has no share to show: the bar stays empty.
    const auto fraction = maximum > 0 ? qvcommanders::meterFraction(value, maximum) : std::nullopt;
    // Clamped because a value may exceed its maximum: a fraction of 1.5 fills the bar at 1.0,
    // while the text below still gets the uncut value and maximum.
    progressBar->setPercent(fraction ? std::clamp(*fraction, 0.0f, 1.0f) : 0.0f);
    progressBar->setText(qvcommanders::ratioText(value, maximum));
}

void QVBoostItemMenu::selectItemAtIndex(int index) {
    // Valid rows run from 0 to size - 1, so an empty list refuses every index. A commander is
    // needed because the request carries its id.
    if (waiting_ || !commander || index < 0 || index >= static_cast<int>(validSpeedUps.size())) return;
    const auto& item = validSpeedUps[static_cast<std::size_t>(index)];
    // One use at a time: a second tap before the answer would spend a second item or more gold.
    waiting_ = true;
    // Both are recorded before the request goes out: by the time the answer arrives the held count
    // may have changed, and serviceDidFinishBoost needs to know how it stood at the tap. They are
    // not sent; the request names only the item and the commander.
    purchaseMade = heldQuantity(item->objectID) < 1;
    speedupGoldCost = item->goldCost();
    QVBoostCommand::boostWithDelegate(sharedAs<QVBoostItemMenu>(),
                                      Value(platform::Dictionary{{"item_id", Value(item->objectID)},
                                                                 {"player_commander_id", Value(commander->commanderId())}}));
}

void QVBoostItemMenu::serviceDidFinishBoost(const Value& reply) {
    waiting_ = false;
    // Only a use that began with none held shows the gold spent; using up a held item costs
    // nothing.
    if (purchaseMade) displayFloatingDialog();
    QVAbstractAudio::playFrameworkFriendlySound("commander_upgrade_success.aifc");
    // The commander is replaced only when the reply has a record, it holds a commander model and
    // the update returns a live commander; otherwise the old one stays. This has to come before
    // updateLabels, which reads the meter from it.
    if (const Value* record = reply.find("player_commander"))
        if (auto model = record->as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr))
            if (auto live = QVCommander::updateCommanderFromModel(model)) commander = live;
    updateLabels();
    // The reload runs each visible cell through setItemStaticObject again, so one whose last item
    // was used switches from quantity to price.
    if (collectionView) collectionView->reloadData();
}

void QVBoostItemMenu::serviceDidFinishBoostWithError(const std::string&) {
    // The command layer shows the refusal; the menu only takes taps again.
    waiting_ = false;
}

void QVBoostItemMenu::displayFloatingDialog() {
    // An item without a positive price has nothing to show, and the event carries this menu's
    // view, so the view must be loaded.
    if (speedupGoldCost <= 0 || !isViewLoaded()) return;
    platform::Array entries{Value(platform::Dictionary{
        {"format", Value(1)}, {"image", Value(QVResourceTypes::resourceIconImageName(QVResourceType::Gold))}, {"value", Value(speedupGoldCost)}})};
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(view(), std::move(entries)));
}

std::shared_ptr<platform::ui::CollectionViewCell> QVBoostItemMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // A null cell answers a row outside the list, which keeps the index below in range.
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(validSpeedUps.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVBoostItemCell::staticClassInfo(), path);
    // Giving the cell its item also redraws it, so a reused cell does not keep the previous row's
    // picture, name or price.
    if (auto c = std::dynamic_pointer_cast<QVBoostItemCell>(cell)) c->setItemStaticObject(validSpeedUps[static_cast<std::size_t>(path.item)]);
    return cell;
}

void qvRegisterBoostItemMenu() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVBoostItemMenu::staticClassInfo());
        r.registerClass(QVBoostItemCell::staticClassInfo());
    });
    // The army composer asks for the energy items of a spent commander, with its own title. The
    // opener's makers are forgotten by a reset, so this one is given again each time.
    QVMapMenuOpener::registerMenu("QVBoostItemMenu", [](const QVMapMenuRequest& req) {
        // The values are the menu type, the commander and, optionally, a title, such as 1, a
        // commander and "OUT OF ENERGY". With fewer than two values, or a second one that is no
        // object, no menu opens.
        if (req.values.size() < 2 || !req.values[1].isObject()) return;
        auto commander = std::dynamic_pointer_cast<QVCommander>(req.values[1].object());
        auto menu = QVBoostItemMenu::initWithMenuType(static_cast<std::int32_t>(req.values[0].intValue()), commander);
        // Set before show, so a view loaded by showing the menu already finds the override.
        if (req.values.size() > 2 && req.values[2].isString()) menu->setTitleOverride(req.values[2].string());
        menu->show();
    });
}
