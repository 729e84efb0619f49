#pragma once
// Rows of the error table: title, message and button of every error and warning the game shows,
// keyed by the upper-case reason string.
#include <memory>
#include <string>

#include "services/XKStaticObject.h"

class QVErrorStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVErrorStaticObject)
public:
    static std::shared_ptr<QVErrorStaticObject> create() { return platform::makeObject<QVErrorStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVErrorStaticObject> getErrorStaticObjectForErrorString(const std::string& key);
    static std::string getMessageForErrorString(const std::string& key);
    static std::string getTitleForErrorString(const std::string& key);

    std::string errorKey, icon, action, actionItemId, title, message, button;
};

// Rows of the resource_level table: output and amount of a resource patch per type and level.
class QVResourceLevelStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVResourceLevelStaticObject)
public:
    static std::shared_ptr<QVResourceLevelStaticObject> create() { return platform::makeObject<QVResourceLevelStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVResourceLevelStaticObject> resourceLevelWithType(std::int32_t type, std::int32_t level);

    std::int32_t resourceType = 0;
    std::string displayName;
    std::int32_t level = 0;
    float outputRate = 0;
    bool isDepletable = false;
    float totalAmount = 0;
    bool isAvailable = false;
};

// Rows of the town_expansion table: what a player needs to own a number of towns.
class QVTownExpansionStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVTownExpansionStaticObject)
public:
    static std::shared_ptr<QVTownExpansionStaticObject> create() { return platform::makeObject<QVTownExpansionStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::int32_t requiredItemID = 0;
    std::int32_t quantityOfRequiredItem = 0;
    std::int32_t townNumber = 0;
    float resourcePackMultiplier = 0;
    bool isAvailable = false;
};

// Registers the row classes of the game's tables with the game-data loader (once), and lets the
// world map tell capitals by their building's category row.
void qvRegisterStaticTables();
// Whether the tables above are registered (the building rows answer questions only from then on).
bool qvStaticTablesRegistered();
// Whether the building kind with that id belongs to the capital category.
bool qvIsCapitalBuilding(std::int32_t buildingId);
