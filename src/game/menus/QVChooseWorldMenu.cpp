/*
 * Lists the account's worlds in a table and lets the player join or resume one. When the view
 * loads, the menu covers the table and requests the worlds; the reply is filtered, sorted into
 * worlds_ and shown through reloadData, which brings cellForRow to give the summaries to cells. A
 * cell chooses its layout from the summary's player id and is itself the delegate of the join and
 * switch commands its buttons send. Success of either command requests a game restart, while a
 * failed command shows an error popup. Sorting and layout choice both compare against the local
 * player's id, so they need the same notion of "no player".
 */
#include "game/menus/QVChooseWorldMenu.h"

#include <algorithm>

#include "game/core/QVGameRestart.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVWorld.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {

using platform::Value;

void describeQVWorldSummary(platform::ClassInfo& i) {
    using W = QVWorldSummary;
    XK_PROPERTY(i, W, worldId);
    // Goes through the setter, so a name assigned by property also refreshes the world number.
    i.addProperty(xk::makeProperty<W, std::string>("worldName", [](const W& w) { return w.worldName(); },
                                                   [](W& w, std::string n) { w.setWorldName(std::move(n)); }));
    i.addProperty(xk::makeProperty<W, std::string>("name", [](const W& w) { return w.name; },
                                                   [](W& w, std::string n) { w.setName(std::move(n)); }));
    // An absent id reads as an empty string, and the setter turns an empty string back into
    // absent, so "no player in this world" survives being read and written by property.
    i.addProperty(xk::makeProperty<W, std::string>("playerId", [](const W& w) { return w.playerId().value_or(std::string()); },
                                                   [](W& w, std::string id) { w.setPlayerId(std::move(id)); }));
    XK_PROPERTY(i, W, playerName);
    XK_PROPERTY(i, W, playerLevel);
}

void describeQVChooseWorldCell(platform::ClassInfo& i) {
    using C = QVChooseWorldCell;
    XK_PROPERTY(i, C, worldNameLabel);
    XK_PROPERTY(i, C, playerLevelLabel);
    XK_PROPERTY(i, C, currentWorldLabel);
    XK_PROPERTY(i, C, joinGameButton);
    XK_PROPERTY(i, C, resumeGameButton);
    i.addMethod("didTapJoinButton:", platform::bindMethod(&C::didTapJoinButton));
    i.addMethod("didTapResumeButton:", platform::bindMethod(&C::didTapResumeButton));
}

void describeQVChooseWorldMenu(platform::ClassInfo& i) {
    using M = QVChooseWorldMenu;
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, worldLabel);
}

void showError(const std::string& reason) { QVErrorPopup::createWithErrorString(reason)->show(); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWorldSummary, XKGameObject, describeQVWorldSummary)
PLATFORM_CLASS_IMPL_WITH(QVChooseWorldCell, QVTableViewCell, describeQVChooseWorldCell)
PLATFORM_CLASS_IMPL_WITH(QVChooseWorldMenu, XKDialog, describeQVChooseWorldMenu)

// --- world summary --------------------------------------------------------------------------------

void QVWorldSummary::setWorldName(std::string name) {
    // Parsing must come before the move, which leaves name in an unspecified state.
    worldNumber_ = QVWorldCommon::parseWorldNumber(name);
    worldName_ = std::move(name);
}

void QVWorldSummary::setPlayerId(std::optional<std::string> id) {
    // Sorting and layout choice test only whether an id is present, so an empty one must not be
    // stored; it would pass for a player in that world.
    if (id && id->empty()) id.reset();
    playerId_ = std::move(id);
}

std::vector<std::shared_ptr<QVWorldSummary>> QVWorldSummary::sortWorlds(std::vector<std::shared_ptr<QVWorldSummary>> worlds,
                                                                        const std::string& localPlayerId) {
    // Null entries go first, because the comparator dereferences both of its arguments.
    worlds.erase(std::remove(worlds.begin(), worlds.end(), nullptr), worlds.end());
    // 0 current, 1 another world with a player of the account, 2 no player there.
    const auto group = [&](const QVWorldSummary& w) {
        // With local player "7", worlds whose ids are absent, "9" and "7" get groups 2, 1 and 0,
        // so they come out as "7", "9", absent. With an empty localPlayerId no world is in group
        // 0.
        if (!w.playerId()) return 2;
        return !localPlayerId.empty() && *w.playerId() == localPlayerId ? 0 : 1;
    };
    std::stable_sort(worlds.begin(), worlds.end(), [&](const auto& a, const auto& b) {
        const int ga = group(*a), gb = group(*b);
        if (ga != gb) return ga < gb;
        // This is a plain string comparison, so within a group "World 10" comes before "World 2".
        return a->name < b->name;
    });
    return worlds;
}

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVChooseWorldCell> QVChooseWorldCell::create() {
    // The cell must carry kIdentifier for cellForRow to find it again when it asks the table for a
    // reusable cell.
    auto cell = make<QVChooseWorldCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration is applied before the controls are adopted, so that those it supplies are
    // already in the members listed below.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->worldNameLabel, cell->playerLevelLabel, cell->currentWorldLabel, cell->joinGameButton, cell->resumeGameButton});
    return cell;
}

// Also serves recycled cells: the new world replaces the old one and the layout is chosen again.
// Null is allowed and gives the plain layout.
void QVChooseWorldCell::setWorldSummary(const std::shared_ptr<QVWorldSummary>& world) {
    worldSummary_ = world;
    refreshView();
}

// The tests run from least to most specific: no world, no player there, the local player, another
// player of the account. An empty localPlayerId cannot match in the third test, since setPlayerId
// never stores an empty id; such a world gets the resume layout.
const char* QVChooseWorldCell::configurationNameFor(const QVWorldSummary* world, const std::string& localPlayerId) {
    if (!world) return "Choose World Cell";
    if (!world->playerId()) return "Choose World Join Cell";
    if (*world->playerId() == localPlayerId) return "Choose World Current Cell";
    return "Choose World Resume Cell";
}

void QVChooseWorldCell::refreshView() {
    auto player = QVPlayerCommon::localPlayerCommon();
    applyString(configurationNameFor(worldSummary_.get(), player ? player->playerId() : std::string()));
    // Members a layout brings join the cell the first time.
    qvAdoptControls(*contentView(), sharedAs<QVChooseWorldCell>(),
                    {worldNameLabel, playerLevelLabel, currentWorldLabel, joinGameButton, resumeGameButton});
    // Without a world the layout is still applied, but the label parameters are left alone.
    if (!worldSummary_) return;
    // The number is -1 until a world name has been set.
    if (worldNameLabel) worldNameLabel->setTitleParameter1(Value(worldSummary_->worldNumber()));
    if (playerLevelLabel) playerLevelLabel->setTitleParameter1(Value(worldSummary_->playerLevel));
}

void QVChooseWorldCell::didTapJoinButton() {
    if (worldSummary_) QVJoinWorldCommand::joinWorldWithDelegate(sharedAs<QVChooseWorldCell>(), worldSummary_->worldId);
}

void QVChooseWorldCell::didTapResumeButton() {
    if (worldSummary_) QVSwitchWorldCommand::switchWorldWithDelegate(sharedAs<QVChooseWorldCell>(), worldSummary_->worldId);
}

// Nothing in the cell or the list is updated after a join or switch; the restart is what brings
// the new world in.
void QVChooseWorldCell::serviceDidFinishJoinWorld() { qvRequestGameRestart(); }
void QVChooseWorldCell::serviceDidFinishSwitchWorld() { qvRequestGameRestart(); }
void QVChooseWorldCell::serviceDidFinishJoinWorldWithError(const std::string& reason) { showError(reason); }
void QVChooseWorldCell::serviceDidFinishSwitchWorldWithError(const std::string& reason) { showError(reason); }

// --- menu -----------------------------------------------------------------------------------------

void QVChooseWorldMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVChooseWorldMenu>();
    if (!tableView) tableView = QVTableView::create();
    // The list stays covered until the worlds arrive or fail.
    blockingView = QVBlockingView::create(tableView->frame());
    qvAdoptControls(*view(), self, {tableView, worldLabel, blockingView});
    // The aliasing constructor shares ownership with self while pointing at the matching base
    // subobject of this menu.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    updateView();
    // Requested last, so the table, its data source and the cover are in place whenever the reply
    // arrives.
    QVGetWorldsCommand::getWorldsWithDelegate(self);
}

void QVChooseWorldMenu::updateView() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // The title is left unchanged while the local player or its world is not known; the call after
    // the worlds arrive gives it a second chance.
    if (worldLabel && player && player->worldCommon()) worldLabel->setTitle(player->worldCommon()->name);
}

void QVChooseWorldMenu::serviceDidFinishGetWorldsWithResult(const Value& worlds) {
    // A malformed reply takes the ordinary failure path, which lifts the cover and shows the
    // popup, and worlds_ keeps its previous content.
    if (!worlds.isArray()) {
        platform::logWarning("get_worlds: \"worlds\" is %s, not a list", Value::kindName(worlds.kind()));
        serviceDidFinishGetWorldsWithError("BAD_RESPONSE");
        return;
    }
    if (blockingView) blockingView->setHidden(true);
    std::vector<std::shared_ptr<QVWorldSummary>> list;
    for (const auto& element : worlds.array()) {
        auto world = element.isObject() ? std::dynamic_pointer_cast<QVWorldSummary>(element.object()) : nullptr;
        if (!world) {
            platform::logWarning("get_worlds: skipped an element that is not a world (%s)", Value::kindName(element.kind()));
            continue;
        }
        list.push_back(std::move(world));
    }
    auto player = QVPlayerCommon::localPlayerCommon();
    // worlds_ must be replaced before reloadData, since the row count and the cells are read from
    // it.
    worlds_ = QVWorldSummary::sortWorlds(std::move(list), player ? player->playerId() : std::string());
    if (tableView) tableView->reloadData();
    updateView();
}

void QVChooseWorldMenu::serviceDidFinishGetWorldsWithError(const std::string& reason) {
    // The cover is lifted on failure too, or it would stay over the table after the popup.
    if (blockingView) blockingView->setHidden(true);
    showError(reason);
}

std::optional<double> QVChooseWorldMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    // Only a positive row height is passed on; otherwise no height is given for the row.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVChooseWorldMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // The cast yields null both when there is no cell to reuse and when the cell is of another
    // class, and a new one is then made.
    auto cell = std::dynamic_pointer_cast<QVChooseWorldCell>(table.dequeueReusableCell(QVChooseWorldCell::kIdentifier));
    if (!cell) cell = QVChooseWorldCell::create();
    // The sign is tested before the cast, as a negative row would become a huge unsigned index. A
    // row outside worlds_ still gets a cell, but no world is assigned to it.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < worlds_.size()) cell->setWorldSummary(worlds_[path.row()]);
    return cell;
}
