/*
 * Turns cells of game-data rows into C++ values and tells the server time. The number and text
 * readers go through xkrow, while the two JSON readers share one parse step and then check the
 * kind before copying the result out, so callers get a value of the right kind or nothing.
 */
#include "game/data/QVRowSupport.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "kit/JSONValue.h"
#include "kit/QVTimerManager.h"
#include "platform/Clock.h"
#include "platform/Numeric.h"

namespace qvrow {

std::int32_t int32(const platform::Dictionary& row, std::string_view column) {
    return static_cast<std::int32_t>(xkrow::integer(row, column));
}

float real32(const platform::Dictionary& row, std::string_view column) { return static_cast<float>(xkrow::real(row, column)); }

std::optional<std::string> optionalText(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (!v || v->isNull()) return std::nullopt;
    return xkrow::text(row, column);
}

namespace {
std::optional<platform::Value> parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return JSONValue(text);
}
}  // namespace

std::optional<platform::Dictionary> jsonDictionary(const std::string& text) {
    auto v = parse(text);
    if (!v || !v->isDictionary()) return std::nullopt;
    return v->dictionary();
}

std::optional<platform::Array> jsonArray(const std::string& text) {
    auto v = parse(text);
    if (!v || !v->isArray()) return std::nullopt;
    return v->array();
}

double serverNow() {
    if (auto manager = QVTimerManager::timerManager()) return manager->serverNow();
    return platform::Clock::shared()->wallTime();
}

std::int32_t saturatedInt(double value) { return platform::saturatingInt32(value); }

std::vector<std::string> bracketList(const std::string& text) {
    // The length test comes first because size() - 2 is unsigned and would wrap for a text of 0 or
    // 1 characters, and substr(1) throws on an empty text.
    const std::string inner = text.size() <= 2 ? std::string() : text.substr(1, text.size() - 2);
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = inner.find(", ", from);
        if (at == std::string::npos) {
            out.push_back(inner.substr(from));
            return out;
        }
        out.push_back(inner.substr(from, at - from));
        // Steps over the two characters of ", ". For "[a, ]" from then equals the length of inner,
        // where substr gives a last empty entry instead of throwing.
        from = at + 2;
    }
}

}  // namespace qvrow
