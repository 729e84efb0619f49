#include "game/commands/QVCatalogueCommand.h"

using platform::Value;

namespace {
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
}  // namespace

std::optional<Value> qvReplyEntry(const Value& reply, const QVReplyEntry& e) {
    if (e.nil) return Value();
    if (e.key.empty()) {
        if (e.required && reply.isNull()) return std::nullopt;
        return reply;
    }
    const Value* v = reply.isDictionary() ? reply.find(e.key) : nullptr;
    if (v && hasType(*v, e)) return *v;
    if (e.required) return std::nullopt;
    return Value();
}

void qvApplyReplyRecipe(QVCommand& command, const QVReplyRecipe& recipe, const Value& reply) {
    for (const auto& e : recipe.checksFirst) {
        if (!qvReplyEntry(reply, e)) {
            command.sendErrorResultWithReason(recipe.refusal);
            return;
        }
    }
    if (recipe.fanOut && !recipe.successFirst) QVServicesCommon::handleResponseWithDictionary(reply, *recipe.fanOut);
    std::vector<Value> args;
    for (const auto& e : recipe.arguments) {
        auto v = qvReplyEntry(reply, e);
        if (!v) {
            command.sendErrorResultWithReason(recipe.refusal);
            return;
        }
        args.push_back(std::move(*v));
    }
    command.communicateSuccess(args);
    if (recipe.fanOut && recipe.successFirst) QVServicesCommon::handleResponseWithDictionary(reply, *recipe.fanOut);
}
