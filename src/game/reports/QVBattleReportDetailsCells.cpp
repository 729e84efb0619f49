/*
 * Fills the cells of a report's detail grid from commander, unit and loot records. The describe
 * functions publish the controls as named properties, so a configuration can supply them, and
 * awakeFromConfiguration then puts the supplied controls into the cell's content view. After that
 * the grid owner calls the setters, which test each control for null because a configuration may
 * leave it out. Cells are reused, so a setter has to undo what the previous record showed.
 */
#include "game/reports/QVBattleReportDetailsCells.h"

#include <mutex>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVLoot.h"
#include "game/records/QVUnit.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"

namespace {

using platform::Value;

// The names published here and in the functions below are what configurations refer to, so a
// control missing from its list cannot be set from a configuration.
void describeValueCell(platform::ClassInfo& i) { XK_PROPERTY(i, QVBattleReportDetailsValueCell, amountLabel); }

void describeQVBattleReportDetailsCommanderCell(platform::ClassInfo& i) {
    using C = QVBattleReportDetailsCommanderCell;
    XK_PROPERTY(i, C, frameImageView);
    XK_PROPERTY(i, C, iconImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, xpLabel);
    XK_PROPERTY(i, C, damageLabel);
    XK_PROPERTY(i, C, healthLabel);
}

void describeQVBattleReportDetailsUnitCell(platform::ClassInfo& i) {
    using C = QVBattleReportDetailsUnitCell;
    XK_PROPERTY(i, C, iconImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, amountLabel);
    XK_PROPERTY(i, C, killedLabel);
}

void describeQVBattleReportDetailsLootCell(platform::ClassInfo& i) {
    using C = QVBattleReportDetailsLootCell;
    XK_PROPERTY(i, C, iconImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, amountLabel);
}

// A new picture in an icon whose size the layout fixed: the size is kept whatever the picture.
void showIcon(XKAsyncImageView* icon, const std::optional<std::string>& path) {
    if (!icon) return;
    // Read before the two path changes, because it is written back after them.
    const CGSize size = icon->size();
    icon->setImagePath(std::nullopt);
    icon->setImagePath(path);
    icon->setSize(size);
}

}  // namespace

// The classes without a describe function have no controls of their own to publish; the others
// name theirs through the functions above.
PLATFORM_CLASS_IMPL(QVEmptyCollectionViewCell, QVCollectionViewCell)
PLATFORM_CLASS_IMPL_WITH(QVBattleReportDetailsValueCell, QVCollectionViewCell, describeValueCell)
PLATFORM_CLASS_IMPL_WITH(QVBattleReportDetailsCommanderCell, QVCollectionViewCell, describeQVBattleReportDetailsCommanderCell)
PLATFORM_CLASS_IMPL_WITH(QVBattleReportDetailsUnitCell, QVCollectionViewCell, describeQVBattleReportDetailsUnitCell)
PLATFORM_CLASS_IMPL_WITH(QVBattleReportDetailsLootCell, QVCollectionViewCell, describeQVBattleReportDetailsLootCell)
PLATFORM_CLASS_IMPL(QVBattleReportDetailsUnknownCommanderCell, QVCollectionViewCell)
PLATFORM_CLASS_IMPL(QVBattleReportDetailsUnknownUnitCell, QVCollectionViewCell)

// Configured members join the cell's content the first time a layout brings them.
void QVBattleReportDetailsValueCell::awakeFromConfiguration() {
    // The base class goes first, so the cell's own controls are added to a content view that has
    // already been through the base step.
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVBattleReportDetailsValueCell>(), {amountLabel});
}

void QVBattleReportDetailsCommanderCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVBattleReportDetailsCommanderCell>(),
                    {frameImageView, iconImageView, nameLabel, levelLabel, xpLabel, damageLabel, healthLabel});
}

void QVBattleReportDetailsUnitCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVBattleReportDetailsUnitCell>(), {iconImageView, nameLabel, amountLabel, killedLabel});
}

void QVBattleReportDetailsLootCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVBattleReportDetailsLootCell>(), {iconImageView, nameLabel, amountLabel});
}

void QVBattleReportDetailsCommanderCell::setCommanderModel(const std::shared_ptr<QVCommanderModel>& model) {
    // Stored even when null, so commanderModel() reports an empty place instead of the commander
    // shown before.
    commanderModel_ = model;
    if (!model) {
        for (platform::ui::View* v : std::initializer_list<platform::ui::View*>{
                 frameImageView.get(), iconImageView.get(), levelLabel.get(), damageLabel.get(), healthLabel.get(), xpLabel.get()})
            hideView(v, true);
        return;
    }
    // Undoes the hiding done for an empty place, since the same cell may be handed out again for a
    // real commander.
    for (platform::ui::View* v : std::initializer_list<platform::ui::View*>{frameImageView.get(), iconImageView.get(),
                                                                              nameLabel.get(), levelLabel.get(), xpLabel.get()})
        hideView(v, false);
    // Boosts and experience show only when the grid owner sets them.
    if (damageLabel) {
        damageLabel->setTitle(std::string());
        damageLabel->setHidden(true);
    }
    // The health text is not cleared like the damage text; setDamageHealthLabelWithDamageBonus
    // writes a new value whenever it shows the label.
    hideView(healthLabel.get(), true);
    // This label stays visible with an empty title, so a commander without an experience entry
    // shows nothing there.
    if (xpLabel) xpLabel->setTitle(std::string());
    const auto row = model->commander();
    // A model whose static row is not found shows no picture and an empty name, but still its
    // level, which comes from the model itself.
    showIcon(iconImageView.get(), row ? std::optional<std::string>(row->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(row ? row->name : std::string()));
    if (levelLabel) levelLabel->setTitleParameter1(Value(model->level));
}

// Call this after setCommanderModel, which empties the label again.
void QVBattleReportDetailsCommanderCell::setCommanderXpGained(std::int32_t xp) {
    if (xpLabel) xpLabel->setTitleParameter1(Value(xp));
}

// Call this after setCommanderModel, which hides both labels; they become visible here together
// with their values.
void QVBattleReportDetailsCommanderCell::setDamageHealthLabelWithDamageBonus(std::int32_t damage, std::int32_t health) {
    if (damageLabel) {
        damageLabel->setHidden(false);
        damageLabel->setTitleParameter1(Value(damage));
    }
    if (healthLabel) {
        healthLabel->setHidden(false);
        healthLabel->setTitleParameter1(Value(health));
    }
}

void QVBattleReportDetailsUnitCell::setPlayerUnit(const std::shared_ptr<QVUnit>& unit, std::int32_t remaining) {
    hideView(killedLabel.get(), false);
    // Without a unit the amount sent counts as 0, the name is empty and the picture is cleared.
    const std::int32_t amount = unit ? unit->amount : 0;
    if (nameLabel) nameLabel->setTitle(unit ? unit->displayName() : std::string());
    if (amountLabel) amountLabel->setTitleParameter1(Value(amount));
    // Worked out wide: a remaining amount from the server may lie anywhere in the 32-bit range.
    const std::int64_t lost = static_cast<std::int64_t>(amount) - static_cast<std::int64_t>(remaining);
    // With 100 sent and 30 remaining this shows 70. With 2000000000 sent and -2000000000 remaining
    // the difference is 4000000000, which the clamp holds at 2147483647.
    if (killedLabel) killedLabel->setTitleParameter1(Value(platform::clampToInt32(lost)));
    showIcon(iconImageView.get(), unit ? std::optional<std::string>(unit->imagePath()) : std::nullopt);
    setNeedsLayout();
}

void QVBattleReportDetailsLootCell::setPlayerLoot(const std::shared_ptr<QVLoot>& loot) {
    // Null both for missing loot and for a type without a row. The two cases differ in the amount
    // below: 0 without loot, the real quantity for an unknown type.
    const auto item = loot ? XKStaticObject::lookupObjectById<QVItemStaticObject>(loot->lootType) : nullptr;
    if (nameLabel) nameLabel->setTitle(item ? item->displayName : std::string());
    if (amountLabel) amountLabel->setTitleParameter1(Value(loot ? loot->quantity : 0));
    showIcon(iconImageView.get(), item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
    setNeedsLayout();
}

void qvRegisterBattleReportDetailsCellClasses() {
    // The flag lets several callers ask for registration, from any thread, while the classes are
    // entered a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVEmptyCollectionViewCell::staticClassInfo(), &QVBattleReportDetailsValueCell::staticClassInfo(),
              &QVBattleReportDetailsCommanderCell::staticClassInfo(), &QVBattleReportDetailsUnitCell::staticClassInfo(),
              &QVBattleReportDetailsLootCell::staticClassInfo(), &QVBattleReportDetailsUnknownCommanderCell::staticClassInfo(),
              &QVBattleReportDetailsUnknownUnitCell::staticClassInfo()})
            r.registerClass(*info);
    });
}
