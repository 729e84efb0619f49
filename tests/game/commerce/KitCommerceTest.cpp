// The kit's purchase manager and receipt: a purchase's closures hearing the outcome once, receipts
// redeemed by whatever the delegate does with fixed limits, the server's already-redeemed answers,
// the network given up, and the prices cached with their descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVCommerceReceipt.h"
#include "game/commerce/XKCommerceProductManager.h"
#include "game/commerce/XKCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/GameTablesTestSupport.h"
#include "kit/XKGlobalStorageManager.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "support/TempDir.h"

namespace {

using platform::Value;

// The kit's user: redeems by holding each request until the test answers it.
class Redeemer : public XKCommerceProductRequestDelegate {
public:
    // One held redemption. Both closures are kept with the receipt, so a test can answer late,
    // answer twice, or refuse again and again.
    struct Request {
        std::shared_ptr<XKCommerceReceipt> receipt;
        std::function<void(const Value&)> success;
        std::function<void(const platform::Error&)> failure;
    };
    // Only the size of each load is kept; the price test reads the last one.
    void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>& p) override { loads.push_back(p.size()); }
    void onCommerceProductsLoadFailure(const platform::Error&) override {}
    void redeemReceipt(const std::shared_ptr<XKCommerceReceipt>& r, std::function<void(const Value&)> s,
                       std::function<void(const platform::Error&)> f) override {
        // Neither closure is called here, so the redemption stays open until a test calls one. The
        // shared pointer also keeps the receipt readable after it has been closed.
        requests.push_back({r, std::move(s), std::move(f)});
    }
    std::vector<Request> requests;
    std::vector<std::size_t> loads;
};

// Writes each receipt outcome as one line, such as "failure local-1 commerce 404": the result, the
// transaction identifier, then the gold or the error's domain and code.
class Outcomes : public XKCommerceReceiptDelegate {
public:
    void receiptProcessedSuccess(const std::shared_ptr<XKCommerceReceipt>& r, const Value& rewards) override {
        lines.push_back("success " + r->transactionIdentifier + " " + rewards["gold"].stringValue());
    }
    void receiptProcessedFailure(const std::shared_ptr<XKCommerceReceipt>& r, const platform::Error& e) override {
        lines.push_back("failure " + r->transactionIdentifier + " " + e.domain + " " + std::to_string(e.code));
    }
    std::vector<std::string> lines;
};

// Nests the reason at result, then reason, in the error's dictionary. The domain and code are the
// same for every refusal, so the reason alone separates one that is retried from one that counts
// as already redeemed.
platform::Error refusal(const std::string& reason) {
    return platform::Error("server", 1, platform::Dictionary{{"result", Value(platform::Dictionary{{"reason", Value(reason)}})}});
}

class KitCommerce : public gametables::TablesTest {
protected:
    KitCommerce() : TablesTest("commerce_rows.sql") {}
    void SetUp() override {
        TablesTest::SetUp();
        // Read before the temporary directory replaces it, because TearDown puts this value back.
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        // The main loop runs on the test's clock, so timed work moves only when a test advances
        // env.clock and then settles.
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(env.clock));
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
        QVUtilsCommon::Hooks hooks;
        // Keeps the titles alone; the tests compare the whole list, so an extra alert fails them
        // too.
        hooks.alert = [this](const std::string& t, const std::string&, const std::string&) { alerts.push_back(t); };
        QVUtilsCommon::setHooks(hooks);
    }
    void TearDown() override {
        // The manager and the receipts go first, while the queue, store and main loop are still
        // installed.
        XKCommerceProductManager::resetForTesting();
        XKCommerceReceipt::resetForTesting();
        // The alert hook captures this fixture, so it must be gone before the fixture is
        // destroyed.
        QVUtilsCommon::setHooks({});
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::MainLoop::setMain(nullptr);
        // Reachability is shared by the process and two tests switch it off, so it goes back on
        // for whatever runs next.
        platform::Reachability::shared()->setReachable(true);
        XKGlobalStorageManager::resetShared();
        platform::Paths::setDataDir(previousDataDir);
        TablesTest::TearDown();
    }
    // The delegate is set before loadStore so that the redeemer hears of the load, and settling
    // lets the store's answer arrive before the test goes on.
    std::shared_ptr<XKCommerceProductManager> manager() {
        auto m = XKCommerceProductManager::sharedCommerceProductManager();
        m->setDelegate(redeemer);
        m->loadStore();
        settle();
        return m;
    }
    void settle() { platform::MainLoop::main().runUntilIdle(); }
    // A purchase whose closures write what they heard.
    void buy(XKCommerceProductManager& m, const std::string& product, std::int64_t quantity) {
        // All three closures write to one list, which therefore checks the order as well: the
        // outcome first, then "always".
        m.purchaseCommerceProduct(
            product, quantity, [this](const Value& rewards) { heard.push_back("success " + rewards["gold"].stringValue()); },
            [this](const platform::Error& e) { heard.push_back("failure " + e.domain + " " + std::to_string(e.code) + " " + e.localizedDescription()); },
            [this] { heard.push_back("always"); });
        settle();
    }
    // True while the payment queue still holds a transaction, that is, until the purchase has been
    // finished and removed.
    bool pending() const { return !platform::PaymentQueue::defaultQueue().transactions().empty(); }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    std::shared_ptr<Redeemer> redeemer = std::make_shared<Redeemer>();
    std::vector<std::string> alerts, heard;
};

// The redeemer holds the request, so the test can look at the persisted amount, the ledger and the
// receipt file while the redemption is out, then answer and see the file and the open receipt go.
TEST_F(KitCommerce, APurchasesClosuresHearTheRedemptionOnceWithTheRewards) {
    auto m = manager();
    buy(*m, "qv.gold.1000", 1150);
    ASSERT_EQ(redeemer->requests.size(), 1u);
    auto r = redeemer->requests[0].receipt;
    EXPECT_EQ(r->productAmount, 1150) << "the quantity the purchase persisted";
    EXPECT_EQ(XKCommerceReceipt::productAmountForProduct("qv.gold.1000"), 1150);
    EXPECT_EQ(r->transactionIdentifier, platform::LocalStore::shared()->ledger().at(0).first);
    EXPECT_TRUE(std::filesystem::exists(r->receiptFilePath()));

    // The transaction is still in the queue here, so fulfilling orders meets it again; the open
    // redemption must stop a second request.
    m->fulfillOrders();
    EXPECT_EQ(redeemer->requests.size(), 1u) << "no second redemption while one is out";

    redeemer->requests[0].success(Value(platform::Dictionary{{"gold", Value("1150")}}));
    redeemer->requests[0].success(Value(platform::Dictionary{{"gold", Value("1150")}}));  // a second answer counts for nothing
    // Settling also lets the transaction's removal come through, a second occasion on which the
    // closures could have been called.
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"success 1150", "always"})) << "once, though the store then removes the transaction";
    EXPECT_FALSE(pending());
    EXPECT_FALSE(std::filesystem::exists(r->receiptFilePath()));
    EXPECT_FALSE(XKCommerceReceipt::openReceipt(platform::LocalStore::shared()->ledger().at(0).first));
    EXPECT_TRUE(alerts.empty());
}

// Covers two failures at different stages: offline, where the purchase stops before the store is
// asked and nothing is persisted, and a store refusal, which raises an alert and leaves no
// transaction behind.
TEST_F(KitCommerce, FailuresReachTheClosuresAndOfflineNothingIsPaid) {
    auto m = manager();
    platform::Reachability::shared()->setReachable(false);
    buy(*m, "qv.gold.500", 500);
    EXPECT_EQ(heard, (std::vector<std::string>{"failure commerce 404 Unable to reach network", "always"}));
    EXPECT_TRUE(alerts.empty()) << "no alert of its own";
    EXPECT_EQ(XKCommerceReceipt::productAmountForProduct("qv.gold.500"), 0);
    EXPECT_TRUE(platform::LocalStore::shared()->ledger().empty());

    platform::Reachability::shared()->setReachable(true);
    heard.clear();
    // Makes the store fail purchases from here on. Asserted, because without it the second
    // purchase would succeed and the checks below would test something else.
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", "failed_other"}}));
    buy(*m, "qv.gold.500", 500);
    EXPECT_EQ(alerts, std::vector<std::string>{"Oops!"});
    ASSERT_EQ(heard.size(), 2u);
    // rfind with position 0 matches only at the start, so the domain is pinned while the code and
    // description stay free.
    EXPECT_EQ(heard[0].rfind("failure LocalStoreErrorDomain", 0), 0u) << heard[0];
    EXPECT_FALSE(pending());
    EXPECT_TRUE(redeemer->requests.empty());
}

TEST_F(KitCommerce, RefusalsRetryAtOnceUpToTheFixedLimitAndAlreadyRedeemedIsDoneSilently) {
    auto outcomes = std::make_shared<Outcomes>();
    auto m = manager();
    buy(*m, "qv.gold.500", 500);
    ASSERT_EQ(redeemer->requests.size(), 1u);
    // The closures' usual route is replaced here: from now on the receipt reports to outcomes, so
    // each refusal can be counted.
    auto r = XKCommerceReceipt::receiptWithTransaction(redeemer->requests[0].receipt->transaction, 0, redeemer, outcomes);
    EXPECT_EQ(r, redeemer->requests[0].receipt) << "the open receipt, given the new delegates";
    // Each refusal sends the next attempt at once (copied out: the list grows under the call).
    for (std::size_t i = 0; i < redeemer->requests.size(); ++i) {
        // The size is read again on every pass, so the loop follows the requests that the refusals
        // add and ends after the first refusal that adds none.
        const auto refuse = redeemer->requests[i].failure;
        refuse(refusal("INVALID_RECEIPT"));
    }
    settle();
    EXPECT_EQ(redeemer->requests.size(), 9u) << "ten attempts counted, the tenth gives up";
    // Nine refusals give nine lines: the ninth starts the tenth attempt, which gives up before
    // reaching the delegate and reports no further failure.
    EXPECT_EQ(outcomes->lines.size(), 9u);
    EXPECT_EQ(outcomes->lines.front(), "failure " + platform::LocalStore::shared()->ledger().at(0).first + " server 1");
    // A single entry, so the refusals before the limit raised no alert of their own.
    EXPECT_EQ(alerts, std::vector<std::string>{"Purchase Error"});
    EXPECT_FALSE(pending()) << "removed at the limit, always";
    EXPECT_FALSE(std::filesystem::exists(r->receiptFilePath()));

    // Either already-redeemed answer finishes the receipt without a word to anyone.
    for (const char* reason : {"ALREADY_REDEEMED", "ALREADY_PURCHASE_REDEEMED"}) {
        SCOPED_TRACE(reason);
        // The lists are emptied for each reason, so the checks below count this purchase alone.
        redeemer->requests.clear();
        outcomes->lines.clear();
        heard.clear();
        buy(*m, "qv.gold.1000", 1150);
        ASSERT_EQ(redeemer->requests.size(), 1u);
        XKCommerceReceipt::receiptWithTransaction(redeemer->requests[0].receipt->transaction, 0, redeemer, outcomes);
        redeemer->requests[0].failure(refusal(reason));
        settle();
        EXPECT_TRUE(outcomes->lines.empty());
        EXPECT_FALSE(pending());
        // No rewards come with the removal, so the gold after "success" is empty.
        EXPECT_EQ(heard, (std::vector<std::string>{"success ", "always"})) << "the store's removal of a purchased transaction";
    }
}

TEST_F(KitCommerce, OfflineTheNetworkIsGivenUpAfterNineChecksAndWithoutADelegateNothingIsSent) {
    auto outcomes = std::make_shared<Outcomes>();
    // Built by hand and never put in the payment queue, so the receipt is tested without the store
    // or the manager.
    auto t = std::make_shared<platform::PaymentTransaction>();
    t->state = platform::TransactionState::Purchased;
    t->transactionIdentifier = "local-1";
    t->productIdentifier = "qv.gold.500";

    // Offline: checked every 5 s until the tenth check gives up.
    auto r = XKCommerceReceipt::receiptWithTransaction(t, 500, redeemer, outcomes);
    platform::Reachability::shared()->setReachable(false);
    r->redeemReceipt();
    // Twelve steps make 60 s, more than the ten checks need. The spare steps would show a repeated
    // failure or a late request. Settling each time runs the check that is due before the clock
    // moves on.
    for (int i = 0; i < 12; ++i) {
        env.clock->advance(5.0);
        settle();
    }
    EXPECT_TRUE(redeemer->requests.empty());
    EXPECT_EQ(outcomes->lines, std::vector<std::string>{"failure local-1 commerce 404"});
    EXPECT_EQ(alerts, std::vector<std::string>{"Network Error"});
    EXPECT_FALSE(r->isRedeeming());
    EXPECT_TRUE(XKCommerceReceipt::openReceipt("local-1")) << "kept for another try";

    // The receipt for "local-1" is still open, so this is the same receipt with its transaction
    // delegate now null. The network is back before it redeems, which leaves the missing delegate
    // as the only thing to stop it.
    auto orphan = XKCommerceReceipt::receiptWithTransaction(t, 500, nullptr, outcomes);
    platform::Reachability::shared()->setReachable(true);
    orphan->redeemReceipt();
    EXPECT_TRUE(redeemer->requests.empty()) << "no transaction delegate, no redemption";
}

// Follows the store's texts from the load into the global storage and the products, then into a
// second manager that has heard nothing from the store.
TEST_F(KitCommerce, PricesCarryTheStoresDescriptionAndLocaleIntoTheCache) {
    manager();
    ASSERT_FALSE(redeemer->loads.empty());
    EXPECT_EQ(redeemer->loads.back(), 4u);
    const auto cache = XKGlobalStorageManager::sharedInstance().objectForKey(XKCommerceProductManager::kPriceCacheKey);
    ASSERT_TRUE(cache && cache->isDictionary());
    const Value& big = (*cache)["qv.gold.1000"];
    EXPECT_EQ(big["localized_cost_string"].stringValue(), "$9.99");
    EXPECT_EQ(big["localized_description"].stringValue(), "1,150 gold.");
    for (const auto& p : XKCommerceProductManager::sharedCommerceProductManager()->commerceProducts()) {
        if (p->appStoreKey() != "qv.gold.1000") continue;
        EXPECT_EQ(p->commerceDescription, "1,150 gold.");
        EXPECT_EQ(p->locale, "en_US@currency=USD");
    }

    // The next manager of the process shows the cached description before the store answers.
    XKCommerceProductManager::resetForTesting();
    // Emptied first, so a description found afterwards can only have come from the cache. The
    // global storage is not reset until TearDown, which is how the cache outlives the first
    // manager.
    for (const auto& p : XKCommerceProductManager::sharedCommerceProductManager()->commerceProducts()) p->commerceDescription.clear();
    // The main loop is not run after this call, so the loop below sees the products as they stand
    // before any queued answer.
    XKCommerceProductManager::sharedCommerceProductManager()->getValidatedCommerceProducts();
    for (const auto& p : XKCommerceProductManager::sharedCommerceProductManager()->commerceProducts()) {
        if (p->appStoreKey() == "qv.gold.1000") {
            EXPECT_EQ(p->commerceDescription, "1,150 gold.");
        }
    }
}

}  // namespace
