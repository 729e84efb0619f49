#pragma once
// The identity shared by the maker's games on one device, kept in a row of named persistent
// pasteboards and in the cloud key-value store, so that it outlives any one application.
#include <optional>
#include <string>

#include "platform/Error.h"

class XKUUID {
public:
    static constexpr int kSlotCount = 11;
    static constexpr const char* kPasteboardType = "XKUUIDInfo";
    static constexpr const char* kCloudKey = "XKUUID";

    // The shared identity, found once per process: the first slot's value, else `proposed`,
    // else the cloud store's, else a new UUID. Never empty; the error is never set.
    static std::string valueUsingGeneratedValue(const std::optional<std::string>& proposed,
                                                platform::Error* error = nullptr);
    static std::string valueWithError(platform::Error* error) { return valueUsingGeneratedValue(std::nullopt, error); }
    static std::string value() { return valueWithError(nullptr); }

    static std::string pasteboardNameAtSlot(long slot);
    // A new random UUID in its 36-character upper-case form.
    static std::string generateUUID();

    // Forgets the value found in this process (tests simulate a new launch).
    static void resetProcessState();
};
