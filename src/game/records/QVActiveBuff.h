#pragma once
// A boost running on the player or the player's guild.
#include <cstdint>
#include <memory>

#include "platform/Object.h"

class QVBuffStaticObject;

class QVActiveBuff : public platform::Object {
    PLATFORM_CLASS(QVActiveBuff)
public:
    static std::shared_ptr<QVActiveBuff> create() { return platform::makeObject<QVActiveBuff>(); }

    std::int32_t buffId = 0;     // the static buff row's id
    double startTime = 0;        // Unix seconds, server clock
    double durationHours = 0;

    // The static row of buffId, or null when the game data has none.
    std::shared_ptr<QVBuffStaticObject> buffStaticObject() const;
    // True once the server's now reaches the end of the boost (start plus duration).
    bool isExpired() const;
    // The static row's flag; false without a row.
    bool isGuildBuff() const;
};
