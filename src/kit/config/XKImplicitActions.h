#pragma once
// Implicit actions: objects (animations of the UI kit) attached to another object under names such
// as willShowAnimation or didHideAnimation, so that calling the plain operation (show, hide) runs
// the will-actions first, performs the operation when they have finished, then runs the
// did-actions. Configurations attach them like any member.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/Object.h"

// What every action object implements. When it finishes, an action clears pending and posts
// kXKImplicitActionDidFinishNotification with itself as the sender.
class XKImplicitAction {
public:
    virtual ~XKImplicitAction() = default;
    virtual void performActionWithTarget(const platform::ObjectPtr& target) = 0;
    virtual bool pending() const = 0;
    virtual void setPending(bool pending) = 0;
};
inline constexpr const char* kXKImplicitActionDidFinishNotification = "XKImplicitActionDidFinishNotification";

namespace xkimplicit {
// The registered action types ("Animation"): an action of type T is an instance of class "XK" + T.
void registerActionType(const std::string& type);
std::vector<std::string> actionTypes();
std::size_t actionTypeCount();

struct ActionName {
    bool will = false;    // else did
    bool setter = false;  // setWill.../setDid...: recognised, carries no action
    std::string operation;
    std::string type;
};
// Splits "willShowAnimation" into will, "show", "Animation"; nothing for other names.
std::optional<ActionName> parseName(std::string_view name);
inline std::string willKey(std::string_view op) { return "__$" + std::string(op); }
inline std::string didKey(std::string_view op) { return "_$" + std::string(op); }
}  // namespace xkimplicit

// Objects whose operations can be rerouted through implicit actions. Such a class routes each
// operation through performImplicitOperation; without actions the operation runs straight through.
class XKImplicitActionHost {
public:
    virtual ~XKImplicitActionHost() = default;

    // With an action, stores it under the name's operation, phase and type; with null, removes it.
    // Names that are not implicit-action names are ignored.
    void addImplicitAction(const platform::ObjectPtr& action, std::string_view name);
    platform::ObjectPtr implicitActionForName(std::string_view name) const;
    platform::ObjectPtr implicitActionForSelector(std::string_view) const { return nullptr; }
    virtual bool shouldRunImplicitActions() const { return true; }

    // Runs `op`: its will-actions (when allowed), then `own` once they have all finished, then its
    // did-actions.
    void performImplicitOperation(const std::string& op, std::function<void()> own);
    bool hasPendingImplicitActionsForCmdKey(const std::string& key) const;

private:
    using Actions = std::map<std::string, platform::ObjectPtr>;  // type -> action
    void performImplicitPostActions(const std::string& op);
    platform::ObjectPtr self();

    std::map<std::string, Actions> actionDictionary_;  // will-key or did-key -> actions
    std::map<std::string, std::function<void()>> own_;  // operation -> its own implementation
};

// The member a configuration sets for an implicit-action name.
class XKImplicitActionPropertyDescriptor final : public XKPropertyDescriptor {
public:
    explicit XKImplicitActionPropertyDescriptor(std::string name, std::string actionClassName);
    const std::string& actionClassName() const { return actionClassName_; }

    platform::Value objectValueForOwner(const platform::Object& owner) const override;
    void setObjectValue(platform::Object& owner, const platform::Value& value) const override;
    void setStringValue(platform::Object& owner, std::string_view s, const XKPropertyKey& key) const override;
    void setNullValue(platform::Object& owner, const XKPropertyKey& key) const override;
    void setValueFromObject(platform::Object& owner, const platform::Value& object, std::string_view keyName) const override;
    XKDelegatePtr wrapperForOwner(platform::Object& owner, const XKPropertyKey& key) const override;
    void encodePropertyWithEncoder(XKEncoder&, const platform::Object&) const override {}

private:
    std::string actionClassName_;
};

// Lets class descriptors answer implicit-action names (called by the registration of the classes).
void xkInstallImplicitActions();
