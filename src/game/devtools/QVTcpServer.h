/*
 * Declares one object that stands between a TCP server, a command parser and the game's commands.
 * It inherits the callback interface of each, so the same object can be handed to all of them. A
 * line enters through executeCommand, the parser's target interface finds a method by name through
 * commandMethodNamed, and the text methods return what the client reads. Outcomes of game commands
 * come back later through the serviceDidFinish callbacks, apart from the reply to the line that
 * started them.
 */
#pragma once
// The game's debug console: developers connect over loopback, type calls such as map(10, -5) or
// sync() and read the results. The outcomes of the server commands it starts, and every loaded map
// segment, are pushed to all connected clients. The client starts it only with --debug-console.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/commands/QVMapCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/commands/QVUplinkSubscribeCommand.h"
#include "kit/devtools/CommandParser.h"
#include "kit/devtools/SimpleTcpServer.h"
#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

// The public command protocols let this object be passed wherever a command expects its delegate.
// A new command that reports back needs its protocol added here and both its result and error
// callbacks overridden below.
class QVTcpServer : public platform::Object,
                    public SimpleTcpServerDelegate,
                    public CommandParserTarget,
                    public QVConstructTownCommandProtocol,
                    public QVConstructBuildingCommandProtocol,
                    public QVAbandonTownCommandProtocol,
                    public QVTrainUnitsCommandProtocol,
                    public QVPurchaseItemCommandProtocol,
                    public QVPlayerSyncCommandProtocol,
                    public QVUplinkSubscribeCommandProtocol {
    PLATFORM_CLASS(QVTcpServer)
public:
    static constexpr int kDefaultPort = 7001;
    // The two line breaks set a blank line between an answer and the next prompt.
    static constexpr const char* kPrompt = "\n\n>";

    // Listens on 127.0.0.1 at `port` (0 picks a free one).
    static std::shared_ptr<QVTcpServer> create(int port = kDefaultPort,
                                               std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());

    // The command names, in the order the welcome lists them.
    static const std::vector<std::string>& commandNames();

    std::string getWelcomeMessage() override;
    // The optional keeps "no reply" apart from a reply that is an empty string, so callers must
    // test it before reading the text.
    std::optional<std::string> executeCommand(const std::string& line) override;
    // Appends the prompt itself: the reason "too long" is answered with "too long", a blank line
    // and then ">", which leaves the client ready for its next line.
    std::string replyForRefusedLine(const std::string& reason) override { return reason + kPrompt; }
    const CommandMethod* commandMethodNamed(const std::string& name) const override;
    void onMapSegmentLoaded(const std::shared_ptr<QVEvent>& event);
    // Lends the pointer without giving up ownership: it is null while server_ is unset and must
    // not be kept beyond the life of this object.
    const SimpleTcpServer* server() const { return server_.get(); }

    // The commands' texts.
    std::string printPlayer();
    std::string printResources();
    // Static like printBuildingTypes and printItemTypes: these lists cannot depend on a console
    // instance or its connections.
    static std::string printResourceTypes();
    std::string printBuildings();
    static std::string printBuildingTypes();
    std::string printTowns();
    std::string constructTown(std::int32_t x, std::int32_t y);
    std::string constructBuilding(std::int32_t buildingType, std::int32_t x, std::int32_t y);
    std::string tile(std::int32_t x, std::int32_t y);
    std::string map(std::int32_t x, std::int32_t y);
    std::string abandonTown(std::int32_t townId);
    std::string train(std::int32_t buildingId, std::int32_t unitId, std::int32_t amount);
    std::string centerCamera(std::int32_t x, std::int32_t y);
    std::string printPlayerItems();
    static std::string printItemTypes();
    std::string purchaseItem(std::int32_t itemType, std::int32_t quantity);
    std::string sync();
    std::string subscribe();
    std::string getChatHistory();
    std::string getMessageInbox();

    // Outcomes, pushed to every client.
    void serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>&, const platform::Value&) override;
    void serviceDidFinishConstructTownWithError(const std::string& reason) override;
    void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>&) override;
    void serviceDidFinishConstructBuildingWithError(const std::string& reason) override;
    void serviceDidFinishAbandonTown() override;
    void serviceDidFinishAbandonTownWithError(const std::string& reason) override;
    void serviceDidFinishTrainUnits() override;
    void serviceDidFinishTrainUnitsWithError(const std::string& reason) override;
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>&) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;
    void serviceDidFinishPlayerSync() override;
    void serviceDidFinishPlayerSyncWithError(const std::string& reason) override;
    void serviceDidFinishUplinkSubscribeWithResult(const platform::Value& uplinkInfo) override;
    void serviceDidFinishUplinkSubscribeWithError(const std::string& reason) override;

private:
    void send(const std::string& text);
    void finished() { send("Finished"); }
    // Puts a fixed prefix before the reason, so failed("no gold") sends "Failed: no gold", while
    // finished() sends a bare "Finished".
    void failed(const std::string& reason) { send("Failed: " + reason); }

    // Members are destroyed in reverse order: the server goes first, then the parser, then this
    // table. Keep the order, so that the table and the parser are still there while the server
    // shuts down.
    std::map<std::string, CommandMethod> methods_;
    std::unique_ptr<CommandParser> parser_;
    std::unique_ptr<SimpleTcpServer> server_;
};
