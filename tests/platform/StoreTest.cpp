// The local store: what each outcome of its control file does to the observers, the queue, the
// ledger and the receipt; what survives a relaunch, a damaged file and a kill anywhere in its
// writes; the products request.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using namespace platform;

namespace {

// Both lists grow in arrival order and nothing clears them, so a transaction reported twice
// appears twice. Tests either compare sizes before and after a step or start again with the new
// observer that relaunch() makes.
struct Observer : PaymentTransactionObserver {
    void paymentQueueUpdatedTransactions(PaymentQueue&, const std::vector<TransactionPtr>& t) override {
        updated.insert(updated.end(), t.begin(), t.end());
    }
    void paymentQueueRemovedTransactions(PaymentQueue&, const std::vector<TransactionPtr>& t) override {
        removed.insert(removed.end(), t.begin(), t.end());
    }
    std::vector<TransactionPtr> updated, removed;
};

// At most one of the two optionals is expected to fill per request. Nothing empties them, so a
// second request needs a new instance, or an old error would still be set.
struct Products : ProductsRequestDelegate {
    void productsRequestDidReceiveResponse(ProductsRequest&, const ProductsResponse& r) override { response = r; }
    void requestDidFailWithError(ProductsRequest&, const Error& e) override { error = e; }
    std::optional<ProductsResponse> response;
    std::optional<Error> error;
};

class LocalStoreTest : public ::testing::Test {
protected:
    // The main loop has to be installed before relaunch(), which ends by running MainLoop::main()
    // until it is idle.
    void SetUp() override {
        MainLoop::setMain(std::make_shared<MainLoop>(clock));
        relaunch();
    }
    // The log sink goes first because tests install lambdas that capture local vectors by
    // reference, and those vectors are already destroyed here. Reachability is process-wide state
    // that a control file can switch off, so it is put back for the tests that follow.
    void TearDown() override {
        setLogSink(nullptr);
        PaymentQueue::defaultQueue().reset();
        LocalStore::setShared(nullptr);
        MainLoop::setMain(nullptr);
        Reachability::shared()->setReachable(true);
    }
    // A new process on the same folder: a fresh store and queue, a fresh observer.
    void relaunch() {
        // State passes from one launch to the next through the files under dir. The new store must
        // be shared before the observer is added, and the loop must run before returning, so that
        // callers find redelivered transactions already in observer->updated.
        PaymentQueue::defaultQueue().reset();
        store = std::make_shared<LocalStore>(dir / storeName);
        LocalStore::setShared(store);
        observer = std::make_shared<Observer>();
        PaymentQueue::defaultQueue().addTransactionObserver(observer);
        MainLoop::main().runUntilIdle();
    }
    // Returns the newest transaction reported while the loop ran, or null when the observer heard
    // nothing, as with a delayed payment. Comparing sizes matters: back() alone would hand out a
    // transaction from an earlier purchase.
    TransactionPtr buy(const std::string& product, std::int32_t quantity = 1) {
        const auto before = observer->updated.size();
        PaymentQueue::defaultQueue().addPayment(product, quantity);
        MainLoop::main().runUntilIdle();
        return observer->updated.size() > before ? observer->updated.back() : nullptr;
    }
    std::string firstCharge() const { return store->ledger().empty() ? std::string() : store->ledger().front().first; }
    // The result of readFile is not looked at, so text stays empty when nothing could be read. A
    // search in it then gives npos and the calling check fails.
    std::string file(const char* name) const {
        std::string text;
        readFile(dir / storeName / name, text);
        return text;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the store
    // that works in it.
    qvtest::TempDir dir;
    std::string storeName = "LocalStore";
    // The second value is the wall time in seconds since 1970: 1797246000 is 2026-12-14 11:00:00
    // UTC, the purchase date expected in the receipt. The clock is declared before scopedClock
    // because the latter's initializer uses it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000.0, 1797246000.0);
    ScopedClock scopedClock{clock};
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Observer> observer;
};

TEST_F(LocalStoreTest, APurchaseIsChargedOnceReceiptedAndGoneWhenFinished) {
    auto t = buy("qv.gold.1000", 3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->state, TransactionState::Purchased);
    const std::string id = t->transactionIdentifier;
    // The identifier is random-looking hex, so it cannot be predicted here; the test checks its
    // shape and then reuses the value in the later comparisons.
    EXPECT_TRUE(std::regex_match(id, std::regex("local-[0-9a-f]{32}"))) << id;
    EXPECT_EQ(t->quantity, 3);
    // The receipt is compared byte for byte, including the order of its keys and the absence of
    // spaces. The quantity of 3 is not part of it.
    const Bytes receipt = t->transactionReceipt();
    EXPECT_EQ(std::string(receipt.begin(), receipt.end()),
              R"({"product_id":"qv.gold.1000","purchase_date":"2026-12-14 11:00:00","store":"local","transaction_id":")" + id + R"("})");
    EXPECT_EQ(store->ledger(), (std::vector<std::pair<std::string, std::string>>{{id, "qv.gold.1000"}}));
    EXPECT_NE(file("queue.json").find(id), std::string::npos) << "on disk before the observer heard";
    EXPECT_NE(file("ledger.json").find(R"("state": "charged")"), std::string::npos);

    // Unfinished, it comes back to the first observer of the next launch, with the same receipt.
    relaunch();
    // This has to be an ASSERT, since the lines below index element 0.
    ASSERT_EQ(observer->updated.size(), 1u);
    EXPECT_EQ(observer->updated[0]->transactionIdentifier, id);
    EXPECT_EQ(observer->updated[0]->transactionReceipt(), receipt);
    // The object to finish is the one the new launch delivered, not t, which belongs to the queue
    // before the relaunch. The removal is checked after the loop has run.
    PaymentQueue::defaultQueue().finishTransaction(observer->updated[0]);
    MainLoop::main().runUntilIdle();
    ASSERT_EQ(observer->removed.size(), 1u);
    EXPECT_TRUE(PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_NE(file("ledger.json").find(R"("state": "finished")"), std::string::npos) << "finished in the step that left the queue";

    // Finishing empties the queue but keeps the ledger entry, so nothing is redelivered and the
    // next purchase makes the ledger's size 2.
    relaunch();
    EXPECT_TRUE(observer->updated.empty());
    const std::string second = buy("qv.gold.500")->transactionIdentifier;
    EXPECT_NE(second, id) << "ids are never reused";
    EXPECT_EQ(store->ledger().size(), 2u);

    // A store that lost all its files hands out no id again.
    std::filesystem::remove_all(dir / "LocalStore");
    // With the folder gone there is no queue, ledger or counter left to read. The id must
    // therefore differ from the earlier two without help from saved state.
    relaunch();
    const std::string third = buy("qv.gold.500")->transactionIdentifier;
    EXPECT_NE(third, id);
    EXPECT_NE(third, second);
}

TEST_F(LocalStoreTest, EachOutcomeOfTheControlFile) {
    // No control file has been set yet, so this purchase goes through and puts the first entry in
    // the ledger, the one firstCharge() returns.
    buy("qv.bundle.starter");  // an earlier charge for the restore below
    // One row per outcome. The identifier flag says whether the transaction has a non-empty id,
    // and charged whether the ledger grows by one entry. A transaction can have an id without a
    // charge, as the cancelled and deferred rows show.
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
        // The control maps a product id to its outcome. Setting it through the store affects the
        // next payment without a relaunch.
        ASSERT_TRUE(store->setControl(Dictionary{{"qv.bundle.starter", c.outcome}}));
        const auto charges = store->ledger().size();
        auto t = buy("qv.bundle.starter");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->state, c.state);
        // Folding a missing error into -1 lets one comparison check both that an error is absent
        // and that a present one has the right code.
        EXPECT_EQ(t->error ? t->error->code : -1, c.errorCode);
        EXPECT_EQ(!t->transactionIdentifier.empty(), c.identifier);
        EXPECT_EQ(store->ledger().size(), charges + (c.charged ? 1 : 0));
        // A restored transaction is not a new charge. It points to the original through
        // originalTransaction, whose id must be that of the first ledger entry.
        if (c.state == TransactionState::Restored) {
            ASSERT_TRUE(t->originalTransaction);
            EXPECT_EQ(t->originalTransaction->transactionIdentifier, firstCharge()) << "the earlier charge comes back";
        }
    }
    // A product the catalogue does not list cannot be bought.
    auto unknown = buy("qv.gold.999999");
    // The refusal arrives as a Failed transaction with an error, not as silence, so buy() must
    // return something here.
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->state, TransactionState::Failed);
    EXPECT_EQ(unknown->error->code, LocalStore::kErrorUnknown);

    // The payment left "purchasing" when the process died is dropped, never charged.
    const auto charges = store->ledger().size();
    // Other unfinished transactions from the table may come back at this launch, so the loop
    // checks states instead of expecting an empty list.
    relaunch();
    for (const auto& t : observer->updated) EXPECT_NE(t->state, TransactionState::Purchasing) << t->transactionIdentifier;
    EXPECT_EQ(store->ledger().size(), charges);
}

TEST_F(LocalStoreTest, ADelayedPaymentIsChargedAndDeliveredAtTheNextLaunchOrOnDemand) {
    // The "default" key sets the outcome for products that have no entry of their own.
    ASSERT_TRUE(store->setControl(Dictionary{{"default", "delayed"}}));
    // A delayed payment is neither reported nor charged yet, so buy() returns null and the ledger
    // stays empty.
    EXPECT_FALSE(buy("qv.gold.500", 2)) << "nothing heard yet";
    EXPECT_TRUE(store->ledger().empty());
    EXPECT_FALSE(buy("qv.gold.1000", 1));

    relaunch();
    // Both waiting payments arrive in the order they were made: the first has quantity 2. The
    // charge is made on delivery, which takes the ledger from 0 to 2 entries.
    ASSERT_EQ(observer->updated.size(), 2u);
    EXPECT_EQ(observer->updated[0]->state, TransactionState::Purchased);
    EXPECT_EQ(observer->updated[0]->quantity, 2);
    EXPECT_EQ(store->ledger().size(), 2u);

    // The control file survived the relaunch, so this payment is delayed as well and its null
    // result is expected.
    buy("qv.gold.500");
    // Returns true when something was waiting. Observers hear of it when the loop runs, and a
    // second call returns false because the waiting payment has been handed over.
    EXPECT_TRUE(store->deliverDelayed());
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(observer->updated.back()->transactionIdentifier, store->ledger().back().first);
    EXPECT_EQ(observer->updated.back()->state, TransactionState::Purchased);
    EXPECT_FALSE(store->deliverDelayed());
}

TEST_F(LocalStoreTest, SwitchesAndProducts) {
    EXPECT_TRUE(PaymentQueue::canMakePayments());
    // These switches sit in the same dictionary as product outcomes. The payments switch is
    // checked at once, while reachability is checked after a relaunch.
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

    // An empty control brings back the normal answers. The same request object can be started
    // again, but it gets a new delegate because the old one still holds its error.
    ASSERT_TRUE(store->setControl(Dictionary{}));
    products = std::make_shared<Products>();
    request->setDelegate(products);
    request->start();
    MainLoop::main().runUntilIdle();
    ASSERT_TRUE(products->response);
    // One unknown id does not fail the request: the known product is returned and "nope" goes into
    // the invalid list.
    ASSERT_EQ(products->response->products.size(), 1u);
    EXPECT_EQ(products->response->products[0].productIdentifier, "qv.gold.500");
    EXPECT_DOUBLE_EQ(products->response->products[0].price, 4.99);
    EXPECT_EQ(products->response->products[0].localizedTitle, "Pile of Gold");
    EXPECT_EQ(products->response->invalidProductIdentifiers, std::vector<std::string>{"nope"});
}

// A queue damaged in each way: the file is moved aside under a name of its own, the charge it held
// comes back once (from the last good copy, else from the ledger), and the store says what it did.
TEST_F(LocalStoreTest, ADamagedQueueIsMovedAsideAndItsChargeDeliveredOnce) {
    std::vector<std::string> lines;
    setLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    const std::filesystem::path queue = dir / "LocalStore" / "queue.json";
    // Each row spoils a good queue file differently. The first three leave text that is no longer
    // whole JSON, the folder cannot be read as a file, and the last two are well-formed JSON with
    // a value that does not fit its field. The quantity row replaces exactly the 13 characters of
    // "quantity": 1, which relies on buy() using its default quantity.
    const struct {
        const char* name;
        std::function<void(const std::string&)> damage;  // given the good queue's text
        bool asFolder;
    } cases[] = {
        {"truncated", [&](const std::string& t) { writeFileAtomically(queue, t.substr(0, t.size() / 2)); }, false},
        {"flipped bytes", [&](std::string t) { for (std::size_t i = 5; i < t.size(); i += 7) t[i] = static_cast<char>(t[i] ^ 0x5a); writeFileAtomically(queue, t); }, false},
        {"empty", [&](const std::string&) { writeFileAtomically(queue, std::string()); }, false},
        {"a folder in its place", [&](const std::string&) { std::filesystem::remove(queue); std::filesystem::create_directories(queue / "inside"); }, true},
        {"a quantity of 1e30", [&](std::string t) { t.replace(t.find("\"quantity\": 1"), 13, "\"quantity\": 1e30"); writeFileAtomically(queue, t); }, false},
        {"an id of the wrong type", [&](std::string t) { const auto at = t.find("\"local-"); t.replace(at, t.find('"', at + 1) - at + 1, "7"); writeFileAtomically(queue, t); }, false},
    };
    // Counts across both loops, because the cases share one folder and the copies moved aside pile
    // up there.
    int damaged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withLastCopy : {true, false}) {
            SCOPED_TRACE(withLastCopy ? "with its last good copy" : "without it");
            auto t = buy("qv.gold.1000");
            ASSERT_TRUE(t);
            // Without this copy the ledger is the remaining record of the charge, so the second
            // pass tests rebuilding from it.
            if (!withLastCopy) std::filesystem::remove(dir / "LocalStore" / "queue.json.last");
            // The argument is read before the damage is done, so each lambda starts from the good
            // text even when it deletes the file.
            c.damage(file("queue.json"));
            // Cleared here so that the "moved aside" line found below must come from this
            // relaunch.
            lines.clear();
            relaunch();
            ++damaged;
            const auto same = std::count_if(observer->updated.begin(), observer->updated.end(),
                                            [&](const TransactionPtr& u) { return u->transactionIdentifier == t->transactionIdentifier; });
            EXPECT_EQ(same, 1) << "the held charge comes back once";
            ASSERT_EQ(observer->updated.size(), 1u);
            EXPECT_EQ(observer->updated[0]->state, TransactionState::Purchased);
            // The number continues from case to case: the truncated row gives damaged-1 and
            // damaged-2, and the folder row, fourth in the table, gives damaged-7 and damaged-8.
            const auto aside = dir / "LocalStore" / ("queue.json.damaged-" + std::to_string(damaged));
            EXPECT_TRUE(std::filesystem::exists(aside)) << "never over an earlier damaged copy";
            EXPECT_EQ(std::filesystem::is_directory(aside), c.asFolder);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("moved aside") != std::string::npos; }));
            // Finished, it never comes back.
            PaymentQueue::defaultQueue().finishTransaction(observer->updated[0]);
            MainLoop::main().runUntilIdle();
            // This also leaves the queue empty for the next pass, whose check for exactly one
            // update depends on it.
            relaunch();
            EXPECT_TRUE(observer->updated.empty());
        }
    }
    // Six kinds of damage times two passes make 12 purchases. Redelivering a charge must not add a
    // ledger entry, or this would be higher.
    EXPECT_EQ(store->ledger().size(), 12u);
}

// The inputs that once stopped the store, in its folder: each ends in a log line; a charge held is
// delivered once, and the store takes payments again.
TEST_F(LocalStoreTest, FilesThatOnceStoppedTheStore) {
    const std::string fixtures = std::string(qvtest::testDataDir()) + "/fixtures/store/";
    // A ".bin" holds the queue, the ledger, the control file and the catalogue, each ended by "@@".
    const struct {
        // The key "*" marks a bundle to be split over several store files. Under any other key the
        // fixture is copied whole to that name, even when it ends in .bin.
        std::map<std::string, std::string> files;  // store file -> fixture
        // Refers to charges for qv.gold.1000. The test's own purchase uses qv.gold.500, so the two
        // can be told apart.
        const char* held;                           // the charge delivered, or nullptr
    } cases[] = {
        {{{"*", "fuzz-store-crash-next-id.bin"}}, nullptr},
        {{{"queue.json", "store-queue-next-id-string.json"}}, nullptr},
        {{{"queue.json", "store-queue-quantity-string.json"}}, "local-101"},
        {{{"ledger.json", "store-ledger-id-number.json"}}, nullptr},
        {{{"catalogue.json", "store-catalogue-locale-number.json"}}, nullptr},
        {{{"queue.json", "store-queue-truncated-with-charge.json"}, {"ledger.json", "store-ledger-with-charge.json"}}, "local-101"},
        {{{"queue.json", "fuzz-store-quantity-1e30.bin"}}, "local-1"},
    };
    std::vector<std::string> lines;
    setLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.begin()->second);
        // A folder per case keeps the files of one case out of the next. relaunch() reads
        // storeName, so it must be set before that call.
        storeName = "case" + std::to_string(n);
        std::filesystem::create_directories(dir / storeName);
        for (const auto& [name, fixture] : c.files) {
            if (name != "*") {
                std::filesystem::copy_file(fixtures + fixture, dir / storeName / name);
                continue;
            }
            // The added newline lets a final "@@" that ends the file without one match the
            // separator searched for below.
            std::string text = qvtest::fileText(fixtures + fixture) + "\n";
            for (const char* part : {"queue.json", "ledger.json", "control.json", "catalogue.json"}) {
                // Takes the text up to the separator and then drops it with the separator's 4
                // characters. For "Q\n@@\nL\n@@\n", queue.json gets Q, ledger.json gets L,
                // control.json gets an empty text, and the loop ends there. Without a separator,
                // substr(0, npos) writes the whole remainder.
                const auto end = text.find("\n@@\n");
                writeFileAtomically(dir / storeName / part, text.substr(0, end));
                if (end == std::string::npos) break;
                text.erase(0, end + 4);
            }
        }
        lines.clear();
        relaunch();
        ASSERT_TRUE(buy("qv.gold.500")) << "the store takes payments";
        EXPECT_FALSE(lines.empty()) << "says what it did";
        std::vector<std::string> held;
        for (const auto& t : observer->updated)
            if (t->productIdentifier == "qv.gold.1000") held.push_back(t->transactionIdentifier);
        // Comparing whole vectors checks the id and the count together: a second delivery of the
        // same charge would fail.
        EXPECT_EQ(held, c.held ? std::vector<std::string>{c.held} : std::vector<std::string>{});
        ++n;
    }
    EXPECT_EQ(n, 7);
}

// An earlier version's folder: "local-N" ids, a next number, a ledger without states. Its unfinished
// purchase comes back, its finished one does not, and the charge its queue never took (the process
// ended between the two writes) is delivered too.
TEST_F(LocalStoreTest, AnEarlierVersionsFolderKeepsItsPurchases) {
    // The ledger below has two ids the queue lacks. local-1 is under next_id 4 and is expected to
    // count as finished; local-4 is not under it and is expected to be delivered as still owed.
    writeFileAtomically(dir / "LocalStore" / "queue.json",
                        std::string(R"({"next_id": 4, "transactions": [{"id": "local-2", "product": "qv.gold.500", "quantity": 2, "state": 1, "date": 1765000000.0}]})"));
    writeFileAtomically(dir / "LocalStore" / "ledger.json",
                        std::string(R"([{"id": "local-1", "product": "qv.gold.500"}, {"id": "local-2", "product": "qv.gold.500"}, {"id": "local-4", "product": "qv.gold.1000"}])"));
    relaunch();
    std::vector<std::string> ids;
    for (const auto& t : observer->updated) ids.push_back(t->transactionIdentifier);
    // The purchase from the queue comes first, then the one recovered from the ledger.
    EXPECT_EQ(ids, (std::vector<std::string>{"local-2", "local-4"}));
    EXPECT_EQ(observer->updated[0]->quantity, 2);
    for (const auto& t : observer->updated) PaymentQueue::defaultQueue().finishTransaction(t);
    MainLoop::main().runUntilIdle();
    relaunch();
    EXPECT_TRUE(observer->updated.empty());
    // Recovery and finishing neither drop nor duplicate entries: the three written above remain.
    EXPECT_EQ(store->ledger().size(), 3u);
}

// Payments and finishes in child processes killed at seeded points of the store's writes (the
// journal down, between the ledger and the queue, after the charge). Each child first credits and
// finishes what the store delivers, as the game does; in the end every charge was credited and
// no payment was charged twice.
TEST_F(LocalStoreTest, RandomKillsDuringPurchasesNeverLoseNorDoubleACredit) {
    // Plain files, because the children's memory is lost with them. One holds a line per credit,
    // the other a line per payment attempted, and the parent compares both with the ledger.
    const auto credits = dir / "credits.txt", started = dir / "started.txt";
    // The stream is a temporary, so the line is flushed and the file closed before the call
    // returns. A later SIGKILL cannot take it back.
    const auto append = [](const std::filesystem::path& f, const std::string& line) { std::ofstream(f, std::ios::app) << line << "\n"; };
    struct Crediting : PaymentTransactionObserver {
        std::function<void(const std::string&)> credit;
        void paymentQueueUpdatedTransactions(PaymentQueue& q, const std::vector<TransactionPtr>& ts) override {
            for (const auto& t : ts)
                if (t->state == TransactionState::Purchased) {
                    // Credit comes before finish. A kill between them leads to a repeated
                    // delivery, which the checks at the end tolerate; the opposite order could
                    // lose the credit for good.
                    credit(t->transactionIdentifier);
                    q.finishTransaction(t);
                }
        }
    };
    std::mt19937 random(20261217);
    const char* points[] = {"after-journal", "between-writes", "after-charge"};
    int kills = 0;
    const int rounds = 40;
    // Runs 41 children: 40 with a kill point, then one without, which must exit normally and clear
    // what the others left.
    for (int round = 0; round <= rounds; ++round) {
        // Builds a point name and a number from 1 to 5, such as "between-writes:3".
        const std::string point = std::string(points[random() % 3]) + ":" + std::to_string(1 + random() % 5);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit, which skips destructors and keeps it from returning
        // into the test runner as a second copy of the parent.
        if (pid == 0) {
            // Set before the store is opened, so that the writes made while recovering from the
            // previous round are covered too.
            if (round < rounds) setStoreKillPoint(point);  // the last round settles
            // The fork copied the parent's queue and observer. They are dropped so that this child
            // works from the files alone.
            PaymentQueue::defaultQueue().reset();
            auto child = std::make_shared<LocalStore>(dir / "LocalStore");
            LocalStore::setShared(child);
            auto crediting = std::make_shared<Crediting>();
            crediting->credit = [&](const std::string& id) { append(credits, id); };
            PaymentQueue::defaultQueue().addTransactionObserver(crediting);
            // Delivers what earlier children left unfinished, which is credited and finished
            // before any new payment is made.
            MainLoop::main().runUntilIdle();
            for (int i = 0; i < 3; ++i) {
                // Noted before the payment is added, so the count of lines can exceed the number
                // of charges but not fall below it.
                append(started, point);
                PaymentQueue::defaultQueue().addPayment("qv.gold.1000");
                MainLoop::main().runUntilIdle();
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Death by SIGKILL is the expected way to be stopped. Another signal or a non-zero exit
        // code fails the test in the line below.
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << point;
        ASSERT_FALSE(killed && round == rounds) << "the last round settles";
        kills += killed;
    }
    EXPECT_GE(kills, rounds / 2) << "the points were reached";

    relaunch();
    EXPECT_TRUE(observer->updated.empty()) << "all settled";
    std::map<std::string, int> credited;
    std::ifstream in(credits);
    for (std::string id; std::getline(in, id);) ++credited[id];
    std::ifstream startedIn(started);
    const auto payments = std::count(std::istreambuf_iterator<char>(startedIn), std::istreambuf_iterator<char>(), '\n');
    const auto ledger = store->ledger();
    std::map<std::string, int> charged;
    for (const auto& [id, product] : ledger) ++charged[id];
    // The map merges equal ids, so its size matches the ledger's only when no id occurs twice.
    EXPECT_EQ(charged.size(), ledger.size()) << "no id charged twice";
    EXPECT_LE(static_cast<long>(ledger.size()), payments) << "no payment charged twice";
    // Each of the 40 rounds that may be killed can leave one started payment uncharged. With 100
    // payments started, the ledger must hold between 60 and 100 entries.
    EXPECT_GE(static_cast<long>(ledger.size()), payments - rounds) << "a killed round loses at most its payment in flight";
    // Checks that a credit exists, not how many: an id may be credited again after a kill between
    // credit and finish.
    for (const auto& [id, n] : charged) EXPECT_TRUE(credited.count(id)) << id << " charged, never credited";
    for (const auto& [id, n] : credited) EXPECT_TRUE(charged.count(id)) << id << " credited, never charged";
}

}  // namespace
