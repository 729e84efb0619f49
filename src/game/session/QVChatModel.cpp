/*
 * Turns chat dictionaries into message records, keeps those records in time-ordered lists, and
 * files whispers by conversation partner with a count of unread ones. A record is built once from
 * its dictionary and then shared by pointer, so a whisper in a conversation is the same object as
 * in the full list. The lists must stay in ascending time order, because the merge, the unread
 * count and the "newest" lookups read them from an end without sorting. Loading an inbox history
 * clears it, adds the whispers without events and then recounts them against the stored read
 * marks.
 */
#include "game/session/QVChatModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/data/QVLocalPlayerFacts.h"
#include "game/session/QVChatManager.h"
#include "kit/QVLocalData.h"
#include "kit/XKLog.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {
void describeIgnore(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVChatIgnoreModel, sourcePlayerId);
    XK_PROPERTY(i, QVChatIgnoreModel, targetPlayerId);
    XK_PROPERTY(i, QVChatIgnoreModel, targetPlayerName);
}

// A missing key and a value of another kind both give nullopt, so callers treat malformed text as
// absent.
std::optional<std::string> textOf(const Value* v) {
    if (v && v->isString()) return v->string();
    return std::nullopt;
}

// Seconds from a number or numeric text; anything else, or a value that is not finite, is 0.
double timestampOf(const Value* v) {
    if (!v) return 0;
    double t = 0;
    if (v->isNumber()) {
        t = v->doubleValue();
    } else if (v->isString()) {
        const std::string& s = v->string();
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
        // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
        // first: " +12.5" reads as 12.5. Text after the number is ignored.
        if (begin < end && *begin == '+') ++begin;
        auto r = std::from_chars(begin, end, t);
        if (r.ec != std::errc()) t = 0;
    }
    // from_chars also reads "inf" and "nan". A NaN compares false with everything and would break
    // the time order the histories depend on.
    return std::isfinite(t) ? t : 0;
}

// The fallback components are written on a 0 to 255 scale and divided down to 0 to 1, with full
// opacity; they apply when the name is not found.
platform::Color named(std::string_view name, double r, double g, double b) {
    return XKColorExtensions::colorNamed(name).value_or(platform::Color{r / 255, g / 255, b / 255, 1});
}
}  // namespace

PLATFORM_CLASS_IMPL(QVChatModel, platform::Object)
PLATFORM_CLASS_IMPL(QVChatHistory, platform::Object)
PLATFORM_CLASS_IMPL(QVMessagesInbox, platform::Object)
PLATFORM_CLASS_IMPL_WITH(QVChatIgnoreModel, platform::Object, describeIgnore)
PLATFORM_CLASS_IMPL(QVMsgChatReceivedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgChatHistoryReceivedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgMessageInboxReceivedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgMessageInboxHistoryReceivedEvent, QVEvent)

// --- one message ---------------------------------------------------------------------------------

std::shared_ptr<QVChatModel> QVChatModel::initWithDictionary(const Value& d) {
    // The result is never null: input that is not a dictionary gives a blank record with time 0.
    auto m = create();
    if (!d.isDictionary()) return m;
    m->channel = textOf(d.find("channel"));
    m->unixTimestamp = timestampOf(d.find("created_at"));
    if (const Value* id = d.find("id")) m->msgId = *id;
    m->message = textOf(d.find("body")).value_or("");
    if (const Value* sender = d.find("sender"); sender && sender->isDictionary()) {
        m->senderId = textOf(sender->find("id"));
        // Ids may come as numbers; they are compared as text.
        if (!m->senderId) {
            const Value* id = sender->find("id");
            if (id && id->isInteger()) m->senderId = std::to_string(id->intValue());
        }
        m->senderName = textOf(sender->find("name"));
        m->senderGuild = textOf(sender->find("guild"));
    }
    // No channel means a whisper. The receiver name is what isPrivateMessage() tests, so a record
    // left without one is logged and does not count as private.
    if (!m->channel) {
        const Value* receiver = d.find("receiver");
        auto name = receiver && receiver->isDictionary() ? textOf(receiver->find("name")) : std::nullopt;
        if (name) {
            m->receiverName = *name;
        } else {
            XKLogger::logMessage("whisper_message_with_no_receiver_name: \"" + d.debugDescription() + "\"", "CHAT");
        }
    }
    return m;
}

const std::string& QVChatModel::plainText() const {
    // The result is cached on the first call, so message has to be final before anyone asks for
    // the plain text.
    if (!plainText_) plainText_ = XKLabel::getPlainTextFromHyperlinks(message);
    return *plainText_;
}

platform::Color QVChatModel::labelColor() const {
    // Whispers are tested first because they carry no channel, and isWorldChannel() is also true
    // for a missing channel.
    if (isPrivateMessage()) return named("whisperColor", 0x51, 0xB9, 0xC9);
    if (isWorldChannel()) return named("yellowPrimaryColor", 0xDF, 0xA8, 0x12);
    return named("greenSecondaryColor", 0x9C, 0xFF, 0x00);
}

std::string QVChatModel::displayName() const {
    if (isPrivateMessage()) {
        // Names are filled in as values, never read as a format.
        if (senderName && *senderName == QVLocalPlayerFacts::localPlayerName())
            return XKLocalizedDynamicString("(to %1$s)", {Value(receiverName)});
        return XKLocalizedDynamicString("(from %1$s)", {Value(senderName.value_or("unknown"))});
    }
    return senderName.value_or("");
}

std::string QVChatModel::displayedTimestamp() const {
    auto localizer = XKLocalizer::sharedInstance();
    return localizer ? localizer->stringfromDate(platform::Date::fromUnix(unixTimestamp), "hh:mm a") : std::string();
}

std::string QVChatModel::description() const {
    std::string s = displayedTimestamp() + " - " + senderName.value_or("");
    if (senderGuild) s += " (" + *senderGuild + ")";
    return s + " : " + message;
}

int QVChatModel::compare(const QVChatModel& a, const QVChatModel& b) {
    if (a.unixTimestamp < b.unixTimestamp) return -1;
    if (a.unixTimestamp > b.unixTimestamp) return 1;
    // One arm is an existing string and the other a temporary, so the conditional yields a copy,
    // and the reference keeps that copy alive to the end of the function.
    const std::string& ca = a.channel ? *a.channel : std::string();
    const std::string& cb = b.channel ? *b.channel : std::string();
    // Missing and empty channels both read as "" above; these two tests keep them apart, with the
    // missing one first.
    if (!a.channel && b.channel) return -1;
    if (a.channel && !b.channel) return 1;
    return ca < cb ? -1 : ca > cb ? 1 : 0;
}

// --- histories -----------------------------------------------------------------------------------

std::shared_ptr<QVChatHistory> QVChatHistory::initWithChatHistory(const std::shared_ptr<QVChatHistory>& other) {
    // Copies the list but shares the records; later inserts into either history do not show in the
    // other. A null argument gives an empty history.
    auto h = create();
    if (other) h->array_ = other->array_;
    return h;
}

void QVChatHistory::insertChatModel(const std::shared_ptr<QVChatModel>& model) {
    if (!model) return;
    // With times 10 and 20 held, a record at 20 is appended and one at 15 goes to index 1.
    // Arrivals that tie with the newest therefore stay in arrival order. Nothing checks for
    // duplicates, so a record inserted twice is held twice.
    const double newest = array_.empty() ? 0 : array_.back()->unixTimestamp;
    if (model->unixTimestamp >= newest) {
        array_.push_back(model);
        return;
    }
    auto at = std::lower_bound(array_.begin(), array_.end(), model,
                               [](const std::shared_ptr<QVChatModel>& a, const std::shared_ptr<QVChatModel>& b) {
                                   return QVChatModel::compare(*a, *b) < 0;
                               });
    array_.insert(at, model);
}

void QVChatHistory::removeOldestChatModel() {
    if (!array_.empty()) array_.erase(array_.begin());
}

void QVChatHistory::mergeWithChatHistory(const std::shared_ptr<QVChatHistory>& other) {
    // Both lists must already be ascending. Times 1, 3 merged with 3, 4 give 1, 3, 3, 4, the first
    // 3 being this history's own. The other history is left as it was.
    if (!other || other->array_.empty()) return;
    if (array_.empty()) {
        array_ = other->array_;
        return;
    }
    std::vector<std::shared_ptr<QVChatModel>> merged;
    merged.reserve(array_.size() + other->array_.size());
    std::size_t i = 0, j = 0;
    // These refer to the live lists, so array_ is replaced only after the last read from them.
    const auto& a = array_;
    const auto& b = other->array_;
    while (i < a.size() && j < b.size()) {
        if (a[i]->unixTimestamp <= b[j]->unixTimestamp)
            merged.push_back(a[i++]);
        else
            merged.push_back(b[j++]);
    }
    // The loop ends when one list runs out, so just one of these two inserts has anything to add.
    merged.insert(merged.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    merged.insert(merged.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
    array_ = std::move(merged);
}

std::string QVChatHistory::description() const {
    std::string s = "(";
    for (std::size_t i = 0; i < array_.size(); ++i) s += (i ? ",\n    " : "\n    ") + array_[i]->description();
    return s + "\n)";
}

// --- the whisper inbox ---------------------------------------------------------------------------

std::shared_ptr<QVMessagesInbox> QVMessagesInbox::create() {
    auto inbox = std::make_shared<QVMessagesInbox>();
    // fullHistory_ is null until clear() makes it, and addChatModel() uses it without a test.
    inbox->clear();
    return inbox;
}

// The read mark is written and looked up under this key, so a changed prefix would no longer find
// marks stored under the old one.
std::string QVMessagesInbox::keyFromPlayerName(const std::string& name) { return "last_read_message_timestamp_" + name; }

void QVMessagesInbox::clear() {
    // The full history is replaced, not emptied, so a caller still holding the old one keeps its
    // contents. Stored read marks are not touched.
    players_.clear();
    fullHistory_ = QVChatHistory::create();
    lookupTable_.clear();
    unreadMessages_ = 0;
}

void QVMessagesInbox::loadHistory(const platform::Array& messages) {
    clear();
    for (const auto& d : messages) addChatModel(QVChatModel::initWithDictionary(d), false);
    // Has to come last: adding counts each whisper from someone else as unread, whatever its mark.
    // Five loaded with three at or below their marks count as 5 until this makes it 2.
    updateUnreadMessages();
}

void QVMessagesInbox::addChatModel(const std::shared_ptr<QVChatModel>& model, bool dispatchEvent) {
    if (!model) return;
    if (auto manager = QVChatManager::sharedInstance(); manager && manager->isBlocked(*model)) return;
    // The partner is the other side of the conversation: the sender for a whisper addressed to the
    // local player, the receiver for one the player wrote.
    const std::string partner =
        model->receiverName == QVLocalPlayerFacts::localPlayerName() ? model->senderName.value_or("") : model->receiverName;
    // The lookup creates a null entry for a new partner, which is how each name enters players_
    // once, in order of first contact.
    auto& conversation = lookupTable_[partner];
    if (!conversation) {
        conversation = QVChatHistory::create();
        players_.push_back(partner);
    }
    conversation->insertChatModel(model);
    fullHistory_->insertChatModel(model);
    if (model->senderId.value_or("") != QVLocalPlayerFacts::localPlayerId()) {
        // On equal times the later arrival wins. The reference is weak, so it lapses once nothing
        // else holds the record.
        auto last = lastMessageReceived_.lock();
        if (!last || last->unixTimestamp <= model->unixTimestamp) lastMessageReceived_ = model;
        if (unreadMessages_ < UINT32_MAX) ++unreadMessages_;
    }
    // Sent after the lists and the count are updated, so a listener that reads the inbox already
    // finds this whisper in it.
    if (dispatchEvent) QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgMessageInboxReceivedEvent>(model));
}

std::shared_ptr<QVChatHistory> QVMessagesInbox::messagesForPlayer(const std::string& name) const {
    auto it = lookupTable_.find(name);
    return it == lookupTable_.end() ? nullptr : it->second;
}

std::uint32_t QVMessagesInbox::unreadMessagesForPlayer(const std::string& name) const {
    auto conversation = messagesForPlayer(name);
    if (!conversation) return 0;
    const double mark = QVLocalData::timestampForKey(keyFromPlayerName(name));
    const std::string self = QVLocalPlayerFacts::localPlayerId();
    std::uint32_t n = 0;
    const auto& a = conversation->array();
    // Walks back from the newest and can stop at the first record at or below the mark because the
    // list is ascending. With mark 20 and times 10, 20, 21, 25 from the partner, the result is 2.
    // The player's own whispers are passed over.
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        if ((*it)->unixTimestamp <= mark) break;
        if ((*it)->senderId.value_or("") != self) ++n;
    }
    return n;
}

void QVMessagesInbox::updateUnreadMessages() {
    // Summed in 64 bits and then clamped, so a huge total stays at the maximum instead of wrapping
    // to a small number.
    std::uint64_t sum = 0;
    for (const auto& p : players_) sum += unreadMessagesForPlayer(p);
    unreadMessages_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

void QVMessagesInbox::readAllMessagesForPlayer(const std::string& name) {
    auto conversation = messagesForPlayer(name);
    if (!conversation) return;
    if (auto newest = conversation->mostRecentChatModel()) QVLocalData::setTimestamp(newest->unixTimestamp, keyFromPlayerName(name));
    // Recounted from the marks rather than lowered by this conversation's count: a pushed whisper
    // at or below a mark (two whispers in one second) was counted on arrival but never by a
    // conversation, and would keep the badge up with nothing left to read.
    updateUnreadMessages();
}

void QVMessagesInbox::readAllMessages() {
    for (const auto& p : players_) readAllMessagesForPlayer(p);
    unreadMessages_ = 0;
}

std::vector<std::string> QVMessagesInbox::getSortedPlayers() const {
    // Sorts a copy, newest conversation first; the stable sort keeps partners with equal times in
    // order of first contact, and players_ itself is unchanged.
    std::vector<std::string> sorted = players_;
    auto newest = [this](const std::string& p) {
        auto c = messagesForPlayer(p);
        auto m = c ? c->mostRecentChatModel() : nullptr;
        return m ? m->unixTimestamp : 0.0;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) { return newest(a) > newest(b); });
    return sorted;
}
