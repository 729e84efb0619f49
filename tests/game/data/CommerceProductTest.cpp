// Products bought with money: the amounts and extras the gold store shows, sale percentages from
// store prices, the time left of a sale and the order of the list.
#include <gtest/gtest.h>

#include <memory>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/XKCommerceProduct.h"
#include "platform/Clock.h"

namespace {

// Loads its own rows file instead of the shared one, so the ids used below refer to
// commerce_rows.sql.
class CommerceProducts : public gametables::TablesTest {
protected:
    CommerceProducts() : TablesTest("commerce_rows.sql") {}
    static std::shared_ptr<XKCommerceProduct> row(std::int64_t id) { return XKStaticObject::lookupObjectById<XKCommerceProduct>(id); }
};

TEST_F(CommerceProducts, TheGamesRowsReadAsTheStoreSellsThem) {
    auto big = row(3), small = row(2), starter = row(1), gift = row(4);
    ASSERT_TRUE(big && small && starter && gift);
    EXPECT_EQ(big->appStoreKey(), "qv.gold.1000");
    // A 15 percent bonus on a base of 1000 gives 1150.
    EXPECT_EQ(big->actualAmount(), 1150) << "the bonus rules over the stored amount";
    EXPECT_EQ(big->pctExtra(), 15);
    EXPECT_EQ(big->usdCost, 10);
    EXPECT_TRUE(big->bestValue);
    EXPECT_EQ(small->appStoreKey(), "qv.gold.500");
    EXPECT_EQ(small->actualAmount(), 500);
    EXPECT_EQ(small->pctExtra(), 0);
    EXPECT_EQ(starter->appStoreKey(), "qv.bundle.starter");
    EXPECT_EQ(starter->type, "bundle");
    EXPECT_EQ(starter->itemBundleJson, R"({"101": 2, "106": 1})");
    EXPECT_EQ(gift->guildGiftBundleJson, R"({"105": 1})");
    EXPECT_FALSE(starter->salesEndDate) << "NULL: no end";
    // -1 means that there is no end, which has to stay distinct from 0, a sale that is over.
    EXPECT_EQ(starter->timeLeft(), -1);
}

TEST_F(CommerceProducts, AmountsExtrasAndSalePercentages) {
    auto odd = row(90), stored = row(91), nothing = row(92);
    ASSERT_TRUE(odd && stored && nothing);
    // The base is 3 and the bonus 50 percent, so 3 x 1.5 = 4.5.
    EXPECT_EQ(odd->actualAmount(), 4) << "4.5 cut toward zero";
    EXPECT_EQ(odd->pctExtra(), 50);
    EXPECT_FALSE(stored->bonusPercent()) << "a NULL bonus counts as none";
    EXPECT_EQ(stored->actualAmount(), 1200);
    // Without a bonus the extra is worked out from the stored amount: 1200 is 20 percent above
    // 1000.
    EXPECT_EQ(stored->pctExtra(), 20);
    EXPECT_EQ(nothing->pctExtra(), 0) << "no base to divide by";

    // The percentage is rounded to a coarse step: from 10 to 2.8 is 72 percent off but shows as
    // 70. A price of 0 on either side counts as no sale.
    struct Case {
        double raw, sale;
        std::int32_t off;
    } cases[] = {{9.99, 4.99, 50}, {10, 2.8, 70}, {10, 0, 0}, {0, 5, 0}, {10, 10, 0}};
    for (const auto& c : cases) {
        nothing->rawPrice = c.raw, nothing->salePrice = c.sale;
        EXPECT_EQ(nothing->getSaleAmount(), c.off) << c.raw << " → " << c.sale;
    }
    // A bonus of 0 is not the same as no bonus: it still overrides the stored amount and gives the
    // bare base, 3.
    odd->setBonusPercent(0);
    EXPECT_EQ(odd->actualAmount(), 3) << "a bonus set by the store's copy rules too";
}

TEST_F(CommerceProducts, SalesEndOnTheDeviceClockAndProductsSortByDisplayOrder) {
    auto clock = std::make_shared<platform::ManualClock>(1000.0, 1797246000.0);  // 2026-12-14 11:00:00 UTC
    platform::ScopedClock scoped(clock);
    EXPECT_DOUBLE_EQ(row(91)->timeLeft(), 3600) << "an end stored as text, in UTC";
    EXPECT_EQ(row(92)->timeLeft(), 0) << "an end stored as seconds, passed";
    // Five seconds past the end the time left stays at 0 instead of going negative, where it could
    // be confused with the -1 for no end.
    clock->setWallTime(1797249600.0 + 5);
    EXPECT_EQ(row(91)->timeLeft(), 0);

    // Equal display orders compare as 0, so rows 90 and 91 have no order between them.
    EXPECT_EQ(row(90)->compare(*row(91)), 0);
    EXPECT_EQ(row(2)->compare(*row(3)), -1);
    EXPECT_EQ(row(4)->compare(*row(1)), 1);
}

}  // namespace
