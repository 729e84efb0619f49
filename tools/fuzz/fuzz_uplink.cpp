// libFuzzer entry point over the push channel: the input is one frame as the server sends it
// (gzip-compressed or not), taken by the uplink client and handed to the connection manager,
// which passes chat lines to the chat manager and service results, server messages and server
// objects to its delegates. Every chat line kept then answers what the chat screens ask of it.
//
// Built like the battle-report target: the project's compiler and sanitizers, the game's
// libraries, libFuzzer's driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVChatModel.h"
#include "game/session/QVConnectionManager.h"
#include "game/social/QVHyperlinkActions.h"
#include "platform/Reachability.h"
#include "services/XKUplinkClient.h"

#include "FuzzGame.h"

namespace {

// Hands only what the server pushes as data to the connection manager: the connection's own
// states (kicked out, unauthorized) open alerts and reconnect, which is not input parsing.
class Relay : public XKUplinkClientProtocol {
public:
    explicit Relay(std::shared_ptr<QVConnectionManager> connection) : connection_(std::move(connection)) {}
    void uplinkClientReceivedServiceResult(const platform::Value& m) override { base().uplinkClientReceivedServiceResult(m); }
    void uplinkClientReceivedChatMessage(const platform::Value& m) override { base().uplinkClientReceivedChatMessage(m); }
    void uplinkClientReceivedServerMessage(const platform::Value& m) override { base().uplinkClientReceivedServerMessage(m); }
    void uplinkClientReceivedServerObject(const platform::Value& m) override { base().uplinkClientReceivedServerObject(m); }

private:
    XKUplinkClientProtocol& base() { return *connection_; }
    std::shared_ptr<QVConnectionManager> connection_;
};

void query(const QVChatModel& m) {
    fuzzUse(m.plainText());
    fuzzUse(m.displayName());
    fuzzUse(m.displayedTimestamp());
    fuzzUse(m.labelColor());
    fuzzUse(m.description());
    const std::string_view text = m.message;
    fuzzUse(qvlinks::positionMatches(text));
    fuzzUse(qvlinks::guildMatches(text));
    fuzzUse(qvlinks::alliedSpeedupMatches(text));
    fuzzUse(qvlinks::crateMatches(text));
    fuzzUse(qvlinks::openUrlMatches(text));
    fuzzUse(qvlinks::bracedMatches(text));
    fuzzUse(qvlinks::readGuildLink(text));
    fuzzUse(QVGuildLinkAction::formattedTextFromText(m.message));
    fuzzUse(QVOpenUrlAction::formattedTextFromText(m.message));
    fuzzUse(QVWorldPositionLinkAction::hexOfText(m.message));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzGameSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto connection = QVConnectionManager::create(nullptr, platform::Reachability::create(true));
    auto chat = QVChatManager::create(connection);
    QVChatManager::setSharedInstance(chat);
    auto relay = std::make_shared<Relay>(connection);
    auto client = XKUplinkClient::initWithDelegate(relay);
    client->webSocketDidReceiveMessage(std::vector<std::uint8_t>(data, data + size), true);
    for (const auto& history : {chat->getFullChatHistory(), chat->inboxMessagesHistory()})
        for (const auto& m : history->array())
            if (m) query(*m);
    QVChatManager::setSharedInstance({});
    return 0;
}
