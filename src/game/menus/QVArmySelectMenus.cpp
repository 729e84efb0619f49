/*
 * Takes an order from its target to a sending town and on to the army creation menu. The town menu
 * lists the local player's towns; a tapped town is checked against the order type, then leads to
 * the preset list if presets are switched on, or straight to creation. The preset list offers a
 * new army and a fixed row of slots, and ends in the same creation menu. One QVAttackParameters
 * object is handed along from step to step. Both menus fill their grid in viewDidLoad and must do
 * so before layOutRow measures it.
 */
#include "game/menus/QVArmySelectMenus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/menus/QVCreateArmyMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVArmyTemplates.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ScrollView.h"

using platform::Value;

namespace {

constexpr const char* kArmyTemplatesEnabledKey = "army_templates_enabled";
// Counted once per button in layOutRow, so the row's width includes a gap after the last one.
constexpr float kButtonSpacing = 10;

// A tap handler that takes the tapped button.
template <class M, class B>
void addButtonTap(platform::ClassInfo& i, const char* name, void (M::*fn)(const std::shared_ptr<B>&)) {
    // Passes the sender on, because the button carries the choice (its town or its slot index). A
    // call without an object, with a button of another class or on another kind of menu is dropped
    // silently.
    i.addMethod(name, [fn](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        auto button = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<B>(a[0].object()) : nullptr;
        if (menu && button) (menu->*fn)(button);
        return {};
    });
}

void describeTownButton(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVTownSelectButton, nameLabel);
    XK_PROPERTY(i, QVTownSelectButton, distanceLabel);
}

void describeTownMenu(platform::ClassInfo& i) {
    using M = QVTownSelectMenu;
    XK_PROPERTY(i, M, buttonGrid);
    i.addProperty(xk::wrappedProperty("scrollViewFrame", &M::scrollViewFrame));
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, backButton);
    addButtonTap<M, QVTownSelectButton>(i, "didTapTownButton:", &M::didTapTownButton);
    i.addMethod("didTapBackButton:", platform::bindMethod(&M::didTapBackButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    qvAddCloneMethod<M>(i);
}

void describeSelectButton(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVArmySelectButton, nameLabel);
    XK_PROPERTY(i, QVArmySelectButton, travelTimeLabel);
}

void describeArmyMenu(platform::ClassInfo& i) {
    using M = QVArmySelectMenu;
    XK_PROPERTY(i, M, buttonGrid);
    i.addProperty(xk::wrappedProperty("scrollViewFrame", &M::scrollViewFrame));
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, backButton);
    i.addMethod("didTapCreateNewArmyButton:", platform::bindMethod(&M::didTapCreateNewArmyButton));
    addButtonTap<M, QVArmySelectButton>(i, "didTapUseArmyPresetButton:", &M::didTapUseArmyPresetButton);
    i.addMethod("didTapBackButton:", platform::bindMethod(&M::didTapBackButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    qvAddCloneMethod<M>(i);
}

void describeAttackButton(platform::ClassInfo& i) { XK_PROPERTY(i, QVAttackButton, energyLabel); }

template <class B>
std::shared_ptr<B> configured() {
    // Applies the class's default configuration if it has one. Without it the labels may stay
    // null, which is why the button code checks them before use.
    auto b = B::create();
    if (const auto c = b->defaultConfiguration()) xkSetConfiguration(b, c);
    return b;
}

// The row's scroll view, made at its configured place when the layout gives none.
void makeScrollView(std::shared_ptr<platform::ui::ScrollView>& scroll, const CGRect& frame) {
    if (scroll) return;
    scroll = platform::ui::ScrollView::create({frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    // Without clipping, buttons scrolled past the frame would be drawn over the rest of the
    // dialog.
    scroll->setClipsToBounds(true);
}

// The grid of one row in its scroll view, as wide as its buttons and the gaps after them.
void layOutRow(const std::shared_ptr<platform::ui::ScrollView>& scroll, const std::shared_ptr<XKButtonGridView>& grid) {
    if (!scroll || !grid) return;
    const auto& buttons = grid->buttons();
    // The first button's size stands for the whole row, so the buttons are expected to be equally
    // large. An empty grid gives a size of zero.
    const platform::Rect first = buttons.empty() ? platform::Rect{} : buttons.front()->frame();
    const platform::Size one{first.width, first.height};
    // Four buttons 100 wide give (100 + 10) * 4 = 440.
    const double width = (one.width + kButtonSpacing) * static_cast<double>(buttons.size());
    scroll->setContentSize({width, one.height});
    grid->setFrame({0, 0, width, one.height});
    grid->setRows(1);
    // Held to at least one column, so an empty grid is not told to divide itself into none.
    grid->setColumns(static_cast<unsigned>(std::max<std::size_t>(1, buttons.size())));
}

std::shared_ptr<XKDialog> asDialog(const std::shared_ptr<XKDialog>& d) { return d; }

void refuse(const std::string& key) { QVErrorPopup::createWithErrorString(key)->show(); }

// Converting a double outside the 32-bit range is undefined in C++, so the limits are tested
// before the cast. NaN, which would fail both comparisons, becomes 0; values in range lose their
// fraction toward zero.
std::int32_t saturateDouble(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Cut to whole hexes, like the distance on the town buttons: 12.8 counts as 12. A missing town or
// order gives 0.
float distanceToTarget(const std::shared_ptr<QVTownCommon>& town, const std::shared_ptr<QVAttackParameters>& order) {
    if (!town || !order) return 0;
    return std::trunc(qv_hex_distance(town->hexX(), town->hexY(), order->targetHexX(), order->targetHexY()));
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTownSelectButton, QVButton, describeTownButton)
PLATFORM_CLASS_IMPL_WITH(QVTownSelectMenu, QVContextDialog, describeTownMenu)
PLATFORM_CLASS_IMPL(QVArmyCreateNewButton, QVButton)
PLATFORM_CLASS_IMPL_WITH(QVArmySelectButton, QVButton, describeSelectButton)
PLATFORM_CLASS_IMPL_WITH(QVArmySelectMenu, QVContextDialog, describeArmyMenu)
PLATFORM_CLASS_IMPL_WITH(QVAttackButton, QVButton, describeAttackButton)

// --- town button -----------------------------------------------------------------------------------

std::shared_ptr<QVTownSelectButton> QVTownSelectButton::initWithTown(const std::shared_ptr<QVTownCommon>& town, QVHexCoord targetHex) {
    // Configuring runs before the town is set, so awakeFromConfiguration can't rely on it. The
    // titles are filled in layoutSubviews, hence the request for a layout at the end.
    auto b = configured<QVTownSelectButton>();
    b->town = town;
    b->targetHex = targetHex;
    b->setNeedsLayout();
    return b;
}

// Adds just the labels that have no parent yet; one that the layout has already placed elsewhere
// stays there.
void QVTownSelectButton::awakeFromConfiguration() {
    QVButton::awakeFromConfiguration();
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(nameLabel), std::shared_ptr<platform::ui::View>(distanceLabel)})
        if (v && !v->superview()) addSubview(v);
}

std::int32_t QVTownSelectButton::distance(const QVTownCommon& town, QVHexCoord targetHex) {
    return saturateDouble(std::trunc(qv_hex_distance(town.hexX(), town.hexY(), targetHex.x, targetHex.y)));
}

// Reads the name and distance afresh at each layout, so a changed town shows after the next
// setNeedsLayout. The distance is passed as a parameter of the label's configured title, not as
// the title itself. Without a town the labels keep their text.
void QVTownSelectButton::layoutSubviews() {
    QVButton::layoutSubviews();
    if (!town) return;
    if (nameLabel) nameLabel->setTitle(town->displayName());
    if (distanceLabel) distanceLabel->setTitleParameter1(Value(distance(*town, targetHex)));
}

// --- town selection --------------------------------------------------------------------------------

std::shared_ptr<QVTownSelectMenu> QVTownSelectMenu::initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                             const std::shared_ptr<XKDialog>& backDialog) {
    // Stores the order and the way back without building any buttons. viewDidLoad reads both, so
    // they have to be set before the view loads.
    auto m = create();
    m->attackParameters = attackParameters;
    m->backDialog = backDialog;
    return m;
}

// Outposts, captures and attacks share one prompt. A type without a prompt gives an empty string,
// which viewDidLoad sets as the title and so blanks the label.
std::string QVTownSelectMenu::promptForAttackType(QVAttackType type) {
    switch (type) {
        case QVAttackType::Move: return kit::translateString("SELECT BASE TO SEND ARMY FROM");
        case QVAttackType::Reinforce: return kit::translateString("SELECT BASE TO MOVE ARMY FROM");
        case QVAttackType::BuildOutpost:
        case QVAttackType::Capture:
        case QVAttackType::Attack: return kit::translateString("SELECT BASE TO ATTACK FROM");
        default: return {};
    }
}

std::vector<std::shared_ptr<QVTownCommon>> QVTownSelectMenu::townsToSendFrom(const std::vector<std::shared_ptr<QVTownCommon>>& towns,
                                                                              QVAttackType type, QVHexCoord targetHex) {
    std::vector<std::shared_ptr<QVTownCommon>> out;
    // A move or reinforcement can't start in the town it is going to, so a town on the target hex
    // is left out for these two. For other types it stays in the list. The order given by
    // sortTownsByDistance is kept.
    const bool skipTarget = type == QVAttackType::Move || type == QVAttackType::Reinforce;
    for (const auto& town : QVTownCommon::sortTownsByDistance(towns, targetHex)) {
        if (!town || (skipTarget && town->hexX() == targetHex.x && town->hexY() == targetHex.y)) continue;
        out.push_back(town);
    }
    return out;
}

// An empty string means the town may send; otherwise it is the key for the error popup. A town
// with reserves but no commander passes for Reinforce and is refused for Attack. One key covers
// both shortages.
std::string QVTownSelectMenu::refusalForTown(const QVTownCommon& town, QVAttackType type) {
    const bool noCommanderNeeded = type == QVAttackType::Move || type == QVAttackType::Reinforce;
    return town.hasReserves() && (noCommanderNeeded || town.hasCommanders()) ? std::string() : "TOWN_HAS_NO_RESERVES_OR_COMMANDERS";
}

void QVTownSelectMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    const auto self = sharedAs<QVTownSelectMenu>();
    // Comes first because the scroll view is adopted on the next line and then becomes the grid's
    // parent.
    makeScrollView(scrollView, scrollViewFrame);
    qvAdoptControls(*view(), self, {scrollView, infoLabel, backButton});
    if (buttonGrid) {
        buttonGrid->setTarget(self);
        if (scrollView && !buttonGrid->superview()) scrollView->addSubview(buttonGrid);
    }
    // Without an order the type is None and the target (0, 0): no town is skipped, the prompt is
    // empty and distances are measured from that hex.
    const QVAttackType type = attackParameters ? attackParameters->attackType() : QVAttackType::None;
    const QVHexCoord target{attackParameters ? attackParameters->targetHexX() : 0, attackParameters ? attackParameters->targetHexY() : 0};
    std::vector<std::shared_ptr<QVTownCommon>> towns;
    if (const auto player = QVPlayerCommon::localPlayerCommon())
        for (const auto& t : player->towns()) towns.push_back(t);
    if (buttonGrid)
        for (const auto& town : townsToSendFrom(towns, type, target)) buttonGrid->addButton(QVTownSelectButton::initWithTown(town, target));
    if (infoLabel) infoLabel->setTitle(promptForAttackType(type));
    // Has to follow the loop that adds the buttons, since the content width comes from their
    // number.
    layOutRow(scrollView, buttonGrid);
    // With no earlier dialog there is nothing to go back to.
    if (backButton) backButton->setHidden(!backDialog);
}

// The grid stores plain buttons; those of another class are left out of the result.
std::vector<std::shared_ptr<QVTownSelectButton>> QVTownSelectMenu::townButtons() const {
    std::vector<std::shared_ptr<QVTownSelectButton>> out;
    if (buttonGrid)
        for (const auto& b : buttonGrid->buttons())
            if (auto t = std::dynamic_pointer_cast<QVTownSelectButton>(b)) out.push_back(t);
    return out;
}

void QVTownSelectMenu::didTapTownButton(const std::shared_ptr<QVTownSelectButton>& button) { chooseTown(button ? button->town : nullptr); }

// The common path for a tapped button and for a town given directly. Stores the presets switch if
// it is missing, then ignores a null town. A refused town shows a popup and leaves this menu as it
// is, so the player can pick another.
void QVTownSelectMenu::chooseTown(const std::shared_ptr<QVTownCommon>& town) {
    platform::logInfo("select Town!");
    auto& defaults = platform::UserDefaults::standard();
    // The settings' switch starts off.
    if (!defaults.objectForKey(kArmyTemplatesEnabledKey)) defaults.setBool(kArmyTemplatesEnabledKey, false);
    const bool presets = defaults.boolForKey(kArmyTemplatesEnabledKey);
    if (!town) return;
    const QVAttackType type = attackParameters ? attackParameters->attackType() : QVAttackType::None;
    if (const std::string refusal = refusalForTown(*town, type); !refusal.empty()) {
        refuse(refusal);
        return;
    }
    const auto game = QVGameCommon::sharedInstance();
    // With a game running, both the setting and the game must allow presets; without one the
    // setting decides alone. The preset list receives this menu as its way back, while the null
    // given to the creation menu means that no preset is used.
    if (presets && (!game || game->shouldShowArmyTemplates()))
        QVArmySelectMenu::initWithAttackParameters(attackParameters, town, sharedAs<QVTownSelectMenu>())->show();
    else
        QVCreateArmyMenu::initWithAttackParameters(attackParameters, town, nullptr)->show();
}

void QVTownSelectMenu::didTapBackButton() {
    platform::logInfo("Back!");
    if (backDialog) backDialog->show();
}

void QVTownSelectMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

// --- preset buttons --------------------------------------------------------------------------------

std::shared_ptr<QVArmyCreateNewButton> QVArmyCreateNewButton::createConfigured() { return configured<QVArmyCreateNewButton>(); }

// A null template marks an empty slot. The index is stored separately so that such a button still
// tells the menu which slot was tapped.
std::shared_ptr<QVArmySelectButton> QVArmySelectButton::initWithArmyTemplate(const std::shared_ptr<QVArmyTemplate>& armyTemplate,
                                                                             std::int32_t index,
                                                                             const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                             const std::shared_ptr<QVTownCommon>& sourceTown) {
    auto b = configured<QVArmySelectButton>();
    b->armyTemplate_ = armyTemplate;
    b->armyTemplateIndex_ = index;
    b->attackParameters = attackParameters;
    b->sourceTown = sourceTown;
    b->setNeedsLayout();
    return b;
}

void QVArmySelectButton::awakeFromConfiguration() {
    QVButton::awakeFromConfiguration();
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(nameLabel), std::shared_ptr<platform::ui::View>(travelTimeLabel)})
        if (v && !v->superview()) addSubview(v);
}

// Slots count from 0 but are shown from 1, so an unnamed preset at index 0 reads as number 1.
// Widening to 64 bits keeps the addition from overflowing at the largest index.
std::string QVArmySelectButton::slotName(const std::shared_ptr<QVArmyTemplate>& armyTemplate, std::int32_t index) {
    if (armyTemplate && !armyTemplate->name.empty()) return armyTemplate->name;
    return XKLocalizedDynamicString("Army Template #%1$d", {Value(static_cast<std::int64_t>(index) + 1)});
}

// The slowest unit sets the pace of the whole army. With a distance of 12.8 and units of speed 2
// and 0.5, the time is 12 / 0.5 = 24 seconds. Returns kNoArrival when the preset is missing, is
// empty or has no unit that can move.
std::int32_t QVArmySelectButton::presetTravelTime(const std::shared_ptr<QVArmyTemplate>& armyTemplate, float distance) {
    std::int64_t total = 0;
    float speed = FLT_MAX;
    bool moves = false;
    if (armyTemplate)
        for (const auto& u : armyTemplate->units) {
            // Entries with no amount don't slow the army down, even if their unit type is slow.
            if (!u || u->amount <= 0) continue;
            total += u->amount;
            const auto row = QVStaticObject::lookupObjectById<QVUnitStaticObject>(u->unitId);
            // A unit without a static row counts as speed 0, and the next test then keeps it out
            // of the minimum; otherwise it would cause a division by zero.
            const float s = row ? row->travelMoveSpeed() : 0;
            if (s > 0 && s < speed) {
                speed = s;
                moves = true;
            }
        }
    // If nothing moves, speed is still FLT_MAX, and dividing by it would show an arrival after 0
    // seconds.
    if (total < 1 || !moves) return QVCreateArmyMenu::kNoArrival;
    const double seconds = std::trunc(static_cast<double>(distance)) / static_cast<double>(speed);
    // A march as long as kNoArrival or longer is reported as no arrival, so the result does not
    // exceed that value.
    return seconds >= static_cast<double>(QVCreateArmyMenu::kNoArrival) ? QVCreateArmyMenu::kNoArrival : saturateDouble(seconds);
}

// Recomputes the time from the town and the order at each layout. An empty slot has no units and
// therefore shows kNoArrival, formatted like any other time.
void QVArmySelectButton::layoutSubviews() {
    QVButton::layoutSubviews();
    if (nameLabel) nameLabel->setTitle(slotName(armyTemplate_, armyTemplateIndex_));
    if (travelTimeLabel)
        travelTimeLabel->setTitle(QVUtilsCommon::formattedStringFromSeconds(presetTravelTime(armyTemplate_, distanceToTarget(sourceTown, attackParameters))));
}

// --- preset list -----------------------------------------------------------------------------------

std::shared_ptr<QVArmySelectMenu> QVArmySelectMenu::initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                             const std::shared_ptr<QVTownCommon>& sourceTown,
                                                                             const std::shared_ptr<XKDialog>& backDialog) {
    auto m = create();
    m->attackParameters = attackParameters;
    m->sourceTown = sourceTown;
    m->backDialog = backDialog;
    // Loaded here so that the presets are there when viewDidLoad fills the slots.
    QVArmyTemplates::loadArmyTemplates();
    return m;
}

void QVArmySelectMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    const auto self = sharedAs<QVArmySelectMenu>();
    makeScrollView(scrollView, scrollViewFrame);
    qvAdoptControls(*view(), self, {scrollView, infoLabel, backButton});
    // Everything from here on fills the grid, so a layout without one ends at this point.
    if (!buttonGrid) return;
    buttonGrid->setTarget(self);
    if (scrollView && !buttonGrid->superview()) scrollView->addSubview(buttonGrid);
    // Added before the slots, so it stands first in the row and its frame is the one layOutRow
    // takes as the size of the others.
    buttonGrid->addButton(QVArmyCreateNewButton::createConfigured());
    const auto& presets = QVArmyTemplates::getArmyTemplates();
    // Walks the slots rather than the stored presets: an index missing from the map still gets a
    // button, with a null preset, and the buttons stay in slot order.
    for (std::int32_t i = 0; i < kSlots; ++i) {
        std::shared_ptr<QVArmyTemplate> preset;
        if (presets)
            if (const auto it = presets->find(i); it != presets->end()) preset = it->second;
        buttonGrid->addButton(QVArmySelectButton::initWithArmyTemplate(preset, i, attackParameters, sourceTown));
    }
    layOutRow(scrollView, buttonGrid);
}

void QVArmySelectMenu::didTapCreateNewArmyButton() {
    platform::logInfo("Create New Army!");
    // Asked again at the tap, because the reserves may have changed since the town was chosen.
    if (!sourceTown || !sourceTown->hasReserves()) return refuse("NO_RESERVES_IN_TOWN");
    QVCreateArmyMenu::initWithAttackParameters(attackParameters, sourceTown, nullptr)->show();
}

// Looks the preset up again by slot index instead of using the one held by the button, so the
// map's current entry is used even if it was replaced while the list was open.
void QVArmySelectMenu::didTapUseArmyPresetButton(const std::shared_ptr<QVArmySelectButton>& button) {
    platform::logInfo("Use Army Preset!");
    if (!sourceTown || !sourceTown->hasReserves()) return refuse("NO_RESERVES_IN_TOWN");
    const std::int32_t index = button ? button->armyTemplateIndex() : 0;
    std::shared_ptr<QVArmyTemplate> preset;
    if (const auto& presets = QVArmyTemplates::getArmyTemplates())
        if (const auto it = presets->find(index); it != presets->end()) preset = it->second;
    if (!preset) {
        // An empty slot: a new preset of its own, saved there once the player changes an amount.
        preset = QVArmyTemplate::create();
        // The index ties the new preset to the tapped slot. Nothing is added to the stored map
        // here.
        preset->index = index;
    }
    QVCreateArmyMenu::initWithAttackParameters(attackParameters, sourceTown, preset)->show();
}

void QVArmySelectMenu::didTapBackButton() {
    platform::logInfo("Back!");
    if (backDialog) backDialog->show();
    hide();
}

void QVArmySelectMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

// --- attack button ---------------------------------------------------------------------------------

void QVAttackButton::awakeFromConfiguration() {
    QVButton::awakeFromConfiguration();
    if (energyLabel && !energyLabel->superview()) addSubview(energyLabel);
}

// Stores the number before looking for the label, so a button without one still knows its energy.
// The label keeps its configured format and receives the number as the argument.
void QVAttackButton::setEnergy(float energy) {
    energy_ = energy;
    if (!energyLabel) return;
    energyLabel->setTitleFormatArgs(std::vector<Value>{Value(energy)});
}

void qvRegisterArmyMenuClasses() {
    // Guards the class registration alone; the calls below it run each time this function is
    // called.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVTownSelectButton::staticClassInfo(), &QVTownSelectMenu::staticClassInfo(), &QVArmyCreateNewButton::staticClassInfo(),
              &QVArmySelectButton::staticClassInfo(), &QVArmySelectMenu::staticClassInfo(), &QVAttackButton::staticClassInfo()})
            r.registerClass(*info);
    });
    qvRegisterCreateArmyMenuClasses();
    qvRegisterArmyOrderDialogs();
    // The tile menu, the establish-outpost menu and the other order menus hand over their order.
    QVMapMenuOpener::registerMenu("QVTownSelectMenu", [](const QVMapMenuRequest& req) {
        // The request holds the earlier dialog weakly. If it is already gone, the lock gives null
        // and the town menu hides its back button.
        QVTownSelectMenu::initWithAttackParameters(req.attackParameters, asDialog(req.backDialog.lock()))->show();
    });
}
