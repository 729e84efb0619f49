#pragma once
// The resource types by number: internal name and player-facing name.
#include <cstdint>
#include <optional>
#include <string>

class QVResourceTypes {
public:
    static void registerResourceName(const std::string& name, const std::string& playerFacingName, std::int32_t index);
    static std::optional<std::string> nameForIndex(std::int32_t index);
    static std::optional<std::string> playerFacingNameForIndex(std::int32_t index);
    static std::optional<std::int32_t> indexForName(const std::string& name);
};
