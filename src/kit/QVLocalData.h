#pragma once
// Small per-device facts about what the player has seen, in three user-defaults dictionaries:
// viewed items ("LocalDataHasBeenViewed"), timestamps ("LocalTimestampsForData") and free values
// ("LocalValueForData"). Every change rewrites its dictionary and synchronises at once.
#include <optional>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "platform/Value.h"

class QVLocalData {
public:
    static constexpr const char* kViewedKey = "LocalDataHasBeenViewed";
    static constexpr const char* kTimestampsKey = "LocalTimestampsForData";
    static constexpr const char* kValuesKey = "LocalValueForData";

    static void readData(const std::string& key);
    static void readDataWithKeys(const std::vector<std::string>& keys);
    static bool hasDataBeenRead(const std::string& key);
    static platform::Dictionary localViewedData();

    static double timestampForKey(const std::string& key);
    static void setTimestamp(double timestamp, const std::string& key);
    static platform::Dictionary localTimestampData();

    static std::optional<platform::Value> valueForKey(const std::string& key);
    // A null value removes the key.
    static void setValue(const platform::Value& value, const std::string& key);
    static platform::Dictionary localValueData();

    // The defaults used (tests); null restores the standard ones.
    static void setUserDefaults(platform::UserDefaults* defaults);
};
