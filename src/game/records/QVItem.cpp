/*
 * Registers a stack's fields with the class system and answers questions about its kind by
 * forwarding to the static item row. Those answers go through definition(), which finds the row by
 * itemType and keeps it in the stack. Daily rewards take another path: dailyRewards parses a row's
 * JSON and builds fresh stacks from it, setting the item type, day and count only, so their
 * playerId stays empty and their itemId 0.
 */
#include "game/records/QVItem.h"

#include <charconv>

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVRowSupport.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
// definition_ is left out because it is derived from itemType.
void describeItem(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVItem, itemType);
    XK_PROPERTY(i, QVItem, playerId);
    XK_PROPERTY(i, QVItem, itemId);
    XK_PROPERTY(i, QVItem, quantity);
    XK_PROPERTY(i, QVItem, consecutiveDays);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVItem, platform::Object, describeItem)

std::shared_ptr<QVItemStaticObject> QVItem::definition() const {
    // The kept row is not tied to itemType: once one is found, a later change of itemType still
    // answers from the old row. Set itemType before asking the first question.
    if (!definition_) definition_ = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemType);
    return definition_;
}

// Each use defines one getter. The expression may use the local name row and is evaluated only
// when there is a row; otherwise the type's empty value is returned.
#define QV_ITEM_ROW(Type, name, expr) \
    Type QVItem::name() const {       \
        auto row = definition();      \
        return row ? (expr) : Type{};  \
    }
QV_ITEM_ROW(std::string, displayName, row->displayName)
QV_ITEM_ROW(std::string, itemDescription, row->itemDescription())
QV_ITEM_ROW(std::int32_t, category, row->category())
QV_ITEM_ROW(std::string, imagePath, row->imagePath())
QV_ITEM_ROW(bool, isBuff, row->buffId != 0)
QV_ITEM_ROW(bool, isCrate, row->isCrate())
QV_ITEM_ROW(bool, isLockbox, row->isLockbox())
QV_ITEM_ROW(bool, isSpeedup, row->isSpeedup())
QV_ITEM_ROW(bool, isResource, row->isResource())
QV_ITEM_ROW(std::int32_t, goldCost, row->goldCost())
QV_ITEM_ROW(bool, isMilitary, row->isMilitary())
QV_ITEM_ROW(bool, isCommanderCrate, row->isCommanderCrate())
QV_ITEM_ROW(bool, isCommanderConsumable, row->isCommanderConsumable())
QV_ITEM_ROW(bool, isItemCrate, row->isItemCrate())
QV_ITEM_ROW(bool, isItemsCategory, row->isItemsCategory())
QV_ITEM_ROW(bool, isBaseConsumable, row->isBaseConsumable())
QV_ITEM_ROW(bool, isPlayerConsumable, row->isPlayerConsumable())
QV_ITEM_ROW(bool, inStore, row->inStore)
QV_ITEM_ROW(bool, inGuildStore, row->inGuildStore)
QV_ITEM_ROW(bool, isGuildDonatable, row->isGuildDonatable)
#undef QV_ITEM_ROW

std::string QVItem::categoryName() const { return QVItemStaticObject::stringFromCategory(category()); }

int QVItem::displayCompare(const QVItem& other) const {
    auto mine = definition();
    auto theirs = other.definition();
    return mine && theirs ? mine->displayCompare(*theirs) : 0;
}

std::string QVItem::description() const {
    // The id printed is the server's entry id, not itemType.
    return "{\nname: " + displayName() + "\nid: " + std::to_string(itemId) + "\ncategory: " + categoryName() +
           "\nquantity: " + std::to_string(quantity) + "\nplayerId: " + playerId + "\n}\n";
}

std::vector<std::shared_ptr<QVItem>> QVItem::dailyRewards(const QVDailyRewardStaticObject& row) {
    std::vector<std::shared_ptr<QVItem>> out;
    auto rewards = qvrow::jsonDictionary(row.itemRewardJson);
    if (!rewards) return out;
    for (const auto& [key, value] : *rewards) {
        std::int32_t itemId = 0;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), itemId);
        // The whole key must be the number: "12" passes, while "12a" stops early at the letter and
        // "99999999999" fails as out of range.
        if (ec != std::errc() || end != key.data() + key.size()) {
            platform::logError("Daily reward %d: item id \"%s\" is not an integer", row.objectID, key.c_str());
            continue;
        }
        if (!value.isNumber()) {
            platform::logError("Daily reward %d: the count of item %d is not a number", row.objectID, itemId);
            continue;
        }
        // An id without an item row is dropped without a log line, unlike the malformed entries
        // above.
        if (!XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId)) continue;
        auto item = QVItem::create();
        item->itemType = itemId;
        item->consecutiveDays = row.day;
        // Both kinds of number pass through a double, which holds every 32-bit integer exactly, so
        // a count that fits loses nothing.
        item->quantity = qvrow::saturatedInt(value.isInteger() ? static_cast<double>(value.intValue()) : value.doubleValue());
        out.push_back(item);
    }
    return out;
}
