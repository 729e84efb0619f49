#pragma once
// Objects set up from a named configuration: made plainly, then given the configuration.
#include <memory>
#include <string_view>

#include "kit/config/XKConfiguration.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"

// Base of the kit's configured objects (keyboard observer, images, shadows, fonts, formatted text).
class XKObject : public platform::Object, public XKConfigurable {
    PLATFORM_CLASS(XKObject)
public:
    static std::shared_ptr<XKObject> create() { return platform::makeObject<XKObject>(); }
};

// A new T (T::create()) given the configuration; a plain T for none.
template <class T>
std::shared_ptr<T> initWithConfiguration(const XKConfigurationPtr& configuration) {
    auto object = T::create();
    if (configuration) xkSetConfiguration(object, configuration);
    return object;
}

// initWithConfiguration with the configuration of that name (a plain T when none has it).
template <class T>
std::shared_ptr<T> initWithConfigurationNamed(std::string_view name) {
    return initWithConfiguration<T>(XKConfiguration::configurationNamed(name));
}
