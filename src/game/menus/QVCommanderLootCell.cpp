/*
 * Presents one commander as loot inside a collection view cell. The described properties give each
 * control a name through which a configuration can assign it, and awakeFromConfiguration() then
 * hands the controls to the content view. setCommanderTier() does the filling: it reaches the
 * commander through the tier row and works out stats and traits for the given points and level. A
 * missing control is skipped.
 */
#include "game/menus/QVCommanderLootCell.h"

#include <mutex>

#include "game/data/QVLootStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"

namespace {
void describeQVCommanderLootCell(platform::ClassInfo& i) {
    using C = QVCommanderLootCell;
    XK_PROPERTY(i, C, commanderImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, damageLabel);
    XK_PROPERTY(i, C, healthLabel);
    XK_PROPERTY(i, C, leadershipLabel);
    XK_PROPERTY(i, C, trait1Label);
    XK_PROPERTY(i, C, trait2Label);
    XK_PROPERTY(i, C, trait3Label);
    XK_PROPERTY(i, C, rarityLabel);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderLootCell, QVCollectionViewCell, describeQVCommanderLootCell)

void QVCommanderLootCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCommanderLootCell>(),
                    {commanderImageView, nameLabel, levelLabel, damageLabel, healthLabel, leadershipLabel, trait1Label, trait2Label,
                     trait3Label, rarityLabel});
}

void QVCommanderLootCell::setCommanderTier(const std::shared_ptr<QVCommanderTierStatStaticObject>& tier, std::int32_t bonusPoints,
                                           std::int32_t level, const std::string& rarity) {
    // A null tier short-circuits the lookup, so the single check below covers both missing rows.
    const auto commander = tier ? tier->commanderStaticObject() : nullptr;
    if (!commander) return;
    using platform::Value;
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(commander->name));
    // The level is passed on as given; it is not limited to maxLevel here.
    if (levelLabel) levelLabel->setTitleParameters({Value(level), Value(tier->maxLevel)});
    if (damageLabel) damageLabel->setTitleParameters({Value(tier->damageForBonusPoints(bonusPoints, level))});
    if (healthLabel) healthLabel->setTitleParameters({Value(tier->healthForBonusPoints(bonusPoints, level))});
    if (leadershipLabel) leadershipLabel->setTitleParameters({Value(tier->leadershipForBonusPoints(bonusPoints, level))});
    // No trait list is treated as an empty one, so the three calls below still run and blank their
    // labels.
    const auto traits = tier->traitsForBonusPoints(bonusPoints).value_or(std::vector<std::shared_ptr<QVCommanderTrait>>{});
    // With two traits, indexes 0 and 1 give text and index 2 gives the empty string, so a reused
    // cell cannot keep an old third trait.
    populateTraitText(trait1Label, 0, traits);
    populateTraitText(trait2Label, 1, traits);
    populateTraitText(trait3Label, 2, traits);
    if (commanderImageView) commanderImageView->setImagePath(commander->imagePath());
    if (rarityLabel) {
        rarityLabel->setTitle(QVLootStaticObject::nameFromRarity(rarity));
        rarityLabel->setFontColor(QVLootStaticObject::colorFromRarity(rarity));
    }
}

void QVCommanderLootCell::populateTraitText(const std::shared_ptr<XKLabel>& label, std::size_t traitIndex,
                                            const std::vector<std::shared_ptr<QVCommanderTrait>>& traits) {
    if (!label) return;
    // The size test must come before the indexing; a null entry inside the list also yields empty
    // text.
    label->setTitle(traitIndex < traits.size() && traits[traitIndex] ? traits[traitIndex]->descriptionString : std::string());
}

void qvRegisterCommanderLootCell() {
    // call_once lets this be called repeatedly, even from several threads, while the class is
    // registered a single time.
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVCommanderLootCell::staticClassInfo()); });
}
