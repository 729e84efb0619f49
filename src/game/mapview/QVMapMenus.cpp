/*
 * Decides which menu a selected hex gets and passes menu requests to the code that can build them.
 * qvMenuForSelectedTile only decides: it fills a choice and opens nothing, so its request still
 * has to go through QVMapMenuOpener::open. The opener looks up a maker by the request's class name
 * in one shared state, which also holds the observer and the hooks. Makers must be registered
 * before a request for their class arrives, or the request ends at the log and the observer.
 */
#include "game/mapview/QVMapMenus.h"

#include <map>

#include "game/model/QVBuilding.h"
#include "game/model/QVTown.h"
#include "game/ui/QVDialog.h"
#include "mapdata/QVMapData.h"
#include "platform/Log.h"

namespace {
// An empty function in any field, or under a class name in the map, counts as not installed.
struct OpenerState {
    std::map<std::string, QVMapMenuOpener::Maker> makers;
    QVMapMenuOpener::Observer unavailableObserver;
    std::function<void()> dismissHook;
    std::function<void(const std::shared_ptr<QVTile>&)> showPreview;
    std::function<void()> hidePreview;
};
// Built on first use, so a registration that runs during static initialization of another source
// file still finds it ready.
OpenerState& state() {
    static OpenerState s;
    return s;
}

// Reads the tile without a check, so callers rule out null first. The building may be null, and
// the town field stays unset: a maker reaches the town through the tile.
QVMapMenuChoice menu(const char* cls, const char* initializer, const std::shared_ptr<QVTile>& tile) {
    QVMapMenuChoice c;
    c.kind = QVMapMenuChoice::Kind::Menu;
    c.request.menuClass = cls;
    c.request.initializer = initializer;
    c.request.tile = tile;
    c.request.building = tile->building();
    c.request.hexX = tile->hexX();
    c.request.hexY = tile->hexY();
    return c;
}
QVMapMenuChoice dismiss() {
    QVMapMenuChoice c;
    c.kind = QVMapMenuChoice::Kind::DismissContextDialogs;
    return c;
}
}  // namespace

QVMapMenuChoice qvMenuForSelectedTile(const std::shared_ptr<QVTile>& t) {
    if (!t) return {};
    const auto b = t->building();
    const auto w = t->town();
    // Tested before the building, so a stronghold hex that also has a building still gets this
    // menu.
    if (w && w->isStronghold()) return menu("QVHoldoutContextMenu", "initWithTile:", t);
    if (b) {
        if (!b->isActivePlayer()) return menu("QVTileContextMenu", "initWithTile:", t);
        if (b->isFactory()) return menu("QVFactoryMenu", "initWithBuilding:", t);
        if (b->isCommandCenter()) return menu("QVCommandCenterMenu", "initWithTile:", t);
        if (b->isResearch()) return menu("QVResearchLabMenu", "initWithBuilding:", t);
        if (b->isSensorTower()) return menu("QVSensorTowerMenu", "initWithBuilding:", t);
        if (b->isHarvesting() || b->isStorage() || b->isBattleDistance()) return menu("QVResourceBuildingMenu", "initWithBuilding:", t);
        // The active player's building of no kind listed above gives Kind::None: no menu, and no
        // request to close the open dialogs either.
        return {};
    }
    const bool hasResource = t->resource().type != QVResourceType::None;
    // Comes before the loading test, so a plain hex with a town gets a menu even while it loads.
    // For a town of someone else, a hex with a resource gives QVTileContextMenu and one without
    // gives the info menu with an empty record.
    if (w && t->terrain() == kQVTerrainPlain) {
        if (w->isActivePlayer()) return menu("QVBuildContextMenu", "initWithTile:", t);
        if (hasResource) return menu("QVTileContextMenu", "initWithTile:", t);
        auto c = menu("QVResourceInfoMenu", "initWithResource:hexX:hexY:", t);
        c.request.resource = QVTileResource{};
        return c;
    }
    if (t->isLoading()) return dismiss();
    // Also catches hexes that have a town but are not plain, since the block above takes plain
    // terrain only.
    if (t->terrain() != kQVTerrainPlain) return dismiss();
    if (hasResource) {
        auto c = menu("QVResourceInfoMenu", "initWithResource:hexX:hexY:", t);
        c.request.resource = t->resource();
        return c;
    }
    auto c = menu("QVEstablishOutpostMenu", "initWithTile:", t);
    c.isOutpostMenu = true;
    return c;
}

void QVMapMenuOpener::registerMenu(const std::string& menuClass, Maker maker) { state().makers[menuClass] = std::move(maker); }
void QVMapMenuOpener::unregisterMenu(const std::string& menuClass) { state().makers.erase(menuClass); }
bool QVMapMenuOpener::hasMaker(const std::string& menuClass) {
    auto it = state().makers.find(menuClass);
    return it != state().makers.end() && it->second;
}

bool QVMapMenuOpener::open(const QVMapMenuRequest& request) {
    auto& s = state();
    if (auto it = s.makers.find(request.menuClass); it != s.makers.end() && it->second) {
        // A copy: the maker may register or unregister menus while it runs.
        const Maker maker = it->second;
        maker(request);
        return true;
    }
    platform::logInfo("menu not available: %s", request.menuClass.c_str());
    // Copied like the maker, so the observer may replace itself while it runs.
    if (const auto observer = s.unavailableObserver) observer(request);
    return false;
}

void QVMapMenuOpener::setUnavailableMenuObserver(Observer observer) { state().unavailableObserver = std::move(observer); }

void QVMapMenuOpener::showTownPreview(const std::shared_ptr<QVTile>& tile) {
    if (const auto hook = state().showPreview) hook(tile);
}
void QVMapMenuOpener::hideTownPreview() {
    if (const auto hook = state().hidePreview) hook();
}
void QVMapMenuOpener::setTownPreviewHooks(std::function<void(const std::shared_ptr<QVTile>&)> show, std::function<void()> hide) {
    state().showPreview = std::move(show);
    state().hidePreview = std::move(hide);
}

void QVMapMenuOpener::dismissContextDialogs() {
    if (const auto hook = state().dismissHook) return hook();
    // Hides the open context dialogs and tells everyone else who listens for the event.
    QVContextDialog::dismissContextDialogs();
}

void QVMapMenuOpener::setDismissContextDialogsHook(std::function<void()> hook) { state().dismissHook = std::move(hook); }

void QVMapMenuOpener::reset() { state() = OpenerState{}; }
