#pragma once
// A resource patch on the world map. The class is registered and sent as "QVResource"; its C++
// name differs only because the world generator's resource value already holds that name.
// A patch with a harvesting building on it estimates its remaining amount between server
// updates from that building's harvest rate.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/model/QVBuildingDelegate.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldHex;
class QVResourceStaticObject;
class QVResourceLevelStaticObject;

// How a building reads the patch under it.
struct QVReservoir {
    virtual ~QVReservoir() = default;
    virtual double percent() const = 0;
    virtual double amountLeft() const = 0;
    virtual bool isDepleted() const = 0;
    virtual double stealableAmount() const = 0;
};

class QVResourceCommon : public platform::Object {
    PLATFORM_CLASS(QVResourceCommon)
public:
    static std::shared_ptr<QVResourceCommon> create() { return platform::makeObject<QVResourceCommon>(); }

    // The resource type row, looked up once found.
    std::shared_ptr<QVResourceStaticObject> definition() const;
    // The resource level row of the type and patch level, looked up on every call.
    std::shared_ptr<QVResourceLevelStaticObject> level() const;
    bool isAvailable() const;
    bool isDepletable() const;
    float outputRate() const;
    std::string shortDescription() const;
    std::string description() const override;
    static bool resourceIsDepletable(std::int32_t resourceType, std::int32_t patchLevel);

    std::int32_t resourceType = 0;
    std::int32_t patchLevel = 0;

private:
    mutable std::shared_ptr<QVResourceStaticObject> definition_;
};

// "%1$s Patch" of the resource type's player-facing name.
std::string QVPatchNameForResourceType(std::int32_t resourceType);

class QVResourceRecord : public QVResourceCommon, public QVBuildingDelegate, public QVReservoir {
    PLATFORM_CLASS(QVResourceRecord)
public:
    static std::shared_ptr<QVResourceRecord> create() { return platform::makeObject<QVResourceRecord>(); }
    static std::shared_ptr<QVResourceRecord> initWithWorldHex(const QVWorldHex& hex);

    std::string key() const;
    std::shared_ptr<QVBuilding> building() const { return building_.lock(); }
    // Attaches the harvesting building (null detaches) and restarts the estimate from its rate.
    void setBuilding(const std::shared_ptr<QVBuilding>& building);
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;

    double amountLeft() const override;
    bool isDepleted() const override;
    // 1.0 for a depletable patch with an empty reservoir or any patch without a pool size.
    double percent() const override;
    double stealableAmount() const override { return poolAmount; }

    std::optional<platform::Date> lastUpdateTime;
    float harvestRate = 0;
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;
    double poolSize = 0;
    double poolAmount = 0;
    double currentReservoirSize = 0;
    double maxReservoirSize = 0;

private:
    std::weak_ptr<QVBuilding> building_;
};
