#pragma once
// Small textual commands that configurations attach to buttons ("hide?target=self",
// "show?target=QVShopDialog/QVInfoDialog"), and triggers that would run such commands when a named
// game event's predicate holds. Commands call only named methods of each class's method table.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/config/XKExpression.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"
#include "platform/Value.h"

// One queued call: a named method, its receiver and its arguments.
class XKInternalCommand : public platform::Object {
    PLATFORM_CLASS(XKInternalCommand)
public:
    static std::shared_ptr<XKInternalCommand> commandForFunc(std::string func, platform::ObjectPtr target, platform::Dictionary params);
    const std::string& func() const { return func_; }
    const platform::ObjectPtr& target() const { return target_; }
    const platform::Dictionary& params() const { return params_; }

private:
    std::string func_;
    platform::Dictionary params_;
    platform::ObjectPtr target_;
};

// What the command center needs of the dialog manager: the open dialog of a class, and which
// classes are dialogs that "show" may create.
class XKCommandDialogSource {
public:
    virtual ~XKCommandDialogSource() = default;
    // The open dialog of that class or a subclass, or null.
    virtual platform::ObjectPtr dialogWithType(const platform::ClassInfo& cls) = 0;
    virtual bool isDialogClass(const platform::ClassInfo& cls) = 0;
};

class XKCommandCenter {
public:
    // Opens the text as a link when the platform can open it, else runs it as a command list.
    static bool executeURLCommand(const std::string& command, const platform::ObjectPtr& sender);
    // Queues the command list and runs the queue; answers whether anything was queued.
    static bool executeCommand(const std::string& command, const platform::ObjectPtr& sender);
    // Parses a command list and queues its commands; true when at least one was queued.
    static bool queueCommand(const std::string& command, const platform::ObjectPtr& sender);
    // The receiver a "target" argument names: "self" (the sender) or an open dialog's class, then
    // optionally a key path.
    static platform::ObjectPtr resolveURLedObject(const std::string& target, const platform::ObjectPtr& sender);
    // Queues one call when the object's class offers the method: 1, else 0.
    static unsigned queueCommand(const std::string& func, const platform::ObjectPtr& object, const platform::Dictionary& params);
    static void flushQueue();
    static const std::deque<std::shared_ptr<XKInternalCommand>>& commandQueue();
    // An opened URL "<scheme>Command://<command list>"; queued only, or run when no source is given.
    static bool openURL(const std::string& url, const std::string& sourceApplication, const platform::Value& annotation);

    // The dialog manager's view of dialogs; without one, no dialog is open and "show" makes nothing
    // beyond the classes registered here.
    static void setDialogSource(std::shared_ptr<XKCommandDialogSource> source);
    static void registerDialogClass(const platform::ClassInfo& cls);
};

// --- triggers ------------------------------------------------------------------------------------

class XKTriggerManager;

class XKTrigger : public platform::Object {
    PLATFORM_CLASS(XKTrigger)
public:
    static std::shared_ptr<XKTrigger> triggerWithName(const std::string& name, const std::string& predicate,
                                                      const std::string& command, XKTriggerManager& manager);
    static std::shared_ptr<XKTrigger> triggerWithName(const std::string& name, const std::string& predicate, const std::string& command);
    // From a definition's "name", "predicate" and "command"; null when one of them is not text.
    static std::shared_ptr<XKTrigger> triggerWithDictionary(const platform::Value& definition, XKTriggerManager& manager);

    const std::string& type() const { return type_; }
    const std::shared_ptr<XKExpression>& predicate() const { return predicate_; }
    const std::string& command() const { return command_; }
    // Runs the command, with the event data as its sender, when the predicate holds for the data.
    bool evaluateWithData(platform::Value& data) const;

private:
    std::string type_;
    std::shared_ptr<XKExpression> predicate_;
    std::string command_;
};

class XKTriggerManager : public platform::Object {
    PLATFORM_CLASS(XKTriggerManager)
public:
    // Made once, from the bundle's "TriggerDefinitions.json" (a missing or unreadable file adds nothing).
    static XKTriggerManager& sharedEventManager();
    static std::shared_ptr<XKTriggerManager> create() { return platform::makeObject<XKTriggerManager>(); }
    // Adds the triggers of a definitions document (a JSON array of objects).
    void loadDefinitions(std::string_view json);
    void addTrigger(const std::shared_ptr<XKTrigger>& trigger);
    const std::vector<std::shared_ptr<XKTrigger>>* triggersForEvent(const std::string& name) const;
    void launchEvent(const std::string& name, platform::Value& data) const;

private:
    std::unordered_map<std::string, std::vector<std::shared_ptr<XKTrigger>>> triggers_;
};

class XKGameEvent {
public:
    // Evaluates the shared manager's triggers of that event, in order.
    static void launchEventWithName(const std::string& name, platform::Value& data);
};

// Registers the configuration and command classes with the class registry.
void xkRegisterConfigurationClasses();
