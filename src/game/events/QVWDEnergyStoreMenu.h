#pragma once
// The guild war's energy store: a full refill of the player's war stamina for gold, offered from
// the war HUD or, when an attack was refused for want of energy, by the war model, which attacks
// again after the refill. The energy pack cell is a grid cell for an energy item.
#include <memory>
#include <string>

#include "game/commands/QVEventCommands.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVBuyButton;
class QVGoldWidget;
class QVItemStaticObject;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

class QVWDEnergyStoreMenu : public XKDialog, public QVWorldDominationRefillStaminaCommandProtocol {
    PLATFORM_CLASS(QVWDEnergyStoreMenu)
public:
    static constexpr const char* kOutOfEnergyConfiguration = "WD Energy Store Menu Out Of Energy";
    static constexpr const char* kWithEnergyConfiguration = "WD Energy Store Menu With Energy";
    static std::shared_ptr<QVWDEnergyStoreMenu> create() { return platform::makeObject<QVWDEnergyStoreMenu>(); }
    // The delegate (a QVWDEnergyStoreProtocol, held weakly) hears of a successful refill.
    static std::shared_ptr<QVWDEnergyStoreMenu> initWithNoEnergy(bool outOfEnergy, const std::shared_ptr<platform::Object>& delegate);
    std::shared_ptr<QVWDEnergyStoreMenu> debugCloneDialog() const { return initWithNoEnergy(isOutOfEnergy, delegate.lock()); }
    void setUp(bool outOfEnergy, const std::shared_ptr<platform::Object>& refillDelegate);

    XKConfigurationPtr defaultConfiguration() const override;
    // One refill request at a time: a second tap while one is on its way sends nothing.
    void didTapRefillButton();
    bool refillPending() const { return refillPending_; }
    // The event's refill price; 0 without an active event.
    static std::int32_t refillGoldCost();

    void serviceDidFinishRefillStamina(const platform::Value& reply) override;
    void serviceDidFinishRefillStaminaWithError(const std::string& reason) override;

    bool isOutOfEnergy = false;
    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<XKLabel> energyDescription, helpDescriptionLabel;
    std::shared_ptr<QVBuyButton> refillButton;

protected:
    void viewDidLoad() override;

private:
    bool refillPending_ = false;
};

class QVWDBattleEnergyPackCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVWDBattleEnergyPackCell)
public:
    static std::shared_ptr<QVWDBattleEnergyPackCell> create() { return makeConfigured<QVWDBattleEnergyPackCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);

    std::shared_ptr<XKImageView> backgroundImage, goldImageView;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, descriptionLabel, goldCostLabel, boostDescriptionLabel;
};
