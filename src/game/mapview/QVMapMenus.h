#pragma once
// Which menu a selected hex opens, and the opener that makes it. The map's own context menus and
// the menus of other areas register a maker for their class name here; a class with no maker is
// logged as "menu not available: <class>" and handed to an observer (tests install one to see
// what was asked for; the client keeps nothing, so no request outlives its tile). Context dialogs are closed through one hook that the
// dialog area installs; the map view lends its town preview through two more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/map/QVTile.h"
#include "platform/Value.h"

class QVArmyCommon;
class QVAttackParameters;
class QVBuilding;
class QVBuildingStoreMenuParams;
class QVIncomingArmy;
class QVTown;
class XKDialog;

struct QVMapMenuRequest {
    // The menu's class and the initializer its arguments are for ("initWithTile:", ...).
    std::string menuClass;
    std::string initializer;
    std::shared_ptr<QVTile> tile;
    std::shared_ptr<QVBuilding> building;
    // For the resource info menu: the hex's resource (the empty record when it has none).
    QVTileResource resource;
    std::int32_t hexX = 0, hexY = 0;
    // What the menus opened from the map's menus are given.
    std::shared_ptr<QVTown> town;
    std::shared_ptr<QVAttackParameters> attackParameters;
    std::shared_ptr<QVBuildingStoreMenuParams> storeParams;
    // The army an army marker's info menu is about.
    std::shared_ptr<QVArmyCommon> deployedArmy;
    std::shared_ptr<QVIncomingArmy> incomingArmy;
    // Held weakly: a record must not keep a closed menu alive.
    std::weak_ptr<XKDialog> backDialog;
    std::weak_ptr<platform::Object> delegate;
    // Plain arguments in the initializer's order (a tab, a chat type and message).
    std::vector<platform::Value> values;
};

// What a selected hex asks for: a menu, closing the context dialogs, or nothing.
struct QVMapMenuChoice {
    enum class Kind { None, Menu, DismissContextDialogs };
    Kind kind = Kind::None;
    QVMapMenuRequest request;
    // The empty open hex's menu, before which the camera may move.
    bool isOutpostMenu = false;
};

// The menu table of a selected hex; the first row that fits wins.
QVMapMenuChoice qvMenuForSelectedTile(const std::shared_ptr<QVTile>& tile);

class QVMapMenuOpener {
public:
    // Makes the menu with its initializer and shows it.
    using Maker = std::function<void(const QVMapMenuRequest&)>;

    static void registerMenu(const std::string& menuClass, Maker maker);
    static void unregisterMenu(const std::string& menuClass);
    static bool hasMaker(const std::string& menuClass);
    // Answers whether a maker opened it; otherwise logs the class and tells the observer.
    static bool open(const QVMapMenuRequest& request);
    using Observer = std::function<void(const QVMapMenuRequest&)>;
    static void setUnavailableMenuObserver(Observer observer);

    // Closes every open context dialog: the installed hook, else the context dialogs' own
    // dismissal, which also posts "qvMsgDismissContextDialogs" for the HUD.
    static void dismissContextDialogs();
    static void setDismissContextDialogsHook(std::function<void()> hook);

    // The map view's town preview; without a hook nothing shows.
    static void showTownPreview(const std::shared_ptr<QVTile>& tile);
    static void hideTownPreview();
    static void setTownPreviewHooks(std::function<void(const std::shared_ptr<QVTile>&)> show, std::function<void()> hide);

    // Forgets makers, the observer and the hooks (tests).
    static void reset();
};

// Registers the makers of the map's own context menus (tile, build, establish outpost) and the
// classes their configurations make.
void qvRegisterMapContextMenus();
