/*
 * Keeps a switch's value in the user defaults and not in the object, so every read sees what is
 * stored now and two entries with one key share a value. A write stores first and runs the block
 * second, so the block can already read the new value.
 */
#include "game/ui/QVSettingsMenuEntry.h"

#include "platform/ClassInfo.h"
#include "platform/UserDefaults.h"

PLATFORM_CLASS_IMPL(QVSettingsMenuEntry, platform::Object)

std::shared_ptr<QVSettingsMenuEntry> QVSettingsMenuEntry::initWithName(std::string name, std::string storageKey,
                                                                       bool defaultValue, ToggleBlock toggleBlock) {
    auto e = std::make_shared<QVSettingsMenuEntry>();
    e->name_ = std::move(name);
    e->storageKey_ = std::move(storageKey);
    e->defaultValue_ = defaultValue;
    e->toggle_ = std::move(toggleBlock);
    return e;
}

bool QVSettingsMenuEntry::value() const {
    auto v = platform::UserDefaults::standard().objectForKey(storageKey_);
    return v ? v->boolValue(defaultValue_) : defaultValue_;
}

void QVSettingsMenuEntry::setValue(bool value) {
    platform::UserDefaults::standard().setBool(storageKey_, value);
    // An entry may have no block, and calling an empty std::function would throw.
    if (toggle_) toggle_(value);
}
