#include "game/model/QVRecordClasses.h"

#include <mutex>

#include "game/commerce/QVLockboxResult.h"
#include "game/events/QVLeaderboardInfo.h"
#include "game/events/QVWorldDominationRecords.h"
#include "game/map/QVWorldHex.h"
#include "game/events/QVPlayerEventRecords.h"
#include "game/goals/QVGoal.h"
#include "game/model/QVActiveBuff.h"
#include "game/model/QVCommanderGear.h"
#include "game/model/QVTech.h"
#include "game/model/QVArmyModel.h"
#include "game/model/QVCommanderModel.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVItem.h"
#include "game/battle/QVBattleReport.h"
#include "game/battle/QVCaptureReport.h"
#include "game/events/QVInvasion.h"
#include "game/model/QVLoot.h"
#include "game/model/QVPlayerModel.h"
#include "game/model/QVUnit.h"
#include "services/RGPlayer.h"
#include "game/model/QVResourceRecord.h"
#include "game/model/QVTownModel.h"
#include "game/social/QVGuildRecords.h"
#include "platform/ClassInfo.h"

void qvRegisterRecordClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* c : {
                 &QVTownModel::staticClassInfo(), &QVPlayerTownModel::staticClassInfo(), &QVWorldTownModel::staticClassInfo(),
                 &QVStrongholdModel::staticClassInfo(), &QVBuildingModelCommon::staticClassInfo(), &QVBuildingModel::staticClassInfo(),
                 &QVPlayerBuildingModel::staticClassInfo(), &QVWorldBuildingModel::staticClassInfo(),
                 &QVDeletedBuildingModel::staticClassInfo(), &QVArmyModel::staticClassInfo(), &QVCommanderModel::staticClassInfo(),
                 &QVDeletedDeployedArmyModel::staticClassInfo(), &QVIncomingArmyModel::staticClassInfo(), &QVLoot::staticClassInfo(),
                 &QVResourceCommon::staticClassInfo(), &QVResourceRecord::staticClassInfo(), &QVWorldHex::staticClassInfo(),
                 &QVGuildSummary::staticClassInfo(), &QVGuildMember::staticClassInfo(), &QVGuildJoinRequest::staticClassInfo(),
                 &QVGuildResources::staticClassInfo(), &QVGuildDetails::staticClassInfo(), &QVItem::staticClassInfo(),
                 &QVActiveBuff::staticClassInfo(), &QVLeaderboardInfo::staticClassInfo(), &QVPlayerLeaderboardEntry::staticClassInfo(),
                 &QVPlayerLeaderboardReward::staticClassInfo(), &QVWorldDominationInfo::staticClassInfo(),
                 &QVWorldDominationGuild::staticClassInfo(), &QVWDEnemyInfo::staticClassInfo(),
                 &QVWorldDominationGuildFortification::staticClassInfo(), &QVWorldDominationWarResult::staticClassInfo(),
                 &QVLockboxResult::staticClassInfo(), &RGPlayer::staticClassInfo(), &QVPlayerModel::staticClassInfo(),
                 &QVUnit::staticClassInfo(), &QVUnitQueue::staticClassInfo(), &QVQueuedTech::staticClassInfo(),
                 &QVReserves::staticClassInfo(), &QVTech::staticClassInfo(), &QVCommanderGear::staticClassInfo(),
                 &QVGoal::staticClassInfo(), &QVGoalRequirement::staticClassInfo(), &QVRandomTimedReward::staticClassInfo(),
                 &QVPlayerLockboxEvent::staticClassInfo(), &QVInvasion::staticClassInfo(),
                 &QVMinimalBattleReport::staticClassInfo(), &QVMinimalGuildBattleReport::staticClassInfo(),
                 &QVBattleReport::staticClassInfo(), &QVWDBattleReport::staticClassInfo(),
                 &QVBattleParticipant::staticClassInfo(), &QVWDBattleParticipant::staticClassInfo(),
                 &QVBattleStarvation::staticClassInfo(), &QVCaptureReport::staticClassInfo()}) {
            r.registerClass(*c);
        }
    });
}
