#pragma once
// The army information dialogs as far as the reports and the map need them: a dialog that names
// the army (mission, source and target) over a panel of its units with their amounts, or of
// placeholders where the units are not known. Orders from these dialogs come with the army menus.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"

class QVArmyCommon;
class QVIncomingArmy;
class QVUnit;
class XKLabel;

class QVArmyInfoPanel : public XKImageView {
    PLATFORM_CLASS(QVArmyInfoPanel)
public:
    static constexpr const char* kCellConfiguration = "Army Info Panel Cell";
    static constexpr const char* kUnknownText = "???";
    static std::shared_ptr<QVArmyInfoPanel> create() { return make<QVArmyInfoPanel>(); }
    using XKImageView::XKImageView;

    // One cell per unit: its name and amount (an amount below 0 is not known and shows "?").
    void setUnits(const std::vector<std::shared_ptr<QVUnit>>& units);
    // Placeholder cells in place of units and amounts.
    void setUnknownUnits();
    const std::vector<std::shared_ptr<QVUnit>>& units() const { return units_; }
    // The cells' texts in grid order.
    std::vector<std::string> cellTexts() const;
    const std::vector<std::shared_ptr<XKLabel>>& cells() const { return cells_; }

    std::int32_t columnCount = 2, placeholderCount = 4;
    float rowHeight = 40;

private:
    void fill(const std::vector<std::string>& texts);
    std::vector<std::shared_ptr<QVUnit>> units_;
    std::vector<std::shared_ptr<XKLabel>> cells_;
};

class QVArmyInfoMenu : public XKDialog {
    PLATFORM_CLASS(QVArmyInfoMenu)
public:
    static std::shared_ptr<QVArmyInfoMenu> create() { return std::make_shared<QVArmyInfoMenu>(); }
    // The title naming the army, and the panel filled.
    virtual void updateView();
    virtual std::string armyTitle() const { return kUnknownArmyTitle; }

    // The dialog's title label names the army.
    std::shared_ptr<QVArmyInfoPanel> armyInfoPanel;

    static constexpr const char* kUnknownArmyTitle = "?";

protected:
    void viewDidLoad() override;
    virtual void fillPanel(QVArmyInfoPanel& panel) { panel.setUnknownUnits(); }
};

class QVDeployedArmyInfoMenu : public QVArmyInfoMenu {
    PLATFORM_CLASS(QVDeployedArmyInfoMenu)
public:
    static std::shared_ptr<QVDeployedArmyInfoMenu> create() { return std::make_shared<QVDeployedArmyInfoMenu>(); }
    static std::shared_ptr<QVDeployedArmyInfoMenu> initWithDeployedArmy(const std::shared_ptr<QVArmyCommon>& army);
    void setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army);
    const std::shared_ptr<QVArmyCommon>& deployedArmy() const { return army_; }
    // "<mission>: <origin town> > <target player> <target town>".
    std::string armyTitle() const override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

protected:
    void fillPanel(QVArmyInfoPanel& panel) override;

private:
    std::shared_ptr<QVArmyCommon> army_;
};

class QVIncomingArmyInfoMenu : public QVArmyInfoMenu {
    PLATFORM_CLASS(QVIncomingArmyInfoMenu)
public:
    static std::shared_ptr<QVIncomingArmyInfoMenu> create() { return std::make_shared<QVIncomingArmyInfoMenu>(); }
    static std::shared_ptr<QVIncomingArmyInfoMenu> initWithIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    void setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    const std::shared_ptr<QVIncomingArmy>& incomingArmy() const { return army_; }
    // "<mission>: <source player> > <destination town>", "?" for what is not known.
    std::string armyTitle() const override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

protected:
    void fillPanel(QVArmyInfoPanel& panel) override;

private:
    std::shared_ptr<QVIncomingArmy> army_;
};

// Registers the dialogs' classes and their makers with the map's menu opener.
void qvRegisterArmyInfoMenus();
