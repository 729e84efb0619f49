/*
 * Runs the tab where a guild sees, buys and upgrades its fortifications and checks its stock of
 * concrete. Loading the tab asks for the current fortifications; buying and upgrading send their
 * own commands, and all replies end in answered(). A successful reply is turned into a flat list
 * with one entry per fortification held, which the table reads through cellForRow. A tap on a
 * cell's upgrade button travels back to the tab through the cell's delegate. While a purchase or
 * upgrade is out, requestInFlight_ turns further ones away.
 */
#include "game/events/QVWDBuildingsTab.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/records/QVGuildRecords.h"
#include "game/social/QVGuildBank.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

std::optional<std::string> concreteImage() {
    auto item = qvConcreteItem();
    return item ? std::optional(item->imagePath()) : std::nullopt;
}

// Takes the value as a number or as text. std::stod reads a leading number, so "12 left" counts as
// 12, while text without one throws and gives 0, the same as a missing key.
std::int32_t intOf(const platform::Dictionary& d, const char* key) {
    const Value* v = d.find(key);
    if (!v) return 0;
    if (v->isNumber()) return platform::saturatingInt32(v->doubleValue());
    if (v->isString()) {
        try {
            return platform::saturatingInt32(std::stod(v->string()));
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

void describeQVGuildFortification(platform::ClassInfo& i) {
    using F = QVGuildFortification;
    // The level is registered through its accessors, not as a plain field, so that setting it by
    // name also drops the cached static row.
    i.addProperty(xk::property("level", &F::level, &F::setLevel));
    XK_PROPERTY(i, F, quantity);
}

void describeQVWDFortificationCell(platform::ClassInfo& i) {
    using C = QVWDFortificationCell;
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, fortificationHPBar);
    XK_PROPERTY(i, C, upgradeCostLabel);
    XK_PROPERTY(i, C, upgradeAmountLabel);
    XK_PROPERTY(i, C, upgradeResourceIconImageView);
    XK_PROPERTY(i, C, upgradeButton);
    i.addMethod("didTapUpgradeButton:", platform::bindMethod(&C::didTapUpgradeButton));
}

void describeQVWDBuildingsTab(platform::ClassInfo& i) {
    using T = QVWDBuildingsTab;
    XK_PROPERTY(i, T, wrapperView);
    XK_PROPERTY(i, T, wrappedView);
    XK_PROPERTY(i, T, wallLabel);
    XK_PROPERTY(i, T, bunkerLabel);
    XK_PROPERTY(i, T, wallImageView);
    XK_PROPERTY(i, T, bunkerImageView);
    XK_PROPERTY(i, T, wallInfoLabel);
    XK_PROPERTY(i, T, bunkerInfoLabel);
    XK_PROPERTY(i, T, concreteCountLabel);
    XK_PROPERTY(i, T, concreteContainerImageView);
    XK_PROPERTY(i, T, donateButton);
    XK_PROPERTY(i, T, buyFortificationButton);
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, concreteIconImageView);
    XK_PROPERTY(i, T, buyWallConcreteIconImageView);
    XK_PROPERTY(i, T, buyWallConcreteCostLabel);
    XK_PROPERTY(i, T, blockingView);
    i.addMethod("didTapDonateButton:", platform::bindMethod(&T::didTapDonateButton));
    i.addMethod("didTapBuyFortificationButton:", platform::bindMethod(&T::didTapBuyFortificationButton));
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildFortification, platform::Object, describeQVGuildFortification)
PLATFORM_CLASS_IMPL_WITH(QVWDFortificationCell, QVTableViewCell, describeQVWDFortificationCell)
PLATFORM_CLASS_IMPL_WITH(QVWDBuildingsTab, QVWDTab, describeQVWDBuildingsTab)

std::shared_ptr<QVItemStaticObject> qvConcreteItem() {
    // If several rows have this subtype the first one returned is used; with none the result is
    // null, which callers must expect.
    auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("WHERE subtype = 'concrete'");
    return rows.empty() ? nullptr : rows.front();
}

// --- the record ------------------------------------------------------------------------------------

void QVGuildFortification::setLevel(std::int32_t level) {
    level_ = level;
    // The cached row belongs to the old level, so it is forgotten here and looked up again at the
    // next staticFortification() call.
    lookedUp_ = false;
    staticFortification_.reset();
}

const std::shared_ptr<QVFortificationStaticObject>& QVGuildFortification::staticFortification() const {
    // A separate flag is kept because null is a valid outcome: a level without a row is searched
    // for and logged once, not at every call. The reference returned is to the cache itself, so a
    // later setLevel() empties it; copy the pointer to keep the row.
    if (!lookedUp_) {
        lookedUp_ = true;
        staticFortification_ = QVFortificationStaticObject::getStaticFortificationForLevel(level_);
        if (!staticFortification_) platform::logWarning("Static DB returns NULL for get level=%d fortification", level_);
    }
    return staticFortification_;
}

// --- the row ---------------------------------------------------------------------------------------

std::shared_ptr<QVWDFortificationCell> QVWDFortificationCell::create() {
    auto cell = make<QVWDFortificationCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    // The list copies the control pointers as they are at this moment, so the configuration has to
    // be applied first.
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->levelLabel, cell->fortificationHPBar, cell->upgradeCostLabel, cell->upgradeAmountLabel,
                     cell->upgradeResourceIconImageView, cell->upgradeButton});
    return cell;
}

void QVWDFortificationCell::setupCellWithForitification(const std::shared_ptr<QVFortificationStaticObject>& fortification) {
    // Null is stored as well, which makes the upgrade tap do nothing; the controls keep what they
    // showed before.
    fortificationStaticObject = fortification;
    if (!fortification) return;
    // A held fortification is shown at full strength.
    if (fortificationHPBar) {
        fortificationHPBar->setPercent(1.0f);
        // A health of 500 reads "500/500".
        fortificationHPBar->setText(std::to_string(fortification->health) + "/" + std::to_string(fortification->health));
    }
    if (levelLabel) levelLabel->setTitleParameter1(Value(fortification->level));
    if (upgradeResourceIconImageView) upgradeResourceIconImageView->setImagePath(concreteImage());
    // The cost is that of the next level: a level 3 row asks for the price of level 4. The check
    // against INT32_MAX keeps the addition from overflowing, and the -1 then hides the upgrade
    // controls just as a price of 0 does.
    const std::int32_t cost =
        fortification->level < INT32_MAX ? QVFortificationStaticObject::upgradeResourceNeededForLevel(fortification->level + 1) : -1;
    const bool upgrades = cost > 0;
    // Visibility is set in both directions each time, since a reused cell may last have shown a
    // fortification that could not be upgraded.
    for (const std::shared_ptr<platform::ui::View>& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{
             upgradeCostLabel, upgradeButton, upgradeAmountLabel, upgradeResourceIconImageView})
        setShown(v, upgrades);
    if (upgrades && upgradeAmountLabel) upgradeAmountLabel->setTitle(std::to_string(cost));
}

void QVWDFortificationCell::didTapUpgradeButton() {
    auto d = delegate_.lock();
    // The level sent is the one the fortification has now, not the one it would reach. If the tab
    // is already gone the weak delegate gives null and the tap is dropped.
    if (d && fortificationStaticObject) d->userTappedUpgradeButtonForFortificationLevel(fortificationStaticObject->level);
}

// --- the tab ---------------------------------------------------------------------------------------

void QVWDBuildingsTab::initWithParent(const std::shared_ptr<XKDialog>& parent) {
    QVWDTab::initWithParent(parent);
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(sharedAs<QVWDBuildingsTab>());
}

QVWDBuildingsTab::~QVWDBuildingsTab() {
    // The table may be held elsewhere and outlive the tab, so it must not keep pointing at it.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVWDBuildingsTab::viewDidLoad() {
    QVWDTab::viewDidLoad();
    auto self = sharedAs<QVWDBuildingsTab>();
    qvAdoptControls(*view(), self,
                    {wrapperView, wrappedView, wallImageView, bunkerImageView, wallLabel, bunkerLabel, wallInfoLabel, bunkerInfoLabel,
                     concreteContainerImageView, concreteIconImageView, concreteCountLabel, buyWallConcreteIconImageView, buyWallConcreteCostLabel,
                     donateButton, buyFortificationButton, tableView, blockingView});
    if (tableView) {
        // This form of shared_ptr shares ownership with self but points at the interface part of
        // the tab that the table needs.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    QVGetGuildFortificationsCommand::getGuildForitifications(self);
    // A new fortification is priced as the step to level 1.
    if (buyWallConcreteCostLabel) buyWallConcreteCostLabel->setTitle(std::to_string(QVFortificationStaticObject::upgradeResourceNeededForLevel(1)));
    // The concrete item must be known before updateConcreteCoount() below, which shows 0 without
    // it.
    concrete = qvConcreteItem();
    const auto image = concrete ? std::optional(concrete->imagePath()) : std::nullopt;
    if (concreteIconImageView) concreteIconImageView->setImagePath(image);
    if (buyWallConcreteIconImageView) buyWallConcreteIconImageView->setImagePath(image);
    updateConcreteCoount();
    setShown(blockingView, true);
}

void QVWDBuildingsTab::didTapDonateButton() { QVGuildDonatePopup::create()->show(); }

void QVWDBuildingsTab::didTapBuyFortificationButton() {
    // One purchase per tap: the blocking view may not have caught a quick second one.
    if (requestInFlight_) return;
    requestInFlight_ = true;
    QVBuyGuildFortificationsCommand::buyGuildForitification(sharedAs<QVWDBuildingsTab>());
    setShown(blockingView, true);
}

void QVWDBuildingsTab::userTappedUpgradeButtonForFortificationLevel(std::int32_t level) {
    if (requestInFlight_) return;
    // The flag is shared with buying, so an upgrade also blocks a purchase, and the other way
    // round, until answered() clears it.
    requestInFlight_ = true;
    QVUpgradeGuildFortificationCommand::upgradeGuildForitification(sharedAs<QVWDBuildingsTab>(), level);
    setShown(blockingView, true);
}

// Common end of the get, buy and upgrade replies. A null pointer stands for an error and leaves
// the list untouched; in both cases the flag is cleared and the blocking view goes down, without
// which the tab would take no more purchases.
void QVWDBuildingsTab::answered(const Value* fortifications) {
    if (fortifications) processServerReturnedFortifications(*fortifications);
    requestInFlight_ = false;
    setShown(blockingView, false);
}

void QVWDBuildingsTab::serviceDidFinishGetGuildFortificationsWithFortifications(const Value& v) { answered(&v); }
void QVWDBuildingsTab::serviceDidFinishBuyGuildFortificationWithFortification(const Value& v) { answered(&v); }
void QVWDBuildingsTab::serviceDidFinishUpgradeGuildFortificationWithFortification(const Value& v) { answered(&v); }
// The command road shows the server's reason; the list stays.
void QVWDBuildingsTab::serviceDidFinishGetGuildFortificationsWithError(const std::string&) { answered(nullptr); }
void QVWDBuildingsTab::serviceDidFinishBuyGuildFortificationWithError(const std::string&) { answered(nullptr); }
void QVWDBuildingsTab::serviceDidFinishUpgradeGuildFortificationWithError(const std::string&) { answered(nullptr); }

void QVWDBuildingsTab::processServerReturnedFortifications(const Value& fortifications) {
    // Each successful reply is taken as the guild's whole list and replaces the old one, so a
    // value that is not an array leaves the table empty.
    guildFortifications.clear();
    if (fortifications.isArray()) {
        for (const auto& item : fortifications.array()) {
            auto record = item.isObject() ? std::dynamic_pointer_cast<QVGuildFortification>(item.object()) : nullptr;
            // Records without a static row are left out here, which is why the sort below and the
            // cells can use the entries without a null check.
            if (!record || !record->staticFortification()) continue;
            // A negative quantity counts as 0, so the cast to an unsigned size below cannot wrap.
            // The cap limits how many rows one record can add.
            std::int32_t count = std::max(record->quantity, 0);
            if (count > kMaxRowsPerRecord) {
                platform::logWarning("QVWDBuildingsTab: %d fortifications of level %d; %d shown", count, record->level(), kMaxRowsPerRecord);
                count = kMaxRowsPerRecord;
            }
            // One entry is added per unit: a quantity of 3 gives three rows that share one static
            // object.
            guildFortifications.insert(guildFortifications.end(), static_cast<std::size_t>(count), record->staticFortification());
        }
    }
    // Highest level first, with equal levels left in reply order: two of level 1 followed by one
    // of level 3 become 3, 1, 1. This has to come before reloadData(), because rows are matched to
    // entries by index.
    std::stable_sort(guildFortifications.begin(), guildFortifications.end(),
                     [](const auto& a, const auto& b) { return a->level > b->level; });
    if (tableView) tableView->reloadData();
    updateConcreteCoount();
}

std::int32_t QVWDBuildingsTab::concreteInBank(const platform::Array& bankItems, std::int32_t concreteItemId) {
    std::int32_t amount = 0;
    for (const auto& entry : bankItems) {
        if (!entry.isDictionary()) continue;
        const auto& d = entry.dictionary();
        // The last matching entry wins and amounts are not added up: entries of 5 and then 8 for
        // the same resource give 8. Without a match the amount stays 0.
        if (intOf(d, "resource_id") == concreteItemId) amount = intOf(d, "quantity");
    }
    return amount;
}

void QVWDBuildingsTab::updateConcreteCoount() {
    if (!concreteCountLabel) return;
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    auto resources = guild ? guild->resources() : nullptr;
    // If the player, guild, its resources or the concrete item is missing, the label shows 0
    // instead of keeping an old amount.
    const std::int32_t amount = resources && concrete ? concreteInBank(resources->items, concrete->objectID) : 0;
    concreteCountLabel->setTitle(std::to_string(amount));
}

std::optional<double> QVWDBuildingsTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    // The table's own row height is used when it is positive; otherwise no height is given.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVWDBuildingsTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVWDFortificationCell>(table.dequeueReusableCell(QVWDFortificationCell::kIdentifier));
    if (!cell) {
        cell = QVWDFortificationCell::create();
        // The delegate is set just on new cells, as a reused one already has it from its creation
        // here. The cell locks it weakly on each tap, so it does not keep the tab alive.
        cell->setDelegate(std::shared_ptr<QVWDFortificationCellDelegate>(sharedAs<QVWDBuildingsTab>(), this));
    }
    // The sign is checked before the cast, since a negative row would become a huge index.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < guildFortifications.size())
        cell->setupCellWithForitification(guildFortifications[static_cast<std::size_t>(path.row())]);
    return cell;
}

void qvRegisterBuildingsTab() {
    static std::once_flag once;
    // Repeated calls are harmless: the three classes are registered the first time and later calls
    // do nothing.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVGuildFortification::staticClassInfo(), &QVWDFortificationCell::staticClassInfo(), &QVWDBuildingsTab::staticClassInfo()})
            r.registerClass(*info);
    });
}
