/*
 * Drives the dialogs that open over a map tile: one for a tile's town, one for building and one
 * for founding an outpost. Each is made from a tile, fills its labels and buttons in
 * viewDidLoad(), and answers taps bound by name. Most handlers fill a QVMapMenuRequest and pass it
 * to QVMapMenuOpener, which opens menus by class name. Orders that would break immunity stop at a
 * dialog first, which answers through the Continue and Cancel methods, so what the answer needs is
 * kept in members. qvRegisterMapContextMenus() has to run before these menus are requested by
 * name.
 */
#include "game/menus/QVMapContextMenus.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/hud/QVBaseHUD.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {

constexpr const char* kInsufficientCaptureItemsKey = "insufficient_capture_items_enabled";

// Takes a pointer to member so that one null test serves each flag; while the shared properties
// are absent a flag reads as false.
bool sharedFlag(bool QVSharedGameProperties::*flag) {
    const auto props = QVSharedGameProperties::sharedInstance();
    return props && (*props).*flag;
}

// Copies what can be read from the tile, and callers then add the delegate, order or values their
// initializer needs. With a null tile the building, town and hex fields keep the request's
// defaults.
QVMapMenuRequest request(const char* cls, const char* initializer, const std::shared_ptr<QVTile>& tile) {
    QVMapMenuRequest r;
    r.menuClass = cls;
    r.initializer = initializer;
    r.tile = tile;
    if (tile) {
        r.building = tile->building();
        r.town = tile->town();
        r.hexX = tile->hexX();
        r.hexY = tile->hexY();
    }
    return r;
}

// The dialogs that answer the menu itself.
void openWithDelegate(const char* cls, const std::shared_ptr<platform::Object>& menu, const std::shared_ptr<QVTile>& tile) {
    // `menu` has to answer the dialog's Continue and Cancel calls, as the dialog's choice comes
    // back through this delegate.
    auto r = request(cls, "initWithDelegate:", tile);
    r.delegate = menu;
    QVMapMenuOpener::open(r);
}

// The army menus that take the order, with the menu to go back to.
void openOrderMenu(const char* cls, const std::shared_ptr<QVAttackParameters>& order, const std::shared_ptr<XKDialog>& back,
                   const std::shared_ptr<QVTile>& tile) {
    auto r = request(cls, "initWithAttackParameters:backDialog:", tile);
    r.attackParameters = order;
    r.backDialog = back;
    QVMapMenuOpener::open(r);
}

void openBookmarkMenu(const std::shared_ptr<QVTile>& tile) {
    auto r = request("QVCreateBookmarkMenu", "initWithHexX:hexY:", tile);
    // The values stand in the order the initializer names them, x before y.
    r.values = {platform::Value(r.hexX), platform::Value(r.hexY)};
    QVMapMenuOpener::open(r);
}

void showErrorPopup(const std::string& key, std::optional<std::vector<platform::Value>> args = std::nullopt) {
    // Leaving `args` out passes nullopt, which is distinct from passing an empty list.
    QVErrorPopup::createWithErrorString(key, std::move(args))->show();
}

// "%1$s Patch" with the resource's name filled in as a value.
std::string patchName(QVResourceType resourceType) {
    // A type without a name yields an empty string, so the untranslated text would read " Patch"
    // rather than fail.
    const auto name = QVResourceTypes::playerFacingResourceNameForType(resourceType);
    return kit::localizeDynamicString("%1$s Patch", {platform::Value(name.value_or(std::string()))});
}

// The list is typed as plain views so that grids, labels and panels can go through one call.
void adopt(XKDialog& dialog, std::initializer_list<std::shared_ptr<platform::ui::View>> outlets) {
    for (const auto& v : outlets) qvAdoptOutlet(dialog, v);
}

// Serves handlers that take no argument, so the tapped button is dropped; bindButtonTap() is for
// handlers that receive it.
template <class M>
void bindTaps(platform::ClassInfo& i, std::initializer_list<std::pair<const char*, void (M::*)()>> taps) {
    for (const auto& [name, fn] : taps) i.addMethod(name, platform::bindMethod(fn));
}

// A tap handler that hands the tapped button on.
template <class M>
void bindButtonTap(platform::ClassInfo& i, const char* name) {
    // The cast makes the call do nothing on an object of another class, and an argument that is
    // not a QVButton arrives as null.
    i.addMethod(name, [](platform::Object& self, const std::vector<platform::Value>& a) -> platform::Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->didTapCaptureDetailsButton(qvTappedButton(a));
        return {};
    });
}

// The method name bound here must equal the action string that assemble() gives the details
// button, or the tap would find no handler.
void describeQVCaptureExtensionPanel(platform::ClassInfo& i) {
    using P = QVCaptureExtensionPanel;
    XK_PROPERTY(i, P, descriptionLabel);
    XK_PROPERTY(i, P, detailsButton);
    bindButtonTap<P>(i, "didTapCaptureDetailsButton:");
}

void describeTileMenu(platform::ClassInfo& i) {
    using M = QVTileContextMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, leftInfoLabel);
    XK_PROPERTY(i, M, rightInfoLabel);
    XK_PROPERTY(i, M, rightLevelLabel);
    XK_PROPERTY(i, M, captureExtensionPanel);
    XK_PROPERTY(i, M, actionButton);
    XK_PROPERTY(i, M, captureButton);
    XK_PROPERTY(i, M, sendResourcesButton);
    XK_PROPERTY(i, M, useItemButton);
    XK_PROPERTY(i, M, bookmarkButton);
    XK_PROPERTY(i, M, messageButton);
    bindTaps<M>(i, {{"didTapActionButton:", &M::didTapActionButton},
                    {"didTapCaptureButton:", &M::didTapCaptureButton},
                    {"didTapMessageButton:", &M::didTapMessageButton},
                    {"didTapBookmarkButton:", &M::didTapBookmarkButton},
                    {"didTapViewIncomingButton:", &M::didTapViewIncomingButton},
                    {"didTapSendResourcesButton:", &M::didTapSendResourcesButton},
                    {"didTapUseItemButton:", &M::didTapUseItemButton},
                    {"didTapCloseButton:", &M::didTapCloseButton}});
    // The menu answers the same name as its panel, so a button aimed straight at the menu ends in
    // the same method as one that goes through the panel's delegate.
    bindButtonTap<M>(i, "didTapCaptureDetailsButton:");
}

void describeBuildMenu(platform::ClassInfo& i) {
    using M = QVBuildContextMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, leftInfoLabel);
    XK_PROPERTY(i, M, leftLevelLabel);
    bindTaps<M>(i, {{"didTapBuildButton:", &M::didTapBuildButton}, {"didTapCloseButton:", &M::didTapCloseButton}});
}

void describeOutpostMenu(platform::ClassInfo& i) {
    using M = QVEstablishOutpostMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, enemyUnitsLabel);
    bindTaps<M>(i, {{"didTapBuildOutpostButton:", &M::didTapBuildOutpostButton},
                    {"didTapViewEnemyButton:", &M::didTapViewEnemyButton},
                    {"didTapTeleportOutpostButton:", &M::didTapTeleportOutpostButton},
                    {"didTapBookmarkButton:", &M::didTapBookmarkButton},
                    {"didTapCloseButton:", &M::didTapCloseButton}});
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCaptureExtensionPanel, XKImageView, describeQVCaptureExtensionPanel)
PLATFORM_CLASS_IMPL_WITH(QVTileContextMenu, QVContextDialog, describeTileMenu)
PLATFORM_CLASS_IMPL_WITH(QVBuildContextMenu, QVContextDialog, describeBuildMenu)
PLATFORM_CLASS_IMPL_WITH(QVEstablishOutpostMenu, QVContextDialog, describeOutpostMenu)

void qvRegisterMapContextMenus() {
    auto& registry = platform::ClassRegistry::shared();
    // The two parameter classes go into the class registry with the others but get no opener
    // entry, since they carry data and are not menus.
    for (const platform::ClassInfo* c : {&QVCaptureExtensionPanel::staticClassInfo(), &QVTileContextMenu::staticClassInfo(),
                                         &QVBuildContextMenu::staticClassInfo(), &QVEstablishOutpostMenu::staticClassInfo(),
                                         &QVKRVAttackParameters::staticClassInfo(), &QV1BuildingStoreMenuParams::staticClassInfo()})
        registry.registerClass(*c);
    // Of the whole request these openers read the tile alone; the town and attack type are taken
    // from it again in initWithTile().
    QVMapMenuOpener::registerMenu("QVTileContextMenu", [](const QVMapMenuRequest& r) { QVTileContextMenu::initWithTile(r.tile)->show(); });
    QVMapMenuOpener::registerMenu("QVBuildContextMenu", [](const QVMapMenuRequest& r) { QVBuildContextMenu::initWithTile(r.tile)->show(); });
    QVMapMenuOpener::registerMenu("QVEstablishOutpostMenu",
                                  [](const QVMapMenuRequest& r) { QVEstablishOutpostMenu::initWithTile(r.tile)->show(); });
}

// --- capture panel -------------------------------------------------------------------------------

std::shared_ptr<QVButton> qvTappedButton(const std::vector<platform::Value>& arguments) {
    // Gives null when there is no argument, when it is not an object, or when the object is not a
    // QVButton, so handlers have to accept null.
    return !arguments.empty() && arguments[0].isObject() ? std::dynamic_pointer_cast<QVButton>(arguments[0].object()) : nullptr;
}

// The text is kept in text_ as well, so it can be set before the label exists; layoutSubviews()
// copies it over later.
void QVCaptureExtensionPanel::setText(const std::string& text) {
    text_ = text;
    if (descriptionLabel) descriptionLabel->setTitle(text_);
}

void QVCaptureExtensionPanel::layoutSubviews() {
    XKImageView::layoutSubviews();
    // Compared first, so a layout pass with no new text leaves the label alone.
    if (descriptionLabel && descriptionLabel->title() != text_) descriptionLabel->setTitle(text_);
}

void QVCaptureExtensionPanel::assemble() {
    // A part that already has a superview stays where it is, so calling assemble() again adds
    // nothing twice.
    for (const std::shared_ptr<platform::ui::View>& part :
         {std::shared_ptr<platform::ui::View>(descriptionLabel), std::shared_ptr<platform::ui::View>(detailsButton)})
        if (part && !part->superview()) addSubview(part);
    // The panel's button reaches the panel, which asks its delegate.
    if (detailsButton) {
        detailsButton->setTarget(sharedAs<QVCaptureExtensionPanel>());
        detailsButton->setAction("didTapCaptureDetailsButton:");
    }
}

void QVCaptureExtensionPanel::didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button) {
    // Without a delegate the tap does nothing.
    if (const auto d = delegate()) d->didTapCaptureDetailsButton(button);
}

// --- tile context menu ---------------------------------------------------------------------------

std::shared_ptr<QVTileContextMenu> QVTileContextMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto m = std::make_shared<QVTileContextMenu>();
    m->tile_ = tile;
    m->town_ = tile ? tile->town() : nullptr;
    m->attackType_ = tile ? tile->getAttackType() : QVAttackType::None;
    return m;
}

void QVTileContextMenu::addToGrid(const std::shared_ptr<QVButton>& button) {
    // A layout that leaves out the grid or a button is accepted, and that button is simply not
    // added.
    if (buttonGrid && button) buttonGrid->addButton(button);
}

// Works in stages that depend on their order: connect the outlets, choose labels and buttons by
// who holds the town, put patch text over the right labels, add the bookmark button last, then
// size the grid. The player's own town matches neither ownership branch and gets just the bookmark
// button. Without a town all of this is skipped and only the action button's title is set.
void QVTileContextMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    adopt(*this, {buttonGrid, leftInfoLabel, rightInfoLabel, rightLevelLabel, captureExtensionPanel});
    if (buttonGrid) buttonGrid->setTarget(sharedAs<QVTileContextMenu>());
    if (captureExtensionPanel) {
        captureExtensionPanel->setDelegate(std::dynamic_pointer_cast<QVCaptureExtensionPanelDelegate>(sharedAs<QVTileContextMenu>()));
        captureExtensionPanel->assemble();
    }
    // Takes down the town preview that QVEstablishOutpostMenu puts up when it loads.
    QVMapMenuOpener::hideTownPreview();

    const auto setLabel = [](const std::shared_ptr<XKLabel>& label, const std::string& text) {
        if (label) label->setTitle(text);
    };
    const auto building = tile_ ? tile_->building() : nullptr;
    const bool whisper = sharedFlag(&QVSharedGameProperties::enableChatWhisper);
    if (town_) {
        if (town_->isAllyPlayer()) {
            if (building && building->isCommandCenter()) {
                addToGrid(actionButton);
                setLabel(leftInfoLabel, building->shortDescription());
                setLabel(rightInfoLabel, "");
                setLabel(rightLevelLabel, "");
                if (captureExtensionPanel) captureExtensionPanel->setHidden(true);
            } else if (building) {
                setLabel(leftInfoLabel, building->shortDescription());
                // A harvesting building keeps what its right labels already show; for others they
                // are blanked.
                if (!building->isHarvesting()) {
                    setLabel(rightInfoLabel, "");
                    setLabel(rightLevelLabel, "");
                }
            }
            if (building && whisper) addToGrid(messageButton);
        } else if (!town_->isActivePlayer()) {
            if (building && building->isCommandCenter()) {
                setLabel(leftInfoLabel, building->shortDescription());
                setLabel(rightInfoLabel, "");
                setLabel(rightLevelLabel, "");
                const bool headquarters = building->isHeadquarters();
                const bool occupied = town_->isOccupiedByActivePlayer();
                // The order of adding matters, as CAPTURE goes in before the action button. A free
                // base gets both, an occupied one gets just the action button, and a headquarters
                // gets no CAPTURE and has the action button only while enableCCHQAttack is on.
                if (!headquarters && !occupied) addToGrid(captureButton);
                if (sharedFlag(&QVSharedGameProperties::enableCCHQAttack) || !headquarters) addToGrid(actionButton);
                if (occupied && captureExtensionPanel) {
                    captureExtensionPanel->setText(kit::translateString("YOU ARE OCCUPYING THIS BASE!"));
                    captureExtensionPanel->setHidden(false);
                }
            } else if (building) {
                addToGrid(actionButton);
                setLabel(leftInfoLabel, building->shortDescription());
                if (!building->isHarvesting()) {
                    setLabel(rightInfoLabel, "");
                    setLabel(rightLevelLabel, "");
                }
            }
            // An NPC town has no player behind it to whisper to.
            if (building && !town_->isNPC() && whisper) addToGrid(messageButton);
        }
        // Comes after the branches above so that the patch name replaces a blank they set. tile_
        // needs no test here, because town_ can only have come from a tile.
        if (!town_->isActivePlayer() && tile_->resource().type != QVResourceType::None) {
            setLabel(rightInfoLabel, patchName(tile_->resource().type));
            if (rightLevelLabel) rightLevelLabel->setTitleParameter1(platform::Value(tile_->resource().level));
        }
        addToGrid(bookmarkButton);
        if (buttonGrid && bookmarkButton) {
            // Has to follow the last addToGrid(), since the count sets both width and columns and
            // keeps the buttons in one row. With a bookmark button 60 wide and 3 buttons, the grid
            // becomes (60 + 10) * 3 = 210 wide. The bookmark button's width stands for that of the
            // others.
            const auto n = static_cast<unsigned>(buttonGrid->buttons().size());
            buttonGrid->setSize({(bookmarkButton->size().width + 10) * n, buttonGrid->size().height});
            buttonGrid->setColumns(n);
        }
    }

    std::string title;
    switch (attackType_) {
        case QVAttackType::Move: title = kit::translateString("TRANSFER"); break;
        case QVAttackType::BuildOutpost: title = kit::translateString("ESTABLISH"); break;
        case QVAttackType::Reinforce: title = kit::translateString("REINFORCE"); break;
        case QVAttackType::Capture:
            // Kept in a member because the order may go out later, after the immunity dialog.
            // sendArmies() needs it to tell reinforcing an occupied base from a plain attack, as
            // both have the type Capture.
            actionButtonIsReinforce_ = town_ && town_->isOccupiedByActivePlayer();
            title = kit::translateString(actionButtonIsReinforce_ ? "REINFORCE" : "ATTACK");
            break;
        case QVAttackType::Attack:
        case QVAttackType::AttackPatch: title = kit::translateString("ATTACK"); break;
        default: title = "???";
    }
    if (actionButton) actionButton->setTitle(title);
}

// Both army buttons come through here. If the order would break the player's immunity, a dialog
// opens and nothing is sent until it answers; otherwise, or with no local player, the order goes
// straight to sendArmies().
void QVTileContextMenu::askBeforeBreakingImmunity(bool capture) {
    const auto player = QVPlayer::localPlayer();
    if (player && player->actionWillBreakImmunity(attackType_, tile_)) {
        // Stored before the dialog opens, because breakingImmunityDialogContinue() receives no
        // argument and reads the choice from here.
        attemptingToCapture_ = capture;
        openWithDelegate("QVBreakingImmunityDialog", sharedAs<QVTileContextMenu>(), tile_);
        return;
    }
    if (capture)
        sendArmies(true, false);
    else
        sendArmies(false, actionButtonIsReinforce_);
}

void QVTileContextMenu::didTapActionButton() {
    platform::logInfo("Action!");
    askBeforeBreakingImmunity(false);
}

void QVTileContextMenu::didTapCaptureButton() {
    platform::logInfo("Capture!");
    askBeforeBreakingImmunity(true);
}

void QVTileContextMenu::breakingImmunityDialogContinue() {
    // Makes the same choice as askBeforeBreakingImmunity() but does not test immunity again, which
    // would bring the dialog straight back.
    if (attemptingToCapture_)
        sendArmies(true, false);
    else
        sendArmies(false, actionButtonIsReinforce_);
}

void QVTileContextMenu::breakingImmunityDialogCancel() { hideAndDeselectTile(false, true); }
// Goes to captureCommandCenter() and not back to sendArmies(), which would find no next town again
// and reopen the same dialog.
void QVTileContextMenu::maxBaseDialogContinue() { captureCommandCenter(); }
void QVTileContextMenu::maxBaseDialogCancel() { hideAndDeselectTile(true, true); }

// Tries three outcomes in order: the max-bases dialog, the menu for unmet capture requirements,
// then the choice of the sending town. The first two concern captures alone, so an attack or
// reinforcement goes directly to the third.
void QVTileContextMenu::sendArmies(bool capture, bool reinforce) {
    auto& defaults = platform::UserDefaults::standard();
    // On the first run the key is absent, so true is used and stored; after that the stored value
    // decides. objectForKey() is what tells an absent key from a stored false.
    bool insufficientItemsMenu = true;
    if (defaults.objectForKey(kInsufficientCaptureItemsKey))
        insufficientItemsMenu = defaults.boolForKey(kInsufficientCaptureItemsKey);
    else
        defaults.setBool(kInsufficientCaptureItemsKey, true);
    const auto player = QVPlayerCommon::localPlayerCommon();
    // No local player counts as not meeting the requirements.
    const bool meetsRequirements = player && player->playerMeetsTownRequirements();
    const auto nextTown = qvNextTownExpansion();
    // Held for the whole call, as members are still read after hideAndDeselectTile() and the menu
    // is handed on as the dialog to go back to.
    const auto self = sharedAs<QVTileContextMenu>();
    if (capture && !nextTown) {
        // The menu stays open under the dialog.
        openWithDelegate("QVBuildOutpostMaxBasesMenu", self, tile_);
        return;
    }
    // With the stored flag off, a capture that lacks its requirements still goes on to
    // QVTownSelectMenu.
    if (capture && !meetsRequirements && insufficientItemsMenu) {
        auto r = request("QVCaptureBaseMenu", "initWithTile:backDialog:", tile_);
        r.backDialog = self;
        QVMapMenuOpener::open(r);
        hideAndDeselectTile(false, true);
        return;
    }
    hideAndDeselectTile(false, true);
    // ATTACK beside CAPTURE on a command centre attacks without capturing.
    const QVAttackType type = attackType_ == QVAttackType::Capture && !capture && !reinforce ? QVAttackType::Attack : attackType_;
    // Traced for type Capture: the ATTACK button passes (false, false) and the order goes out as
    // Attack; CAPTURE passes (true, false) and REINFORCE passes (false, true), and both stay
    // Capture. Other types pass through unchanged.
    openOrderMenu("QVTownSelectMenu", QVKRVAttackParameters::initWithTile(tile_, type), self, tile_);
}

void QVTileContextMenu::captureCommandCenter() {
    const auto self = sharedAs<QVTileContextMenu>();
    hideAndDeselectTile(false, true);
    // Names Capture outright instead of using attackType_, and repeats none of the checks in
    // sendArmies(): the player has already chosen to go on past the base limit.
    openOrderMenu("QVTownSelectMenu", QVKRVAttackParameters::initWithTile(tile_, QVAttackType::Capture), self, tile_);
}

void QVTileContextMenu::didTapMessageButton() {
    platform::logInfo("Message!");
    // The player's name goes in as text, never as a format.
    const std::string whisper = "/w " + (town_ ? town_->playerName() : std::string()) + " ";
    // Both paths carry the same pair, view type 2 and the prepared text, so a change to one
    // belongs in the other. For a player called Rook the text is "/w Rook " and its last space
    // lets the message follow at once.
    if (const auto hud = QVBaseHUD::sharedInstance()) {
        hud->openChatMenu(2, whisper);
    } else {
        auto r = request("QVChatMenu", "initWithChatViewType:message:", tile_);
        r.values = {platform::Value(2), platform::Value(whisper)};
        QVMapMenuOpener::open(r);
    }
    hideAndDeselectTile(true, true);
}

void QVTileContextMenu::didTapBookmarkButton() {
    platform::logInfo("Bookmark!");
    // The menu is not hidden, so it remains under the bookmark dialog.
    openBookmarkMenu(tile_);
}

void QVTileContextMenu::didTapCaptureDetailsButton(const std::shared_ptr<QVButton>&) {
    platform::logInfo("Capture Details!");
    QVMapMenuOpener::open(request("QVCaptureInProgressMenu", "initWithTown:", tile_));
}

void QVTileContextMenu::didTapViewIncomingButton() {
    platform::logInfo("View Incoming!");
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Searches the local player's own deployed armies for one whose target matches the tile in
    // both coordinates. The first match opens the reports and returns, so several armies open one
    // menu and the popup below is left for no match, no player or no tile.
    if (player && tile_)
        for (const auto& army : player->deployedArmies())
            if (army && army->targetHexX() == tile_->hexX() && army->targetHexY() == tile_->hexY()) {
                auto r = request("QVReportsMenu", "initWithTab:", tile_);
                r.values = {platform::Value(1)};
                QVMapMenuOpener::open(r);
                return;
            }
    showErrorPopup("NO_INCOMING_ARMIES");
}

void QVTileContextMenu::didTapSendResourcesButton() {
    platform::logInfo("Send Resources!");
    QVUtilsCommon::showAlertError("NOT_IMPLEMENTED");
}

void QVTileContextMenu::didTapUseItemButton() {
    platform::logInfo("Use Item!");
    hideAndDeselectTile(false, true);
}

void QVTileContextMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

// --- build menu ----------------------------------------------------------------------------------

std::shared_ptr<QVBuildContextMenu> QVBuildContextMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto m = std::make_shared<QVBuildContextMenu>();
    m->tile_ = tile;
    return m;
}

void QVBuildContextMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    adopt(*this, {buttonGrid, leftInfoLabel, leftLevelLabel});
    if (buttonGrid) buttonGrid->setTarget(sharedAs<QVBuildContextMenu>());
    const QVTileResource patch = tile_ ? tile_->resource() : QVTileResource{};
    // Without a patch both labels keep what they had.
    if (patch.type == QVResourceType::None || !leftInfoLabel) return;
    leftInfoLabel->setTitle(patchName(patch.type));
    if (!leftLevelLabel) return;
    leftLevelLabel->setTitleParameter1(platform::Value(patch.level));
    // The level stands right after the patch's name.
    XKGraphicLocation at = leftLevelLabel->location();
    // Needs the name already set, since the width is measured from the current title. With the
    // name at offset 20 and 84 wide, the level lands at 20 + 84 + 5 = 109; the rest of its
    // location is kept.
    at.offset.horizontal = leftInfoLabel->location().offset.horizontal + static_cast<float>(leftInfoLabel->getTitleSize().width) + 5;
    leftLevelLabel->setLocation(at);
}

void QVBuildContextMenu::didTapBuildButton() {
    platform::logInfo("Build!");
    auto r = request("QVBuildingStoreMenu", "initWithBuildingStoreMenuParams:", tile_);
    r.storeParams = QV1BuildingStoreMenuParams::initWithTile(tile_);
    // Keeps the menu alive while the store opens, because hideAndDeselectTile() is still to be
    // called on it.
    const auto self = sharedAs<QVBuildContextMenu>();
    QVMapMenuOpener::open(r);
    // The request has its own pointer to the tile, so deselecting it here does not take it from
    // the request.
    hideAndDeselectTile(true, true);
}

void QVBuildContextMenu::didTapCloseButton() { hideAndDeselectTile(true, true); }

// --- establish outpost ---------------------------------------------------------------------------

std::shared_ptr<QVEstablishOutpostMenu> QVEstablishOutpostMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto m = std::make_shared<QVEstablishOutpostMenu>();
    m->tile_ = tile;
    return m;
}

// The teleport grid needs the feature flag, a local player and at least 2 towns; with 1 town the
// plain grid is used even when the flag is on.
std::string QVEstablishOutpostMenu::gridConfigurationName() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    const bool teleport = sharedFlag(&QVSharedGameProperties::enableOutpostTeleport) && player && player->numberOfTowns() >= 2;
    return teleport ? kTeleportGridConfiguration : kGridConfiguration;
}

void QVEstablishOutpostMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    adopt(*this, {buttonGrid, enemyUnitsLabel});
    if (buttonGrid) {
        buttonGrid->setTarget(sharedAs<QVEstablishOutpostMenu>());
        const std::string name = gridConfigurationName();
        // A missing configuration is logged and the grid stays as it was, so the menu still opens.
        if (const auto c = XKConfiguration::configurationNamed(name))
            xkSetConfiguration(buttonGrid, c);
        else
            platform::logError("QVEstablishOutpostMenu: no configuration \"%s\"", name.c_str());
    }
    QVMapMenuOpener::showTownPreview(tile_);
}

// Passes two gates before buildOutpost(): the town limit, then immunity. Unlike a capture, where
// the max-bases dialog lets the player go on, reaching the limit here ends with an error popup.
void QVEstablishOutpostMenu::didTapBuildOutpostButton() {
    platform::logInfo("Build Outpost!");
    const auto next = qvNextTownExpansion();
    // The string made by description() lives until the end of this statement, so its c_str() is
    // valid during the log call.
    platform::logInfo("      -----------     MAKE TOWN!  %s", next ? next->description().c_str() : "(null)");
    if (!next) {
        showErrorPopup("CAN_T_ESTABLISH_MORE_OUTPOSTS");
        return;
    }
    const auto player = QVPlayer::localPlayer();
    if (player && player->actionWillBreakImmunity(QVAttackType::BuildOutpost, tile_)) {
        openWithDelegate("QVBreakingImmunityDialog", sharedAs<QVEstablishOutpostMenu>(), tile_);
        return;
    }
    buildOutpost();
}

// The requirements only choose the menu: QVTownSelectMenu when met, QVBuildOutpostMenu when not or
// when there is no player. Both receive the same BuildOutpost order.
void QVEstablishOutpostMenu::buildOutpost() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    const bool meets = player && player->playerMeetsTownRequirements();
    // The outpost menu stays open underneath.
    openOrderMenu(meets ? "QVTownSelectMenu" : "QVBuildOutpostMenu", QVKRVAttackParameters::initWithTile(tile_, QVAttackType::BuildOutpost),
                  sharedAs<QVEstablishOutpostMenu>(), tile_);
}

void QVEstablishOutpostMenu::didTapTeleportOutpostButton() {
    platform::logInfo("Teleport Outpost!");
    // Decides between three answers. With a restriction of 12 and a player at level 10, the popup
    // names 12 as the level to reach; at level 12 the select menu opens. A restriction above the
    // highest level gets its own message, because no player could reach it. A missing tile or
    // player counts as 0.
    const std::int32_t restriction = tile_ ? tile_->outpostTeleportLevelRestriction() : 0;
    const auto player = QVPlayerCommon::localPlayerCommon();
    const std::int32_t level = player ? player->currentLevel() : 0;
    if (level >= restriction) {
        auto r = request("QVTeleportOutpostSelectMenu", "initWithTile:backDialog:", tile_);
        r.backDialog = sharedAs<QVEstablishOutpostMenu>();
        QVMapMenuOpener::open(r);
    } else if (restriction <= QVPlayerLevelStaticObject::maxLevel()) {
        showErrorPopup("OUTPOST_TELEPORT_TOO_LOW_LEVEL", std::vector<platform::Value>{platform::Value(restriction)});
    } else {
        showErrorPopup("OUTPOST_TELEPORT_ABOVE_MAX_LEVEL");
    }
}

void QVEstablishOutpostMenu::didTapViewEnemyButton() {
    platform::logInfo("View Enemy!");
    QVMapMenuOpener::open(request("QVNPCArmyInfoMenu", "initWithTile:", tile_));
}

void QVEstablishOutpostMenu::didTapBookmarkButton() {
    platform::logInfo("Bookmark!");
    openBookmarkMenu(tile_);
}

void QVEstablishOutpostMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hideAndDeselectTile(true, true);
}

// Goes on directly, since the town limit was checked before the immunity dialog opened.
void QVEstablishOutpostMenu::breakingImmunityDialogContinue() { buildOutpost(); }
void QVEstablishOutpostMenu::breakingImmunityDialogCancel() { hideAndDeselectTile(true, true); }
