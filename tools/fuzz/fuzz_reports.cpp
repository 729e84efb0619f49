// libFuzzer entry point over battle reports: a reply is decoded with the game's record classes,
// and every report in it answers the queries the reports menu, the details menus and the replay
// ask of it, from the local player's side (player "1001"), over the bundle's game data. What
// decodes is encoded again.
//
// Built with the project's compiler and sanitizers, linked to the game's libraries: libFuzzer
// only drives it. Its edge counters come from GCC's -fsanitize-coverage=trace-pc on the sources
// under test, folded here into counters libFuzzer reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVPlayerModel.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "qv/build_paths.h"
#include "services/RGServerResult.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

#include "FuzzGame.h"

namespace {

template <class T>
void use(const T& value) {
    fuzzUse(value);
}

void query(QVMinimalBattleReport& r) {
    use(r.battleTime());
    use(r.timeSinceBattle());
    use(r.key());
    use(r.playerId());
    use(r.attackerPlayerName());
    use(r.attackerTownName());
    use(r.defenderPlayerName());
    use(r.defenderTownName());
    use(r.attackerGuildId());
    use(r.defenderGuildId());
    use(r.attackerResourcesGained());
    use(r.lootIds());
    use(r.attackerPlayerId());
    use(r.defenderPlayerId());
    use(r.friendlyX());
    use(r.friendlyY());
    use(r.isInvasion());
    use(r.activePlayerOrAllyIsAttacker());
    use(r.attackerIsAlly());
    use(r.isAlliedReport());
    use(r.activePlayerWon());
    use(r.getBattleResult());
    use(r.getBattleDescription());
    use(r.description());
    auto* full = dynamic_cast<QVBattleReport*>(&r);
    if (!full) return;
    use(full->hasFailed());
    use(full->getBattleTitle());
    use(full->getFailureDescription());
    use(full->getPlayerBattleParticipant());
    use(full->getEnemyBattleParticipant());
    use(full->getEnemyName());
    use(full->getEnemyGuildName());
    use(full->getEnemyPlayerId());
    use(full->getPlayerUnitReviveRate());
    use(full->getEnemyUnitReviveRate());
    use(full->getPlayerUnitValueLost());
    use(full->getEnemyUnitValueLost());
    use(full->getPlayerAttackPointsGained());
    use(full->getEnemyAttackPointsGained());
    use(full->getPlayerAttackPointsDelta());
    use(full->getEnemyAttackPointsDelta());
    use(full->hasAttackPointsDelta());
    use(full->getPlayerCommanders());
    use(full->getEnemyCommanders());
    use(full->getPlayerUnits());
    use(full->getEnemyUnits());
    use(full->getPlayerUnitsRemaining());
    use(full->getEnemyUnitsRemaining());
    use(full->getEnemyScoutedUnits());
    use(full->getPlayerScouts());
    use(full->getEnemyScouts());
    use(full->getPlayerUnitsAmount());
    use(full->getEnemyUnitsAmount());
    for (std::int32_t unitType : {0, 1, 2, 5})
        use(full->getPlayerUnitPercentageOfType(unitType) + full->getEnemyUnitPercentageOfType(unitType));
    use(full->getEstimatedEnemyUnitsAfterRevive());
    use(full->getPlayerResourcesGainedAmount());
    use(full->getEnemyResourcesLostValue());
    use(full->getPlayerCommanderBoosts());
    use(full->shortDefenderEnemyDescription());
    use(full->isScouting());
    use(full->unitsWillNotFlee());
    use(full->unitsWillNotFleeWithTutorialComplete(false));
    use(full->winningUnitsWillFlee());
    use(full->attackerShouldGetTheseFloatingResourceIcons());
    for (std::int32_t side : {0, 1, 2}) use(full->fleeDamageModifierForSide(side, true));
    use(full->isLongDistanceBattle());
    use(full->distance());
    use(full->maxDistance());
    const std::int32_t length = full->battleLength();
    for (std::int32_t turn : {0, 1, length - 1, length, length + 1}) use(full->isBattleExpiredAtTurn(turn));
}

// Every report in the decoded reply, however deep.
void visit(const platform::Value& value, int depth) {
    if (depth > 64) return;
    if (value.isArray()) {
        for (const auto& item : value.array()) visit(item, depth + 1);
    } else if (value.isDictionary()) {
        for (const auto& [key, item] : value.dictionary()) visit(item, depth + 1);
    } else if (auto report = value.as<std::shared_ptr<QVMinimalBattleReport>>().value_or(nullptr)) {
        query(*report);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzGameSetUp();
    auto player = QVPlayerModel::create();
    player->setPlayerId("1001");
    RGGameInformation::sharedInstance()->setPlayer(player);
    auto props = QVSharedGameProperties::create();
    props->shortBattleRounds = 10;
    props->longDistanceBattle = 9;
    props->shortDistanceBattle = 3;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    // The bundle's rows, for the units, buildings and commanders reports name.
    const std::string file = std::string(qv::build::kBundleDir) + "/game_data/GameDataProvider.db";
    if (auto db = XKDatabase::open(file, true)) {
        auto queue = XKDatabaseQueue::create(std::move(db), file);
        auto loader = XKGameDataLoader::sharedInstance();
        bool opened = false;
        queue->inDatabase([&](XKDatabase& d) { opened = loader->openDatabase(d); });
        if (opened) loader->useDatabaseQueue(queue);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Error error;
    try {
        if (auto value = xkDecodeJsonValue(text, &error)) {
            visit(*value, 0);
            XKJsonEncoder::jsonEncodedData(*value);
        }
    } catch (const XKCodingException&) {
    }
    return 0;
}
