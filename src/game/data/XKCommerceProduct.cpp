/*
 * Reads a store product from its table row and derives what a shop shows of it: the amount bought,
 * the extra in percent, the discount and the time left. A bonus percent, once set, decides both
 * the amount and the extra; without one they come from the stored actual amount. The discount
 * depends on prices that the row does not supply, so it is 0 until both have been set.
 */
#include "game/data/XKCommerceProduct.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/data/QVRowSupport.h"
#include "platform/Clock.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKCommerceProduct, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::text;

namespace {
// A stored end: Unix seconds (a number or its text), or "yyyy-MM-dd HH:mm:ss" in UTC; anything else
// is no end.
std::optional<platform::Date> dateCell(const platform::Dictionary& row, std::string_view column) {
    const platform::Value* v = row.find(column);
    if (!v || v->isNull()) return std::nullopt;
    if (v->isInteger() || v->isDouble()) {
        const double s = v->doubleValue();
        // Infinity and NaN count as no end, which keeps them out of the subtraction in timeLeft().
        return std::isfinite(s) ? std::optional(platform::Date::fromUnix(s)) : std::nullopt;
    }
    if (!v->isString()) return std::nullopt;
    const std::string& cell = v->string();
    char* end = nullptr;
    // The cell is a number only if strtod consumes all of it. "86400" passes, while a calendar
    // text stops at its first dash and goes on to the parser below.
    if (const double s = std::strtod(cell.c_str(), &end); !cell.empty() && end && *end == '\0')
        return std::isfinite(s) ? std::optional(platform::Date::fromUnix(s)) : std::nullopt;
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six fields must be read, so a day without a time of day yields no end.
    if (std::sscanf(cell.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
    // tm counts years from 1900 and months from 0, so year 1970 and month 1 are stored as 70 and
    // 0.
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
    // timegm takes the fields as UTC; mktime would shift the end by the device's time zone.
    return platform::Date::fromUnix(static_cast<double>(timegm(&tm)));
}
}  // namespace

void XKCommerceProduct::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    productDescription = text(row, "description");
    type = text(row, "type");
    itemBundleJson = text(row, "item_bundle_json");
    guildGiftBundleJson = text(row, "guild_gift_bundle_json");
    rawAppStoreKey = text(row, "app_store_key");
    baseCacheKey = text(row, "base_cache_key");
    // A NULL bonus is no bonus: the stored actual amount stands.
    if (const platform::Value* b = row.find("bonus_percent"); b && !b->isNull()) setBonusPercent(int32(row, "bonus_percent"));
    baseAmount = int32(row, "base_amount");
    // Kept even when a bonus is set, though actualAmount() then computes its result from the base
    // amount instead.
    actualAmount_ = int32(row, "actual_amount");
    goldCost = int32(row, "gold_cost");
    usdCost = int32(row, "usd_cost");
    inStore = boolean(row, "in_store");
    isAvailable = boolean(row, "is_available");
    displayOrder = int32(row, "display_order");
    bestValue = boolean(row, "best_value");
    cantBeOnSale = boolean(row, "cant_be_on_sale");
    groupId = int32(row, "group_id");
    groupDisplayOrder = int32(row, "group_display_order");
    popupTitle = text(row, "popup_title");
    popupSubtitle = text(row, "popup_subtitle");
    popupDescription = text(row, "popup_description");
    popupTabText = text(row, "popup_tab_text");
    salesEndDate = dateCell(row, "sales_end_date");
}

// A base of 250 with a bonus of 15 gives 250 + 37.5 = 287.5, cut to 287.
std::int32_t XKCommerceProduct::actualAmount() const {
    if (!bonusPercent_) return actualAmount_;
    const float amount = static_cast<float>(baseAmount) + static_cast<float>(baseAmount) * static_cast<float>(*bonusPercent_) / 100.0f;
    return qvrow::saturatedInt(std::trunc(amount));
}

// With 600 stored for a base of 500 the ratio is 120 and the extra 20. An actual amount below the
// base gives a negative extra: 400 for 500 is -20.
std::int32_t XKCommerceProduct::pctExtra() const {
    if (bonusPercent_) return *bonusPercent_;
    if (baseAmount == 0) return 0;
    const float ratio = static_cast<float>(actualAmount()) * 100.0f / static_cast<float>(baseAmount);
    return qvrow::saturatedInt(static_cast<double>(std::round(ratio)) - 100.0);
}

std::int32_t XKCommerceProduct::getSaleAmount() const {
    if (static_cast<float>(salePrice) == 0.0f || static_cast<float>(rawPrice) == 0.0f) return 0;
    const float off = (static_cast<float>(rawPrice) - static_cast<float>(salePrice)) * 100.0f / static_cast<float>(rawPrice);
    // The integer division drops the remainder before multiplying back: a raw price of 8 and a
    // sale price of 5 are 37.5 percent apart, cut to 37, then 35.
    return qvrow::saturatedInt(std::trunc(off)) / 5 * 5;
}

// The result is negative just for a product without an end, so a passed end, which gives 0, can be
// told apart from it. Changing the device clock changes the result.
double XKCommerceProduct::timeLeft() const {
    if (!salesEndDate) return -1;
    const double left = salesEndDate->unixTime() - platform::Clock::shared()->wallTime();
    return left > 0 ? left : 0;
}

// Compares instead of subtracting, which could overflow for orders far apart.
int XKCommerceProduct::compare(const XKCommerceProduct& other) const {
    if (displayOrder < other.displayOrder) return -1;
    return displayOrder > other.displayOrder ? 1 : 0;
}
