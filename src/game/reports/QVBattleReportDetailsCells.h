#pragma once
// The cells of the report detail grids: one labelled value, a commander, a unit with the amount
// sent beside the amount lost, one item taken, the two placeholders shown where the enemy's army
// is hidden, and the empty cell that fills every other place. The grid owner gives each cell its
// named configuration and then fills it through the setters.
#include <cstdint>
#include <memory>

#include "game/ui/QVCollectionView.h"

class QVCommanderModel;
class QVLoot;
class QVUnit;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

// Nothing of its own: a place in the grid that shows nothing.
class QVEmptyCollectionViewCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVEmptyCollectionViewCell)
public:
    static std::shared_ptr<QVEmptyCollectionViewCell> create() { return makeConfigured<QVEmptyCollectionViewCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
};

class QVBattleReportDetailsValueCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsValueCell)
public:
    static std::shared_ptr<QVBattleReportDetailsValueCell> create() { return makeConfigured<QVBattleReportDetailsValueCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    std::shared_ptr<XKLabel> amountLabel;
};

class QVBattleReportDetailsCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsCommanderCell)
public:
    static std::shared_ptr<QVBattleReportDetailsCommanderCell> create() {
        return makeConfigured<QVBattleReportDetailsCommanderCell>();
    }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // Without a model the commander's views hide; the name label keeps what it showed.
    void setCommanderModel(const std::shared_ptr<QVCommanderModel>& model);
    const std::shared_ptr<QVCommanderModel>& commanderModel() const { return commanderModel_; }
    void setCommanderXpGained(std::int32_t xp);
    void setDamageHealthLabelWithDamageBonus(std::int32_t damage, std::int32_t health);

    std::shared_ptr<XKImageView> frameImageView;
    std::shared_ptr<XKAsyncImageView> iconImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, xpLabel, damageLabel, healthLabel;

private:
    std::shared_ptr<QVCommanderModel> commanderModel_;
};

class QVBattleReportDetailsUnitCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsUnitCell)
public:
    static std::shared_ptr<QVBattleReportDetailsUnitCell> create() { return makeConfigured<QVBattleReportDetailsUnitCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // The amount sent and, as lost, the amount minus what remained.
    void setPlayerUnit(const std::shared_ptr<QVUnit>& unit, std::int32_t remaining);

    std::shared_ptr<XKAsyncImageView> iconImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> amountLabel, killedLabel;
};

class QVBattleReportDetailsLootCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsLootCell)
public:
    static std::shared_ptr<QVBattleReportDetailsLootCell> create() { return makeConfigured<QVBattleReportDetailsLootCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // An item the tables do not know shows an empty name and no picture, the quantity still set.
    void setPlayerLoot(const std::shared_ptr<QVLoot>& loot);

    std::shared_ptr<XKAsyncImageView> iconImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> amountLabel;
};

// Their look comes from their configurations alone.
class QVBattleReportDetailsUnknownCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsUnknownCommanderCell)
public:
    static std::shared_ptr<QVBattleReportDetailsUnknownCommanderCell> create() {
        return makeConfigured<QVBattleReportDetailsUnknownCommanderCell>();
    }
    using QVCollectionViewCell::QVCollectionViewCell;
};

class QVBattleReportDetailsUnknownUnitCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVBattleReportDetailsUnknownUnitCell)
public:
    static std::shared_ptr<QVBattleReportDetailsUnknownUnitCell> create() {
        return makeConfigured<QVBattleReportDetailsUnknownUnitCell>();
    }
    using QVCollectionViewCell::QVCollectionViewCell;
};

// Registers the cells so grids and configurations can make them by name.
void qvRegisterBattleReportDetailsCellClasses();
