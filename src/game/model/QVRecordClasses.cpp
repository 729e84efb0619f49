#include "game/model/QVRecordClasses.h"

#include <mutex>

#include "game/map/QVWorldHex.h"
#include "game/model/QVArmyModel.h"
#include "game/model/QVCommanderModel.h"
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
                 &QVResourceCommon::staticClassInfo(), &QVResourceRecord::staticClassInfo(), &QVWorldHex::staticClassInfo(),
                 &QVGuildSummary::staticClassInfo(), &QVGuildMember::staticClassInfo(), &QVGuildJoinRequest::staticClassInfo(),
                 &QVGuildResources::staticClassInfo(), &QVGuildDetails::staticClassInfo()}) {
            r.registerClass(*c);
        }
    });
}
