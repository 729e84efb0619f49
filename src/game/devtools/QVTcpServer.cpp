/*
 * Serves a text console over TCP through which a developer can inspect and drive the running game.
 * create fills a table of handlers with their parameter types, then connects the parser and the
 * socket server to the object; each line received goes through executeCommand to the parser, and
 * the handler's text goes back followed by the prompt. Commands that need the game server answer
 * at once with a short acknowledgement, and their outcome arrives later through the
 * serviceDidFinish callbacks. Those callbacks and the map segment event write to the console
 * unasked, so output can appear between commands.
 */
#include "game/devtools/QVTcpServer.h"

#include <cstdio>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/map/QVCamera.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "mapdata/QVMapData.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVTcpServer, platform::Object)

using platform::Value;

namespace {

constexpr int kMapColumns = 80, kMapRows = 20;

std::string tcpFormatted(const char* fmt, auto... args) {
    // The first call only measures: "No town %d" with 7 gives 9, without the terminator. A
    // negative result, meaning a format error, leaves the string empty. The second call may write
    // size + 1 characters because the string has room for its terminator.
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

// The index is not checked here, so a handler must stay within the parameter count it was
// registered with.
std::int32_t intArg(const std::vector<Value>& a, std::size_t i) { return static_cast<std::int32_t>(a[i].intValue()); }

const char* kBanner =
    "  ___   __   __      ____   ___   _  _  ___   ___   _     ___ \n"
    " / _ \\  \\ \\ / /     / ___| / _ \\ | \\| |/ __| / _ \\ | |   | __|\n"
    "| (_) |  \\ V /     | (__  | (_) || .` |\\__ \\| (_) || |__ | _| \n"
    " \\__\\_\\   \\_/       \\____| \\___/ |_|\\_||___/ \\___/ |____||___|\n"
    "\n";

std::shared_ptr<QVGameCommon> game() { return QVGameCommon::sharedInstance(); }

}  // namespace

std::shared_ptr<QVTcpServer> QVTcpServer::create(int port, std::shared_ptr<platform::MainLoop> loop) {
    auto s = std::make_shared<QVTcpServer>();
    using T = CommandParameterType;
    // The handlers hold a raw pointer because the object owns the table they sit in; a shared
    // pointer there would be a cycle and the server would never be destroyed.
    QVTcpServer* self = s.get();
    auto& m = s->methods_;
    const auto none = [&](const char* name, std::string (QVTcpServer::*fn)()) {
        m[name] = {{}, [self, fn](const std::vector<Value>&) { return (self->*fn)(); }};
    };
    // Registers a command that takes count integers; the handler reads them with intArg in the
    // order typed.
    const auto ints = [&](const char* name, std::size_t count, std::function<std::string(const std::vector<Value>&)> fn) {
        m[name] = {std::vector<T>(count, T::Int), std::move(fn)};
    };
    none("printPlayer", &QVTcpServer::printPlayer);
    none("printResources", &QVTcpServer::printResources);
    m["printResourceTypes"] = {{}, [](const std::vector<Value>&) { return printResourceTypes(); }};
    none("printBuildings", &QVTcpServer::printBuildings);
    m["printBuildingTypes"] = {{}, [](const std::vector<Value>&) { return printBuildingTypes(); }};
    none("printTowns", &QVTcpServer::printTowns);
    // A key carries one colon for each parameter, so two integers make "constructTown::".
    // commandNames lists the same commands without colons, and a new command has to be added in
    // both places.
    ints("constructTown::", 2, [self](const auto& a) { return self->constructTown(intArg(a, 0), intArg(a, 1)); });
    ints("constructBuilding:::", 3, [self](const auto& a) { return self->constructBuilding(intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
    ints("tile::", 2, [self](const auto& a) { return self->tile(intArg(a, 0), intArg(a, 1)); });
    ints("map::", 2, [self](const auto& a) { return self->map(intArg(a, 0), intArg(a, 1)); });
    ints("abandonTown:", 1, [self](const auto& a) { return self->abandonTown(intArg(a, 0)); });
    ints("train:::", 3, [self](const auto& a) { return self->train(intArg(a, 0), intArg(a, 1), intArg(a, 2)); });
    ints("attack::", 2, [](const auto&) { return std::string("Unimplemented"); });
    ints("buildOutpost::", 2, [](const auto&) { return std::string("Unimplemented"); });
    ints("centerCamera::", 2, [self](const auto& a) { return self->centerCamera(intArg(a, 0), intArg(a, 1)); });
    none("printPlayerItems", &QVTcpServer::printPlayerItems);
    m["printItemTypes"] = {{}, [](const std::vector<Value>&) { return printItemTypes(); }};
    ints("purchaseItem::", 2, [self](const auto& a) { return self->purchaseItem(intArg(a, 0), intArg(a, 1)); });
    none("sync", &QVTcpServer::sync);
    none("subscribe", &QVTcpServer::subscribe);
    ints("getChatHistory:", 1, [self](const auto&) { return self->getChatHistory(); });
    ints("getMessageInbox:", 1, [self](const auto&) { return self->getMessageInbox(); });

    // The parser and the server take weak pointers to this object, so they can be made only once
    // it is shared, and they do not keep it alive. The parser comes before the server because
    // executeCommand uses parser_ without a null check.
    s->parser_ = std::make_unique<CommandParser>(std::weak_ptr<CommandParserTarget>(s), commandNames());
    s->server_ = std::make_unique<SimpleTcpServer>(std::weak_ptr<SimpleTcpServerDelegate>(s), port, std::move(loop));
    QVBroadcaster::sharedInstance().addEventListener(&QVTcpServer::onMapSegmentLoaded, s, "qvMsgMapSegmentLoaded");
    return s;
}

// Built once and shared by the parser and the welcome text, so a name added here appears in both.
const std::vector<std::string>& QVTcpServer::commandNames() {
    static const std::vector<std::string> names{
        "printPlayer", "printResources", "printResourceTypes", "printBuildings", "printBuildingTypes", "printTowns",
        "constructTown", "constructBuilding", "tile", "map", "abandonTown", "train", "attack", "buildOutpost",
        "centerCamera", "printPlayerItems", "printItemTypes", "purchaseItem", "sync", "subscribe", "getChatHistory",
        "getMessageInbox"};
    return names;
}

std::string QVTcpServer::getWelcomeMessage() {
    std::string text = kBanner;
    text += "Available commands:\n";
    for (const auto& name : commandNames()) text += name + " ";
    return text + "\n\n";
}

std::optional<std::string> QVTcpServer::executeCommand(const std::string& line) {
    // A bare Enter gets a new prompt and never reaches the parser.
    if (line.empty()) return std::string(kPrompt);
    return parser_->executeCommand(line) + kPrompt;
}

// Names are looked up in their colon form. The pointer leads into methods_, which is filled in
// create, so it is valid only while this object lives; an unknown name gives null.
const CommandMethod* QVTcpServer::commandMethodNamed(const std::string& name) const {
    const auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

void QVTcpServer::onMapSegmentLoaded(const std::shared_ptr<QVEvent>&) { send("Map segment loaded"); }

void QVTcpServer::send(const std::string& text) {
    // server_ is null until create has made it; text sent before that is dropped.
    if (server_) server_->sendMessage(text);
}

// --- commands ----------------------------------------------------------------------------------------

std::string QVTcpServer::printPlayer() {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->description() : std::string("No player");
}

std::string QVTcpServer::printResources() {
    auto p = QVPlayerCommon::localPlayerCommon();
    if (!p) return "No player";
    // Collects the amount, the maximum and the hourly rate of one resource type. The calls below
    // follow the print order, not the type numbers: [O] is type 2, [I] is 1, [U] is 4 and [T] is
    // 3, matching the list in printResourceTypes.
    const auto r = [&](int type) -> std::tuple<double, double, double> {
        return {p->getSimulatedResourceAmount(type), p->getMaxResourceAmount(type), p->getResourceOutputRate(type)};
    };
    const auto [o, om, orate] = r(2);
    const auto [i, im, irate] = r(1);
    const auto [u, um, urate] = r(4);
    const auto [t, tm, trate] = r(3);
    const auto [d, dm, drate] = r(5);
    const auto [w, wm, wrate] = r(6);
    return tcpFormatted(
        "[O]: %.1f/%.1f\t(%.1f u/h)\n[I]: %.1f/%.1f\t(%.1f u/h)\n[U]: %.1f/%.1f\t(%.1f u/h)\n[T]: %.1f/%.1f\t(%.1f u/h)\n"
        "[$]: %.1f/%.1f\t(%.1f u/h)\n[P]: %.1f/%.1f\t(%.1f u/h)\n[G]: %d",
        o, om, orate, i, im, irate, u, um, urate, t, tm, trate, d, dm, drate, w, wm, wrate,
        // Gold is the account's, as the HUD shows it, not a resource the towns hold.
        static_cast<int>(QVUtilsCommon::gold()));
}

std::string QVTcpServer::printResourceTypes() {
    // Fixed text; its numbers must agree with the types that printResources asks for.
    return "Resource Types:\n{NAME\tTYPE}\nIron\t\t1\nOil\t\t2\nTitanium\t3\nUranium\t\t4\nMoney\t\t5\nPower\t\t6";
}

std::string QVTcpServer::printBuildings() {
    std::string text = "Your buildings:\n";
    // Without a local player only the heading is returned.
    if (auto p = QVPlayerCommon::localPlayerCommon())
        for (const auto& b : p->buildings()) text += b->description() + "\n";
    return text;
}

std::string QVTcpServer::printBuildingTypes() {
    std::string text = "Building Types:\n{NAME\tTYPE\tRES_TYPE\tCATEGORY}\n";
    // Reads the static rows, so it works without a player. The type numbers listed here are what
    // constructBuilding takes.
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVBuildingStaticObject>()) text += row->description() + "\n";
    return text;
}

std::string QVTcpServer::printTowns() {
    std::string text = "Your towns:\n";
    if (auto p = QVPlayerCommon::localPlayerCommon())
        for (const auto& t : p->towns()) text += t->description() + "\n";
    return text;
}

std::string QVTcpServer::constructTown(std::int32_t x, std::int32_t y) {
    // This object is the delegate, so the outcome comes back through
    // serviceDidFinishConstructTownWithResult or its error counterpart. The text returned says
    // only that the request was made.
    QVConstructTownCommand::constructTownWithDelegate(sharedAs<QVTcpServer>(), x, y);
    return "Sending request...";
}

std::string QVTcpServer::constructBuilding(std::int32_t buildingType, std::int32_t x, std::int32_t y) {
    QVConstructBuildingCommand::constructBuildingWithDelegate(sharedAs<QVTcpServer>(), buildingType, x, y);
    return "Sending request...";
}

std::string QVTcpServer::tile(std::int32_t x, std::int32_t y) {
    // A missing game, map source or tile all end in the same "No map" answer.
    auto g = game();
    auto source = g ? g->mapDataSource() : nullptr;
    auto t = source ? source->getTileAtHex(x, y) : nullptr;
    return t ? t->description() : std::string("No map");
}

std::string QVTcpServer::map(std::int32_t x, std::int32_t y) {
    auto g = game();
    auto source = g ? g->mapDataSource() : nullptr;
    if (!source) return "No map";
    // The rule is as wide as a map row and frames the picture, so the reply is 22 lines: 20 rows
    // between two rules.
    const std::string rule(kMapColumns, '-');
    std::string text = rule + "\n";
    // The loops count in 64 bits because adding to a start near the 32-bit limit would overflow.
    // From y = 2147483640 the first 8 rows are real and the other 12 print as blanks.
    for (std::int64_t row = y; row < static_cast<std::int64_t>(y) + kMapRows; ++row) {
        for (std::int64_t col = x; col < static_cast<std::int64_t>(x) + kMapColumns; ++col) {
            // Columns past the coordinate range have no hex.
            const bool inRange = row <= INT32_MAX && col <= INT32_MAX;
            auto t = inRange ? source->getTileAtHex(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row)) : nullptr;
            char c = ' ';
            // The first match wins, so a loading tile shows L whatever else it holds, and a tile
            // with both a building and a town shows B. The mountain test is a range and relies on
            // those terrain values being consecutive. Other terrain stays blank.
            if (!t) c = ' ';
            else if (t->isLoading()) c = 'L';
            else if (t->building()) c = 'B';
            else if (t->town()) c = 'T';
            else if (t->terrain() == kQVTerrainForestAlt || t->terrain() == kQVTerrainForest) c = '*';
            else if (t->terrain() >= kQVTerrainMountainAnchor && t->terrain() <= kQVTerrainMountain5) c = '^';
            text += c;
        }
        text += "\n";
    }
    return text + rule;
}

std::string QVTcpServer::abandonTown(std::int32_t townId) {
    auto p = QVPlayerCommon::localPlayerCommon();
    // Only the local player's own towns are searched, because the command needs the town object
    // and not just its id. An unknown id, or no player at all, falls through to the "No town"
    // reply.
    if (p)
        for (const auto& t : p->towns())
            if (t->townId() == townId) {
                QVAbandonTownCommand::abandonTownWithDelegate(sharedAs<QVTcpServer>(), t);
                return "Sending request...";
            }
    return tcpFormatted("No town %d", townId);
}

std::string QVTcpServer::train(std::int32_t buildingId, std::int32_t unitId, std::int32_t amount) {
    QVTrainUnitsCommand::trainUnitsWithDelegate(sharedAs<QVTcpServer>(), buildingId, unitId, amount);
    return "Sending request...";
}

std::string QVTcpServer::centerCamera(std::int32_t x, std::int32_t y) {
    // Turns hex coordinates into plane coordinates: each row shifts half a column to the right and
    // lies sqrt(3)/2 further along. Hex (10, 4) becomes about (12, 3.46).
    if (auto g = game(); g && g->camera())
        g->camera()->moveCamera({static_cast<float>(x + 0.5 * y), static_cast<float>(0.8660254037844386 * y)});
    return tcpFormatted("centering camera at [%d,%d]", x, y);
}

std::string QVTcpServer::printPlayerItems() {
    std::string text = "Your items:\n";
    if (auto p = QVPlayerCommon::localPlayerCommon())
        for (const auto& item : p->items()) text += item->description() + "\n";
    return text;
}

std::string QVTcpServer::printItemTypes() {
    std::string text = "Item Types:\n{TYPE\tCATEGORY\tNAME}\n";
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVItemStaticObject>()) text += row->description() + "\n";
    return text;
}

std::string QVTcpServer::purchaseItem(std::int32_t itemType, std::int32_t quantity) {
    QVPurchaseItemCommand::purchaseItemWithDelegate(sharedAs<QVTcpServer>(), itemType, quantity);
    // The lookup serves only the reply, as the request has already gone out with the number typed.
    // Two items of a type without a row read "Purchasing 2 item(s) of type 9 (unknown)" when 9 was
    // typed.
    auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemType);
    return tcpFormatted("Purchasing %d item(s) of type %d (%s)", quantity, row ? row->itemId : itemType,
                     row ? row->displayName.c_str() : "unknown");
}

std::string QVTcpServer::sync() {
    // The "ok" means that the sync was requested; its end is reported by the player sync callbacks
    // below.
    QVPlayerSyncCommand::playerSyncWithDelegate(sharedAs<QVTcpServer>());
    return "ok";
}

std::string QVTcpServer::subscribe() {
    QVUplinkSubscribeCommand::uplinkSubscribeWithDelegate(sharedAs<QVTcpServer>());
    return "ok";
}

std::string QVTcpServer::getChatHistory() {
    // Only starts the retrieval; nothing from the chat manager is put in the reply, which is the
    // same without a game or a chat manager.
    if (auto g = game(); g && g->chatManager()) g->chatManager()->getChatHistory();
    return "Retrieving chat history...";
}

std::string QVTcpServer::getMessageInbox() {
    if (auto g = game(); g && g->chatManager()) g->chatManager()->getInboxMessages();
    return "Retrieving inbox messages...";
}

// --- outcomes ----------------------------------------------------------------------------------------

void QVTcpServer::serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>&, const Value&) { finished(); }
// Errors pass their reason to failed, while successes call finished without the object they
// received. To see a new town, building or item, use the matching print command.
void QVTcpServer::serviceDidFinishConstructTownWithError(const std::string& reason) { failed(reason); }
void QVTcpServer::serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>&) { finished(); }
void QVTcpServer::serviceDidFinishConstructBuildingWithError(const std::string& reason) { failed(reason); }
void QVTcpServer::serviceDidFinishAbandonTown() { finished(); }
void QVTcpServer::serviceDidFinishAbandonTownWithError(const std::string& reason) { failed(reason); }
void QVTcpServer::serviceDidFinishTrainUnits() { finished(); }
void QVTcpServer::serviceDidFinishTrainUnitsWithError(const std::string& reason) { failed(reason); }
void QVTcpServer::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>&) { finished(); }
void QVTcpServer::serviceDidFinishPurchaseItemWithError(const std::string& reason) { failed(reason); }
void QVTcpServer::serviceDidFinishPlayerSync() { finished(); }
void QVTcpServer::serviceDidFinishPlayerSyncWithError(const std::string& reason) { failed(reason); }

void QVTcpServer::serviceDidFinishUplinkSubscribeWithResult(const Value& uplinkInfo) {
    // Sends the callback's name first, so that the description that follows can be told from other
    // text arriving unasked.
    send("serviceDidFinishUplinkSubscribeWithResult");
    send(uplinkInfo.description());
}

void QVTcpServer::serviceDidFinishUplinkSubscribeWithError(const std::string& reason) {
    // Same two-part form as the success case, with the reason in place of the uplink data.
    send("serviceDidFinishUplinkSubscribeWithError");
    send(reason);
}
