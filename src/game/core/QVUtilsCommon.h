#pragma once
// src/game/core, the lowest game folder: small shared types and helpers (hex pair, RNG, shell events,
// language choice, running frame, restart and popup requests). It includes no other game folder.
//
// The game's shared class-side helpers: the time and amount texts every menu shows, the
// payload-less broadcast, the army-deploy sound, hex links of chat, dates and memory figures.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/core/QVHexPair.h"
#include "platform/Value.h"
#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPGeometry.h"

class QVUtilsCommon {
public:
    static constexpr const char* kInfinity = "\xe2\x88\x9e";  // one infinity sign: an endless time

    // Seconds: 2147483647 (and anything larger) is endless; a negative count shows as 0.
    static std::string formattedStringFromSeconds(std::int64_t seconds);
    static std::string spacelessFormattedStringFromSeconds(std::int64_t seconds);
    static std::string extendedFormattedStringFromSeconds(std::int64_t seconds);
    static std::string minutesAndSecondsFormattedStringFromSeconds(std::int64_t seconds);
    // Hours: the largest float (and anything larger) is endless.
    static std::string formattedStringFromHours(double hours);
    static std::string verboseFormattedStringFromHours(double hours);
    static std::string minutesToText(std::uint32_t minutes);

    static std::string formattedStringFromResourceAmount(double amount, bool wholeNumber = false);
    static std::string formattedStringFromGoldAmount(double amount);
    // Short amounts: 9999, 12.3k, 1.23M, 2.5B ... (the decimal mark of the player's locale)
    static std::string compactValueFormat(double value);
    // An integer with the digit grouping of the player's locale (XKNumberFormatter's display locale).
    static std::string decimalStyle(double wholeNumber);

    // Dispatches a plain QVEvent of the type on the shared broadcaster.
    static void quickBroadcast(const std::string& type);

    // What the shell reaches of later pieces; the game object installs them. Until then the gold
    // reads 0, alerts go to the log and dismissing does nothing.
    struct Hooks {
        std::function<std::int32_t()> gold;  // the player's hard currency (the user info's)
        std::function<void(const std::string& title, const std::string& message, const std::string& button)> alert;
        std::function<void()> dismissAllDialogs;       // the dialog manager
        std::function<void()> onDismissedEverything;  // the HUD stack
    };
    static void setHooks(Hooks hooks);

    static std::int32_t gold();
    static std::string goldAsString();
    // A platform alert titled "Error" with the message and the single button "Ok".
    static void showAlertError(const std::string& message);
    // A platform alert with one button, without a delegate.
    static void showAlert(const std::string& title, const std::string& message, const std::string& button);
    // Every dialog dismissed, then the HUD stack told.
    static void dismissAllDialogsAndResetStacks();

    // The sounds play through QVAbstractAudio's registered class.
    static void setRandomArmySounds(std::vector<std::string> names);
    // One of the army sounds at random, then "deploy_army.aifc".
    static void playRandomSendArmySound();

    // "x,y" (blanks before each number allowed); nothing without a comma.
    static std::optional<QVHexPair> parseHexCoord(const std::string& text);

    // "yyyy-MM-dd HH:mm" in the process's time zone.
    static std::string stringFromDate(platform::Date date);

    // Social-network conversion pixels, recorded to the log.
    static void logFBEvent(const std::string& eventName, double value = 1.0);
    static std::optional<std::string> pixelIdForString(const std::string& eventName);

    static std::uint64_t usedMemory();
    static std::uint64_t freeMemory();
    struct MemoryUsage {
        std::uint64_t used;
        std::int64_t change;
        std::uint64_t free;
        bool logged;
    };
    // Logs "Memory used ..." when the resident size moved more than 1,000,000 bytes since the
    // last logged figure.
    static MemoryUsage checkMemoryUsage();
};

// Older helpers: map dumps in Documents and small arithmetic.
class QVUtils {
public:
    struct Bounds {
        float minX, maxX, minY, maxY;
        bool operator==(const Bounds&) const = default;
    };

    static std::string filePathForName(const std::string& name);
    static void writeString(const std::string& text, const std::string& name);
    static void appendString(const std::string& text, const std::string& name);
    static Bounds getBoundsUnion(const Bounds& a, const Bounds& b);
    static int roundBuffedValue(float value);
    // A copy of `first` where each key of `second` holds the sum of both values as floats.
    static platform::Dictionary addDictionary(const platform::Dictionary& first, const platform::Dictionary& second);
    static int frameIndexAtTime(double time, int numFrames, double fps);
    static void logMessageWithStack(const std::string& message);

    // A point carried from one display object's space to another's (null spaces mean the stage's).
    static SPPoint transformPoint(const SPPoint& point, const SPDisplayObject* fromSpace, const SPDisplayObject* toSpace);
    // A point from the first two numbers of a list; the origin when the list has fewer.
    static SPPoint arrayToPoint(const platform::Array& numbers);
    // True when the point lies strictly inside the rectangle grown by the margin on every side.
    static bool boundsWithBufferContainPoint(const SPRectangle& bounds, int buffer, const SPPoint& point);
};
