#pragma once
// src/game/commands: the command road's game commands and their delegate protocols. Above core, data
// and records only.
//
// The shape every simple game command shares: a service, a method and a positional parameter
// list, and a reply recipe read left to right (fan the reply out to the model, check and pick
// entries, hand them to the target's success operation). A command class declares its recipe
// and its constructor; the base does the rest.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Value.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

// What an entry of the reply must be.
enum class QVReplyType { Any, Dictionary, Array, String, Number, Object };

// One argument of the success operation: an entry of the reply, or the whole reply.
struct QVReplyEntry {
    std::string key;  // empty: the whole reply
    QVReplyType type = QVReplyType::Any;
    const platform::ClassInfo* cls = nullptr;  // the record class, for Object
    bool required = false;                     // missing or of another type: "BAD_RESPONSE"
    bool nil = false;                          // no value: the operation receives null
};

namespace qvreply {
inline QVReplyEntry whole() { return {}; }
inline QVReplyEntry nil() { return {{}, QVReplyType::Any, nullptr, false, true}; }
inline QVReplyEntry need(std::string key, QVReplyType t) { return {std::move(key), t, nullptr, true}; }
inline QVReplyEntry opt(std::string key, QVReplyType t) { return {std::move(key), t, nullptr, false}; }
inline QVReplyEntry plain(std::string key) { return {std::move(key), QVReplyType::Any, nullptr, false}; }
template <class C>
QVReplyEntry needRecord(std::string key) {
    return {std::move(key), QVReplyType::Object, &C::staticClassInfo(), true};
}
template <class C>
QVReplyEntry optRecord(std::string key) {
    return {std::move(key), QVReplyType::Object, &C::staticClassInfo(), false};
}
}  // namespace qvreply

struct QVReplyRecipe {
    // The service type of the fan-out, or none.
    std::optional<int> fanOut = qvservicetype::kOrdinary;
    // Entries checked before the fan-out (nothing reaches the model when one fails).
    std::vector<QVReplyEntry> checksFirst;
    // The success operation's arguments, checked after the fan-out.
    std::vector<QVReplyEntry> arguments;
    // The base's handling: the success operation with the whole reply, no fan-out.
    bool base = false;
    // The success operation runs before the fan-out.
    bool successFirst = false;
    // The reason a failed check reports.
    std::string refusal = "BAD_RESPONSE";
    // Records that, present but malformed, leave the model behind the server: the reply still
    // counts as done, and the player is synced so that the screens catch up.
    std::vector<QVReplyEntry> syncWhenMalformed = {};
    // A failed check also shows the refusal's error popup.
    bool popupOnRefusal = false;

    static QVReplyRecipe fanOutOnly() { return {}; }
    static QVReplyRecipe successThenFanOut(std::vector<QVReplyEntry> args) {
        QVReplyRecipe r{qvservicetype::kOrdinary, {}, std::move(args), false};
        r.successFirst = true;
        return r;
    }
    static QVReplyRecipe baseHandling() { return {std::nullopt, {}, {}, true}; }
    static QVReplyRecipe noFanOut(std::vector<QVReplyEntry> args) { return {std::nullopt, {}, std::move(args), false}; }
    static QVReplyRecipe fanOutThen(std::vector<QVReplyEntry> args) { return {qvservicetype::kOrdinary, {}, std::move(args), false}; }
    static QVReplyRecipe fanOutSyncingWhenMalformed(std::vector<QVReplyEntry> records) {
        QVReplyRecipe r;
        r.syncWhenMalformed = std::move(records);
        return r;
    }
    // Checked before the fan-out and handed on; a failure shows the error popup.
    static QVReplyRecipe checkedWithPopup(std::vector<QVReplyEntry> args) {
        QVReplyRecipe r{qvservicetype::kOrdinary, args, args, false};
        r.popupOnRefusal = true;
        return r;
    }
};

// The entry of `reply` the recipe asks for; nullopt when a required one is missing or of another
// type, or is a record (or a list holding one) with malformed fields. An optional entry of another
// type reads as null.
std::optional<platform::Value> qvReplyEntry(const platform::Value& reply, const QVReplyEntry& entry);

// Runs a recipe for a command: fan-out, checks, success operation (or "BAD_RESPONSE").
void qvApplyReplyRecipe(QVCommand& command, const QVReplyRecipe& recipe, const platform::Value& reply);

// Positional parameter lists: 32-bit integers, strings, booleans, doubles and values as given.
namespace qvparams {
inline platform::Value element(std::int32_t v) { return platform::Value(v); }
inline platform::Value element(std::uint32_t v) { return platform::Value(static_cast<std::int64_t>(v)); }
inline platform::Value element(bool v) { return platform::Value(v); }
inline platform::Value element(double v) { return platform::Value(v); }
inline platform::Value element(const std::string& v) { return platform::Value(v); }
inline platform::Value element(const char* v) { return platform::Value(v); }
inline platform::Value element(const platform::Value& v) { return v; }
inline platform::Value element(const platform::Array& v) { return platform::Value(v); }
// A value that may be absent: null on the wire.
inline platform::Value element(const std::optional<std::int32_t>& v) { return v ? platform::Value(*v) : platform::Value(); }
inline platform::Value element(const std::optional<std::string>& v) { return v ? platform::Value(*v) : platform::Value(); }
}  // namespace qvparams

template <class... A>
platform::Value qvParams(const A&... a) {
    return platform::Value(platform::Array{qvparams::element(a)...});
}
// No parameter list at all (different on the wire from an empty one).
inline platform::Value qvNoParams() { return platform::Value(); }

// Makes a command of class C with its own initialiser, then sends it.
template <class C, class... A>
std::shared_ptr<C> qvInitAndSend(const std::shared_ptr<platform::Object>& delegate, const A&... args) {
    auto c = std::make_shared<C>();
    c->initWithDelegate(delegate, args...);
    c->send();
    return c;
}

// A command whose reply handling is its recipe.
template <class Base>
class QVCatalogueCommand : public Base {
public:
    virtual const QVReplyRecipe& recipe() const = 0;
    void sendSuccessResultWithDictionary(const platform::Value& reply) override {
        if (recipe().base) {
            Base::sendSuccessResultWithDictionary(reply);
            return;
        }
        qvApplyReplyRecipe(*this, recipe(), reply);
    }

protected:
    // Creates, initialises and sends a command of class C.
    template <class C, class P, class... S, class... E>
    static std::shared_ptr<C> sendTo(const std::shared_ptr<platform::Object>& delegate, void (P::*success)(S...), void (P::*error)(E...),
                                     std::string service, std::string method, platform::Value parameters) {
        return QVCommand::sendCommandWithTarget<C>(delegate, qvSelector(success), qvSelector(error), std::move(service), std::move(method),
                                                   std::move(parameters));
    }
    // Makes a command of class C with its own initialiser, then sends it.
    template <class C, class... A>
    static std::shared_ptr<C> initAndSend(const std::shared_ptr<platform::Object>& delegate, const A&... args) {
        return qvInitAndSend<C>(delegate, args...);
    }
    // What an initialiser sets for every command: the target's two operations and the call.
    template <class P, class... S, class... E>
    void initWithDelegateAndCall(const std::shared_ptr<platform::Object>& delegate, void (P::*success)(S...), void (P::*error)(E...),
                                 std::string service, std::string method, platform::Value parameters) {
        this->initWithTarget(delegate, qvSelector(success), qvSelector(error), std::move(service), std::move(method), std::move(parameters));
    }
    // Only initialises: the caller sets its own fields, then sends.
    template <class C, class P, class... S, class... E>
    static std::shared_ptr<C> make(const std::shared_ptr<platform::Object>& delegate, void (P::*success)(S...), void (P::*error)(E...),
                                   std::string service, std::string method, platform::Value parameters) {
        auto c = std::make_shared<C>();
        c->initWithTarget(delegate, qvSelector(success), qvSelector(error), std::move(service), std::move(method), std::move(parameters));
        return c;
    }
};

// The recipe of a class, defined once in its source file.
#define QV_COMMAND_RECIPE(Cls, ...)                          \
    const QVReplyRecipe& Cls::recipe() const {               \
        static const QVReplyRecipe r = __VA_ARGS__;          \
        return r;                                            \
    }
