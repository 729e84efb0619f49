// Every screen the client can show, on one device profile per process (QV_SCREEN_PROFILE, "phone:1"
// unless set): the client logs in headless to the development server, then each registered dialog,
// menu, tab and popup is opened the way the game opens it, left to settle, checked, photographed to
// <build>/screens/<profile>/<Class>.png and closed again.
#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "game/commerce/QVBoostItemMenu.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVLimitedTimeBundleMenu.h"
#include "game/commerce/QVInventory.h"
#include "game/commerce/QVItemSalePopup.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVLimitedItemMenu.h"
#include "game/commerce/QVLockboxMenus.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/goals/QVRewardPopups.h"
#include "game/records/QVLoot.h"
#include "game/data/QVItemStaticObject.h"
#include "game/goals/QVGoalDetailMenu.h"
#include "game/model/QVGoal.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/menus/QVBuildingStoreMenu.h"
#include "game/menus/QVResourceInfoMenu.h"
#include "game/social/QVGuildGifts.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/menus/QVAddMoraleMenu.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVWDMenu.h"
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"
#include "game/events/QVHoldoutMenus.h"
#include "game/events/QVInvasionsAttackResultMenu.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/events/QVWDEnergyStoreMenu.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWDReportsMenu.h"
#include "game/model/QVGuild.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/menus/QVCaptureMenus.h"
#include "game/menus/QVCommanderGearMenus.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVFusionMenus.h"
#include "game/menus/QVOutpostMenus.h"
#include "game/menus/QVReservesMenus.h"
#include "game/menus/QVCreateArmyMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVProfileMenu.h"
#include "game/menus/QVResearchMenus.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVTeleportMenus.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/menus/QVUnitQueueMenu.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/reports/QVReportsMenu.h"
#include "game/reports/QVScoutingReportDetailsMenu.h"
#include "game/shell/QVAppDelegateCommon.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVLoginPopups.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVGuildMenu.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Paths.h"
#include "services/QVMetadataDelegate.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "kit/XKLog.h"
#include "kit/config/XKConfiguration.h"
#include "kit/serverpicker/GSPModel.h"
#include "kit/serverpicker/GSPViewController.h"
#include "kit/serverpicker/GSPViews.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Device.h"
#include "platform/Window.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using platform::Rect;
using platform::ui::View;

namespace {

// Frames at 1/30 s: the dialogs' did-show animations take 0.2 s; they close without their
// will-hide animations, which only fade them.
constexpr long kSettleFrames = 7;
// A screen whose loading cover still shows waits for its reply (a hang guard only: the development
// server answers at once, however long the machine takes to get there).
constexpr long kCoverFrames = 20000;
constexpr long kCloseFrames = 1;
// Frames after log-in before the first screen, so that the map's first replies are in.
constexpr long kLoginFrames = 10;
// The keyboard slides in and out in 0.25 s, and dialogs move with it.
constexpr long kKeyboardFrames = 10;
// The least a label may shrink its text to fit, and the least room between a field's text and the
// edge of its box, in points.
constexpr float kLeastTextScale = 0.75f;
constexpr double kFieldInset = 4;
// A minute of play at 1/30 s a frame.
constexpr long kMinuteFrames = 60 * 30;

struct Profile {
    std::string device;
    int scale = 1;
    std::string name() const { return device + std::to_string(scale); }
};

Profile profileFromEnvironment() {
    Profile p{"phone", 1};
    if (const char* v = std::getenv("QV_SCREEN_PROFILE"); v && *v) {
        const std::string s = v;
        const auto colon = s.find(':');
        p.device = s.substr(0, colon);
        if (colon != std::string::npos) p.scale = std::atoi(s.c_str() + colon + 1);
    }
    return p;
}

// A screen the game makes open, and the controller whose view is checked.
using Opener = std::function<std::shared_ptr<platform::ui::ViewController>()>;

std::shared_ptr<QVTile> homeTile() {
    auto game = QVGame::sharedInstance();
    if (!game || !game->localPlayer() || !game->mapTileSource()) return nullptr;
    for (const auto& [key, town] : game->localPlayer()->townsMap())
        if (town) return std::dynamic_pointer_cast<QVTile>(game->mapTileSource()->getTileAtHexX(town->hexX(), town->hexY()));
    return nullptr;
}

// A map context menu opens from a tapped hex: the first hex near home whose menu is that class,
// else home itself, through the map's menu opener.
Opener mapMenu(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        auto home = homeTile();
        if (!home) return nullptr;
        QVMapMenuRequest request;
        request.menuClass = cls;
        request.initializer = "initWithTile:";
        request.tile = home;
        auto source = QVGame::sharedInstance()->mapTileSource();
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                auto tile = std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(home->hexX() + dx, home->hexY() + dy));
                if (!tile) continue;
                const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
                if (choice.kind == QVMapMenuChoice::Kind::Menu && choice.request.menuClass == cls) request = choice.request;
            }
        if (!QVMapMenuOpener::open(request)) return nullptr;
        const auto* info = platform::ClassRegistry::shared().find(cls);
        return info ? XKDialogManager::sharedDialogManager()->openDialogWithType(*info) : nullptr;
    };
}

// A tab is shown by selecting it in its menu; the menu is what opens and closes.
Opener profileTab(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        const auto tabs = QVGame::profileMenuTabs();
        const auto at = std::find(tabs.begin(), tabs.end(), cls);
        if (at == tabs.end()) return nullptr;
        auto menu = QVProfileMenu::create();
        menu->show();
        menu->selectTab(static_cast<std::int32_t>(at - tabs.begin()));
        return menu;
    };
}

// The full reports the report screens show, fetched after log-in as the history tabs fetch them:
// a battle, a scouting by the player's side at the full level, a scouting of the player, a starvation.
// The list answers one request at a time, so they go one after another.
struct FullReports : QVPlayerBattleReportRequestDelegate, std::enable_shared_from_this<FullReports> {
    std::shared_ptr<QVBattleReport> battle, scouting, scouted, starvation;
    int failed = 0;

    void request() {
        auto list = QVBattleReportList::sharedInstance();
        if (!list) return;
        // The fixtures' won attack, the player's own full-level scouting, a rival's scouting of the
        // player's home and the starvation.
        for (const auto& minimal : list->minimalPlayerBattles())
            if (const auto id = minimal->battleReportId(); id == 14 || id == 45 || id == 16 || id == 13) queue_.push_back(minimal);
        next();
    }
    bool pending() const { return waiting_; }
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& r) override {
        if (!r) return next();
        if (r->isScouting()) (r->activePlayerOrAllyIsAttacker() ? scouting : scouted) = r;
        else if (r->isStarvation) starvation = r;
        else battle = r;
        next();
    }
    void playerBattleReportRequestFailed() override {
        ++failed;
        next();
    }

private:
    void next() {
        waiting_ = !queue_.empty();
        if (!waiting_) return;
        auto minimal = queue_.front();
        queue_.erase(queue_.begin());
        QVBattleReportList::sharedInstance()->requestFullPlayerBattleReportForMinimalReport(minimal, shared_from_this());
    }
    std::vector<std::shared_ptr<QVMinimalBattleReport>> queue_;
    bool waiting_ = false;
};

std::shared_ptr<FullReports>& fullReports() {
    static std::shared_ptr<FullReports> reports;
    return reports;
}

// A report's menu, made by class name and given its report as the history tab gives it.
std::shared_ptr<XKDialog> reportMenu(const std::string& cls, const std::shared_ptr<QVBattleReport>& report) {
    if (!report) return nullptr;
    auto menu = std::dynamic_pointer_cast<XKDialog>(qvMakeMenuNamed(cls));
    if (!menu) return nullptr;
    platform::callMethod(*menu, "initWithBattleReport:", {platform::Value(report)});
    menu->show();
    return menu;
}

Opener reportsTab(std::int32_t tab) {
    return [tab]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVReportsMenu::initWithTab(tab);
        menu->show();
        return menu;
    };
}

// A scouting tab is shown by selecting it in the menu of a report the player's side scouted.
Opener scoutingTab(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = std::dynamic_pointer_cast<QVScoutingReportDetailsMenu>(
            reportMenu("QVScoutingReportDetailsMenu", fullReports() ? fullReports()->scouting : nullptr));
        if (!menu) return nullptr;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu->tabDialogs().size()); ++i) {
            menu->selectTab(i);
            if (menu->selectedTab() && menu->selectedTab()->className() == cls) return menu;
        }
        menu->hide();
        return nullptr;
    };
}

// A building action dialog over one of the home town's buildings, as its info menu opens it.
template <class M>
Opener buildingMenu(std::int32_t buildingId) {
    return [buildingId]() -> std::shared_ptr<platform::ui::ViewController> {
        auto building = QVBuilding::buildingForBuildingId(buildingId);
        if (!building) return nullptr;
        auto menu = QVBuildingActionMenu::createWithBuilding<M>(building);
        menu->show();
        return menu;
    };
}

Opener statusMenu(std::int32_t buildingId) {
    return [buildingId]() -> std::shared_ptr<platform::ui::ViewController> {
        auto building = QVBuilding::buildingForBuildingId(buildingId);
        if (!building) return nullptr;
        auto menu = QVBuildingViewStatusMenu::initWithBuilding(building);
        menu->show();
        return menu;
    };
}

Opener genericBuildingMenu(std::int32_t buildingId, const char* configuration) {
    return [buildingId, configuration]() -> std::shared_ptr<platform::ui::ViewController> {
        auto building = QVBuilding::buildingForBuildingId(buildingId);
        if (!building) return nullptr;
        auto menu = QVGenericBuildingMenu::initWithBuilding(building, configuration);
        menu->show();
        return menu;
    };
}

// An attack on the home hex from the home base, as the tile menu orders it: the army menus' data.
std::shared_ptr<QVTown> homeTown() {
    auto game = QVGame::sharedInstance();
    if (!game || !game->localPlayer()) return nullptr;
    for (const auto& [key, town] : game->localPlayer()->townsMap())
        if (town && town->isHometown()) return town;
    return nullptr;
}

template <class Make>
Opener armyMenu(Make make) {
    return [make]() -> std::shared_ptr<platform::ui::ViewController> {
        auto home = homeTown();
        auto tile = homeTile();
        if (!home || !tile) return nullptr;
        auto dialog = make(QVKRVAttackParameters::initWithTile(tile, QVAttackType::Attack), home);
        dialog->show();
        return dialog;
    };
}

// The store over the empty hex east of home, kept so that a purchase menu has its store behind it.
std::shared_ptr<QVBuildingStoreMenu> peripheryStore() {
    static std::shared_ptr<QVBuildingStoreMenu> store;
    auto source = QVGame::sharedInstance() ? QVGame::sharedInstance()->mapTileSource() : nullptr;
    auto home = homeTile();
    auto tile = source && home ? std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(home->hexX() + 2, home->hexY())) : nullptr;
    if (!tile) return nullptr;
    store = QVBuildingStoreMenu::initWithBuildingStoreMenuParams(QV1BuildingStoreMenuParams::initWithTile(tile));
    return store;
}

Opener purchaseMenu(std::int32_t buildingId) {
    return [buildingId]() -> std::shared_ptr<platform::ui::ViewController> {
        auto store = peripheryStore();
        auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingId);
        if (!store || !building) return nullptr;
        auto menu = QVBuildingPurchaseMenu::initWithDelegate(store, building);
        menu->show();
        return menu;
    };
}

// A training dialog over the log-in's barracks and its first unit on offer.
Opener unitMenu(std::function<std::shared_ptr<XKDialog>(const std::shared_ptr<QVBuilding>&, const std::shared_ptr<QVUnitStaticObject>&)> make) {
    return [make]() -> std::shared_ptr<platform::ui::ViewController> {
        auto barracks = QVBuilding::buildingForBuildingId(12008);
        const auto units = QVTrainUnitsMenu::unitsInStore();
        if (!barracks || units.empty()) return nullptr;
        auto menu = make(barracks, units.front());
        menu->show();
        return menu;
    };
}

// A research dialog over the log-in's laboratory.
Opener labMenu(std::function<std::shared_ptr<XKDialog>(const std::shared_ptr<QVBuilding>&)> make) {
    return [make]() -> std::shared_ptr<platform::ui::ViewController> {
        auto lab = QVBuilding::buildingForBuildingId(12009);
        if (!lab) return nullptr;
        auto menu = make(lab);
        menu->show();
        return menu;
    };
}

// Another guild's details, filled as the server sends them.
Opener guildDetails(bool isWD) {
    return [isWD]() -> std::shared_ptr<platform::ui::ViewController> {
        auto summary = QVGuildSummary::create();
        summary->guildId = "502";
        summary->guildName = "Ravens of the Northern Reach";
        summary->leaderId = "2002";
        summary->leaderName = "Bo";
        summary->worldId = "3";
        summary->memberCount = 38;
        summary->power = isWD ? 0 : 1254300;
        summary->warPoints = 350;
        summary->guildDescription = "We hold the river crossings. Active players only; join the guild chat and say hello.";
        auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(summary, isWD);
        menu->show();
        return menu;
    };
}

// The player's guild as the development server answers "load_player_guild" (the log-in's guild
// has no members): given to the player, so the guild screens show their rows.
std::shared_ptr<QVGuildDetails> serverGuild() {
    std::string json;
    if (!platform::readFile(fs::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands/guilds.guilds.load_player_guild.json", json))
        return nullptr;
    const platform::Value reply = xkDecodeJsonValue(json);
    auto details = reply["player_guild"].as<std::shared_ptr<QVGuildDetails>>().value_or(nullptr);
    if (auto player = QVPlayerCommon::localPlayerCommon(); player && details) player->updateGuild(details, qvservicetype::kOrdinary);
    return details;
}

// A tab of the leader's guild menu, selected once the guild is in.
Opener guildTab(std::int32_t index) {
    return [index]() -> std::shared_ptr<platform::ui::ViewController> {
        auto details = serverGuild();
        if (!details) return nullptr;
        auto menu = QVGuildMenu::create();
        menu->show();
        menu->serviceDidFinishLoadPlayerGuild(details);
        menu->selectTab(index);
        return menu;
    };
}

// Screens that need data or a set-up the generic road (made by name, shown through the dialog
// manager) does not give.
std::map<std::string, Opener> overrides() {
    std::map<std::string, Opener> o;
    o["QVErrorPopup"] = [] {
        // A refused command's key, as the command road shows it.
        auto popup = QVErrorPopup::createWithErrorString("CAN_T_ESTABLISH_MORE_OUTPOSTS");
        popup->show();
        return popup;
    };
    o["QVGenericConfirmationDialog"] = [] {
        auto d = QVGenericConfirmationDialog::createWithParams(platform::Dictionary{
            {"title_text", platform::Value("Abandon base")},
            {"body_text", platform::Value("Abandon this base? Its buildings and troops are lost.")},
            {"yes_text", platform::Value("Yes")},
            {"no_text", platform::Value("No")}});
        d->show();
        return d;
    };
    o["QVSettingsMenu"] = [] {
        // With the rows the profile's settings button gives it.
        auto menu = QVSettingsMenu::create();
        menu->setMenuEntries(QVGame::sharedInstance()->settingsMenuEntries());
        menu->show();
        return menu;
    };
    o["QVInvasionsAttackResultMenu"] = [] {
        // The lost second wave of the third invasion, as its battle report announces it.
        auto menu = QVInvasionsAttackResultMenu::initWithInvasionId(3, 2, false);
        menu->show();
        return menu;
    };
    // The invasions dialog's tabs are shown by opening it on them.
    for (std::int32_t tab : {0, 1, 2}) {
        static const char* const kInvasionTabs[] = {"QVInvasionsMainTab", "QVInvasionsRankingTab", "QVInvasionsRewardsTab"};
        o[kInvasionTabs[tab]] = [tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto menu = QVInvasionsMainMenu::initWithTab(tab);
            menu->show();
            return menu;
        };
    }
    // The invasion event's announcement with every league's prizes, whatever event runs now.
    o["QVInvasionsPromoMenu"] = [] {
        auto menu = QVInvasionsPromoMenu::initWithEventLeaderboardStaticObject(XKStaticObject::lookupObjectById<QVEventLeaderboardStaticObject>(2));
        menu->show();
        return menu;
    };
    o["QVGameCenterAlertDialog"] = [] {
        // The switch to another game found for the device's account, with its warning.
        auto alert = QVGameCenterAlertDialog::initWithDelegate(nullptr, 2, "Marshal Okonkwo");
        alert->show();
        return alert;
    };
    o["QVSpeedUpMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        // Over the upgrade the log-in's warehouse is running, as its building menu opens it.
        auto building = QVBuilding::buildingForBuildingId(12007);
        if (!building) return nullptr;
        auto params = QVBuildingSpeedUpParams::initWithBuilding(building);
        params->speedupAction = building->speedupAction();
        auto menu = QVSpeedUpMenu::initWithParams(params);
        menu->show();
        return menu;
    };
    o["QVGenericMenu"] = [] {
        auto m = QVGenericMenu::createWithConfigurationName("WidgetSampleMenu");
        m->show();
        return m;
    };
    // The army order menus over an order from the home base.
    o["QVTownSelectMenu"] = armyMenu([](auto order, auto) { return QVTownSelectMenu::initWithAttackParameters(order, nullptr); });
    o["QVArmySelectMenu"] = armyMenu([](auto order, auto home) { return QVArmySelectMenu::initWithAttackParameters(order, home, nullptr); });
    o["QVCreateArmyMenu"] = armyMenu([](auto order, auto home) { return QVCreateArmyMenu::initWithAttackParameters(order, home, nullptr); });
    o["QVCreateArmyCommanderMenu"] = armyMenu([](auto, auto home) { return QVCreateArmyCommanderMenu::initWithCommanderContainer(home); });
    o["QVBreakingImmunityDialog"] = [] {
        auto d = QVBreakingImmunityDialog::initWithDelegate(nullptr);
        d->show();
        return d;
    };
    for (const char* cls : {"QVTileContextMenu", "QVBuildContextMenu", "QVEstablishOutpostMenu", "QVFactoryMenu", "QVResearchLabMenu",
                            "QVResourceBuildingMenu", "QVSensorTowerMenu"})
        o[cls] = mapMenu(cls);
    // The home town's iron mine, and its destroyed artillery range.
    o["QVUpgradeBuildingMenu"] = buildingMenu<QVUpgradeBuildingMenu>(12006);
    o["QVRepairBuildingMenu"] = buildingMenu<QVRepairBuildingMenu>(12012);
    o["QVDemolishBuildingMenu"] = buildingMenu<QVDemolishBuildingMenu>(12006);
    // The iron mine's status, the damaged sensor tower's levels and its defence status.
    o["QVBuildingViewStatusMenu"] = statusMenu(12006);
    o["QVSensorTowerDetailMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto building = QVBuilding::buildingForBuildingId(12013);
        if (!building) return nullptr;
        auto menu = QVSensorTowerDetailMenu::initWithBuilding(building);
        menu->show();
        return menu;
    };
    o["QVGenericBuildingMenu"] = genericBuildingMenu(12013, QVGenericBuildingMenu::kSensorTowerConfiguration);
    // Training and research: the home town's barracks, its rifleman, and its laboratory.
    o["QVTrainUnitsMenu"] = unitMenu([](const std::shared_ptr<QVBuilding>& barracks, const std::shared_ptr<QVUnitStaticObject>&) {
        return std::static_pointer_cast<XKDialog>(QVTrainUnitsMenu::createWithBuilding(barracks));
    });
    o["QVTrainUnitsConfirmationMenu"] = unitMenu([](const std::shared_ptr<QVBuilding>& barracks, const std::shared_ptr<QVUnitStaticObject>& unit) {
        return std::static_pointer_cast<XKDialog>(QVTrainUnitsConfirmationMenu::initWithBuilding(barracks, unit, nullptr));
    });
    o["QVGenericDetailUnitMenu"] = unitMenu([](const std::shared_ptr<QVBuilding>& barracks, const std::shared_ptr<QVUnitStaticObject>& unit) {
        auto cell = QVTrainUnitsCell::create();
        cell->setUnitStaticObject(unit);
        cell->setBuilding(barracks);
        return std::static_pointer_cast<XKDialog>(QVGenericDetailUnitMenu::initWithCell(cell));
    });
    o["QVUnitQueueMenu"] = unitMenu([](const std::shared_ptr<QVBuilding>& barracks, const std::shared_ptr<QVUnitStaticObject>&) {
        return std::static_pointer_cast<XKDialog>(QVUnitQueueMenu::createWithBuilding(barracks));
    });
    o["QVChooseResearchMenu"] = labMenu([](const std::shared_ptr<QVBuilding>& lab) {
        return std::static_pointer_cast<XKDialog>(QVChooseResearchMenu::createWithBuilding(lab));
    });
    o["QVViewResearchQueueMenu"] = labMenu([](const std::shared_ptr<QVBuilding>& lab) {
        return std::static_pointer_cast<XKDialog>(QVViewResearchQueueMenu::createWithBuilding(lab));
    });
    // --- town menus ---
    o["QVCommandCenterMenu"] = mapMenu("QVCommandCenterMenu");
    o["QVCommandersInventoryMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVCommandersInventoryMenu::create();
        menu->initWithCommanderContainer(homeTown());
        menu->show();
        return menu;
    };
    const auto homeCommander = []() -> std::shared_ptr<QVCommander> {
        auto home = homeTown();
        const auto all = home ? qvcommanders::sortedRoster(home->commanders()) : std::vector<std::shared_ptr<QVCommander>>{};
        return all.empty() ? nullptr : all.front();
    };
    o["QVManageCommanderMenu"] = [homeCommander]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVManageCommanderMenu::initWithCommander(homeCommander(), nullptr);
        menu->show();
        return menu;
    };
    o["QVGoalDetailMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        // The log-in's first goal still to do, as its row in the goals list opens it.
        auto game = QVGame::sharedInstance();
        if (!game || !game->localPlayer()) return nullptr;
        for (const auto& g : game->localPlayer()->activeGoals())
            if (g && !g->requirementsMet()) {
                auto menu = QVGoalDetailMenu::initWithGoal(g);
                menu->show();
                return menu;
            }
        return nullptr;
    };
    o["QVBoostItemMenu"] = [homeCommander]() -> std::shared_ptr<platform::ui::ViewController> {
        // The energy items of the home roster's first commander, as its add-energy button opens them.
        auto menu = QVBoostItemMenu::initWithMenuType(qvboosts::kEnergy, homeCommander());
        menu->show();
        return menu;
    };
    o["QVCommanderDismissMenu"] = [homeCommander]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVCommanderDismissMenu::initWithCommander(homeCommander());
        menu->show();
        return menu;
    };
    o["QVCommanderInfoMenu"] = [homeCommander]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVCommanderInfoMenu::initWithCommander(homeCommander());
        menu->show();
        return menu;
    };
    // Field boots step up a level, the helmet tries a rank.
    o["QVCommanderUpgradeLevelMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVCommanderUpgradeLevelMenu::initWithCommanderGear(XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(2));
        menu->show();
        return menu;
    };
    // The fusion tabs are seen in their menu.
    o["QVMergeTab"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVFusionMenu::initWithInitialCategory(0);
        menu->show();
        return menu;
    };
    o["QVAbsorbTab"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVFusionMenu::initWithInitialCategory(1);
        menu->show();
        return menu;
    };
    o["QVFusionSelectCommanderMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVFusionSelectCommanderMenu::initWithDelegate(nullptr, 0, nullptr);
        menu->show();
        return menu;
    };
    o["QVAbsorbSelectCommanderMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVAbsorbSelectCommanderMenu::initWithDelegate(nullptr);
        menu->show();
        return menu;
    };
    o["QVFusionResultPopup"] = [homeCommander]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVFusionResultPopup::initWithCommander(homeCommander(), "MERGE SUCCESSFUL!", nullptr);
        menu->show();
        return menu;
    };
    o["QVCommanderUpgradeRankMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVCommanderUpgradeRankMenu::initWithCommanderGear(XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(1));
        menu->show();
        return menu;
    };
    const auto reserves = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVReservesMenu::initWithTown(homeTown());
        menu->show();
        return menu;
    };
    o["QVReservesMenu"] = reserves;
    o["QVReservesTab"] = reserves;
    o["QVDismissUnitsConfirmationMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto home = homeTown();
        const auto units = home ? home->getPlayerUnits() : std::vector<std::shared_ptr<QVUnit>>{};
        if (units.empty() || !units.front()->definition()) return nullptr;
        auto menu = QVDismissUnitsConfirmationMenu::initWithTown(home, units.front()->definition(), nullptr);
        // It closes on any change of its town, and the timed sync (every minute of wall time) replaces
        // the town: on a slow machine it would close under the check. Its looks are what is checked.
        home->removeDelegate(menu);
        menu->show();
        return menu;
    };
    o["QVAddMoraleMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVAddMoraleMenu::createWithTown(homeTown());
        menu->show();
        return menu;
    };
    o["QVBuildOutpostMaxBasesMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVBuildOutpostMaxBasesMenu::initWithDelegate(nullptr);
        menu->show();
        return menu;
    };
    o["QVBuildOutpostMenu"] = armyMenu([](auto order, auto) { return QVBuildOutpostMenu::initWithAttackParameters(order, nullptr); });
    // The outpost's teleport to an open hex east of home: the list, then the item and the preview.
    const auto teleportTarget = []() -> std::shared_ptr<QVTile> {
        auto source = QVGame::sharedInstance() ? QVGame::sharedInstance()->mapTileSource() : nullptr;
        auto home = homeTile();
        return source && home ? std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(home->hexX() + 6, home->hexY())) : nullptr;
    };
    o["QVTeleportOutpostSelectMenu"] = [teleportTarget]() -> std::shared_ptr<platform::ui::ViewController> {
        auto tile = teleportTarget();
        if (!tile) return nullptr;
        auto menu = QVTeleportOutpostSelectMenu::initWithTile(tile, nullptr);
        menu->show();
        return menu;
    };
    o["QVTeleportOutpostDetailMenu"] = [teleportTarget]() -> std::shared_ptr<platform::ui::ViewController> {
        auto tile = teleportTarget();
        auto outpost = QVTown::townForHexX(12, -7);
        if (!tile || !outpost) return nullptr;
        auto menu = QVTeleportOutpostDetailMenu::initWithTile(tile, outpost, nullptr);
        menu->show();
        return menu;
    };
    // --- town periphery: the store over an empty hex of home, a warehouse's purchase, an iron patch ---
    o["QVBuildingStoreMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = peripheryStore();
        if (menu) menu->show();
        return menu;
    };
    o["QVBuildingPurchaseMenu"] = purchaseMenu(12004);
    o["QVResourceInfoMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVResourceInfoMenu::initWithResource({QVResourceType::Iron, 3, false}, 2, 0);
        menu->show();
        return menu;
    };
    // The four gifts the server hands out, shown without claiming.
    o["QVGuildGiftsMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        platform::Dictionary gifts{{"103", platform::Value(1)}, {"107", platform::Value(1)}, {"102", platform::Value(3)}, {"113", platform::Value(2)}};
        auto menu = QVGuildGiftsMenu::initWithGiftSlots(qvguildgifts::slotsFromGifts(platform::Value(std::move(gifts))));
        menu->show();
        return menu;
    };
    // --- end of town menus ---
    // --- army info dialogs: the marching army, the first incoming raid, the guards of a hex out of town ---
    o["QVDeployedArmyInfoMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto army = QVArmyCommon::armyFromId(10);
        if (!army) return nullptr;
        auto menu = QVDeployedArmyInfoMenu::initWithDeployedArmy(army);
        menu->show();
        return menu;
    };
    o["QVIncomingArmyInfoMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto army = QVIncomingArmy::manager().incomingArmyForKey("enemy_2002_31");
        if (!army) return nullptr;
        auto menu = QVIncomingArmyInfoMenu::initWithIncomingArmy(army);
        menu->show();
        return menu;
    };
    o["QVNPCArmyInfoMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto home = homeTile();
        auto source = QVGame::sharedInstance() ? QVGame::sharedInstance()->mapTileSource() : nullptr;
        if (!home || !source) return nullptr;
        auto tile = std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(home->hexX() + 6, home->hexY()));
        if (!tile) return nullptr;
        auto menu = QVNPCArmyInfoMenu::initWithTile(tile);
        menu->show();
        return menu;
    };
    // --- end of army info dialogs ---
    // --- capture dialogs: the occupied camp's details, the capture of the rival's base ---
    o["QVCaptureInProgressMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto camp = QVTown::townForHexX(-2, -3);
        if (!camp) return nullptr;
        auto menu = QVCaptureInProgressMenu::initWithTown(camp);
        menu->show();
        return menu;
    };
    o["QVCaptureBaseMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto source = QVGame::sharedInstance() ? QVGame::sharedInstance()->mapTileSource() : nullptr;
        auto tile = source ? std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(5, 3)) : nullptr;
        if (!tile) return nullptr;
        auto menu = QVCaptureBaseMenu::initWithTile(tile, nullptr);
        menu->show();
        return menu;
    };
    // --- end of capture dialogs ---
    for (const auto& tab : QVGame::profileMenuTabs()) o[tab] = profileTab(tab);
    for (std::int32_t tab = 0; tab < 4; ++tab)
        if (const char* cls = QVReportsMenu::tabClassName(tab)) o[cls] = reportsTab(tab);
    o["QVBattleReportDetailsMenu"] = [] { return reportMenu("QVBattleReportDetailsMenu", fullReports()->battle); };
    o["QVScoutingReportDetailsMenu"] = [] { return reportMenu("QVScoutingReportDetailsMenu", fullReports()->scouting); };
    o["QVStarvationReportDetailsMenu"] = [] { return reportMenu("QVStarvationReportDetailsMenu", fullReports()->starvation); };
    for (const char* cls : {"QVScoutingReportBattleTab", "QVScoutingReportUnitsTab", "QVScoutingReportLocationTab"})
        o[cls] = scoutingTab(cls);
    // A guild seen from outside, as a chat link opens it (the server's summary follows).
    o["QVJoinGuildDetailsMenu"] = guildDetails(false);
    // A chat participant's card, as a tapped line opens it (the server's numbers follow).
    o["QVChatInfoDialog"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto card = QVChatInfoDialog::initWithPlayerId("2002", "Bo", std::string("Body: hello\n"));
        card->show();
        return card;
    };
    // The guild menu's tabs in the leader's menu; a member's details and ranks over it.
    o["QVGuildMenu"] = guildTab(0);
    for (std::int32_t tab : {0, 1, 2, 3}) {
        static const char* const kTabs[] = {"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildRequestsTab", "QVGuildMessagesTab"};
        o[kTabs[tab]] = guildTab(tab);
    }
    o["QVGuildMemberDetailsMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto details = serverGuild();
        if (!details || details->members.size() < 2) return nullptr;
        auto menu = QVGuildMemberDetailsMenu::initWithMember(details->members[1]);
        menu->show();
        return menu;
    };
    o["QVGuildMemberRankMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto details = serverGuild();
        if (!details || details->members.size() < 2) return nullptr;
        auto menu = QVGuildMemberRankMenu::initWithMember(details->members[1]);
        menu->show();
        return menu;
    };
    o["QVGuildDonatePopup"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto popup = QVGuildDonatePopup::create();
        popup->show();
        return popup;
    };
    // The guild intro's tabs are shown by selecting them in the intro.
    for (std::int32_t tab : {0, 1})
        o[tab == 0 ? "QVJoinGuildTab" : "QVCreateGuildTab"] = [tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto intro = QVGuildIntroMenu::create();
            intro->show();
            intro->selectTab(tab, std::nullopt);
            return intro;
        };
    // --- crates: the item crate's two groups, the player's crates of the log-in ---
    o["QVItemCrateInfoMenu"] = [] {
        auto menu = QVItemCrateInfoMenu::initWithItem(XKStaticObject::lookupObjectById<QVItemStaticObject>(107));
        menu->show();
        return menu;
    };
    o["QVOpenItemCrateMenu"] = [] {
        const auto player = QVPlayerCommon::localPlayerCommon();
        auto menu = QVOpenItemCrateMenu::initWithCrate(player ? player->itemForItemType(107) : nullptr, nullptr);
        menu->show();
        return menu;
    };
    o["QVCommanderCrateInfoMenu"] = [] {
        auto menu = QVCommanderCrateInfoMenu::initWithItem(XKStaticObject::lookupObjectById<QVItemStaticObject>(103), "AVAILABLE COMMANDERS",
                                                           nullptr, true);
        menu->show();
        return menu;
    };
    // The limited-time offer as the game queues it: the bundle that runs out first, with its group.
    o["QVLimitedTimeBundleMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        const auto bundle = QVCommerceBundle::getFirstExpiringCommerceBundle();
        if (!bundle) return nullptr;
        auto menu = QVLimitedTimeBundleMenu::initWithCommerceBundle(bundle);
        menu->show();
        return menu;
    };
    // --- event dialogs and war popups ---
    // The strength contest's reward: an item crate and a pack of iron.
    o["QVLeaderboardEventRewardMenu"] = [] {
        auto info = QVLeaderboardInfo::create();
        info->leaderboardId = 1;
        info->leagueTier = 2;
        info->rewards = QVPlayerLeaderboardReward::create();
        info->rewards->rewardLootGroupId = 46;
        auto menu = QVLeaderboardEventRewardMenu::initWithLeaderboardInfo(info);
        menu->show();
        return menu;
    };
    // The boards' tabs are shown by opening the dialog on them; the contest runs, so all three exist.
    for (std::int32_t tab : {0, 1, 2}) {
        static const char* const kBoardTabs[] = {"QVLeaderboardsPlayerTab", "QVLeaderboardsGuildTab", "QVLeaderboardsEventTab"};
        o[kBoardTabs[tab]] = [tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto menu = QVLeaderboardMenu::initWithInitialTabIndex(tab);
            menu->show();
            return menu;
        };
    }
    // The holdout: its stronghold menu and dialog over the fixture world's stronghold (the home tile
    // when the map has not loaded it), and the dialog's tabs by opening it on them.
    auto stronghold = []() -> std::shared_ptr<QVTile> {
        auto source = QVGame::sharedInstance()->mapTileSource();
        auto tile = source ? std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(10, 8)) : nullptr;
        return tile && tile->town() && tile->town()->isStronghold() ? tile : homeTile();
    };
    o["QVHoldoutContextMenu"] = [stronghold]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVHoldoutContextMenu::initWithTile(stronghold());
        menu->show();
        return menu;
    };
    for (std::int32_t tab : {0, 1}) {
        static const char* const kStrongholdTabs[] = {"QVHoldoutAlliesTab", "QVHoldoutIncomingTab"};
        o[kStrongholdTabs[tab]] = [stronghold, tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto menu = QVHoldoutMainMenu::initWithTab(tab, stronghold());
            menu->show();
            return menu;
        };
    }
    o["QVHoldoutMainMenu"] = o["QVHoldoutAlliesTab"];
    for (std::int32_t tab : {0, 2, 3}) {
        const char* cls = tab == 0 ? "QVHoldoutLocationsTab" : tab == 2 ? "QVHoldoutRankingTab" : "QVHoldoutRewardsTab";
        o[cls] = [tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto menu = QVHoldoutMainMenu::initWithTab(tab, nullptr);
            menu->show();
            return menu;
        };
    }
    // The refusal the stronghold menu shows for a stronghold above the alliance's league.
    o["QVHoldoutLeagueTooLowMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVHoldoutLeagueTooLowMenu::initWithLeagueError(2);
        menu->show();
        return menu;
    };
    o["QVHoldoutPreEventMenu"] = [] {
        auto menu = QVHoldoutPreEventMenu::initWithEventLeaderboardStaticObject(QVEventLeaderboardStaticObject::getActiveEvent());
        menu->show();
        return menu;
    };
    // The war menu's tabs are shown by opening the menu on them.
    for (std::int32_t tab : {0, 1, 2, 3}) {
        static const char* const kWarTabs[] = {"QVWDMainTab", "QVWDRankingsTab", "QVWDBuildingsTab", "QVWDRewardsTab"};
        o[kWarTabs[tab]] = [tab]() -> std::shared_ptr<platform::ui::ViewController> {
            auto menu = QVWDMenu::initWithInitialTabIndex(tab);
            menu->show();
            return menu;
        };
    }
    // Two iron packs out of a lockbox.
    o["QVLockboxResultMenu"] = [] {
        auto menu = QVLockboxResultMenu::initWithItemType(102, 2);
        menu->show();
        return menu;
    };
    o["QVWDMatchedPopup"] = [] {
        auto popup = QVWDMatchedPopup::create();
        popup->setGuildName("Wolves");
        popup->show();
        return popup;
    };
    // A won war with the alliance's rank and the next tier in reach.
    o["QVWDWarResultPopup"] = [] {
        auto result = QVWorldDominationWarResult::create();
        result->eventId = 3;
        result->winStatus = 1;
        result->wdPointsGained = 1250;
        result->wdPointsCumulative = 48300;
        result->allianceRank = platform::Value(7);
        result->wdEnemyOriginGuildName = "Bears";
        result->wdEnemyPointsGained = 900;
        result->wdEnemyPointsCumulative = 41000;
        result->wdEnemyAllianceRank = 9;
        result->wdPointsRequiredForNextBreakpoint = 1700;
        result->wdNextBreakpointRank = 5;
        auto popup = QVWDWarResultPopup::initWithResult(result);
        popup->show();
        return popup;
    };
    o["QVWDBattleResultPopup"] = [] {
        auto popup = QVWDBattleResultPopup::initWithBattleReport(QVWDBattleReport::jsonTestResultWorldDominationPlayer());
        popup->show();
        return popup;
    };
    // A war battle's details on the built-in player battle.
    o["QVWDBattleReportDetailsMenu"] = [] {
        auto menu = QVWDBattleReportDetailsMenu::initWithBattleReport(QVWDBattleReport::jsonTestResultWorldDominationPlayer());
        menu->show();
        return menu;
    };
    // The alliance of the log-in, as the guild menu's button hands it over.
    o["QVGuildAssignDefenseLeaderPopup"] = [] {
        const auto player = QVPlayerCommon::localPlayerCommon();
        const auto guild = player ? player->guild() : nullptr;
        auto popup = QVGuildAssignDefenseLeaderPopup::initWithMembers(guild ? guild->members() : std::vector<std::shared_ptr<QVGuildMember>>{});
        popup->show();
        return popup;
    };
    // --- the item store on its military tab (a sale and a commander crate), buying speed-ups, the
    // player's crate offered for opening, the inventory's items ---
    o["QVItemStoreMenu"] = [] {
        auto menu = QVItemStoreMenu::initWithInitialCategory("military");
        menu->show();
        return menu;
    };
    o["QVItemPurchaseMenu"] = [] {
        auto menu = QVItemPurchaseMenu::initWithItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(104));
        menu->show();
        return menu;
    };
    o["QVOpenNowMenu"] = [] {
        const auto player = QVPlayerCommon::localPlayerCommon();
        auto menu = QVOpenNowMenu::initWithItem(player ? player->itemForItemType(107) : nullptr);
        menu->show();
        return menu;
    };
    o["QVInventoryMenu"] = [] {
        auto menu = QVInventoryMenu::initWithInitialCategory("items");
        menu->show();
        return menu;
    };
    // The start-up offers: the items on sale now, and the limited item that ends first.
    o["QVItemSalePopup"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto items = QVItemSalePopup::itemsOnSaleInOrderOfExpireTime();
        if (items.empty()) return nullptr;
        auto popup = QVItemSalePopup::initWithItems(std::move(items));
        popup->show();
        return popup;
    };
    o["QVLimitedItemMenu"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        const auto item = QVLimitedItemMenu::firstLimitedItemAvailableNow();
        if (!item) return nullptr;
        auto menu = QVLimitedItemMenu::initWithItem(item);
        menu->show();
        return menu;
    };
    // The rare reward's dialog with the item crate the development server's claim gives.
    o["QVRareRandomTimedRewardMenu"] = [] {
        auto loot = QVLoot::create();
        loot->lootType = 107;
        loot->quantity = 1;
        auto menu = QVRareRandomTimedRewardMenu::initWithLoot(loot);
        menu->show();
        return menu;
    };
    return o;
}

// Screens a class shows in a second layout of its own, opened besides the class's first one and
// photographed under their own names.
std::map<std::string, Opener> variants() {
    std::map<std::string, Opener> o;
    // The laboratory's type also has percentage speed-ups: no instant upgrade.
    o["QVUpgradeBuildingMenu-NoBuy"] = buildingMenu<QVUpgradeBuildingMenu>(12009);
    // The laboratory's type also has percentage speed-ups: no buy-now button.
    o["QVBuildingPurchaseMenu-NoBuy"] = purchaseMenu(12002);
    // A sensor tower below its top rank shows its info button.
    o["QVUpgradeBuildingMenu-SensorTower"] = buildingMenu<QVUpgradeBuildingMenu>(12013);
    // A storage building's status; the defences' status.
    o["QVBuildingViewStatusMenu-Storage"] = statusMenu(12007);
    o["QVGenericBuildingMenu-DefenseGrid"] = genericBuildingMenu(12010, QVGenericBuildingMenu::kDefenseGridConfiguration);
    o["QVScoutingReportDetailsMenu-PlayerScouted"] = [] {
        return reportMenu("QVScoutingReportDetailsMenu", fullReports() ? fullReports()->scouted : nullptr);
    };
    // The war ranking's guild: its world and war points, no buttons.
    o["QVJoinGuildDetailsMenu-WorldDomination"] = guildDetails(true);
    // The tutorial's greeting and farewell, shown by its intro and outro events.
    for (const char* name : {"Start Tutorial Dialog", "Tutorial Outro"}) {
        o[std::string("QVGenericMenu-") + (name[0] == 'S' ? "StartTutorial" : "TutorialOutro")] = [name] {
            auto m = QVGenericMenu::createWithConfigurationName(name);
            m->show();
            return m;
        };
    }
    // The base choice with a base defending already: that base above the others.
    o["QVInvasionsSelectDefendingBaseMenu-Change"] = []() -> std::shared_ptr<platform::ui::ViewController> {
        auto player = QVPlayerCommon::localPlayerCommon();
        const auto towns = player ? player->towns() : std::vector<std::shared_ptr<QVTown>>{};
        if (towns.empty()) return nullptr;
        auto menu = QVInvasionsSelectDefendingBaseMenu::initWithDelegate(nullptr, towns.front());
        menu->show();
        return menu;
    };
    o["QVInvasionsAttackResultMenu-Won"] = [] {
        auto menu = QVInvasionsAttackResultMenu::initWithInvasionId(3, 2, true);
        menu->show();
        return menu;
    };
    // A lost war without a rank; a bunker's battle.
    o["QVWDWarResultPopup-Lose"] = [] {
        auto result = QVWorldDominationWarResult::create();
        result->eventId = 3;
        result->wdEnemyOriginGuildName = "Bears";
        auto popup = QVWDWarResultPopup::initWithResult(result);
        popup->show();
        return popup;
    };
    // The store as the war opens it after an attack refused for want of energy.
    o["QVWDEnergyStoreMenu-OutOfEnergy"] = [] {
        auto store = QVWDEnergyStoreMenu::initWithNoEnergy(true, nullptr);
        store->show();
        return store;
    };
    o["QVWDBattleResultPopup-Bunker"] = [] {
        auto report = QVWDBattleReport::jsonTestResultWorldDominationPlayer();
        report->setWdBattleReportTypeString("wd_battle_report_type_bunker");
        auto popup = QVWDBattleResultPopup::initWithBattleReport(report);
        popup->show();
        return popup;
    };
    return o;
}

// Registered screen classes nothing opens here, with the reason.
const std::map<std::string, std::string>& notOpenable() {
    static const std::map<std::string, std::string> list = {
        {"QVBaseHUD", "a base class: the scene makes only QVHUDViewController, checked in place"},
        {"QVHUD", "a base class: the scene makes only QVHUDViewController, checked in place"},
        {"QVHUDViewController", "the scene's own HUD, on screen all along: checked in place"},
        {"QVRadarView", "part of the HUD, checked with it"},
        {"QVAlertViewController", "the scene's alert strip layer, shown only while an alert slides"},
        {"QVPlacardViewController", "the map's placard layer, not a screen"},
        {"QVMapFloatingOverlayViewController", "the map's floating-text layer, not a screen"},
        {"QVHUDFloatingOverlayViewController", "the HUD's floating-text layer, not a screen"},
        {"QVProfileTab", "the tabs' base class; the profile makes only its subclasses"},
        {"QVReportsTab", "the reports tabs' base class; the menu makes only its subclasses"},
        {"QVScoutingReportTab", "the scouting tabs' base class; the menu makes only its subclasses"},
        {"GSPViewController", "the server picker runs before log-in only, under its own root controller"},
        {"GSPViewControllerWithCDN", "the server picker runs before log-in only, under its own root controller"},
        {"XKServerSelectorViewController", "the kit's older server selector: nothing opens it"},
        {"QVModalDialog", "the base of confirmation and purchase menus, with no layout of its own: draws nothing alone"},
        {"QVEmptyLowerBarTallPanel", "an empty lower-bar plate the game fills in its subclasses: draws nothing alone"},
        {"XKMenuDialog", "the kit's holder of a button grid it is given: draws nothing alone"},
        {"XKTestDialog", "the kit's own test dialog, with no layout"},
        {"QVGoalShowMeViewController", "the goal pointer's layer over the game, not a dialog: its arrow is drawn in the goals' tests"},
        {"QVBuildingInfoMenu", "the building menus' base: the map opens only the kinds' subclasses"},
        {"QVBuildingActionMenu", "the action dialogs' base: the info menu opens only its subclasses"},
        {"QVBuildingLevelView", "a card the action dialogs wrap: checked inside them"},
        {"QVChatView", "the chat menu's tab view: checked inside the menu"},
        {"QVTutorialViewController", "the tutorial's overlay layer, up only while a tutorial runs: the first-run client test photographs it"},
        {"QVGuildIntroTab", "the guild intro tabs' base class; the intro makes only its subclasses"},
        {"QVWDHUD", "the war scene's own HUD, on screen only in that scene: its layout is checked by the war scene's tests"},
    };
    return list;
}

// Faults found and left to other work, each with its reason: the screen is still opened and
// checked, and a fault that contains the text is printed as known instead of failing. The screen
// also names its variants ("X" covers "X-keyboard"); "*" is any screen. An entry holds on the
// profiles it names ("phone1 tall1"), or on every profile when it names none. An entry that no
// fault of its profile matches any more fails the run, so that the list only ever says what is so.
struct KnownFault {
    const char* screen;
    const char* fault;
    const char* reason;
    const char* profiles = "";
};

bool holdsOn(const KnownFault& k, const std::string& profile) {
    std::istringstream names(k.profiles);
    std::string name;
    bool any = false;
    while (names >> name) {
        if (name == profile) return true;
        any = true;
    }
    return !any;
}
const std::vector<KnownFault>& knownFaults() {
    // Empty: every fault the matrix found is mended. A fault found and not yet mended is listed here
    // with its reason, and the run fails once it is no longer seen.
    static const std::vector<KnownFault> list;
    return list;
}

struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool write(const fs::path& file) const {
        if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGBA;
        // Written for people to look at: quick to write matters more than small (about four times
        // quicker, a third larger).
        image.flags = PNG_IMAGE_FLAG_FAST;
        return png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }
    // Whether the box holds more than one colour.
    bool varied(int x0, int y0, int x1, int y1) const {
        x0 = std::clamp(x0, 0, static_cast<int>(width));
        x1 = std::clamp(x1, 0, static_cast<int>(width));
        y0 = std::clamp(y0, 0, static_cast<int>(height));
        y1 = std::clamp(y1, 0, static_cast<int>(height));
        if (x0 >= x1 || y0 >= y1) return false;
        const unsigned char* first = &rgba[(static_cast<std::size_t>(y0) * width + x0) * 4];
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (std::memcmp(&rgba[(static_cast<std::size_t>(y) * width + x) * 4], first, 3) != 0) return true;
        return false;
    }
};

// Pixels of the box that differ between two reads of one size.
long changedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, unsigned width, unsigned height, int x0, int y0,
                   int x1, int y1) {
    if (a.size() != b.size() || a.size() < static_cast<std::size_t>(width) * height * 4) return 0;
    x0 = std::clamp(x0, 0, static_cast<int>(width));
    x1 = std::clamp(x1, 0, static_cast<int>(width));
    y0 = std::clamp(y0, 0, static_cast<int>(height));
    y1 = std::clamp(y1, 0, static_cast<int>(height));
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            if (std::memcmp(&a[i], &b[i], 3) != 0) ++n;
        }
    return n;
}

Rect windowRectOf(const View& v, const Rect& b) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto& p : {platform::ui::Point{b.x, b.y}, {b.x + b.width, b.y}, {b.x, b.y + b.height}, {b.x + b.width, b.y + b.height}}) {
        const auto w = v.convertToWindow(p);
        x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect windowRectOf(const View& v) { return windowRectOf(v, v.bounds()); }

bool inside(const Rect& r, const Rect& outer) {
    constexpr double slack = 0.5;  // rounding of scaled layouts
    return r.x >= outer.x - slack && r.y >= outer.y - slack && r.x + r.width <= outer.x + outer.width + slack &&
           r.y + r.height <= outer.y + outer.height + slack;
}

Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// The parts of a that lie outside b: up to four boxes (a itself when they do not meet).
std::vector<Rect> outside(const Rect& a, const Rect& b) {
    const Rect both = intersection(a, b);
    if (both.width <= 0 || both.height <= 0) return {a};
    std::vector<Rect> parts;
    const auto add = [&parts](double x, double y, double w, double h) {
        if (w > 0 && h > 0) parts.push_back({x, y, w, h});
    };
    add(a.x, a.y, a.width, both.y - a.y);                                         // above
    add(a.x, both.y + both.height, a.width, a.y + a.height - both.y - both.height);  // below
    add(a.x, both.y, both.x - a.x, both.height);                                  // left
    add(both.x + both.width, both.y, a.x + a.width - both.x - both.width, both.height);  // right
    return parts;
}

std::string describe(const View& v) {
    std::ostringstream s;
    s << v.className();
    if (const auto* kit = dynamic_cast<const XKView*>(&v); kit && !kit->name().empty()) s << " \"" << kit->name() << "\"";
    if (const auto* label = dynamic_cast<const XKLabel*>(&v)) s << " text \"" << label->debugText() << "\"";
    const Rect f = v.frame();
    s << " frame (" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
    if (const auto parent = v.superview()) {
        s << " in " << parent->className();
        if (const auto* kit = dynamic_cast<const XKView*>(parent.get()); kit && !kit->name().empty()) s << " \"" << kit->name() << "\"";
    }
    return s.str();
}

// What a player reads or taps: the ink of a text, a button, a text field, in window points and cut
// to what the clipping parents let show.
struct Mark {
    Rect rect;
    const View* view = nullptr;
    enum Kind { Text, Button, Field } kind = Text;
    std::string what;
};

// The box of a kit label's drawn lines in its bounds, as the label draws them (each line centred
// vertically with the block, at its typeset origin).
std::optional<Rect> inkOf(const XKLabel& label) {
    const auto& lines = label.lines();
    const auto& origins = label.lineOrigins();
    const Rect b = label.bounds();
    const double h = label.textHeight();
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (std::size_t i = 0; i < lines.size() && i < origins.size(); ++i) {
        if (lines[i].visibleWidth() <= 0) continue;
        const double baseline = b.height - std::round((b.height - h) * 0.5 + h - origins[i].y);
        x0 = std::min(x0, b.x + origins[i].x);
        x1 = std::max(x1, b.x + origins[i].x + lines[i].visibleWidth());
        y0 = std::min(y0, b.y + baseline - lines[i].ascent);
        y1 = std::max(y1, b.y + baseline + lines[i].descent);
    }
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

struct TreeCheck {
    Rect screen;
    std::vector<std::string> faults;
    std::vector<Mark> marks;

    // The layout faults of a visible view tree: a view outside the screen (unless a scrolling
    // parent holds it), an empty one, a label whose text does not fit where it may not be cut or
    // that shows its layout name, a picture slot whose picture never came. Its texts, buttons and
    // fields are gathered as they show.
    void run(const View& v, const std::vector<Rect>& clips, const Rect& visible, bool scrolled) {
        if (v.isHidden() || v.alpha() <= 0.01) return;
        // A grid row the layout gives no height (or width) shows nothing on purpose.
        if (dynamic_cast<const platform::ui::CollectionViewCell*>(&v) && !(v.bounds().width > 0 && v.bounds().height > 0)) return;
        const Rect r = windowRectOf(v);
        const bool empty = !(v.bounds().width > 0 && v.bounds().height > 0);
        // A kit view's own picture layer is sized to its picture: empty while it has none, or as a
        // progress fill at nothing. The kit view itself is checked.
        const auto parent = v.superview();
        const bool pictureLayer = v.classInfo().name() == platform::ui::ImageView::staticClassInfo().name() &&
                                  dynamic_cast<const XKView*>(parent.get()) != nullptr;
        // A spinner is drawn at its style's size around its frame's centre, whatever the frame's size.
        const bool spinner = dynamic_cast<const platform::ui::ActivityIndicatorView*>(&v) != nullptr;
        if (empty && (!v.subviews().empty() || pictureLayer || spinner))
            ;  // an empty container that only groups its subviews is checked through them
        else if (empty)
            faults.push_back("empty: " + describe(v));
        else if (!scrolled && !inside(r, screen))
            faults.push_back("off screen: " + describe(v));

        const auto mark = [&](const Rect& where, Mark::Kind kind) {
            const Rect shown = intersection(where, visible);
            if (shown.width > 0 && shown.height > 0) marks.push_back({shown, &v, kind, describe(v)});
        };
        if (const auto* label = dynamic_cast<const XKLabel*>(&v)) {
            const double m = label->shadowMargin();
            const double width = label->bounds().width - 2 * m;
            std::size_t covered = 0;
            for (const auto& line : label->lines()) {
                covered += line.length;
                if (line.visibleWidth() > width + 1 || line.truncated) faults.push_back("text cut across: " + describe(v));
            }
            const std::size_t length = label->attributedString() ? label->attributedString()->string().size() : 0;
            if (covered < length) faults.push_back("text cut short: " + describe(v));
            if (label->maxLines() > 0 && label->lines().size() > label->maxLines())
                faults.push_back("text on more lines than allowed: " + describe(v));
            if (label->textHeight() + 2 * m > label->bounds().height + 1) faults.push_back("text cut below: " + describe(v));
            for (const Rect& clip : clips)
                if (!label->lines().empty() && !inside(r, clip)) faults.push_back("text clipped by a parent: " + describe(v));
            // A caption shrunk to fit reads as out of place beside its neighbours well before it
            // becomes unreadable.
            if (!label->lines().empty() && label->typesettingScale() < kLeastTextScale)
                faults.push_back("text shrunk to " + std::to_string(static_cast<int>(label->typesettingScale() * 100)) + "%: " + describe(v));
            if (const auto ink = inkOf(*label)) mark(windowRectOf(v, *ink), Mark::Text);
            // An untitled label shows its name: on a screen that is a layout's name, never a text.
            if (!label->hasTitle() && !label->name().empty() && !label->lines().empty() && label->attributedString() &&
                label->attributedString()->string() == label->name())
                faults.push_back("NAME: a label shows its layout name: " + describe(v));
        } else if (const auto* label = dynamic_cast<const platform::ui::Label*>(&v)) {
            if (!label->text().empty() && label->textSize().height > label->bounds().height + 1)
                faults.push_back("text cut below: " + describe(v));
            if (!label->text().empty()) mark(r, Mark::Text);
        } else if (dynamic_cast<const XKButton*>(&v)) {
            mark(r, Mark::Button);
        } else if (dynamic_cast<const platform::ui::TextInputView*>(&v)) {
            mark(r, Mark::Field);
            // The typed text keeps off the edges of the box drawn behind it.
            auto box = v.superview();
            for (int up = 0; box && up < 3 && !(box->backgroundColor().alpha > 0); ++up) box = box->superview();
            if (box && box->backgroundColor().alpha > 0) {
                const Rect b = windowRectOf(*box);
                if (r.x - b.x < kFieldInset || b.x + b.width - (r.x + r.width) < kFieldInset)
                    faults.push_back("text field's text touches its box: " + describe(v) + " in " + describe(*box));
            }
        }

        // A picture slot whose load is over without a picture shows an empty plate. One still
        // loading is left to its answer.
        if (const auto* slot = dynamic_cast<const XKAsyncImageView*>(&v)) {
            const auto& spinner = slot->loadingSpinner();
            const bool loading = spinner && !spinner->isHidden();
            if (slot->imagePath() && !loading && !(slot->image() && slot->image()->image()))
                faults.push_back("BLANK: no picture " + *slot->imagePath() + ": " + describe(v));
        }

        std::vector<Rect> inner = clips;
        Rect innerVisible = visible;
        if (const auto* scroll = dynamic_cast<const platform::ui::ScrollView*>(&v); scroll && v.clipsToBounds()) {
            // A row partly scrolled out of its list is reached by scrolling, not cut: the list clips
            // only what lies outside its whole content.
            const Rect b = v.bounds();
            const auto& inset = scroll->contentInset();
            const double x0 = std::min(b.x, -inset.left), y0 = std::min(b.y, -inset.top);
            const double x1 = std::max(b.x + b.width, scroll->contentSize().width + inset.right);
            const double y1 = std::max(b.y + b.height, scroll->contentSize().height + inset.bottom);
            inner.push_back(windowRectOf(v, {x0, y0, x1 - x0, y1 - y0}));
            innerVisible = intersection(visible, r);
        } else if (v.clipsToBounds()) {
            inner.push_back(r);
            innerVisible = intersection(visible, r);
        }
        const bool scrolls = scrolled || dynamic_cast<const platform::ui::ScrollView*>(&v) != nullptr;
        for (const auto& sub : v.subviews()) run(*sub, inner, innerVisible, scrolls);
    }
};

TreeCheck checkTree(const View& v, const Rect& screen) {
    TreeCheck check;
    check.screen = screen;
    check.run(v, {}, screen, false);
    return check;
}

// Whether two marks cover each other where a player sees it: more than a sliver of both. A text
// wholly on a button is its caption; a view inside another is part of it.
bool overlap(const Mark& a, const Mark& b) {
    if (a.view->isDescendantOf(*b.view) || b.view->isDescendantOf(*a.view)) return false;
    const Rect both = intersection(a.rect, b.rect);
    if (both.width <= 2 || both.height <= 2) return false;
    for (const auto& [text, button] : {std::pair{&a, &b}, std::pair{&b, &a}})
        if (text->kind == Mark::Text && button->kind != Mark::Text && inside(text->rect, button->rect)) return false;
    return true;
}

// A small button in front of a larger one, wholly on it (a close button on a picture that is one
// big button), takes its own taps and leaves the rest of the larger one to be tapped. Buttons of
// one size over each other are still a fault: the one behind cannot be reached.
bool smallButtonInFront(const Mark& back, const Mark& front) {
    return back.kind == Mark::Button && front.kind == Mark::Button && inside(front.rect, back.rect) &&
           2 * front.rect.width * front.rect.height < back.rect.width * back.rect.height;
}

// The marks come in drawing order, so of two the later one is in front.
void overlapFaults(const std::vector<Mark>& marks, std::vector<std::string>& faults) {
    for (std::size_t i = 0; i < marks.size(); ++i)
        for (std::size_t j = i + 1; j < marks.size(); ++j)
            if (overlap(marks[i], marks[j]) && !smallButtonInFront(marks[i], marks[j]))
                faults.push_back("overlap: " + marks[i].what + " and " + marks[j].what);
}

std::vector<std::string> dialogNames() {
    std::vector<std::string> out;
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) out.push_back(d->className());
    return out;
}

std::string hudStackState() {
    auto stack = QVHUDStack::sharedInstance();
    return stack ? stack->stackTrace() : std::string();
}

// The first text field or text view of a tree that shows.
std::shared_ptr<platform::ui::TextInputView> firstTextInput(const std::shared_ptr<View>& v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return nullptr;
    if (auto field = std::dynamic_pointer_cast<platform::ui::TextInputView>(v)) return field;
    for (const auto& sub : v->subviews())
        if (auto field = firstTextInput(sub)) return field;
    return nullptr;
}

// Whether a loading cover (a list or tab waiting for its reply) shows in a tree.
bool loadingCoverShows(const std::shared_ptr<View>& v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return false;
    if (std::dynamic_pointer_cast<QVBlockingView>(v)) return true;
    for (const auto& sub : v->subviews())
        if (loadingCoverShows(sub)) return true;
    return false;
}

// A class other screens derive from that has no layout of its own: made by name it shows nothing.
bool isAbstractBase(const std::string& name, const platform::ClassInfo& cls, const std::vector<std::string>& names) {
    if (XKConfiguration::configurationNamed(name)) return false;
    for (const auto& other : names) {
        const auto* sub = platform::ClassRegistry::shared().find(other);
        if (sub && sub != &cls && sub->isSubclassOf(cls)) return true;
    }
    return false;
}

// Drives the run from the client's frame hook: the server picker first, then log-in, then opens,
// checks and closes one screen after another, lets a minute of play pass and ends the run.
class ScreenWalk {
public:
    ScreenWalk(Profile profile, fs::path shots) : profile_(std::move(profile)), shots_(std::move(shots)) {}

    // Frames are drawn until the walk begins; after that only those a check looks at.
    bool draws(long) const { return !listed_; }

    bool frame(platform::Window& window, long frame) {
        if (!observing_) {
            started_ = std::chrono::steady_clock::now();
            observing_ = true;
            XKLog::sharedLog().setLineObserver([this](int level, const std::string& line) {
                std::lock_guard lock(mutex_);
                if (line.find("Start-up popups skipped") != std::string::npos) loggedIn_ = true;
                if (level == 1) errors_.push_back(line);
            });
        }
        if (loginFrame_ < 0) {
            if (pickerStep(window, frame)) return false;
            std::lock_guard lock(mutex_);
            if (loggedIn_) {
                loginFrame_ = frame;
                loginSeconds = seconds();
                errors_.clear();
            }
            return frame > 20000;  // a hang guard only: log-in never came
        }
        if (frame < loginFrame_ + kLoginFrames) return false;
        if (!fullReports()) {
            fullReports() = std::make_shared<FullReports>();
            fullReports()->request();
            reportsAskedAt_ = frame;
        }
        // The development server answers at once; the frame bound is a hang guard only.
        if (fullReports()->pending() && frame < reportsAskedAt_ + 20000) return false;
        if (screens_.empty() && next_ == 0 && !listed_) {
            listScreens();
            checkHUD(window, "QVHUDViewController");
        }
        if (current_) return step(window, frame);
        while (next_ < screens_.size()) {
            if (open(screens_[next_++], frame)) return false;
        }
        // A minute of play on the map, then the HUD again: what grows or piles up over time shows.
        if (playedFrom_ < 0) playedFrom_ = frame;
        if (frame < playedFrom_ + kMinuteFrames) return false;
        checkHUD(window, "QVHUDViewController-after-a-minute");
        completed_ = true;
        return true;
    }

    void finish() {
        XKLog::sharedLog().setLineObserver(nullptr);
        totalSeconds = seconds();
        for (std::size_t i = 0; i < knownFaults().size(); ++i)
            if (holdsOn(knownFaults()[i], profile_.name()) && !knownUsed_.count(i))
                staleKnown.push_back(std::string(knownFaults()[i].screen) + ": " + knownFaults()[i].fault);
    }
    double loginSeconds = 0, totalSeconds = 0;

    bool loggedIn() const { return loginFrame_ >= 0; }
    // Whether the walk reached its end: a client stopped early (a signal, a hang guard) walked only part.
    bool completed() const { return completed_; }
    std::vector<std::string> opened, failures, notOpened, known, staleKnown;
    std::vector<std::string> unreached;  // registered screens neither opened nor listed

private:
    // The developer server picker shows before log-in: its list, then a server's detail, which is
    // confirmed. True while it holds the run.
    bool pickerStep(platform::Window& window, long frame) {
        if (pickerState_ == kPickerDone) return false;
        auto delegate = QVAppDelegateCommon::sharedDelegate();
        auto root = delegate ? delegate->serverPicker() : nullptr;
        auto picker = root ? std::dynamic_pointer_cast<GSPViewController>(root->topViewController()) : nullptr;
        if (!picker) {
            if (pickerState_ == kPickerWaiting && loggedInNow()) {
                failures.push_back("GSPViewController: the server picker never showed");
                pickerState_ = kPickerDone;
            }
            return false;
        }
        if (pickerState_ == kPickerWaiting) {
            if (!picker->isViewLoaded() || picker->view()->isHidden() || picker->model->qaServersArray.empty()) return true;
            pickerState_ = kPickerList;
            pickerAt_ = frame;
        } else if (pickerState_ == kPickerList && frame >= pickerAt_ + kSettleFrames) {
            checkScreen(window, "GSPViewController", picker->view(), false);
            checkPickerRows(*picker->view());
            GSPServerInfoPtr chosen = picker->model->qaServersArray.front();
            for (const auto& info : picker->model->qaServersArray)
                if (info->name() == "qa-local-devserver") chosen = info;
            picker->openDialog(chosen, GSPConfirmationDialog::kLayoutDetails);
            pickerState_ = kPickerDetail;
            pickerAt_ = frame;
        } else if (pickerState_ == kPickerDetail && frame >= pickerAt_ + kSettleFrames) {
            if (auto dialog = picker->confirmDialog) {
                checkScreen(window, "GSPConfirmationDialog", dialog, false);
                dialog->didTapOKButton();
            } else {
                failures.push_back("GSPConfirmationDialog: the server's detail did not open");
            }
            pickerState_ = kPickerDone;
        }
        return true;
    }

    // The rows span the list on every screen width: a row's date keeps to its right edge.
    void checkPickerRows(const View& v) {
        if (const auto* cell = dynamic_cast<const GSPTableCell*>(&v); cell && cell->serverDataValidDatetimeLabel) {
            const Rect row = windowRectOf(*cell), date = windowRectOf(*cell->serverDataValidDatetimeLabel);
            if (row.x + row.width - (date.x + date.width) > 20)
                failures.push_back("GSPViewController: a row's date lies " + std::to_string(row.x + row.width - (date.x + date.width)) +
                                   " points left of the row's right edge");
        }
        for (const auto& sub : v.subviews()) checkPickerRows(*sub);
    }

    void listScreens() {
        listed_ = true;
        overrides_ = overrides();
        const platform::ClassInfo& base = XKViewController::staticClassInfo();
        auto names = platform::ClassRegistry::shared().names();
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const auto* cls = platform::ClassRegistry::shared().find(name);
            if (!cls || !cls->isSubclassOf(base) || cls == &base) continue;
            if (auto it = notOpenable().find(name); it != notOpenable().end()) {
                notOpened.push_back(name + ": " + it->second);
                continue;
            }
            if (!overrides_.count(name) && isAbstractBase(name, *cls, names)) {
                notOpened.push_back(name + ": a base class without a layout of its own; the game makes only its subclasses");
                continue;
            }
            if (!overrides_.count(name) && !cls->isSubclassOf(XKDialog::staticClassInfo())) {
                unreached.push_back(name);
                continue;
            }
            screens_.push_back(name);
        }
        for (auto& [name, opener] : variants()) {
            overrides_[name] = std::move(opener);
            screens_.push_back(name);
        }
    }

    // The HUD is on screen throughout: checked and photographed as the map shows it.
    void checkHUD(platform::Window& window, const std::string& name) {
        auto hud = QVBaseHUD::sharedInstance();
        if (!hud || !hud->isViewLoaded() || !hud->view()->window()) {
            failures.push_back(name + ": no HUD on the map");
            return;
        }
        checkScreen(window, name, hud->view(), true);
        // The mission icon sits on its plate on every screen size.
        const auto* icon = findNamed(*hud->view(), "missionIcon");
        const auto* plate = findNamed(*hud->view(), "goals");
        if (!icon || !plate) failures.push_back(name + ": no mission button");
        else if (!inside(windowRectOf(*icon), windowRectOf(*plate)))
            failures.push_back(name + ": the mission icon overflows its plate: " + describe(*icon) + " on " + describe(*plate));
    }

    static const View* findNamed(const View& v, const std::string& name) {
        if (const auto* kit = dynamic_cast<const XKView*>(&v); kit && kit->name() == name) return &v;
        for (const auto& sub : v.subviews())
            if (const auto* found = findNamed(*sub, name)) return found;
        return nullptr;
    }

    // The HUD's texts and buttons as they show now (none under a modal dialog's dimming).
    std::vector<Mark> hudMarks(const View& except) {
        auto hud = QVBaseHUD::sharedInstance();
        if (!hud || !hud->isViewLoaded() || !hud->view()->window()) return {};
        if (auto backing = XKDialogManager::sharedDialogManager()->backingView();
            backing && backing->window() && !backing->isHidden() && backing->alpha() > 0.01)
            return {};
        std::vector<Mark> marks;
        TreeCheck tree = checkTree(*hud->view(), hud->view()->window()->bounds());
        for (auto& m : tree.marks)
            if (m.view != &except && !m.view->isDescendantOf(except)) marks.push_back(std::move(m));
        return marks;
    }

    void report(const std::string& name, const std::vector<std::string>& faults) {
        for (const auto& f : faults) {
            bool isKnown = false;
            for (std::size_t i = 0; i < knownFaults().size() && !isKnown; ++i) {
                const auto& k = knownFaults()[i];
                const std::string screen = k.screen;
                const bool ofScreen = screen == "*" || name == screen || name.rfind(screen + "-", 0) == 0;
                if (ofScreen && holdsOn(k, profile_.name()) && f.find(k.fault) != std::string::npos) {
                    known.push_back(name + ": " + f + " [" + k.reason + "]");
                    knownUsed_.insert(i);
                    isKnown = true;
                }
            }
            if (!isKnown) failures.push_back(name + ": " + f);
        }
    }

    // One screen as it shows: its layout, its texts and buttons apart from each other and from the
    // HUD's, a picture of the whole window, and pixels of its own where it lies.
    void checkScreen(platform::Window& window, const std::string& name, const std::shared_ptr<View>& view, bool isHUD) {
        // The walk draws only the frames it looks at; the views lay out as they draw, too.
        qvDrawFrameIfUndrawn();
        auto win = view ? view->window() : nullptr;
        if (!win) {
            failures.push_back(name + ": not in the window");
            return;
        }
        const Rect screen = win->bounds();
        TreeCheck tree = checkTree(*view, screen);
        overlapFaults(tree.marks, tree.faults);
        if (!isHUD) {
            // A screen that fills its box with an opaque backdrop hides the HUD beneath that box:
            // only the parts of the HUD's texts and buttons left in sight can clash with its own.
            const bool opaque = !view->isHidden() && view->alpha() > 0.99 && view->backgroundColor().alpha > 0.99;
            const Rect cover = opaque ? windowRectOf(*view) : Rect{};
            for (const auto& hud : hudMarks(*view))
                for (const Rect& part : outside(hud.rect, cover)) {
                    Mark seen = hud;
                    seen.rect = part;
                    bool clash = false;
                    for (const auto& own : tree.marks)
                        if (overlap(own, seen)) {
                            tree.faults.push_back("over the HUD: " + own.what + " over " + hud.what);
                            clash = true;
                        }
                    if (clash) break;
                }
        }
        report(name, tree.faults);
        lastMarks_ = tree.marks;

        // One read of the frame serves both the picture file and the colour check. The reads keep
        // their buffers from screen to screen: a fresh 12 MB buffer per read (three a screen on the
        // large tablet) spent more of the walk zeroing and faulting in pages than drawing.
        Pixels& pixels = frame_;
        pixels.width = static_cast<unsigned>(window.drawableWidth());
        pixels.height = static_cast<unsigned>(window.drawableHeight());
        window.readPixels(pixels.rgba);
        const fs::path file = shots_ / (name + ".png");
        if (!pixels.write(file)) failures.push_back(name + ": no screenshot written to " + file.string());
        const double k = pixels.width / screen.width;
        const Rect r = intersection(windowRectOf(*view), screen);
        const int x0 = static_cast<int>(r.x * k), y0 = static_cast<int>(r.y * k);
        const int x1 = static_cast<int>((r.x + r.width) * k), y1 = static_cast<int>((r.y + r.height) * k);
        if (!pixels.varied(x0, y0, x1, y1)) failures.push_back(name + ": the screenshot shows one colour where it is");

        // What the screen itself draws: the view layer drawn on black without it and with it. A
        // screen that only lies over the map, drawing nothing, changes (almost) no pixel.
        const auto draw = [&](std::vector<unsigned char>& into) {
            window.makeCurrent();
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            win->draw(window.context());
            window.readPixels(into);
        };
        const bool wasHidden = view->isHidden();
        view->setHidden(true);
        draw(without_);
        view->setHidden(wasHidden);
        draw(with_);
        const long own = changedPixels(without_, with_, pixels.width, pixels.height, x0, y0, x1, y1);
        const long area = static_cast<long>(x1 - x0) * (y1 - y0);
        if (own < std::max(64L, area / 500))
            failures.push_back(name + ": shows nothing of its own (" + std::to_string(own) + " of " + std::to_string(area) + " pixels)");
    }

    bool open(const std::string& name, long frame) {
        dialogsBefore_ = dialogNames();
        hudBefore_ = hudStackState();
        {
            std::lock_guard lock(mutex_);
            errors_.clear();
        }
        std::shared_ptr<platform::ui::ViewController> controller;
        if (auto it = overrides_.find(name); it != overrides_.end()) controller = it->second();
        else controller = XKDialogManager::sharedDialogManager()->showDialogNamed(name);
        if (!controller) {
            failures.push_back(name + ": did not open");
            return false;
        }
        current_ = controller;
        name_ = name;
        openedAt_ = frame;
        phase_ = Phase::Settling;
        return true;
    }

    // Open, settle, check; with a text field, type into it and check again over the keyboard;
    // close, and find the game as it was.
    bool step(platform::Window& window, long frame) {
        switch (phase_) {
        case Phase::Settling:
            if (frame < openedAt_ + kSettleFrames) break;
            if (loadingCoverShows(current_->view()) && frame < openedAt_ + kCoverFrames) break;
            checkScreen(window, name_, current_->view(), false);
            field_ = firstTextInput(current_->view());
            if (field_ && field_->becomeFirstResponder()) {
                field_->insertText("Marshal Okonkwo");
                phase_ = Phase::Typing;
            } else {
                close();
                phase_ = Phase::Closing;
            }
            openedAt_ = frame;
            break;
        case Phase::Typing:
            if (frame < openedAt_ + kKeyboardFrames) break;
            checkKeyboard(window);
            field_->resignFirstResponder();
            field_.reset();
            phase_ = Phase::KeyboardClosing;
            openedAt_ = frame;
            break;
        case Phase::KeyboardClosing:
            if (frame < openedAt_ + kKeyboardFrames) break;
            close();
            phase_ = Phase::Closing;
            openedAt_ = frame;
            break;
        case Phase::Closing: {
            if (frame < openedAt_ + kCloseFrames) break;
            if (dialogNames() != dialogsBefore_) failures.push_back(name_ + ": the open dialogs differ after closing");
            if (hudStackState() != hudBefore_)
                failures.push_back(name_ + ": the HUD stack differs after closing: " + hudStackState() + " (was " + hudBefore_ + ")");
            {
                std::lock_guard lock(mutex_);
                for (const auto& e : errors_) failures.push_back(name_ + ": error logged: " + e);
                errors_.clear();
            }
            opened.push_back(name_);
            // Outside the lock: a screen going away may log, and the log observer takes the lock.
            current_.reset();
            break;
        }
        }
        return false;
    }

    // While a field is edited, what the player reads, taps or types into lies above the keys.
    void checkKeyboard(platform::Window& window) {
        const std::string name = name_ + "-keyboard";
        if (!platform::ui::Keyboard::shared().isVisible()) {
            failures.push_back(name + ": editing the field raised no keyboard");
            return;
        }
        checkScreen(window, name, current_->view(), false);
        const Rect keys = platform::ui::Keyboard::frameForCurrentDevice();
        std::vector<std::string> faults;
        for (const auto& m : lastMarks_)
            if (const Rect under = intersection(m.rect, keys); under.width > 1 && under.height > 1)
                faults.push_back("under the keyboard: " + m.what);
        report(name, faults);
    }

    void close() {
        if (auto dialog = std::dynamic_pointer_cast<XKDialog>(current_)) dialog->hideWithAnimation(false);
    }

    bool loggedInNow() {
        std::lock_guard lock(mutex_);
        return loggedIn_;
    }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(); }

    enum class Phase { Settling, Typing, KeyboardClosing, Closing };
    enum { kPickerWaiting, kPickerList, kPickerDetail, kPickerDone };
    Profile profile_;
    std::chrono::steady_clock::time_point started_;
    fs::path shots_;
    std::map<std::string, Opener> overrides_;
    std::vector<std::string> screens_;
    std::size_t next_ = 0;
    bool listed_ = false, observing_ = false, completed_ = false;
    Phase phase_ = Phase::Settling;
    int pickerState_ = kPickerWaiting;
    long loginFrame_ = -1, openedAt_ = 0, reportsAskedAt_ = 0, pickerAt_ = 0, playedFrom_ = -1;
    std::shared_ptr<platform::ui::ViewController> current_;
    std::shared_ptr<platform::ui::TextInputView> field_;
    std::vector<Mark> lastMarks_;
    Pixels frame_;
    std::vector<unsigned char> without_, with_;
    std::string name_;
    std::vector<std::string> dialogsBefore_;
    std::string hudBefore_;
    std::set<std::size_t> knownUsed_;
    std::mutex mutex_;
    bool loggedIn_ = false;
    std::vector<std::string> errors_;
};

TEST(ScreenMatrix, EveryRegisteredScreenOpensInsideTheScreenAndClosesCleanly) {
    const Profile profile = profileFromEnvironment();
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::TempDir temp;
    const fs::path shots = fs::path(qvtest::screensDir()) / profile.name();
    fs::remove_all(shots);
    fs::create_directories(shots);
    ::setenv("QV_STATE_DIR", (temp / "state").c_str(), 1);
    // The developer server picker is a screen too: it shows the development server's list first.
    ::setenv("SKIP_SERVER_SELECTOR", "NO", 1);

    const std::vector<std::string> args = {"test_screens", "--headless",     "--device", profile.device, "--scale",
                                           std::to_string(profile.scale), "--server", server.baseUrl(), "--server-list",
                                           "http://127.0.0.1:" + std::to_string(server.port()), "--data-dir",
                                           (temp / "data").string(), "--frame-step", "0.0333"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ScreenWalk walk(profile, shots);
    QVClientRunHooks hooks;
    hooks.frame = [&walk](platform::Window& window, long frame) { return walk.frame(window, frame); };
    hooks.draws = [&walk](long frame) { return walk.draws(frame); };
    // The walk waits on states, so its frames need not idle at the display's 30 a second.
    hooks.stepPace = 120;
    const int rc = qvRunClient(static_cast<int>(args.size()), argv.data(), hooks);
    walk.finish();
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(walk.loggedIn()) << "the client never finished logging in";
    EXPECT_TRUE(walk.completed()) << "the run ended after " << walk.opened.size() << " screens, before the walk's end";

    std::ostringstream report;
    report << "Screens opened on " << profile.name() << " (" << walk.opened.size() << "):";
    for (const auto& s : walk.opened) report << " " << s;
    report << "\nLogged in after " << walk.loginSeconds << " s, all screens done after " << walk.totalSeconds << " s";
    report << "\nKnown faults (" << walk.known.size() << "):";
    for (const auto& s : walk.known) report << "\n  " << s;
    report << "\nNot openable (" << walk.notOpened.size() << "):";
    for (const auto& s : walk.notOpened) report << "\n  " << s;
    std::printf("%s\n", report.str().c_str());

    for (const auto& name : walk.unreached)
        ADD_FAILURE() << name << " is a registered screen that nothing opens here and that is not listed as not openable";
    for (const auto& f : walk.failures) ADD_FAILURE() << profile.name() << " " << f;
    for (const auto& k : walk.staleKnown)
        ADD_FAILURE() << profile.name() << " a known fault no longer seen: " << k << " (take it out of knownFaults(), or this profile out of it)";
    EXPECT_FALSE(walk.opened.empty());
}

}  // namespace
