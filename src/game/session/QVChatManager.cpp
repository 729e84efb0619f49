/*
 * Sends the player's chat as whispers or channel messages and keeps what comes in, in one history
 * per channel and an inbox for private messages. Live uplink messages and the channel history
 * reply both pass through addChatModel, which drops blocked senders. Broadcaster events tell
 * listeners about new messages, loaded histories and ignore list changes. When the uplink info
 * changes, histories of other channels are dropped and new ones requested as the shared properties
 * allow. The shared instance is held weakly, so something else has to own the manager.
 */
#include "game/session/QVChatManager.h"

#include <algorithm>

#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVChatLinks.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVChatManager, platform::Object)

using platform::Value;

namespace {
// Weak, so sharedInstance() gives null once the owner lets the manager go, and callers have to
// test for that.
std::weak_ptr<QVChatManager>& slot() {
    static std::weak_ptr<QVChatManager> m;
    return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The end of "/w <blank><name>" at the start of the text, any case; none when it is not there.
std::optional<std::size_t> whisperCommandEnd(const std::string& text) {
    // The length test comes first because the others read up to index 3. Exactly one blank may
    // follow "/w": with two, text[3] is blank and the text is no whisper.
    if (text.size() < 4 || text[0] != '/' || (text[1] != 'w' && text[1] != 'W') || !isBlank(text[2]) || isBlank(text[3]))
        return std::nullopt;
    std::size_t end = 3;
    while (end < text.size() && !isBlank(text[end])) ++end;
    return end;
}

std::shared_ptr<QVSharedGameProperties> props() { return QVSharedGameProperties::sharedInstance(); }
}  // namespace

std::shared_ptr<QVChatManager> QVChatManager::create(const std::shared_ptr<QVConnectionManager>& connection) {
    // Registration needs a shared pointer to the manager, which a constructor cannot hand out, so
    // it happens here. Without a connection the manager still listens for uplink info changes but
    // gets no uplink messages.
    auto m = std::make_shared<QVChatManager>();
    QVBroadcaster::sharedInstance().addEventListener(&QVChatManager::onUplinkInfoChanged, m, QVMsgUplinkInfoChangedEvent::kType);
    if (connection) {
        connection->addUplinkDelegate(m);
        m->connection_ = connection;
    }
    return m;
}

// The connection manager holds its uplink delegates weakly: a dead manager drops out by itself.
QVChatManager::~QVChatManager() = default;

std::shared_ptr<QVChatManager> QVChatManager::sharedInstance() { return slot().lock(); }
void QVChatManager::setSharedInstance(const std::weak_ptr<QVChatManager>& manager) { slot() = manager; }

// Returned by reference so that callers can set it; while it is empty, sendMessage logs instead.
std::function<void(const std::string&)>& QVChatManager::errorPresenter() {
    static std::function<void(const std::string&)> f;
    return f;
}

// --- the whisper command -------------------------------------------------------------------------

std::string QVChatManager::formatWhisperMessageForPlayerName(const std::string& name, const std::optional<std::string>& message) {
    // Without a message the text ends in a blank, "/w Wolf ", so the player can type on from
    // there.
    return "/w " + name + " " + message.value_or("");
}

bool QVChatManager::isWhisperMessage(const std::string& text) const { return whisperCommandEnd(text).has_value(); }

QVChatManager::Whisper QVChatManager::parseWhisperMessage(const std::string& text) const {
    auto end = whisperCommandEnd(text);
    if (!end) return {};
    // The name is what follows the blank after "/w"; the message keeps its leading blank.
    return {text.substr(3, *end - 3), text.substr(*end)};
}

// --- sending -------------------------------------------------------------------------------------

bool QVChatManager::isValidMessage(const std::string& text) const {
    // A whisper is judged by its message part, so "/w Wolf " counts as blank and is refused
    // although the text is not.
    const std::string body = isWhisperMessage(text) ? parseWhisperMessage(text).message : text;
    if (body.find_first_not_of(" \t") == std::string::npos) return false;
    // "@myguild" passes, since "@guild" does not occur in it. sendMessage runs this test before
    // the placeholder is replaced; the other way round, the game's own guild link would be
    // refused.
    return !qvlinks::containsServerLinkMarkup(body);
}

std::string QVChatManager::replaceMyGuildInString(const std::string& text) const {
    static const std::string kPlaceholder = "@myguild";
    if (text.find(kPlaceholder) == std::string::npos) return text;
    const std::string id = QVLocalPlayerFacts::localGuildId(), name = QVLocalPlayerFacts::localGuildName();
    // Without a guild id or name, or when encryption fails, the link is empty and the placeholder
    // simply disappears from the text.
    const std::string link = !id.empty() && !name.empty() ? qvlinks::guildLink(id, name) : std::string();
    std::string out;
    std::size_t from = 0;
    // The search runs over the source and not the result, so a guild name that contains the
    // placeholder is not expanded again. In the plain form "join @myguild" becomes `join
    // @guild:501:"Wolves"`.
    for (std::size_t at; (at = text.find(kPlaceholder, from)) != std::string::npos; from = at + kPlaceholder.size())
        out += text.substr(from, at - from) + link;
    return out + text.substr(from);
}

void QVChatManager::sendMessage(const std::string& text, const std::optional<std::string>& channel) {
    if (!isValidMessage(text)) return;
    auto self = sharedAs<QVChatManager>();
    auto p = props();
    // With whispers switched off, a "/w" text is treated like other text and goes to the channel
    // as typed. The placeholder is replaced for channel messages only.
    if (isWhisperMessage(text) && p && p->enableChatWhisper) {
        const auto w = parseWhisperMessage(text);
        QVWhisperChatMessageByNameCommand::whisperChatMessageByNameWithDelegate(self, w.playerName, w.message);
    } else if (channel) {
        QVSendChatMessageCommand::sendChatMessageWithDelegate(self, *channel, replaceMyGuildInString(text));
    } else if (auto& present = errorPresenter()) {
        present("NO_CHAT_CHANNEL_SPECIFIED");
    } else {
        platform::logWarning("QVChatManager: %s", "NO_CHAT_CHANNEL_SPECIFIED");
    }
}

// --- histories -----------------------------------------------------------------------------------

void QVChatManager::getChatHistory() {
    auto p = props();
    // A missing, zero or negative setting falls back to 50, so the cast to unsigned below never
    // sees a negative number.
    const std::int32_t length = p && p->chatHistoryLength > 0 ? p->chatHistoryLength : 50;
    QVGetChatHistoryCommand::getChatHistoryWithDelegate(sharedAs<QVChatManager>(), static_cast<std::uint32_t>(length));
}

void QVChatManager::getInboxMessages() { QVGetWhispersHistoryCommand::getWhispersHistoryWithDelegate(sharedAs<QVChatManager>(), 50); }

std::shared_ptr<QVChatHistory> QVChatManager::chatHistoryForChannel(const std::string& channel) const {
    // Uses find because operator[] would add an empty history for an unknown channel; the result
    // is null instead.
    auto it = chatHistoryForChannel_.find(channel);
    return it == chatHistoryForChannel_.end() ? nullptr : it->second;
}

std::shared_ptr<QVChatHistory> QVChatManager::getFullChatHistory() const {
    // Built anew on each call, so merging does not add one channel's messages to another's stored
    // history.
    auto full = QVChatHistory::create();
    for (const auto& [name, history] : chatHistoryForChannel_) full->mergeWithChatHistory(history);
    auto p = props();
    if (p && p->enableChatWhisper) full->mergeWithChatHistory(chatInbox_->fullHistory());
    return full;
}

void QVChatManager::addChatModel(const std::shared_ptr<QVChatModel>& model, bool dispatchEvent) {
    if (!model || isBlocked(*model)) return;
    if (model->isPrivateMessage()) chatInbox_->addChatModel(model, dispatchEvent);
    // A private message may also name a channel and is then kept in both places. Without a channel
    // it ends here, and the event below is not sent.
    if (!model->channel) return;
    auto& history = chatHistoryForChannel_[*model->channel];
    // The trim that follows runs before the insert, so the new message is never the one removed.
    if (!history) history = QVChatHistory::create();
    while (history->count() > kChannelHistoryCap) history->removeOldestChatModel();
    history->insertChatModel(model);
    if (dispatchEvent) QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(model));
}

void QVChatManager::serviceDidFinishGetChatHistory(const Value& reply) {
    const Value* history = reply.find("chat_history");
    if (!history || !history->isDictionary()) return;
    // Cleared only once the reply has the expected shape; a malformed reply leaves the present
    // histories as they are.
    chatHistoryForChannel_.clear();
    std::vector<std::shared_ptr<QVChatModel>> all;
    for (const auto& [channel, messages] : history->dictionary()) {
        if (!messages.isArray()) continue;
        for (const auto& m : messages.array()) all.push_back(QVChatModel::initWithDictionary(m));
    }
    // Messages of different channels are sorted together, since private ones among them share one
    // inbox. Equal messages keep the order of the reply.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return QVChatModel::compare(*a, *b) < 0; });
    // Each message is filed under its own channel field, not under the reply's key. Single events
    // are held back because one event for the whole load follows.
    for (const auto& m : all) addChatModel(m, false);
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgChatHistoryReceivedEvent>());
}

void QVChatManager::serviceDidFinishGetWhispersHistory(const Value& reply) {
    const Value* history = reply.find("chat_history");
    // The same key holds a plain array here, where the channel reply holds a dictionary by
    // channel.
    if (!history || !history->isArray()) return;
    chatInbox_->loadHistory(history->array());
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgMessageInboxHistoryReceivedEvent>());
}

void QVChatManager::onUplinkInfoChanged(QVMsgUplinkInfoChangedEvent& event) {
    const auto& info = event.uplinkInfo();
    const std::optional<std::string> world = info ? info->worldChannel() : std::nullopt;
    const std::optional<std::string> guild = info ? info->guildChannel() : std::nullopt;
    // Without uplink info both names are empty, an empty optional differs from any string, and so
    // all channel histories go.
    std::erase_if(chatHistoryForChannel_, [&](const auto& entry) { return entry.first != world && entry.first != guild; });
    auto p = props();
    if (p && p->enableChatHistory) getChatHistory();
    if (p && p->enableChatWhisper && p->enableChatWhisperHistory) getInboxMessages();
}

// --- the uplink and the reply fan-out ------------------------------------------------------------

void QVChatManager::connectionManagerDidReceiveUplinkChatMessage(const Value& message) {
    addChatModel(QVChatModel::initWithDictionary(message), true);
}

void QVChatManager::setIgnoreList(std::vector<std::shared_ptr<QVChatIgnoreModel>> list) {
    // Replaces the whole list. Blocking is tested when a message is added, so messages already
    // stored stay in the histories.
    ignoreList_ = std::move(list);
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::eventWithType(kQVMsgChatIgnoreChanged));
}

bool QVChatManager::isBlocked(const QVChatModel& model) const {
    // A message without a sender id cannot match an entry and is let through.
    if (!model.senderId) return false;
    return std::any_of(ignoreList_.begin(), ignoreList_.end(),
                       [&](const auto& entry) { return entry && entry->targetPlayerId == *model.senderId; });
}

void QVChatManager::notifyDataDownloaded(const Value& dictionary, int /*serviceType*/) {
    const Value* list = dictionary.find("chat_ignore_list");
    // A reply without the list keeps the present one, while an empty array clears it.
    if (!list || !list->isArray()) return;
    auto manager = sharedInstance();
    if (!manager) return;
    std::vector<std::shared_ptr<QVChatIgnoreModel>> entries;
    for (const auto& e : list->array()) {
        // Entries must already be ignore model objects; raw values and other objects are skipped.
        if (!e.isObject()) continue;
        if (auto entry = std::dynamic_pointer_cast<QVChatIgnoreModel>(e.object())) entries.push_back(entry);
    }
    manager->setIgnoreList(std::move(entries));
}
