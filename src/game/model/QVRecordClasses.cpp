/*
 * Enters the game's record classes in the platform's shared class registry, in a single pass that
 * runs once per process however often it is asked for. The function walks a fixed list of class
 * descriptions and hands them to the registry one by one. The list is kept by hand, so a new
 * record class has to be added to it, along with the header that declares it. QVPlayerState.cpp
 * works with several of these classes, such as QVItem, QVGoal and QVPlayerModel, which it takes
 * out of replies by dynamic cast.
 */
#include "game/model/QVRecordClasses.h"

#include <mutex>

#include "game/model/QVBattleReport.h"
#include "game/model/QVCaptureReport.h"
#include "game/model/QVCommanderGear.h"
#include "game/model/QVGoal.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVResourceRecord.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVArmyModel.h"
#include "game/records/QVBookmark.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVFacebookAccount.h"
#include "game/records/QVGuildRecords.h"
#include "game/session/QVChatModel.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVItem.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVLockboxResult.h"
#include "game/records/QVLoot.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVTech.h"
#include "game/records/QVTownModel.h"
#include "game/records/QVUnit.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/records/QVWorldHex.h"
#include "platform/ClassInfo.h"
#include "services/RGPlayer.h"

// May be called from several places and threads. Callers that arrive during the first run wait for
// it to end, so on return the whole list has been registered.
void qvRegisterRecordClasses() {
    // Static, so that all calls share one flag; a local flag would register the list again on each
    // call.
    static std::once_flag once;
    // If registering throws, the flag stays unset, the exception reaches the caller and the next
    // call starts again from the top of the list.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        // The list holds pointers because an initializer list of plain ClassInfo values would copy
        // the descriptions, whereas the registry is to be given the very objects that
        // staticClassInfo returns.
        for (const platform::ClassInfo* c : {
                 &QVTownModel::staticClassInfo(), &QVPlayerTownModel::staticClassInfo(), &QVWorldTownModel::staticClassInfo(),
                 &QVStrongholdModel::staticClassInfo(), &QVBuildingModelCommon::staticClassInfo(), &QVBuildingModel::staticClassInfo(),
                 &QVPlayerBuildingModel::staticClassInfo(), &QVWorldBuildingModel::staticClassInfo(),
                 &QVDeletedBuildingModel::staticClassInfo(), &QVArmyModel::staticClassInfo(), &QVCommanderModel::staticClassInfo(),
                 &QVDeletedDeployedArmyModel::staticClassInfo(), &QVIncomingArmyModel::staticClassInfo(), &QVLoot::staticClassInfo(),
                 &QVResourceCommon::staticClassInfo(), &QVResourceRecord::staticClassInfo(), &QVWorldHex::staticClassInfo(),
                 &QVGuildSummary::staticClassInfo(), &QVGuildMember::staticClassInfo(), &QVGuildJoinRequest::staticClassInfo(),
                 &QVGuildResources::staticClassInfo(), &QVGuildDetails::staticClassInfo(), &QVGuildWallMessage::staticClassInfo(),
                 &QVGuildLeaderboardEntry::staticClassInfo(), &QVChatIgnoreModel::staticClassInfo(), &QVItem::staticClassInfo(),
                 &QVActiveBuff::staticClassInfo(), &QVLeaderboardInfo::staticClassInfo(), &QVPlayerLeaderboardEntry::staticClassInfo(),
                 &QVPlayerLeaderboardReward::staticClassInfo(), &QVWorldDominationInfo::staticClassInfo(),
                 &QVWorldDominationGuild::staticClassInfo(), &QVWorldDominationPlayer::staticClassInfo(), &QVWDEnemyInfo::staticClassInfo(),
                 &QVWorldDominationGuildFortification::staticClassInfo(), &QVWorldDominationWarResult::staticClassInfo(),
                 &QVLockboxResult::staticClassInfo(), &RGPlayer::staticClassInfo(), &QVPlayerModel::staticClassInfo(),
                 &QVUnit::staticClassInfo(), &QVUnitQueue::staticClassInfo(), &QVQueuedTech::staticClassInfo(),
                 &QVReserves::staticClassInfo(), &QVTech::staticClassInfo(), &QVCommanderGear::staticClassInfo(),
                 &QVGoal::staticClassInfo(), &QVGoalRequirement::staticClassInfo(), &QVRandomTimedReward::staticClassInfo(),
                 &QVPlayerLockboxEvent::staticClassInfo(), &QVInvasion::staticClassInfo(), &QVInvasionRankingInfo::staticClassInfo(),
                 &QVMinimalBattleReport::staticClassInfo(), &QVMinimalGuildBattleReport::staticClassInfo(),
                 &QVBattleReport::staticClassInfo(), &QVWDBattleReport::staticClassInfo(),
                 &QVBattleParticipant::staticClassInfo(), &QVWDBattleParticipant::staticClassInfo(),
                 &QVBattleStarvation::staticClassInfo(), &QVCaptureReport::staticClassInfo(), &QVBookmark::staticClassInfo(),
                 &QVFacebookAccount::staticClassInfo()}) {
            r.registerClass(*c);
        }
    });
}
