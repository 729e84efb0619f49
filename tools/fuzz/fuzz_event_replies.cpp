// libFuzzer entry point over the event models' replies: a reply is decoded with the game's
// record classes and taken by the alliance war's model as each of its commands' replies (war
// info, state, last war, battle report, war details), which then answers what the war's screens
// ask of it.
//
// Built like the battle-report target: the project's compiler and sanitizers, the game's
// libraries, libFuzzer's driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/events/QVWorldDominationWar.h"
#include "game/records/QVWorldDominationRecords.h"
#include "kit/coding/XKValueCoding.h"

#include "FuzzGame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzGameSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Error error;
    std::optional<platform::Value> reply;
    try {
        reply = xkDecodeJsonValue(text, &error);
    } catch (const XKCodingException&) {
        return 0;
    }
    if (!reply) return 0;
    for (int serviceType = 0; serviceType <= 4; ++serviceType) {
        auto war = QVWorldDominationWar::create();
        war->notifyDataDownloaded(*reply, serviceType);
        fuzzUse(war->state());
        fuzzUse(war->warTimeleft());
        fuzzUse(war->isWarOver());
        if (const auto& info = war->worldDominationInfo()) {
            fuzzUse(info->endTimeSeconds());
            for (const auto& enemy : info->enemies) info->updateEnemy(enemy);
        }
    }
    return 0;
}
