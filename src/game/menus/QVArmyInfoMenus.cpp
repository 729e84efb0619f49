#include "game/menus/QVArmyInfoMenus.h"

#include <mutex>

#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVArmy.h"
#include "game/model/QVIncomingArmy.h"
#include "game/records/QVUnit.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {

using platform::Value;

void describePanel(platform::ClassInfo& i) {
    using P = QVArmyInfoPanel;
    XK_PROPERTY(i, P, columnCount);
    XK_PROPERTY(i, P, placeholderCount);
    XK_PROPERTY(i, P, rowHeight);
}

void describeMenu(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVArmyInfoMenu, armyInfoPanel);
}

template <class T>
std::shared_ptr<T> argumentAs(const std::vector<Value>& a) {
    return !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<T>(a[0].object()) : nullptr;
}

void describeDeployed(platform::ClassInfo& i) {
    i.addMethod("initWithDeployedArmy:", [](platform::Object& o, const std::vector<Value>& a) {
        static_cast<QVDeployedArmyInfoMenu&>(o).setDeployedArmy(argumentAs<QVArmyCommon>(a));
        return Value();
    });
}

void describeIncoming(platform::ClassInfo& i) {
    i.addMethod("initWithIncomingArmy:", [](platform::Object& o, const std::vector<Value>& a) {
        static_cast<QVIncomingArmyInfoMenu&>(o).setIncomingArmy(argumentAs<QVIncomingArmy>(a));
        return Value();
    });
}

std::string orUnknown(const std::string& text) { return text.empty() ? std::string(QVArmyInfoMenu::kUnknownArmyTitle) : text; }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVArmyInfoPanel, XKImageView, describePanel)
PLATFORM_CLASS_IMPL_WITH(QVArmyInfoMenu, XKDialog, describeMenu)
PLATFORM_CLASS_IMPL_WITH(QVDeployedArmyInfoMenu, QVArmyInfoMenu, describeDeployed)
PLATFORM_CLASS_IMPL_WITH(QVIncomingArmyInfoMenu, QVArmyInfoMenu, describeIncoming)

// --- panel ----------------------------------------------------------------------------------------

void QVArmyInfoPanel::setUnits(const std::vector<std::shared_ptr<QVUnit>>& units) {
    units_ = units;
    std::vector<std::string> texts;
    for (const auto& unit : units_)
        if (unit) texts.push_back(orUnknown(unit->displayName()) + " x" + (unit->amount < 0 ? std::string("?") : std::to_string(unit->amount)));
    fill(texts);
}

void QVArmyInfoPanel::setUnknownUnits() {
    units_.clear();
    fill(std::vector<std::string>(static_cast<std::size_t>(std::clamp(placeholderCount, 0, 64)), kUnknownText));
}

std::vector<std::string> QVArmyInfoPanel::cellTexts() const {
    std::vector<std::string> out;
    for (const auto& cell : cells_) out.push_back(cell->title());
    return out;
}

void QVArmyInfoPanel::fill(const std::vector<std::string>& texts) {
    for (const auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    const int columns = std::max(1, columnCount);
    const float width = static_cast<float>(bounds().size().width) / static_cast<float>(columns);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const platform::Rect slot{width * static_cast<float>(n % columns), rowHeight * static_cast<float>(n / columns), width, rowHeight};
        auto cell = XKLabel::create(slot);
        xkApplyString(cell, kCellConfiguration);
        // A frame set as such keeps its place in the panel; a created frame gives way to the
        // default location, which put every cell in the top left corner.
        cell->setFrame(slot);
        cell->setTitle(texts[n]);
        addSubview(cell);
        cells_.push_back(std::move(cell));
    }
}

// --- menus ----------------------------------------------------------------------------------------

void QVArmyInfoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    if (!armyInfoPanel) armyInfoPanel = QVArmyInfoPanel::create();
    qvAdoptControls(*view(), sharedAs<QVArmyInfoMenu>(), {armyInfoPanel});
    updateView();
}

void QVArmyInfoMenu::updateView() {
    setTitle(armyTitle());
    if (armyInfoPanel) fillPanel(*armyInfoPanel);
}

std::shared_ptr<QVDeployedArmyInfoMenu> QVDeployedArmyInfoMenu::initWithDeployedArmy(const std::shared_ptr<QVArmyCommon>& army) {
    auto menu = std::make_shared<QVDeployedArmyInfoMenu>();
    menu->setDeployedArmy(army);
    return menu;
}

void QVDeployedArmyInfoMenu::setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army) {
    army_ = army;
    platform::logInfo("Army info: deployed army %d", army ? army->armyId() : 0);
    if (isViewLoaded()) updateView();
}

std::string QVDeployedArmyInfoMenu::armyTitle() const {
    if (!army_) return kUnknownArmyTitle;
    const std::string target = army_->isAttackingStronghold() ? army_->getTargetFriendlyHexString()
                                                              : army_->targetPlayerName() + " " + army_->targetTownName();
    return orUnknown(army_->getBehaviorString()) + ": " + orUnknown(army_->originTownName()) + " > " + orUnknown(target);
}

void QVDeployedArmyInfoMenu::fillPanel(QVArmyInfoPanel& panel) {
    if (army_) panel.setUnits(army_->units());
    else panel.setUnknownUnits();
}

std::shared_ptr<XKDialog> QVDeployedArmyInfoMenu::debugCloneDialog() const { return initWithDeployedArmy(army_); }

std::shared_ptr<QVIncomingArmyInfoMenu> QVIncomingArmyInfoMenu::initWithIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    auto menu = std::make_shared<QVIncomingArmyInfoMenu>();
    menu->setIncomingArmy(army);
    return menu;
}

void QVIncomingArmyInfoMenu::setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    army_ = army;
    platform::logInfo("Army info: incoming army %s", army ? army->key().c_str() : "none");
    if (isViewLoaded()) updateView();
}

std::string QVIncomingArmyInfoMenu::armyTitle() const {
    if (!army_) return kUnknownArmyTitle;
    const std::string source = army_->isInvasion() ? kit::translateString("NPC") : army_->sourcePlayerName().value_or("");
    const std::string mission = army_->destinationBuilding() ? army_->getBehaviorString() : std::string();
    return orUnknown(mission) + ": " + orUnknown(source) + " > " + orUnknown(army_->destinationTownName().value_or(""));
}

void QVIncomingArmyInfoMenu::fillPanel(QVArmyInfoPanel& panel) {
    const auto units = army_ ? army_->units() : std::vector<std::shared_ptr<QVUnit>>{};
    if (units.empty()) panel.setUnknownUnits();
    else panel.setUnits(units);
}

std::shared_ptr<XKDialog> QVIncomingArmyInfoMenu::debugCloneDialog() const { return initWithIncomingArmy(army_); }

void qvRegisterArmyInfoMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVArmyInfoPanel::staticClassInfo(), &QVArmyInfoMenu::staticClassInfo(),
                                                &QVDeployedArmyInfoMenu::staticClassInfo(), &QVIncomingArmyInfoMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    QVMapMenuOpener::registerMenu("QVDeployedArmyInfoMenu",
                                  [](const QVMapMenuRequest& r) { QVDeployedArmyInfoMenu::initWithDeployedArmy(r.deployedArmy)->show(); });
    QVMapMenuOpener::registerMenu("QVIncomingArmyInfoMenu",
                                  [](const QVMapMenuRequest& r) { QVIncomingArmyInfoMenu::initWithIncomingArmy(r.incomingArmy)->show(); });
}
