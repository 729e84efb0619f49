#pragma once
// Where an army order starts after the map: the town selection lists the player's bases nearest
// the target first, each with its distance; a chosen base goes on to the preset list (when presets
// are switched on) or straight to the create-army menu. Also the small attack button with an
// energy cost.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/mapview/QVMapOrders.h"
#include "game/model/QVTown.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "kit/coding/XKGeometryTypes.h"
#include "mapdata/QVHexMath.h"

class QVArmyTemplate;
class XKButtonGridView;
class XKDynamicLabel;
class XKFormattedLabel;
class XKLabel;
namespace platform::ui {
class ScrollView;
}

class QVTownSelectButton : public QVButton {
    PLATFORM_CLASS(QVTownSelectButton)
public:
    static std::shared_ptr<QVTownSelectButton> create() { return make<QVTownSelectButton>(); }
    // Laid out from the class's configuration.
    static std::shared_ptr<QVTownSelectButton> initWithTown(const std::shared_ptr<QVTownCommon>& town, QVHexCoord targetHex);
    using QVButton::QVButton;
    void awakeFromConfiguration() override;
    void layoutSubviews() override;

    // The truncated hex distance from the town to the target.
    static std::int32_t distance(const QVTownCommon& town, QVHexCoord targetHex);

    std::shared_ptr<QVTownCommon> town;
    QVHexCoord targetHex;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> distanceLabel;
};

class QVTownSelectMenu : public QVContextDialog {
    PLATFORM_CLASS(QVTownSelectMenu)
public:
    static std::shared_ptr<QVTownSelectMenu> create() { return platform::makeObject<QVTownSelectMenu>(); }
    static std::shared_ptr<QVTownSelectMenu> initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                      const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVTownSelectMenu> debugCloneDialog() const { return initWithAttackParameters(attackParameters, backDialog); }

    // The prompt of an order.
    static std::string promptForAttackType(QVAttackType type);
    // The towns an order may leave from, nearest the target first: a move or a reinforcement
    // never leaves from the target itself.
    static std::vector<std::shared_ptr<QVTownCommon>> townsToSendFrom(const std::vector<std::shared_ptr<QVTownCommon>>& towns,
                                                                       QVAttackType type, QVHexCoord targetHex);
    // The key of the refusal for a town that cannot send the order, empty when it can.
    static std::string refusalForTown(const QVTownCommon& town, QVAttackType type);

    void didTapTownButton(const std::shared_ptr<QVTownSelectButton>& button);
    void chooseTown(const std::shared_ptr<QVTownCommon>& town);
    void didTapBackButton();
    void didTapCloseButton();
    std::vector<std::shared_ptr<QVTownSelectButton>> townButtons() const;

    std::shared_ptr<QVAttackParameters> attackParameters;
    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    // Where the row of buttons scrolls, in the dialog view.
    CGRect scrollViewFrame{};
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVButton> backButton;

protected:
    void viewDidLoad() override;
};

class QVArmyCreateNewButton : public QVButton {
    PLATFORM_CLASS(QVArmyCreateNewButton)
public:
    static std::shared_ptr<QVArmyCreateNewButton> create() { return make<QVArmyCreateNewButton>(); }
    // Laid out from the class's configuration.
    static std::shared_ptr<QVArmyCreateNewButton> createConfigured();
    using QVButton::QVButton;
};

class QVArmySelectButton : public QVButton {
    PLATFORM_CLASS(QVArmySelectButton)
public:
    static std::shared_ptr<QVArmySelectButton> create() { return make<QVArmySelectButton>(); }
    static std::shared_ptr<QVArmySelectButton> initWithArmyTemplate(const std::shared_ptr<QVArmyTemplate>& armyTemplate, std::int32_t index,
                                                                    const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                    const std::shared_ptr<QVTownCommon>& sourceTown);
    using QVButton::QVButton;
    void awakeFromConfiguration() override;
    void layoutSubviews() override;

    // "Army Template #n" of the slot, or the preset's own name.
    static std::string slotName(const std::shared_ptr<QVArmyTemplate>& armyTemplate, std::int32_t index);
    // The preset's estimate over `distance` whole hexes: the slowest unit it names, no commander
    // and no buffs; the largest 32-bit value when it names no units or none that moves.
    static std::int32_t presetTravelTime(const std::shared_ptr<QVArmyTemplate>& armyTemplate, float distance);

    const std::shared_ptr<QVArmyTemplate>& armyTemplate() const { return armyTemplate_; }
    std::int32_t armyTemplateIndex() const { return armyTemplateIndex_; }
    std::shared_ptr<QVAttackParameters> attackParameters;
    std::shared_ptr<QVTownCommon> sourceTown;
    std::shared_ptr<XKLabel> nameLabel, travelTimeLabel;

private:
    std::shared_ptr<QVArmyTemplate> armyTemplate_;
    std::int32_t armyTemplateIndex_ = 0;
};

class QVArmySelectMenu : public QVContextDialog {
    PLATFORM_CLASS(QVArmySelectMenu)
public:
    static constexpr std::int32_t kSlots = 10;
    static std::shared_ptr<QVArmySelectMenu> create() { return platform::makeObject<QVArmySelectMenu>(); }
    // Loads the presets from their archive.
    static std::shared_ptr<QVArmySelectMenu> initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                      const std::shared_ptr<QVTownCommon>& sourceTown,
                                                                      const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVArmySelectMenu> debugCloneDialog() const { return initWithAttackParameters(attackParameters, sourceTown, backDialog); }

    void didTapCreateNewArmyButton();
    void didTapUseArmyPresetButton(const std::shared_ptr<QVArmySelectButton>& button);
    void didTapBackButton();
    void didTapCloseButton();

    std::shared_ptr<QVAttackParameters> attackParameters;
    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<QVTownCommon> sourceTown;
    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    // Where the row of buttons scrolls, in the dialog view.
    CGRect scrollViewFrame{};
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVButton> backButton;

protected:
    void viewDidLoad() override;
};

class QVAttackButton : public QVButton {
    PLATFORM_CLASS(QVAttackButton)
public:
    static std::shared_ptr<QVAttackButton> create() { return make<QVAttackButton>(); }
    using QVButton::QVButton;
    void awakeFromConfiguration() override;

    float energy() const { return energy_; }
    void setEnergy(float energy);
    std::shared_ptr<XKFormattedLabel> energyLabel;

private:
    float energy_ = 0;
};

// Registers every army-order menu (town and preset selection, create army and its commanders, the
// immunity warning, go to location) and gives the map's menus the town selection by name.
void qvRegisterArmyMenuClasses();
