/*
 * Carries out the reply recipes that commands declare, turning one server reply into either a
 * success call with picked arguments or a single refusal. Entries are checked first, then the
 * reply is fanned out to the model, then the arguments are picked and handed over. qvReplyEntry
 * judges one entry at a time, and the helpers above it word the log line and send the refusal.
 */
#include "game/commands/QVCatalogueCommand.h"

#include "game/commands/QVPlayerSyncCommand.h"
#include "game/records/QVCheckedRecord.h"
#include "platform/Log.h"

using platform::Value;

namespace {
// A boolean passes as a Number. An Object must be non-null and, when the entry names a class, of
// that class or a subclass.
bool hasType(const Value& v, const QVReplyEntry& e) {
    switch (e.type) {
        case QVReplyType::Any: return true;
        case QVReplyType::Dictionary: return v.isDictionary();
        case QVReplyType::Array: return v.isArray();
        case QVReplyType::String: return v.isString();
        case QVReplyType::Number: return v.isNumber() || v.isBool();
        case QVReplyType::Object: {
            if (!v.isObject() || !v.object()) return false;
            return !e.cls || v.object()->classInfo().isSubclassOf(*e.cls);
        }
    }
    return false;
}

// The first malformed field of a record, or of a record in a list; empty when there is none.
std::string malformedField(const Value& v) {
    // Lists are searched depth first, so a bad record inside a nested list is found too; an empty
    // list has nothing malformed.
    if (v.isArray()) {
        for (const auto& e : v.array())
            if (auto f = malformedField(e); !f.empty()) return f;
        return {};
    }
    const auto fields = qvMalformedFieldsOf(v);
    return fields.empty() ? std::string() : fields.front();
}

// Why an entry fails its check, for the log: its key, or the record's field that is malformed.
std::string failureOf(const Value& reply, const QVReplyEntry& e) {
    const Value* v = reply.isDictionary() && !e.key.empty() ? reply.find(e.key) : nullptr;
    if (v && hasType(*v, e)) {
        if (auto f = malformedField(*v); !f.empty()) return "\"" + e.key + "\": its \"" + f + "\" is malformed";
    }
    if (!v) return "\"" + e.key + "\" is missing";
    return "\"" + e.key + "\" is malformed (" + Value::kindName(v->kind()) + ")";
}

// The error goes to the command before the popup is tried. The popup is skipped for silent reasons
// and when the presenter no longer exists.
void refuse(QVCommand& command, const QVReplyRecipe& recipe, const Value& reply, const QVReplyEntry& e) {
    platform::logWarning("%s.%s: the reply's %s; refused as %s", command.serviceName.c_str(), command.methodName.c_str(),
                         failureOf(reply, e).c_str(), recipe.refusal.c_str());
    command.sendErrorResultWithReason(recipe.refusal);
    if (recipe.popupOnRefusal && !QVCommand::isSilentReason(recipe.refusal))
        if (auto p = QVCommandHost::presenter().lock()) p->showErrorPopup(recipe.refusal);
}
}  // namespace

std::optional<Value> qvReplyEntry(const Value& reply, const QVReplyEntry& e) {
    // An engaged optional holding a null Value means "hand over null", while nullopt means
    // "refuse"; a nil entry can therefore never fail.
    if (e.nil) return Value();
    if (e.key.empty()) {
        if (e.required && reply.isNull()) return std::nullopt;
        return reply;
    }
    const Value* v = reply.isDictionary() ? reply.find(e.key) : nullptr;
    // Malformed fields are checked here for required entries alone; an optional record of the
    // right type is handed on even with bad fields.
    if (v && hasType(*v, e) && (!e.required || malformedField(*v).empty())) return *v;
    if (e.required) return std::nullopt;
    return Value();
}

void qvApplyReplyRecipe(QVCommand& command, const QVReplyRecipe& recipe, const Value& reply) {
    // These checks come before the fan-out so that a refused reply leaves the model as it was.
    for (const auto& e : recipe.checksFirst) {
        if (!qvReplyEntry(reply, e)) {
            refuse(command, recipe, reply, e);
            return;
        }
    }
    if (recipe.fanOut && !recipe.successFirst) QVServicesCommon::handleResponseWithDictionary(reply, *recipe.fanOut);
    bool sync = false;
    for (const auto& e : recipe.syncWhenMalformed) {
        const Value* v = reply.isDictionary() ? reply.find(e.key) : nullptr;
        // An absent entry is no reason to sync; it must be present and either of the wrong type or
        // malformed.
        if (!v || (hasType(*v, e) && malformedField(*v).empty())) continue;
        platform::logWarning("%s.%s: the reply's %s; the player is synced", command.serviceName.c_str(), command.methodName.c_str(),
                             failureOf(reply, e).c_str());
        sync = true;
    }
    // One sync is enough however many entries were malformed.
    if (sync) QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::vector<Value> args;
    for (const auto& e : recipe.arguments) {
        // Unless successFirst is set, the fan-out has already run, so a refusal here does not undo
        // what the model took in.
        auto v = qvReplyEntry(reply, e);
        if (!v) {
            refuse(command, recipe, reply, e);
            return;
        }
        args.push_back(std::move(*v));
    }
    command.communicateSuccess(args);
    if (recipe.fanOut && recipe.successFirst) QVServicesCommon::handleResponseWithDictionary(reply, *recipe.fanOut);
}
