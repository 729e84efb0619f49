#pragma once
// One switch of the settings menu: its name, the user-defaults key its value lives under, the
// value when nothing is stored, and what happens when the player flips it.
#include <functional>
#include <memory>
#include <string>

#include "platform/Object.h"

class QVSettingsMenuEntry : public platform::Object {
    PLATFORM_CLASS(QVSettingsMenuEntry)
public:
    using ToggleBlock = std::function<void(bool)>;
    static std::shared_ptr<QVSettingsMenuEntry> initWithName(std::string name, std::string storageKey, bool defaultValue,
                                                             ToggleBlock toggleBlock);

    const std::string& name() const { return name_; }
    const std::string& storageKey() const { return storageKey_; }
    bool defaultValue() const { return defaultValue_; }
    bool value() const;
    // Stores the new value and runs the toggle block with it.
    void setValue(bool value);

private:
    std::string name_, storageKey_;
    bool defaultValue_ = false;
    ToggleBlock toggle_;
};
