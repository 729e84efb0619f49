// Redeeming store receipts at the server on a manual clock: the network and attempt limits, what
// removal does to the file and the store's transaction, the answers that finish a receipt, one
// redemption per receipt at a time, answers reaching their own receipts, and the quantities a
// purchase persists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "kit/XKGlobalStorageManager.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "scenegraph/QVBroadcaster.h"
#include "support/TempDir.h"

namespace {

// One redemption request as the replaced sender received it: the object waiting for the answer,
// the receipt and the product check. Holding the target by shared_ptr keeps it alive until the
// test answers, so a test can decide when and in which order the replies come.
struct ReceiptSent {
    std::shared_ptr<platform::Object> target;
    QVRedeemReceipt receipt;
    platform::Value validation;
    // An empty reason means success; other text is passed on as the server's error. The target has
    // to implement QVRedeemIAPCommandProtocol for the cast to give an object. The local shared_ptr
    // matters too: a refusal can send again at once, which grows sent and may move this element
    // while the call is still running.
    void answer(const std::string& reason = {}) const {
        auto p = std::dynamic_pointer_cast<QVRedeemIAPCommandProtocol>(target);
        if (reason.empty())
            p->serviceDidFinishRedeemIAP();
        else
            p->serviceDidFinishRedeemIAPWithError(reason);
    }
};

// Stands in for the store as the receipts' delegate. Successes and errors go to separate lists, so
// a test can also prove that neither was reported.
class GoldStore : public platform::Object, public RGRustgateManagerDelegate {
public:
    void rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& t) override { redeemed.push_back(t->transactionIdentifier); }
    void rustgateDidFinishRedeemingTransactionError(const std::string& reason) override { errors.push_back(reason); }
    std::vector<std::string> redeemed, errors;
};

// Keeps the updates in order of arrival, so that buy() can take the last one as the purchase it
// has just made.
struct Observer : platform::PaymentTransactionObserver {
    void paymentQueueUpdatedTransactions(platform::PaymentQueue&, const std::vector<platform::TransactionPtr>& t) override {
        updated.insert(updated.end(), t.begin(), t.end());
    }
    std::vector<platform::TransactionPtr> updated;
};

class CommerceReceipts : public ::testing::Test {
protected:
    // The previous data folder is read before it is replaced, so that TearDown can put it back.
    // The loop is built on the manual clock, so no test waits in real time, and the sender, the
    // alert hook and the listener only record.
    void SetUp() override {
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(clock));
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
        platform::PaymentQueue::defaultQueue().addTransactionObserver(observer);
        QVCommerceReceipt::resetForTesting();
        // The shared properties are the same object as props, so a test changes a limit by writing
        // a field, even between two redemptions.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        QVUtilsCommon::Hooks hooks;
        hooks.alert = [this](const std::string& t, const std::string& m, const std::string& b) { alerts.push_back(t + "|" + m + "|" + b); };
        QVUtilsCommon::setHooks(hooks);
        RGRustgateManager::sharedInstance()->setSenderForTesting(
            [this](const std::shared_ptr<platform::Object>& target, const QVRedeemReceipt& r, const platform::Value& v) {
                sent.push_back({target, r, v});
            });
        QVBroadcaster::sharedInstance().addEventListener([this](const std::shared_ptr<QVEvent>&) { ++redeemedEvents; }, token,
                                                         QVMsgIAPRedeemedEvent::kType);
    }
    // The alert hook and the sender capture this, so both are cleared before the fixture is gone.
    // The rest is shared by the whole process: an unreachable network or a leftover transaction
    // would otherwise reach the next test.
    void TearDown() override {
        QVCommerceReceipt::resetForTesting();
        RGRustgateManager::sharedInstance()->setSenderForTesting({});
        RGRustgateManager::sharedInstance()->resetForTesting();
        QVUtilsCommon::setHooks({});
        QVSharedGameProperties::resetSharedInstance();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::MainLoop::setMain(nullptr);
        platform::Reachability::shared()->setReachable(true);
        XKGlobalStorageManager::resetShared();
        platform::Paths::setDataDir(previousDataDir);
    }
    // Runs the loop until idle so that the queue's update has reached the observer, then returns
    // the newest one. At least one update must have arrived, as back() needs an element.
    platform::TransactionPtr buy(const std::string& product) {
        platform::PaymentQueue::defaultQueue().addPayment(product);
        platform::MainLoop::main().runUntilIdle();
        return observer->updated.back();
    }
    std::shared_ptr<QVCommerceReceipt> receiptFor(const std::string& product, std::int32_t amount) {
        return QVCommerceReceipt::receiptWithTransaction(buy(product), amount, store);
    }
    // A finished transaction leaves the queue's list, so one that is still listed is unfinished.
    // The identifier is compared because earlier purchases may be listed as well.
    bool unfinished(const platform::TransactionPtr& t) const {
        for (const auto& u : platform::PaymentQueue::defaultQueue().transactions())
            if (u->transactionIdentifier == t->transactionIdentifier) return true;
        return false;
    }
    // The server refuses every attempt until the receipt stops asking.
    void refuseAll() {
        // Counts by index and reads the size again on each pass, because a refused receipt sends
        // its next attempt from inside answer(), which appends to sent. That growth could
        // invalidate the iterators of a range-based loop. It ends when a refusal brings no new
        // send.
        for (std::size_t answered = 0; answered < sent.size(); ++answered) sent[answered].answer("INVALID_RECEIPT");
    }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    // The second value is the wall time, which the first test reads back as the transaction date.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1000.0, 1797246000.0);
    // Declared after clock, because members are initialised in the order of their declaration and
    // this one needs the pointer.
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
    std::shared_ptr<GoldStore> store = std::make_shared<GoldStore>();
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::vector<ReceiptSent> sent;
    std::vector<std::string> alerts;
    int redeemedEvents = 0;
};

TEST_F(CommerceReceipts, ARedeemedReceiptSendsItsTransactionIsFinishedAndTheStoreIsTold) {
    auto r = receiptFor("qv.gold.1000", 1150);
    ASSERT_TRUE(r);
    // Neither the 7 nor the null store replaces what the first call set: the store is still told
    // at the end of this test.
    EXPECT_EQ(r, QVCommerceReceipt::receiptWithTransaction(r->transaction, 7, nullptr)) << "one receipt per transaction; the first amount";
    EXPECT_EQ(r->productAmount, 1150);
    r->redeemReceipt();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receipt.productAmount, 1150);
    EXPECT_EQ(sent[0].receipt.productIdentifier, "qv.gold.1000");
    // Each test has a store folder of its own, so ledger entry 0 is this test's first purchase.
    EXPECT_EQ(sent[0].receipt.transactionIdentifier, platform::LocalStore::shared()->ledger().at(0).first);
    EXPECT_EQ(sent[0].receipt.transactionReceipt, qvBase64ForData(r->transaction->transactionReceipt()));
    EXPECT_DOUBLE_EQ(sent[0].receipt.transactionDate.unixTime(), 1797246000.0);
    EXPECT_TRUE(sent[0].validation.isNull()) << "no product check stored";
    EXPECT_TRUE(std::filesystem::exists(r->receiptFilePath())) << "a record while it is out";

    r->redeemReceipt();
    EXPECT_EQ(sent.size(), 1u) << "no second redemption while one is out";
    sent[0].answer();
    platform::MainLoop::main().runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(r->receiptFilePath()));
    EXPECT_FALSE(unfinished(r->transaction));
    EXPECT_FALSE(QVCommerceReceipt::openReceipt(platform::LocalStore::shared()->ledger().at(0).first));
    EXPECT_EQ(store->redeemed, std::vector<std::string>{platform::LocalStore::shared()->ledger().at(0).first});
    EXPECT_EQ(redeemedEvents, 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CommerceReceipts, AlreadyRedeemedIsDoneSilentlyAndEachAnswerReachesItsOwnReceipt) {
    // a is bought first, so ledger entry 0 below is its transaction. Only that identifier and a
    // single event may show up, although b is answered first.
    auto a = receiptFor("qv.gold.500", 500), b = receiptFor("qv.gold.1000", 1150);
    a->redeemReceipt();
    b->redeemReceipt();
    ASSERT_EQ(sent.size(), 2u);
    // Answered in the other order: each receipt gets its own.
    sent[1].answer("ALREADY_REDEEMED");
    sent[0].answer();
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(store->redeemed, std::vector<std::string>{platform::LocalStore::shared()->ledger().at(0).first});
    EXPECT_TRUE(store->errors.empty()) << "already redeemed tells no one";
    EXPECT_EQ(redeemedEvents, 1);
    EXPECT_FALSE(unfinished(a->transaction));
    EXPECT_FALSE(unfinished(b->transaction));
    EXPECT_EQ(RGRustgateManager::sharedInstance()->redemptionsInFlight(), 0u);
}

TEST_F(CommerceReceipts, TheAttemptLimitAlertsAndRemovesOnlyWhenTold) {
    // The transaction kept by the first pass stays in the queue during the second, so each pass
    // checks its own receipt.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removing" : "keeping");
        props->iapRemoveFailedTransactions = remove;
        sent.clear(), alerts.clear(), store->errors.clear();
        auto r = receiptFor("qv.gold.500", 500);
        r->redeemReceipt();
        refuseAll();
        EXPECT_EQ(sent.size(), 9u) << "a limit of 0 is 10: nine sends";
        // Each refusal is reported to the store, and the ninth brings the alert in place of a
        // tenth send.
        EXPECT_EQ(store->errors.size(), 9u);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "Purchase Error|Unable to process purchase " + r->transactionIdentifier + ", please contact customer service|OK");
        EXPECT_EQ(std::filesystem::exists(r->receiptFilePath()), !remove);
        EXPECT_EQ(unfinished(r->transaction), !remove);
        if (!remove) {
            EXPECT_EQ(r->attempts, 0u) << "kept, it starts counting again";
        }
        EXPECT_FALSE(r->isRedeeming());
    }
}

TEST_F(CommerceReceipts, WithoutANetworkItChecksEveryFiveSecondsThenGivesUp) {
    platform::Reachability::shared()->setReachable(false);
    auto r = receiptFor("qv.gold.500", 500);
    r->redeemReceipt();
    EXPECT_TRUE(r->isRedeeming());
    r->redeemReceipt();  // a sweep meanwhile
    // Advancing the clock only makes a check due; running the loop performs it.
    const auto step = [&](double seconds) {
        clock->advance(seconds);
        platform::MainLoop::main().runUntilIdle();
    };
    // redeemReceipt() makes the first check itself at 0 s, and these eight steps add those at 5 to
    // 40 s. At 44.9 s nothing has changed, and the tenth check at 45 s gives up. If the second
    // redeemReceipt() above had added checks of its own, the alert would come early.
    for (int i = 0; i < 8; ++i) step(5.0);
    step(4.9);
    EXPECT_TRUE(alerts.empty()) << "nine checks, 5 s apart";
    step(0.1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Network Error|Unable to reach network.  Please check connection|OK");
    EXPECT_EQ(store->errors, std::vector<std::string>{"Unable to reach network"});
    EXPECT_TRUE(sent.empty());
    // Giving up on the network drops the record but leaves the transaction unfinished, so the
    // purchase is still in the queue and the same receipt can be redeemed again below.
    EXPECT_FALSE(std::filesystem::exists(r->receiptFilePath()));
    EXPECT_TRUE(unfinished(r->transaction));
    EXPECT_FALSE(r->isRedeeming());

    // A limit of 1 gives up at once, online or not.
    props->iapNetworkFailureRetries = 1;
    platform::Reachability::shared()->setReachable(true);
    r->redeemReceipt();
    // The list is not cleared in between: one alert from the long wait and one from this call.
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CommerceReceipts, QuantitiesPersistedPerProductAndAReceiptWithoutOne) {
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.gold.500"), 0u);
    ASSERT_TRUE(QVCommerceReceipt::setProductAmount(500, "qv.gold.500"));
    ASSERT_TRUE(QVCommerceReceipt::setProductAmount(1150, "qv.gold.1000"));
    // Forgets the amounts held in memory, so the next read has to come from the file.
    QVCommerceReceipt::resetForTesting();
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.gold.500"), 500u) << "read back from the file";
    auto persisted = receiptFor("qv.gold.1000", 0);
    EXPECT_EQ(persisted->productAmount, 1150) << "an amount of 0 takes the product's own";

    // No amount is passed and none is stored for this product, so the receipt stays at 0.
    auto none = receiptFor("qv.bundle.starter", 0);
    EXPECT_EQ(none->productAmount, 0);
    none->redeemReceipt();
    EXPECT_TRUE(sent.empty()) << "nothing to credit: removed without a request";
    EXPECT_FALSE(unfinished(none->transaction));

    // A file that is not JSON reads empty, moved aside.
    ASSERT_TRUE(platform::writeFileAtomically(QVCommerceReceipt::productAmountsFilePath(), std::string("[1,")));
    // Without this the amounts read earlier would still answer and the broken file would go
    // unnoticed.
    QVCommerceReceipt::resetForTesting();
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.gold.500"), 0u);
    EXPECT_TRUE(std::filesystem::exists(QVCommerceReceipt::productsFolderPath() / "ProductAmounts.json.unreadable"));
}

}  // namespace
