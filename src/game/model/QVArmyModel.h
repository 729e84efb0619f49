/*
 * Plain data holder for an army on the move: where it started, where it is heading, what it
 * carries and how far along it is. Each number starts at zero, each flag at false and each text
 * empty, so a record that lacks a field reads as that default.
 */
#pragma once
// Server record of one deployed army.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/XKGameObject.h"
#include "platform/Value.h"

class QVArmyModel : public XKGameObject {
    PLATFORM_CLASS(QVArmyModel)
public:
    static std::shared_ptr<QVArmyModel> create() { return std::make_shared<QVArmyModel>(); }
    std::int32_t armyId = 0;
    std::int32_t townId = 0;
    std::int32_t originHexX = 0;
    std::int32_t originHexY = 0;
    // Untyped list: check an element's type before using it.
    platform::Array units;
    std::string playerId;
    std::string timeCreated;
    std::string timeUpdated;
    std::string targetPlayerId;
    platform::Dictionary resources;
    std::int32_t targetTownId = 0;
    std::int32_t targetHexX = 0;
    std::int32_t targetHexY = 0;
    bool hasReachedDestination = false;
    bool isReturningHome = false;
    std::string timeToDestination;
    double deltaTimeToDestination = 0;
    double deltaTotalTimeToDestination = 0;
    double deltaOriginalTimeToDestination = 0;
    std::int32_t behavior = 0;
    std::string targetTownName;
    std::string targetPlayerName;
    std::int32_t targetBuildingType = 0;
    std::int32_t direction = 0;
};
