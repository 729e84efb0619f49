// The local store: what each outcome of its control file does to the observers, the queue, the
// ledger and the receipt; what survives a relaunch; the products request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

struct Observer : PaymentTransactionObserver {
    void paymentQueueUpdatedTransactions(PaymentQueue&, const std::vector<TransactionPtr>& t) override {
        updated.insert(updated.end(), t.begin(), t.end());
    }
    void paymentQueueRemovedTransactions(PaymentQueue&, const std::vector<TransactionPtr>& t) override {
        removed.insert(removed.end(), t.begin(), t.end());
    }
    std::vector<TransactionPtr> updated, removed;
};

struct Products : ProductsRequestDelegate {
    void productsRequestDidReceiveResponse(ProductsRequest&, const ProductsResponse& r) override { response = r; }
    void requestDidFailWithError(ProductsRequest&, const Error& e) override { error = e; }
    std::optional<ProductsResponse> response;
    std::optional<Error> error;
};

class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::setMain(std::make_shared<MainLoop>(clock));
        relaunch();
    }
    void TearDown() override {
        PaymentQueue::defaultQueue().reset();
        LocalStore::setShared(nullptr);
        MainLoop::setMain(nullptr);
        Reachability::shared()->setReachable(true);
    }
    // A new process on the same folder: a fresh store and queue, a fresh observer.
    void relaunch() {
        PaymentQueue::defaultQueue().reset();
        store = std::make_shared<LocalStore>(dir / "LocalStore");
        LocalStore::setShared(store);
        observer = std::make_shared<Observer>();
        PaymentQueue::defaultQueue().addTransactionObserver(observer);
        MainLoop::main().runUntilIdle();
    }
    TransactionPtr buy(const std::string& product, std::int32_t quantity = 1) {
        const auto before = observer->updated.size();
        PaymentQueue::defaultQueue().addPayment(product, quantity);
        MainLoop::main().runUntilIdle();
        return observer->updated.size() > before ? observer->updated.back() : nullptr;
    }
    std::string file(const char* name) const {
        std::string text;
        readFile(dir / "LocalStore" / name, text);
        return text;
    }

    qvtest::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000.0, 1797246000.0);
    ScopedClock scopedClock{clock};
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Observer> observer;
};

TEST_F(LocalStoreTest, APurchaseIsChargedOnceReceiptedAndGoneWhenFinished) {
    auto t = buy("qv.gold.1000", 3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->state, TransactionState::Purchased);
    EXPECT_EQ(t->transactionIdentifier, "local-1");
    EXPECT_EQ(t->quantity, 3);
    const Bytes receipt = t->transactionReceipt();
    EXPECT_EQ(std::string(receipt.begin(), receipt.end()),
              R"({"product_id":"qv.gold.1000","purchase_date":"2026-12-14 11:00:00","store":"local","transaction_id":"local-1"})");
    EXPECT_EQ(store->ledger(), (std::vector<std::pair<std::string, std::string>>{{"local-1", "qv.gold.1000"}}));
    EXPECT_NE(file("queue.json").find("local-1"), std::string::npos) << "on disk before the observer heard";

    // Unfinished, it comes back to the first observer of the next launch, with the same receipt.
    relaunch();
    ASSERT_EQ(observer->updated.size(), 1u);
    EXPECT_EQ(observer->updated[0]->transactionIdentifier, "local-1");
    EXPECT_EQ(observer->updated[0]->transactionReceipt(), receipt);
    PaymentQueue::defaultQueue().finishTransaction(observer->updated[0]);
    MainLoop::main().runUntilIdle();
    ASSERT_EQ(observer->removed.size(), 1u);
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());

    relaunch();
    EXPECT_TRUE(observer->updated.empty());
    EXPECT_EQ(buy("qv.gold.500")->transactionIdentifier, "local-2") << "ids are never reused";
    EXPECT_EQ(store->ledger().size(), 2u);
}

TEST_F(LocalStoreTest, EachOutcomeOfTheControlFile) {
    buy("qv.bundle.starter");  // an earlier charge for the restore below
    const struct {
        const char* outcome;
        TransactionState state;
        std::int64_t errorCode;  // -1: none
        bool identifier, charged;
    } cases[] = {
        {"failed_cancel", TransactionState::Failed, LocalStore::kErrorPaymentCancelled, true, false},
        {"failed_other", TransactionState::Failed, LocalStore::kErrorUnknown, true, false},
        {"deferred", TransactionState::Deferred, -1, true, false},
        {"no_identifier", TransactionState::Failed, LocalStore::kErrorUnknown, false, false},
        {"purchasing_only", TransactionState::Purchasing, -1, true, false},
        {"restored", TransactionState::Restored, -1, true, false},
        {"purchased", TransactionState::Purchased, -1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        ASSERT_TRUE(store->setControl(Dictionary{{"qv.bundle.starter", c.outcome}}));
        const auto charges = store->ledger().size();
        auto t = buy("qv.bundle.starter");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->state, c.state);
        EXPECT_EQ(t->error ? t->error->code : -1, c.errorCode);
        EXPECT_EQ(!t->transactionIdentifier.empty(), c.identifier);
        EXPECT_EQ(store->ledger().size(), charges + (c.charged ? 1 : 0));
        if (c.state == TransactionState::Restored) {
            ASSERT_TRUE(t->originalTransaction);
            EXPECT_EQ(t->originalTransaction->transactionIdentifier, "local-1") << "the earlier charge comes back";
        }
    }
    // A product the catalogue does not list cannot be bought.
    auto unknown = buy("qv.gold.999999");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->state, TransactionState::Failed);
    EXPECT_EQ(unknown->error->code, LocalStore::kErrorUnknown);

    // The payment left "purchasing" when the process died is dropped, never charged.
    const auto charges = store->ledger().size();
    relaunch();
    for (const auto& t : observer->updated) EXPECT_NE(t->state, TransactionState::Purchasing) << t->transactionIdentifier;
    EXPECT_EQ(store->ledger().size(), charges);
}

TEST_F(LocalStoreTest, ADelayedPaymentIsChargedAndDeliveredAtTheNextLaunchOrOnDemand) {
    ASSERT_TRUE(store->setControl(Dictionary{{"default", "delayed"}}));
    EXPECT_FALSE(buy("qv.gold.500", 2)) << "nothing heard yet";
    EXPECT_TRUE(store->ledger().empty());
    EXPECT_FALSE(buy("qv.gold.1000", 1));

    relaunch();
    ASSERT_EQ(observer->updated.size(), 2u);
    EXPECT_EQ(observer->updated[0]->state, TransactionState::Purchased);
    EXPECT_EQ(observer->updated[0]->quantity, 2);
    EXPECT_EQ(store->ledger().size(), 2u);

    buy("qv.gold.500");
    EXPECT_TRUE(store->deliverDelayed());
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(observer->updated.back()->transactionIdentifier, "local-3");
    EXPECT_EQ(observer->updated.back()->state, TransactionState::Purchased);
    EXPECT_FALSE(store->deliverDelayed());
}

TEST_F(LocalStoreTest, SwitchesProductsAndADamagedQueue) {
    EXPECT_TRUE(PaymentQueue::canMakePayments());
    ASSERT_TRUE(store->setControl(Dictionary{{"can_make_payments", false}, {"products_request", "fail"}, {"reachable", false}}));
    EXPECT_FALSE(PaymentQueue::canMakePayments());
    auto products = std::make_shared<Products>();
    auto request = ProductsRequest::create({"qv.gold.500", "nope"});
    request->setDelegate(products);
    request->start();
    MainLoop::main().runUntilIdle();
    EXPECT_TRUE(products->error);
    EXPECT_FALSE(products->response);
    relaunch();
    EXPECT_FALSE(Reachability::shared()->isReachable()) << "read at launch";

    ASSERT_TRUE(store->setControl(Dictionary{}));
    products = std::make_shared<Products>();
    request->setDelegate(products);
    request->start();
    MainLoop::main().runUntilIdle();
    ASSERT_TRUE(products->response);
    ASSERT_EQ(products->response->products.size(), 1u);
    EXPECT_EQ(products->response->products[0].productIdentifier, "qv.gold.500");
    EXPECT_DOUBLE_EQ(products->response->products[0].price, 4.99);
    EXPECT_EQ(products->response->products[0].localizedTitle, "Pile of Gold");
    EXPECT_EQ(products->response->invalidProductIdentifiers, std::vector<std::string>{"nope"});

    // A queue file that is not JSON is moved aside and the store starts empty.
    buy("qv.gold.500");
    ASSERT_TRUE(writeFileAtomically(dir / "LocalStore" / "queue.json", std::string("{not json")));
    relaunch();
    EXPECT_TRUE(observer->updated.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "LocalStore" / "queue.json.unreadable"));
    EXPECT_EQ(store->ledger().size(), 1u) << "the ledger is untouched";
    EXPECT_EQ(buy("qv.gold.500")->transactionIdentifier, "local-2") << "no charged id handed out again";
}

}  // namespace
