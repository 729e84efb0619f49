/*
 * Turns short textual command lists into queued method calls on objects, and runs such lists when
 * a named event's predicate holds. A list is split into commands, each command's target is
 * resolved to an object, and the call is queued only if that object's class offers the method;
 * flushQueue then makes the calls in order. Triggers sit on top: launching an event evaluates its
 * triggers, and those that hold pass their command text down the same path. The queue, the
 * flushing flag and the dialog lookups live in one process-wide state without a lock, so callers
 * have to keep to one thread.
 */
#include "kit/config/XKCommandCenter.h"

#include <mutex>

#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKImplicitActions.h"
#include "kit/config/XKPlayer.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/URLOpener.h"

using platform::Dictionary;
using platform::ObjectPtr;
using platform::Value;

PLATFORM_CLASS_IMPL(XKInternalCommand, platform::Object)
PLATFORM_CLASS_IMPL(XKTrigger, platform::Object)
PLATFORM_CLASS_IMPL(XKTriggerManager, platform::Object)

std::shared_ptr<XKInternalCommand> XKInternalCommand::commandForFunc(std::string func, ObjectPtr target, Dictionary params) {
    auto c = std::make_shared<XKInternalCommand>();
    c->func_ = std::move(func);
    c->target_ = std::move(target);
    c->params_ = std::move(params);
    return c;
}

namespace {
// dialogClasses holds addresses, so a class matches only through the same ClassInfo object that
// was registered.
struct CenterState {
    std::deque<std::shared_ptr<XKInternalCommand>> queue;
    bool flushing = false;
    std::shared_ptr<XKCommandDialogSource> dialogs;
    std::unordered_set<const platform::ClassInfo*> dialogClasses;
};
CenterState& state() {
    static CenterState s;
    return s;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, and callers can check the exact part count.
std::vector<std::string> splitAll(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(sep, start);
        parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Searches from the start again after each removal, so an occurrence formed by the joined ends
// goes too. `what` must not be empty: it would be found at 0 forever.
std::string removeAll(std::string s, std::string_view what) {
    for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
    return s;
}

// A value at a key path of an object: members through the property descriptors, dictionaries by key.
Value valueAtKeyPath(Value scope, std::string_view path) {
    // For "a.b" the first pass reads "a" from the scope and the second reads "b" from that result.
    // A null on the way ends the walk and is the answer; an empty path gives the scope itself.
    while (!path.empty() && !scope.isNull()) {
        std::size_t dot = path.find('.');
        std::string_view head = path.substr(0, dot);
        scope = xkexpr::memberValue(scope, head);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return scope;
}

bool isDialogClass(const platform::ClassInfo& cls) {
    auto& s = state();
    if (s.dialogClasses.count(&cls)) return true;
    return s.dialogs && s.dialogs->isDialogClass(cls);
}
}  // namespace

void XKCommandCenter::setDialogSource(std::shared_ptr<XKCommandDialogSource> source) { state().dialogs = std::move(source); }
void XKCommandCenter::registerDialogClass(const platform::ClassInfo& cls) { state().dialogClasses.insert(&cls); }
const std::deque<std::shared_ptr<XKInternalCommand>>& XKCommandCenter::commandQueue() { return state().queue; }

bool XKCommandCenter::executeURLCommand(const std::string& command, const ObjectPtr& sender) {
    // Once the platform accepts the text as a link, the result of opening it is final; a failed
    // opening does not fall back to the command list.
    if (platform::URLOpener::canOpenURL(command)) return platform::URLOpener::openURL(command);
    return executeCommand(command, sender);
}

// The result tells only that something was queued, not how the calls went. From inside a running
// command the flush returns at once, and the new calls run later in the outer loop.
bool XKCommandCenter::executeCommand(const std::string& command, const ObjectPtr& sender) {
    bool queued = queueCommand(command, sender);
    flushQueue();
    return queued;
}

// In "show?target=A/B,hide?target=self" commas part the commands, "?" parts name from arguments,
// "&" parts arguments and "/" parts the classes to show. A malformed command is logged and skipped
// while the others still count.
bool XKCommandCenter::queueCommand(const std::string& list, const ObjectPtr& sender) {
    bool any = false;
    for (const std::string& command : splitAll(list, ',')) {
        auto parts = splitAll(command, '?');
        if (parts.size() != 2) {
            platform::logError("Button tapCommand ERROR - Invalid command format: %s", command.c_str());
            continue;
        }
        const std::string name = removeAll(parts[0], "Command.");
        Dictionary params;
        for (const std::string& argument : splitAll(parts[1], '&')) {
            auto kv = splitAll(argument, '=');
            // An argument needs exactly one "=": "a=b=c" splits into three and is dropped, but its
            // command goes on with the remaining arguments.
            if (kv.size() != 2) {
                platform::logError("Button tapCommand ERROR - Invalid argument format: %s", argument.c_str());
                continue;
            }
            params.set(kv[0], Value(kv[1]));
        }
        const std::string target = params.get<std::string>("target").value_or("");
        // An object that already resolves wins, so "show" on an open dialog calls that dialog
        // instead of making another. A target such as "A/B" is looked up whole here first and
        // split only in the branch below.
        if (ObjectPtr object = resolveURLedObject(target, sender)) {
            // The |= always evaluates its right side; a short-circuiting || would stop queueing
            // after the first success.
            any |= queueCommand(name, object, params) > 0;
        } else if (name == "show") {
            // Only dialog classes are made from data, never an arbitrary registered class.
            for (const std::string& className : splitAll(target, '/')) {
                const platform::ClassInfo* cls = platform::ClassRegistry::shared().find(className);
                ObjectPtr made = cls && cls->canCreate() && isDialogClass(*cls) ? cls->create() : nullptr;
                if (!made) {
                    platform::logError("Button tapCommand ERROR - Attempt to show an unimplemented class: %s", target.c_str());
                    continue;
                }
                // Each new dialog gets the same arguments, with the full "target" text and not
                // just its own class name. The queued command holds the object until its call.
                any |= queueCommand("show", made, params) > 0;
            }
        }
    }
    return any;
}

// For "self.a.b" the head "self" picks the sender and "a.b" is walked from it. A path that ends in
// anything but an object gives null.
ObjectPtr XKCommandCenter::resolveURLedObject(const std::string& target, const ObjectPtr& sender) {
    std::size_t dot = target.find('.');
    std::string head = target.substr(0, dot);
    ObjectPtr object;
    if (head == "self") {
        if (!sender) {
            platform::logError("Button tapCommand ERROR - Specified self as target but did not provide a self: %s, [%s]", target.c_str(),
                               head.c_str());
            return nullptr;
        }
        object = sender;
    } else {
        const platform::ClassInfo* cls = platform::ClassRegistry::shared().find(head);
        if (!cls) {
            platform::logError("Button tapCommand ERROR - Attempt to reference non-existent dialog: %s, [%s]", target.c_str(), head.c_str());
            return nullptr;
        }
        auto& dialogs = state().dialogs;
        object = dialogs ? dialogs->dialogWithType(*cls) : nullptr;
        // Not logged, because a known class without an open dialog is the normal case before
        // "show" creates one.
        if (!object) return nullptr;
    }
    if (dot == std::string::npos) return object;
    Value v = valueAtKeyPath(Value(object), std::string_view(target).substr(dot + 1));
    return v.isObject() ? v.object() : nullptr;
}

unsigned XKCommandCenter::queueCommand(const std::string& func, const ObjectPtr& object, const Dictionary& params) {
    if (!object) return 0;
    // The method name comes from text, so it is checked against the class here, before the call
    // can enter the queue.
    if (!object->classInfo().respondsTo(func)) {
        platform::logError("Button tapCommand ERROR - Attempt to call a non-existent function: %s", func.c_str());
        return 0;
    }
    state().queue.push_back(XKInternalCommand::commandForFunc(func, object, params));
    return 1;
}

void XKCommandCenter::flushQueue() {
    auto& s = state();
    if (s.flushing) return;  // the running flush takes what was queued meanwhile
    s.flushing = true;
    // Runs on every exit, also when a called method throws. Without it the flag would stay set and
    // each later flush would return at once; calls left over from an aborted flush are dropped.
    struct Clear {
        CenterState& s;
        ~Clear() {
            s.queue.clear();
            s.flushing = false;
        }
    } clear{s};
    while (!s.queue.empty()) {
        // The command is copied out and popped before the call, because the called method may
        // itself append to the queue. The local pointer keeps target and arguments alive
        // meanwhile.
        auto command = s.queue.front();
        s.queue.pop_front();
        platform::callMethod(*command->target(), command->func(), {Value(command->params())});
    }
}

bool XKCommandCenter::openURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
    platform::logInfo("GOT A THING! app: (null), url: %s, source: %s, ann: %s", url.c_str(), sourceApplication.c_str(),
                      annotation.description().c_str());
    std::size_t at = url.find("Command://");
    if (at == std::string::npos) return false;
    std::string list = url.substr(at + 10);
    // With a source named, the calls wait for the next flush. No sender is passed in either case,
    // so "self" targets resolve to nothing.
    if (!sourceApplication.empty()) return queueCommand(list, nullptr);
    return executeCommand(list, nullptr);
}

// --- triggers ------------------------------------------------------------------------------------

std::shared_ptr<XKTrigger> XKTrigger::triggerWithName(const std::string& name, const std::string& predicate, const std::string& command,
                                                      XKTriggerManager& manager) {
    auto t = std::make_shared<XKTrigger>();
    t->type_ = name;
    t->predicate_ = XKExpression::expressionWithExpressionString(predicate);
    t->command_ = command;
    // Has to follow the assignment of type_, since the manager files the trigger under that name.
    manager.addTrigger(t);
    return t;
}

std::shared_ptr<XKTrigger> XKTrigger::triggerWithName(const std::string& name, const std::string& predicate, const std::string& command) {
    return triggerWithName(name, predicate, command, XKTriggerManager::sharedEventManager());
}

std::shared_ptr<XKTrigger> XKTrigger::triggerWithDictionary(const Value& definition, XKTriggerManager& manager) {
    auto name = definition.get<std::string>("name");
    auto predicate = definition.get<std::string>("predicate");
    auto command = definition.get<std::string>("command");
    if (!name || !predicate || !command) {
        platform::logWarning("Trigger definition without name, predicate or command: %s", definition.debugDescription().c_str());
        return nullptr;
    }
    // The manager is passed along because the shared one loads its definitions while its own
    // static is still being initialised; asking for sharedEventManager from here would re-enter
    // that initialisation.
    return triggerWithName(*name, *predicate, *command, manager);
}

bool XKTrigger::evaluateWithData(Value& data) const {
    // True means the predicate held, even if the command then queued nothing. A trigger without a
    // predicate does not fire.
    if (!predicate_ || !predicate_->boolValueWithContext(data)) return false;
    XKCommandCenter::executeURLCommand(command_, data.isObject() ? data.object() : nullptr);
    return true;
}

XKTriggerManager& XKTriggerManager::sharedEventManager() {
    static std::shared_ptr<XKTriggerManager> shared = [] {
        auto m = create();
        if (auto json = platform::Bundle::main().contentsOfResource("TriggerDefinitions", "json")) m->loadDefinitions(*json);
        return m;
    }();
    return *shared;
}

void XKTriggerManager::loadDefinitions(std::string_view json) {
    platform::Error error;
    auto doc = xkDecodeJsonValue(json, &error);
    // One undecodable or non-array document is refused whole, whereas an unsuitable entry inside
    // an array is skipped alone.
    if (!doc || !doc->isArray()) {
        platform::logWarning("Trigger definitions refused: %s", doc ? "not an array" : error.localizedDescription().c_str());
        return;
    }
    for (const Value& entry : doc->array())
        if (entry.isDictionary()) XKTrigger::triggerWithDictionary(entry, *this);
}

void XKTriggerManager::addTrigger(const std::shared_ptr<XKTrigger>& trigger) {
    // Insertion order is the order of evaluation, and a trigger added twice is evaluated twice.
    if (trigger) triggers_[trigger->type()].push_back(trigger);
}

const std::vector<std::shared_ptr<XKTrigger>>* XKTriggerManager::triggersForEvent(const std::string& name) const {
    auto it = triggers_.find(name);
    return it == triggers_.end() ? nullptr : &it->second;
}

void XKTriggerManager::launchEvent(const std::string& name, Value& data) const {
    auto* list = triggersForEvent(name);
    if (!list) return;
    // Adding to the same event could reallocate the vector being walked. The copy also means that
    // a trigger added during a launch first takes part in the next one.
    auto snapshot = *list;  // a command may add triggers
    for (const auto& t : snapshot) t->evaluateWithData(data);
}

void XKGameEvent::launchEventWithName(const std::string& name, Value& data) { XKTriggerManager::sharedEventManager().launchEvent(name, data); }

void xkRegisterConfigurationClasses() {
    static std::once_flag once;
    // Repeated calls do nothing after the first that completes.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(XKConfiguration::staticClassInfo());
        r.registerClass(XKConfigurationFile::staticClassInfo());
        r.registerClass(XKConfigurationIndex::staticClassInfo());
        r.registerClass(XKExpressionNode::staticClassInfo());
        r.registerClass(XKExpression::staticClassInfo());
        r.registerClass(XKInternalCommand::staticClassInfo());
        r.registerClass(XKTrigger::staticClassInfo());
        r.registerClass(XKTriggerManager::staticClassInfo());
        XKPlayer::registerClass();
        xkInstallImplicitActions();
    });
}
