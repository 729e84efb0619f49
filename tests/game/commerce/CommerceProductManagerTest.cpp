// The purchase manager over the local store and the game's commerce rows: the sale window, what the
// ad tracking reports, a purchase from payment to redemption, redelivered purchases each credited
// with their own quantity, failures, prices from the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVBlockingViewController.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "support/TempDir.h"

namespace {

// A redeem request caught on its way to the server. It keeps the target, so a test can leave the
// request open as long as it likes and then play the server's answer.
struct Sent {
    std::shared_ptr<platform::Object> target;
    QVRedeemReceipt receipt;
    // An empty reason means the server accepted the receipt; other text is passed on as the error.
    // The target has to implement the redeem protocol, since the cast result is used directly.
    void answer(const std::string& reason = {}) const {
        auto p = std::dynamic_pointer_cast<QVRedeemIAPCommandProtocol>(target);
        reason.empty() ? p->serviceDidFinishRedeemIAP() : p->serviceDidFinishRedeemIAPWithError(reason);
    }
};

// Stands in for the store dialog and for the listener to redemptions. Each successful product load
// is kept as a list of its own, so a test can tell no answer from an answer with no products.
class Store : public platform::Object, public QVCommerceProductRequestDelegate, public RGRustgateManagerDelegate {
public:
    void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>& p) override { loads.push_back(p); }
    void onCommerceProductsLoadFailure(const platform::Error&) override { ++failures; }
    void reloadStats() override { ++reloads; }
    void rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& t) override { redeemed.push_back(t->transactionIdentifier); }
    void rustgateDidFinishRedeemingTransactionError(const std::string&) override {}
    std::vector<std::vector<std::shared_ptr<XKCommerceProduct>>> loads;
    std::vector<std::string> redeemed;
    int failures = 0, reloads = 0;
};

// Runs the purchase manager against a local store in a temporary folder. Redeem requests end up in
// sent, alerts in alerts and purchase events in purchased, and nothing moves on the main loop
// until a test calls settle() or manager().
class PurchaseManager : public gametables::TablesTest {
protected:
    PurchaseManager() : TablesTest("commerce_rows.sql") {}
    void SetUp() override {
        TablesTest::SetUp();
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(env.clock));
        // Needs the data folder and the main loop set above. It builds the first store, but the
        // manager is created only when a test asks for it, which leaves room to prepare files
        // first.
        relaunchStore();
        props->deactivateProductValidation = true;
        props->userSaleSuffix = ".sale";
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        QVUtilsCommon::Hooks hooks;
        hooks.alert = [this](const std::string& t, const std::string& m, const std::string& b) { alerts.push_back(t + "|" + m + "|" + b); };
        QVUtilsCommon::setHooks(hooks);
        // Replaces the sender, so a redeem request is recorded and stays unanswered until the test
        // calls answer() on it.
        RGRustgateManager::sharedInstance()->setSenderForTesting(
            [this](const std::shared_ptr<platform::Object>& target, const QVRedeemReceipt& r, const platform::Value&) { sent.push_back({target, r}); });
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                // Kept as identifier and quantity, such as "qv.gold.1000 x1150", so one comparison
                // covers which product was reported, how many, and how often.
                if (auto p = std::dynamic_pointer_cast<QVCommerceProductPurchasedEvent>(e)) purchased.push_back(p->productIdentifier + " x" + std::to_string(p->quantity));
            },
            token, QVCommerceProductPurchasedEvent::kType);
        QVExternalServices::resetForTesting();
        // This key sits in the shared standard defaults, so it is removed before and after each
        // test to keep one test's spending out of the next.
        platform::UserDefaults::standard().removeObject("AdTrackerUserHasSpent");
    }
    void TearDown() override {
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        RGRustgateManager::sharedInstance()->setSenderForTesting({});
        RGRustgateManager::sharedInstance()->resetForTesting();
        QVUtilsCommon::setHooks({});
        QVSharedGameProperties::resetSharedInstance();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::MainLoop::setMain(nullptr);
        // One test goes offline, and reachability is shared by the process; without this line
        // later purchases would be refused.
        platform::Reachability::shared()->setReachable(true);
        platform::UserDefaults::standard().removeObject("AdTrackerUserHasSpent");
        XKGlobalStorageManager::resetShared();
        platform::Paths::setDataDir(previousDataDir);
        TablesTest::TearDown();
    }
    // A new launch of the store on the same folder (its queue redelivered to the next observer).
    void relaunchStore() {
        // Drops the manager, the receipts and the queue held in memory, then opens a new store on
        // the same folder, so only what was written to disk survives. Pointers to the old manager
        // are stale afterwards; call manager() again.
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
    }
    // The delegate is set before the loop runs, so product answers waiting on the loop reach it.
    // Purchases redelivered after a relaunch are handled in this call too.
    std::shared_ptr<QVCommerceProductManager> manager() {
        auto m = QVCommerceProductManager::sharedInstance();
        m->delegate = store;
        platform::MainLoop::main().runUntilIdle();
        return m;
    }
    void settle() { platform::MainLoop::main().runUntilIdle(); }
    // The overlay is shared, so tests compare this count with one taken earlier instead of with
    // zero.
    std::int32_t blocks() const { return QVBlockingViewController::blockingViewController()->blockCount(); }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::vector<Sent> sent;
    std::vector<std::string> alerts, purchased;
};

TEST_F(PurchaseManager, ThePaymentPersistsItsQuantityAndThePurchaseIsRedeemedReportedAndReleased) {
    auto m = manager();
    const auto before = blocks();
    m->purchaseCommerceProduct("qv.gold.1000", 1150);
    // Checked before settle(): the quantity is written inside the purchase call itself, ahead of
    // the store's answer. A relaunch in between can therefore still find it.
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.gold.1000"), 1150u) << "on disk before the payment";
    settle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receipt.productAmount, 1150);
    EXPECT_EQ(sent[0].receipt.transactionIdentifier, platform::LocalStore::shared()->ledger().at(0).first);
    EXPECT_EQ(purchased, std::vector<std::string>{"qv.gold.1000 x1150"});
    EXPECT_EQ(blocks(), before + 1) << "held while the receipt is out";

    // The sweep before another payment neither redeems it again nor reports it again.
    m->fulfillOrders();
    // The transaction is still in the queue at this point, so the sweep does meet it again; the
    // open request is what keeps it from going out twice.
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(purchased.size(), 1u);

    // Only the server's answer finishes the transaction. Until then it stays in the store's queue,
    // so a launch that ends early gets the purchase delivered again.
    sent[0].answer();
    settle();
    EXPECT_EQ(store->redeemed, std::vector<std::string>{platform::LocalStore::shared()->ledger().at(0).first});
    EXPECT_TRUE(platform::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_EQ(blocks(), before) << "released once redeemed";
}

TEST_F(PurchaseManager, RedeliveredPurchasesAreEachCreditedWithTheirOwnQuantity) {
    // Two payments the store delivers only at the next launch, the second started last.
    auto m = manager();
    // Both payments are held back, so nothing reaches the manager in this launch and the two
    // quantities have to wait on disk side by side.
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", "delayed"}}));
    m->purchaseCommerceProduct("qv.gold.500", 500);
    m->purchaseCommerceProduct("qv.gold.1000", 1150);
    settle();
    EXPECT_TRUE(sent.empty());

    relaunchStore();
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{}));
    manager();
    settle();
    ASSERT_EQ(sent.size(), 2u);
    // The requests are matched by product and not by position, so the order of redelivery is left
    // open. If one shared quantity were kept, the payment started last would give 1150 to both.
    for (const auto& s : sent)
        EXPECT_EQ(s.receipt.productAmount, s.receipt.productIdentifier == "qv.gold.500" ? 500 : 1150) << s.receipt.transactionIdentifier;

    // Without a persisted quantity the product's own amount is credited (a sale twin's base's).
    EXPECT_EQ(QVCommerceProductManager::sharedInstance()->quantityForProduct("qv.bundle.starter.sale.20"), 500);
}

TEST_F(PurchaseManager, FailuresAlertUnlessCancelledAndAreFinished) {
    auto m = manager();
    const struct {
        const char* outcome;
        bool alert;
    } cases[] = {{"failed_other", true}, {"failed_cancel", false}, {"no_identifier", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        alerts.clear();
        ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", c.outcome}}));
        m->purchaseCommerceProduct("qv.gold.500", 500);
        settle();
        // A cancelled payment stays silent because the player chose it; the other two outcomes
        // show the same single alert.
        EXPECT_EQ(alerts, c.alert ? std::vector<std::string>{"Oops!|Your transaction didn't go through.  Please try again!|OK"}
                                  : std::vector<std::string>{});
        // A failed transaction has to leave the queue as well, or it would come back at the next
        // launch.
        EXPECT_TRUE(platform::PaymentQueue::defaultQueue().transactions().empty()) << "finished";
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(purchased.empty());

    // Offline: refused before anything is persisted or paid.
    platform::Reachability::shared()->setReachable(false);
    alerts.clear();
    m->purchaseCommerceProduct("qv.gold.1000", 1150);
    // There is no settle() before this check: the refusal comes straight from the purchase call.
    // The quantity of zero and the empty ledger then show that it stopped before both saving and
    // paying.
    EXPECT_EQ(alerts, std::vector<std::string>{"Error|Not Reachable|Ok"});
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.gold.1000"), 0u);
    EXPECT_TRUE(platform::LocalStore::shared()->ledger().empty());
}

TEST_F(PurchaseManager, TheSaleWindowAndWhatTheAdTrackingReports) {
    at(1797246000);
    QVCommerceProductManager::notifyDataDownloaded(
        xkDecodeJsonValue(R"({"sale_info": {"discount": 12.5, "start_date": 1797246000, "end_date": 1797249600}})"), 0);
    auto m = manager();
    // The bonus is rounded to a whole number, 12.5 to 13, while the percentage keeps the exact
    // discount as a fraction, 0.125.
    EXPECT_EQ(m->saleBonus(), 13);
    EXPECT_FLOAT_EQ(m->salePercentage(), 0.125f);
    // Both ends of the window are excluded. At the start second the sale is not yet active, and
    // the seconds left are zero although 3600 remain until the end.
    EXPECT_FALSE(m->saleIsActive()) << "starting exactly now";
    EXPECT_EQ(m->saleSecondsLeft(), 0);
    at(1797246001);
    EXPECT_TRUE(m->saleIsActive());
    // The end date less the current time: 1797249600 - 1797246001 = 3599.
    EXPECT_EQ(m->saleSecondsLeft(), 3599);
    at(1797249600);
    EXPECT_FALSE(m->saleIsActive()) << "ending exactly now";

    m->sendAdTrackerPurchaseEventForProductId("qv.gold.500.sale.20");
    m->sendAdTrackerPurchaseEventForProductId("qv.nothing.sale.20");
    m->sendAdTrackerPurchaseEventForProductId("qv.nothing");
    // The first three calls belong to the known product, and the first-time entry appears only
    // there. An unknown product is reported as "unknown" with a sale ending and as 0 without one,
    // in both cases with revenue 0.0.
    EXPECT_EQ(QVExternalServices::recentCalls(),
              (std::vector<std::string>{"ad tracker sale 4", "ad tracker first_time_purchase ", "attribution revenue 400.0",
                                        "ad tracker sale unknown", "attribution revenue 0.0", "ad tracker sale 0",
                                        "attribution revenue 0.0"}));
}

TEST_F(PurchaseManager, StorePricesFillTheProductsAndTheCache) {
    manager();
    ASSERT_FALSE(store->loads.empty());
    // The products may be reported more than once, so the latest load is the one checked; the
    // assertion above keeps back() off an empty list.
    const auto& last = store->loads.back();
    ASSERT_EQ(last.size(), 4u) << "every product the catalogue sells";
    auto big = QVCommerceProductManager::sharedInstance()->commerceProductForProductIdentifier("qv.gold.1000");
    ASSERT_TRUE(big);
    EXPECT_DOUBLE_EQ(big->salePrice, 9.99);
    EXPECT_EQ(big->localizedCostString, "$9.99");
    EXPECT_EQ(big->commerceName, "Chest of Gold");
    // The cache is one dictionary keyed by product identifier, and each entry holds the price text
    // under localized_cost_string.
    const auto cache = XKGlobalStorageManager::sharedInstance().objectForKey(QVCommerceProductManager::kPriceCacheKey);
    ASSERT_TRUE(cache && cache->isDictionary());
    EXPECT_EQ((*cache)["qv.gold.1000"]["localized_cost_string"].stringValue(), "$9.99");
    // The locale sets the decimal comma and puts the sign last, while the currency comes from the
    // part after the @.
    EXPECT_EQ(qvFormatCurrency(4.99, "de_DE@currency=EUR"), "4,99 €");
}

}  // namespace

namespace {

// Counts the direct entries of a folder. A missing folder sets the error code and gives zero
// instead of throwing, which matters because the receipt folder need not exist before the first
// receipt.
std::size_t filesIn(const std::filesystem::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

TEST_F(PurchaseManager, EachStoreOutcomeLeavesTheRequestsAlertQueueLedgerReceiptsAndOverlayItShould) {
    auto m = manager();
    // Redeemed and answered here, so the ledger holds a finished charge that the restored row can
    // point back to, and the overlay is free again when before is taken.
    m->purchaseCommerceProduct("qv.gold.500", 500);  // an earlier charge for the restore below
    settle();
    ASSERT_EQ(sent.size(), 1u);
    sent[0].answer();
    settle();
    sent.clear();
    const auto before = blocks();
    const struct {
        const char* outcome;
        std::size_t redeems;   // redeem requests sent
        bool alert;            // "Oops!"
        bool queued;           // still in the store's queue
        std::size_t charges;   // new ledger entries
        bool blocking;         // the overlay holds the game
    } cases[] = {
        {"purchased", 1, false, true, 1, true},   // out at the server until answered
        {"failed_cancel", 0, false, false, 0, false},
        {"failed_other", 0, true, false, 0, false},
        {"no_identifier", 0, true, false, 0, false},
        {"deferred", 0, false, true, 0, false},   // waits without holding the game
        {"purchasing_only", 0, false, true, 0, true},
        {"restored", 1, false, true, 0, true},    // the original's receipt goes out again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Every row starts as a new launch on the same folder, so the ledger grows from row to
        // row. That is why charges is read just before the purchase and only the difference is
        // compared.
        relaunchStore();
        m = manager();
        // Creating the manager runs the loop, so anything caught during start-up is thrown away
        // before the row's own purchase.
        sent.clear();
        alerts.clear();
        ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", c.outcome}}));
        const auto charges = platform::LocalStore::shared()->ledger().size();
        m->purchaseCommerceProduct("qv.gold.500", 500);
        settle();
        EXPECT_EQ(sent.size(), c.redeems);
        // The outcome is a plain character pointer; turning one side into a string compares the
        // text and not the addresses.
        if (c.outcome == std::string("restored")) {
            ASSERT_EQ(sent.size(), 1u);
            const auto ledger = platform::LocalStore::shared()->ledger();
            // A restore arrives as a transaction with an identifier of its own, but the receipt
            // must name the charge it restores. The checks below look for it in the ledger and
            // make sure it differs from the delivered transaction.
            const std::string original = sent[0].receipt.transactionIdentifier;
            EXPECT_TRUE(std::any_of(ledger.begin(), ledger.end(), [&](const auto& e) { return e.first == original; }))
                << original << ": an earlier charge";
            EXPECT_NE(original, platform::PaymentQueue::defaultQueue().transactions().back()->transactionIdentifier)
                << "not the delivered restore";
            EXPECT_EQ(sent[0].receipt.productAmount, 500);
        }
        EXPECT_EQ(!alerts.empty(), c.alert);
        EXPECT_EQ(!platform::PaymentQueue::defaultQueue().transactions().empty(), c.queued);
        EXPECT_EQ(platform::LocalStore::shared()->ledger().size(), charges + c.charges);
        // The receipt file lives exactly as long as its request: one file for purchased and
        // restored, none for the rest, and none again after the answers below.
        EXPECT_EQ(filesIn(QVCommerceReceipt::receiptFolderPath()), c.redeems) << "a receipt file only while one is out";
        EXPECT_EQ(blocks(), before + (c.blocking ? 1 : 0));
        for (const auto& s : sent) s.answer();
        settle();
        EXPECT_EQ(filesIn(QVCommerceReceipt::receiptFolderPath()), 0u);
        platform::PaymentQueue::defaultQueue().reset();  // a deferred or unfinished payment goes with this launch
        // In the purchasing_only row no answer ever comes to release the overlay, so resetting the
        // manager has to do it. The next line stops the test if a block is left, since it would
        // shift the counts of the rows after it.
        QVCommerceProductManager::resetForTesting();
        ASSERT_EQ(blocks(), before);
    }
}

TEST_F(PurchaseManager, ADelayedPurchaseKeepsItsQuantityAndAPaymentDuringARedemptionSendsNoSecondRedeem) {
    auto m = manager();
    // Only qv.gold.1000 is named, so it alone is held back; qv.gold.500 has no entry and goes
    // through at once.
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"qv.gold.1000", "delayed"}}));
    m->purchaseCommerceProduct("qv.gold.1000", 1150);  // A, delivered later
    m->purchaseCommerceProduct("qv.gold.500", 500);    // B, bought now
    settle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receipt.productIdentifier, "qv.gold.500");
    // A payment while B is out: B is not sent again.
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", "deferred"}}));
    // Starting a payment also sweeps the queue, where B still waits for its answer. This payment
    // is itself deferred, so a second request could only be B sent again.
    m->purchaseCommerceProduct("qv.bundle.starter", 500);
    settle();
    EXPECT_EQ(sent.size(), 1u);
    // Releases A within the same launch. Two other quantities of 500 have been saved since A was
    // paid, so the 1150 below shows that they are kept per product and not overwritten.
    ASSERT_TRUE(platform::LocalStore::shared()->deliverDelayed());
    settle();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].receipt.productIdentifier, "qv.gold.1000");
    EXPECT_EQ(sent[1].receipt.productAmount, 1150) << "A's own quantity";
}

TEST_F(PurchaseManager, AQuantityThatCannotBeSavedStopsThePayment) {
    auto m = manager();
    // The quantities' folder is a file that cannot be replaced: nothing is written, nothing paid.
    const auto products = QVCommerceReceipt::productsFolderPath();
    std::filesystem::remove_all(products);
    // A folder with something inside stands where the quantities' file belongs, so a file can be
    // neither opened nor renamed over it. An empty folder might be easier to replace, hence the
    // inner one.
    std::filesystem::create_directories(products / "ProductAmounts.json" / "in the way");
    m->purchaseCommerceProduct("qv.gold.1000", 1150);
    settle();
    // Saving comes before paying: without a stored quantity a redelivered purchase could not be
    // credited correctly, so the payment is given up and the player is told.
    EXPECT_EQ(alerts, std::vector<std::string>{"Error|Purchase could not be saved. Please try again.|Ok"});
    EXPECT_TRUE(platform::LocalStore::shared()->ledger().empty());
    EXPECT_TRUE(platform::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_TRUE(sent.empty());
}

}  // namespace

namespace {

TEST_F(PurchaseManager, AStoreThatKnowsNoProductLeavesAnEmptyCacheAndTellsNoOne) {
    // A price cache of an earlier launch, and a store that now sells nothing.
    XKGlobalStorageManager::sharedInstance().setObject(
        platform::Value(platform::Dictionary{{"qv.gold.500", platform::Value(platform::Dictionary{{"sale_price", platform::Value(4.99)}})}}),
        QVCommerceProductManager::kPriceCacheKey);
    std::filesystem::create_directories(dir / "LocalStore");
    ASSERT_TRUE(platform::writeFileAtomically(dir / "LocalStore" / "catalogue.json", std::string("{}")));
    // The catalogue was written after SetUp opened its store, so the store is opened again on the
    // folder before the manager asks for products.
    relaunchStore();
    manager();
    EXPECT_TRUE(store->loads.empty()) << "an answer without products tells the store dialog nothing";
    const auto cache = XKGlobalStorageManager::sharedInstance().objectForKey(QVCommerceProductManager::kPriceCacheKey);
    ASSERT_TRUE(cache && cache->isDictionary());
    // The old entry for qv.gold.500 must not survive: prices are not merged into the earlier
    // cache, so a product no longer sold leaves no stale price behind.
    EXPECT_TRUE(cache->dictionary().empty()) << "replaced whole";
}

// Three bytes become four characters. One byte left over gives two characters and two equals
// signs, two bytes give three and one: "foob" is "Zm9v" for the first three bytes and "Yg==" for
// the last. Empty data gives empty text.
TEST(CommerceBase64, ShortDataPadsToWholeQuads) {
    const struct {
        const char* bytes;
        const char* text;
    } rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
    for (const auto& r : rows) {
        const std::string s = r.bytes;
        EXPECT_EQ(qvBase64ForData(platform::Bytes(s.begin(), s.end())), r.text) << r.bytes;
    }
}

}  // namespace
