#pragma once
// The outside services the player model reports to: ad tracking and
// attribution, and the reward float. None of them is connected in this client: each call is
// logged and kept (the last 64) so the calls can be seen.
#include <string>
#include <vector>

class QVExternalServices {
public:
    static void adTrackerEvent(const std::string& name, const std::string& data);
    static void attributionEvent(const std::string& token);
    // Revenue of a purchase, in cents.
    static void attributionRevenue(double cents);
    static void showLoot(const std::string& loot, const std::string& resources);

    static std::vector<std::string> recentCalls();
    static void resetForTesting();
};

// The menus that show once per launch; each sets its flag when it shows.
struct QVRewardMenuFlags {
    static bool& dailyRewardMenuShown();
    static bool& guildGiftMenuShown();
};
