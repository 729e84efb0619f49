#pragma once
// The invasion wave behind an invasion battle report: its status (1 in progress, 2 the player
// won), the invasion and the wave.
#include <cstdint>
#include <memory>

#include "platform/Object.h"

class QVInvasion : public platform::Object {
    PLATFORM_CLASS(QVInvasion)
public:
    static std::shared_ptr<QVInvasion> create() { return std::make_shared<QVInvasion>(); }

    static constexpr std::int32_t kStatusInProgress = 1;
    static constexpr std::int32_t kStatusWon = 2;

    std::int32_t status = 0;
    std::int32_t invasionId = 0;
    std::int32_t waveId = 0;
};
