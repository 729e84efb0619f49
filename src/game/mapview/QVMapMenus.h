#pragma once
// Which menu a selected hex opens, and the opener that makes it. The menus belong to other areas:
// each registers a maker for its class name here; a class with no maker is logged as
// "menu not available: <class>" and remembered, so the choice can be seen before the menu exists.
// Context dialogs are closed through one hook that the dialog area installs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/map/QVTile.h"

class QVBuilding;

struct QVMapMenuRequest {
    // The menu's class and the initializer its arguments are for ("initWithTile:", ...).
    std::string menuClass;
    std::string initializer;
    std::shared_ptr<QVTile> tile;
    std::shared_ptr<QVBuilding> building;
    // For the resource info menu: the hex's resource (the empty record when it has none).
    QVTileResource resource;
    std::int32_t hexX = 0, hexY = 0;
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
    // Answers whether a maker opened it; otherwise logs and records the class.
    static bool open(const QVMapMenuRequest& request);
    // The classes asked for with no maker, oldest first.
    static const std::vector<std::string>& unavailableMenus();

    // Closes every open context dialog: the installed hook, else the context dialogs' own
    // dismissal, which also posts "qvMsgDismissContextDialogs" for the HUD.
    static void dismissContextDialogs();
    static void setDismissContextDialogsHook(std::function<void()> hook);

    // Forgets makers, records and the hook (tests).
    static void reset();
};
