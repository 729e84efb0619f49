/*
 * Lets an object run attached actions before and after one of its own operations, with the
 * attachment points named by text such as will- or did- plus an operation and a registered action
 * type. A name is split by the parser, which looks through a lock-guarded list of types, and the
 * result picks a slot in the host's action table. Running an operation stores its body, starts the
 * will-actions, and goes on to the body and the did-actions once no will-action is pending. The
 * property descriptors at the end expose the same slots to decoding, so a configuration key that
 * parses as an action name attaches an action to its owner. Types must be registered before names
 * that use them can parse.
 */
#include "kit/config/XKImplicitActions.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

using platform::ObjectPtr;
using platform::Value;

namespace xkimplicit {
namespace {
struct Types {
    std::shared_mutex mutex;
    std::vector<std::string> list;
};
// A function-local static is built on first use, so a registration made during static
// initialisation already finds a constructed list.
Types& types() {
    static Types t;
    return t;
}
}  // namespace

void registerActionType(const std::string& type) {
    auto& t = types();
    std::unique_lock lock(t.mutex);
    // Registration order is kept because parseName tries the types in that order; registering a
    // type twice changes nothing.
    if (std::find(t.list.begin(), t.list.end(), type) == t.list.end()) t.list.push_back(type);
}
// Returns a copy taken under the shared lock, so callers can iterate without holding the mutex
// while another thread registers.
std::vector<std::string> actionTypes() {
    auto& t = types();
    std::shared_lock lock(t.mutex);
    return t.list;
}
std::size_t actionTypeCount() { return actionTypes().size(); }

// Strips a registered type from the end of the name, then a prefix from the front. With
// "SoundAction" registered, "willOpenSoundAction" gives head "willOpen", operation "open" and will
// set. The first type that fits wins: if "Action" was registered earlier, the same name gives type
// "Action" and operation "openSound".
std::optional<ActionName> parseName(std::string_view name) {
    for (const std::string& type : actionTypes()) {
        if (name.size() <= type.size() || name.substr(name.size() - type.size()) != type) continue;
        std::string_view head = name.substr(0, name.size() - type.size());
        ActionName out;
        out.type = type;
        std::string_view rest;
        if (head.starts_with("setWill")) out.will = out.setter = true, rest = head.substr(7);
        else if (head.starts_with("setDid")) out.setter = true, rest = head.substr(6);
        else if (head.starts_with("will")) out.will = true, rest = head.substr(4);
        else if (head.starts_with("did")) rest = head.substr(3);
        else continue;
        // A bare prefix such as "didSoundAction" names no operation, so this type is passed over
        // and the next one is tried.
        if (rest.empty()) continue;
        out.operation = std::string(rest);
        out.operation[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.operation[0])));
        return out;
    }
    return std::nullopt;
}
}  // namespace xkimplicit

using namespace xkimplicit;

// --- hosts ---------------------------------------------------------------------------------------

ObjectPtr XKImplicitActionHost::self() {
    // The host is a side base, so this cross-casts to the object that holds it; a host that is no
    // platform object gives null.
    auto* o = dynamic_cast<platform::Object*>(this);
    return o ? o->shared_from_this() : nullptr;
}

// Files the action under its operation and type, replacing an earlier one in that slot; a null
// action empties the slot. Names that don't parse and setter names are ignored.
void XKImplicitActionHost::addImplicitAction(const ObjectPtr& action, std::string_view name) {
    auto parsed = parseName(name);
    if (!parsed || parsed->setter) return;
    const std::string key = parsed->will ? willKey(parsed->operation) : didKey(parsed->operation);
    if (!action) {
        auto it = actionDictionary_.find(key);
        // This can leave an empty inner table behind, which is why performImplicitOperation also
        // tests for emptiness.
        if (it != actionDictionary_.end()) it->second.erase(parsed->type);
        return;
    }
    if (!dynamic_cast<XKImplicitAction*>(action.get())) {
        platform::logWarning("%s is not an implicit action; %.*s ignored", action->className().c_str(), static_cast<int>(name.size()),
                             name.data());
        return;
    }
    actionDictionary_[key][parsed->type] = action;
    if (!parsed->will) return;
    ObjectPtr me = self();
    if (!me) return;
    // The last will-action to finish continues the operation.
    std::weak_ptr<platform::Object> weakMe = me;
    const std::string op = parsed->operation;
    // Only notifications sent by this action are observed. The closure holds the host weakly, so
    // it does not keep the host alive by itself.
    platform::NotificationCenter::defaultCenter().addObserver(
        me, kXKImplicitActionDidFinishNotification,
        [weakMe, op](const platform::Notification&) {
            if (auto strong = weakMe.lock())
                if (auto* host = dynamic_cast<XKImplicitActionHost*>(strong.get())) host->performImplicitPostActions(op);
        },
        action);
}

ObjectPtr XKImplicitActionHost::implicitActionForName(std::string_view name) const {
    auto parsed = parseName(name);
    if (!parsed || parsed->setter) return nullptr;
    auto it = actionDictionary_.find(parsed->will ? willKey(parsed->operation) : didKey(parsed->operation));
    if (it == actionDictionary_.end()) return nullptr;
    auto a = it->second.find(parsed->type);
    return a == it->second.end() ? nullptr : a->second;
}

// Takes a finished table key, as made by willKey or didKey, not a bare operation name. An unknown
// key counts as nothing pending.
bool XKImplicitActionHost::hasPendingImplicitActionsForCmdKey(const std::string& key) const {
    auto it = actionDictionary_.find(key);
    if (it == actionDictionary_.end()) return false;
    for (const auto& [type, a] : it->second)
        if (auto* act = dynamic_cast<XKImplicitAction*>(a.get()); act && act->pending()) return true;
    return false;
}

void XKImplicitActionHost::performImplicitOperation(const std::string& op, std::function<void()> own) {
    // The body is stored first because a will-action may finish inside its own perform call, and
    // the continuation looks the body up here.
    own_[op] = std::move(own);
    auto it = actionDictionary_.find(willKey(op));
    if (shouldRunImplicitActions() && it != actionDictionary_.end() && !it->second.empty()) {
        auto actions = it->second;  // an action may finish at once and change the table
        ObjectPtr me = self();
        // All are marked pending before the first one starts. With two actions, if the first
        // finishes at once, the second still counts as pending and the operation waits for it;
        // marking them one by one would let the body run too early.
        for (const auto& [type, a] : actions) dynamic_cast<XKImplicitAction&>(*a).setPending(true);
        for (const auto& [type, a] : actions) dynamic_cast<XKImplicitAction&>(*a).performActionWithTarget(me);
        return;
    }
    performImplicitPostActions(op);
}

// Reached directly when there is nothing to wait for, and from each will-action's finish
// notification; it returns early until the last one is done.
void XKImplicitActionHost::performImplicitPostActions(const std::string& op) {
    if (hasPendingImplicitActionsForCmdKey(willKey(op))) return;
    auto ownIt = own_.find(op);
    // The body is copied out because running it may start the same operation again and overwrite
    // the stored entry.
    std::function<void()> own = ownIt == own_.end() ? nullptr : ownIt->second;
    auto it = actionDictionary_.find(didKey(op));
    // The did-actions are also a snapshot, so changes the body makes to the table don't affect
    // this run. They are marked pending before the body runs and started only after it returns.
    Actions did = it == actionDictionary_.end() ? Actions{} : it->second;
    for (const auto& [type, a] : did) dynamic_cast<XKImplicitAction&>(*a).setPending(true);
    if (own) own();
    ObjectPtr me = self();
    for (const auto& [type, a] : did) dynamic_cast<XKImplicitAction&>(*a).performActionWithTarget(me);
}

// --- the member ----------------------------------------------------------------------------------

namespace {
XKImplicitActionHost* hostOf(platform::Object& owner, const std::string& name) {
    auto* host = dynamic_cast<XKImplicitActionHost*>(&owner);
    if (!host) platform::logWarning("%s takes no implicit actions; %s ignored", owner.className().c_str(), name.c_str());
    return host;
}

// Decodes an action object in place and attaches it when its object closes.
class ActionDelegate final : public XKObjectDelegate {
public:
    // Holds strong references to both the action and the owner while decoding is under way.
    ActionDelegate(ObjectPtr action, ObjectPtr owner, std::string name)
        : XKObjectDelegate(std::move(action), true), owner_(std::move(owner)), name_(std::move(name)) {}
    void willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& key) override {
        // The base class closes the object first; only then does the host receive the action.
        XKObjectDelegate::willCloseObjectForKey(d, key);
        if (auto* host = dynamic_cast<XKImplicitActionHost*>(owner_.get())) host->addImplicitAction(object(), name_);
    }

private:
    ObjectPtr owner_;
    std::string name_;
};
}  // namespace

XKImplicitActionPropertyDescriptor::XKImplicitActionPropertyDescriptor(std::string name, std::string actionClassName)
    : XKPropertyDescriptor(std::move(name), '@', Kind::Wrapped, "id"), actionClassName_(std::move(actionClassName)) {
    // Copied from the member, since the parameter has already been moved from.
    propClassName_ = actionClassName_;
}

Value XKImplicitActionPropertyDescriptor::objectValueForOwner(const platform::Object& owner) const {
    auto* host = dynamic_cast<const XKImplicitActionHost*>(&owner);
    return host ? Value(host->implicitActionForName(name_)) : Value();
}

void XKImplicitActionPropertyDescriptor::setObjectValue(platform::Object& owner, const Value& value) const {
    // A value that is not an object becomes a null action, which clears the slot instead of
    // failing.
    if (auto* host = hostOf(owner, name_)) host->addImplicitAction(value.isObject() ? value.object() : nullptr, name_);
}

void XKImplicitActionPropertyDescriptor::setStringValue(platform::Object& owner, std::string_view s, const XKPropertyKey&) const {
    // A configuration name: the action is made from it.
    const platform::ClassInfo* cls = platform::ClassRegistry::shared().find(actionClassName_);
    // The class pointer is dereferenced on the next line, so raise must not return here.
    if (!cls) raise("Bad type conversion from string requested for class %s, key %s", owner);
    setObjectValue(owner, Value(xkCreateInstanceWithString(*cls, s)));
}

void XKImplicitActionPropertyDescriptor::setNullValue(platform::Object& owner, const XKPropertyKey&) const { setObjectValue(owner, Value()); }

void XKImplicitActionPropertyDescriptor::setValueFromObject(platform::Object& owner, const Value& object, std::string_view keyName) const {
    setObjectValue(owner, xk::valueOfObjectForKeyName(object, keyName));
}

// Creates the action before its content is decoded. A class name given in the key takes precedence
// over the descriptor's default class; an owner that can't host actions gets a null delegate and a
// logged warning.
XKDelegatePtr XKImplicitActionPropertyDescriptor::wrapperForOwner(platform::Object& owner, const XKPropertyKey& key) const {
    if (!hostOf(owner, name_)) return std::make_shared<XKNullDelegate>();
    ObjectPtr action = key.hasClassName() ? xkCreateRegisteredInstance(key.className) : xkCreateRegisteredInstance(actionClassName_);
    if (!action) raise("Nil object created for class %s, key %s", owner);
    return std::make_shared<ActionDelegate>(action, owner.shared_from_this(), name_);
}

namespace {
// Makes descriptors on demand for keys that parse as action names. The class argument is ignored,
// so one descriptor per key name serves all owner classes, and the default class is "XK" plus the
// type: "didOpenSoundAction" leads to "XKSoundAction".
const XKPropertyDescriptor* implicitActionProperty(const platform::ClassInfo&, std::string_view keyName) {
    auto parsed = parseName(keyName);
    if (!parsed || parsed->setter) return nullptr;
    static std::mutex mutex;
    // The table is never destroyed and entries are never removed, so the raw pointers handed out
    // stay valid until the process ends, even during static destruction.
    static auto* made = new std::unordered_map<std::string, std::shared_ptr<XKImplicitActionPropertyDescriptor>>;
    std::lock_guard lock(mutex);
    auto& slot = (*made)[std::string(keyName)];
    // Only successful parses reach the table, so a key refused earlier can still succeed once its
    // type is registered.
    if (!slot) slot = std::make_shared<XKImplicitActionPropertyDescriptor>(std::string(keyName), "XK" + parsed->type);
    return slot.get();
}
}  // namespace

void xkInstallImplicitActions() { XKClassDescriptor::setDynamicPropertyProvider(&implicitActionProperty); }
