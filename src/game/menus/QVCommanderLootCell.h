#pragma once
// A commander as a possible prize: portrait, name, level against the maximum, the stats and traits
// at a given number of stars and level, and the rarity name in the rarity's colour.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/ui/QVCollectionView.h"

class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

class QVCommanderLootCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCommanderLootCell)
public:
    static std::shared_ptr<QVCommanderLootCell> create() { return makeConfigured<QVCommanderLootCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // Nothing changes without the tier row or its commander row.
    void setCommanderTier(const std::shared_ptr<QVCommanderTierStatStaticObject>& tier, std::int32_t bonusPoints, std::int32_t level,
                          const std::string& rarity);
    // The trait's text at that index, else the empty text.
    void populateTraitText(const std::shared_ptr<XKLabel>& label, std::size_t traitIndex,
                           const std::vector<std::shared_ptr<QVCommanderTrait>>& traits);

    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, damageLabel, healthLabel, leadershipLabel;
    std::shared_ptr<XKLabel> trait1Label, trait2Label, trait3Label, rarityLabel;
};

void qvRegisterCommanderLootCell();
