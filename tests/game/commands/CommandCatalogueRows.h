#pragma once
// Every command of the catalogue, one row each: how to make it and the call it must become.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Object.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVMapCommands.h"
#include "services/QVCommand.h"

namespace catalogue {

struct Row {
    const char* name;
    // Makes and sends the command, addressed to the given delegate.
    std::function<std::shared_ptr<QVCommand>(const std::shared_ptr<platform::Object>&)> make;
    const char* service;
    const char* method;
    bool blocking;
    const char* params;  // JSON, or nullptr for no list at all
    bool worldDomination = false;
};

const std::vector<Row>& rows();

// A building that can be cancelled and a town that can be abandoned, for the commands that take one.
struct Building : QVCancellableBuilding {
    std::int32_t buildingId() const override;
    std::shared_ptr<QVDeletedBuildingModel> deletedBuildingModel() const override;
};
struct Town : QVAbandonableTown {
    std::string playerId() const override { return "p1"; }
    std::int32_t townId() const override { return 4; }
};

}  // namespace catalogue
