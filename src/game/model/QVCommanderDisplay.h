/*
 * Gives panels a read-only view of a commander, with one implementation that hands back stored
 * fields and computes nothing. The three flags tell a reader how far the other values can be used,
 * since a level or stat of 0 cannot say by itself whether it was ever filled in. Nothing here
 * keeps flags and values in step; that is up to the code that fills the object.
 */
#pragma once
// What the commander panels show of a commander, own or of an incoming army, and the commander
// of an incoming army as those panels see it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

struct QVCommanderDisplayInterface {
    virtual ~QVCommanderDisplayInterface() = default;
    virtual std::string name() const = 0;
    virtual std::string imagePath() const = 0;
    virtual std::int32_t currentLevel() const = 0;
    virtual std::int32_t maxLevel() const = 0;
    virtual std::int32_t damage() const = 0;
    virtual std::int32_t health() const = 0;
    virtual std::int32_t leadership() const = 0;
    virtual std::vector<std::string> traitDescriptions() const = 0;
    virtual bool levelKnown() const = 0;
    virtual bool statsKnown() const = 0;
    virtual bool commanderUnknown() const = 0;
};

class QVIncomingCommander : public platform::Object, public QVCommanderDisplayInterface {
    PLATFORM_CLASS(QVIncomingCommander)
public:
    // A commander the army's record tells nothing of.
    static std::shared_ptr<QVIncomingCommander> unknownCommander();

    std::string name() const override { return nameValue; }
    std::string imagePath() const override { return imagePathValue; }
    std::int32_t currentLevel() const override { return currentLevelValue; }
    std::int32_t maxLevel() const override { return maxLevelValue; }
    std::int32_t damage() const override { return damageValue; }
    std::int32_t health() const override { return healthValue; }
    std::int32_t leadership() const override { return leadershipValue; }
    // Returns a fresh copy on each call, so take begin() and end() from one stored result, not
    // from two calls.
    std::vector<std::string> traitDescriptions() const override { return traitDescriptionsValue; }
    bool levelKnown() const override { return levelKnownValue; }
    bool statsKnown() const override { return statsKnownValue; }
    bool commanderUnknown() const override { return commanderUnknownValue; }

    std::string nameValue, imagePathValue;
    std::int32_t currentLevelValue = 0, maxLevelValue = 0, damageValue = 0, healthValue = 0, leadershipValue = 0;
    std::vector<std::string> traitDescriptionsValue;
    // A newly made object claims no known level and no known stats, yet is not marked unknown
    // either. Code that fills in a value must set the matching flag too.
    bool levelKnownValue = false, statsKnownValue = false, commanderUnknownValue = false;
};
