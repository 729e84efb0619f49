#pragma once
// The app store stand-in. There is no app store on Linux: purchases go to a local store that charges
// nothing. It keeps, in <data folder>/Library/LocalStore/, each file written atomically and synced:
//   catalogue.json  product id -> {"price", "locale", "title", "description"} (else the bundle's
//                   "LocalStoreCatalogue.json"); an id it does not list cannot be bought;
//   queue.json      the unfinished transactions, written before any observer hears of a change;
//   ledger.json     every transaction the store charged (id, product, quantity, date) and whether
//                   it is "charged" or "finished"; never pruned;
//   journal.json    the next queue and ledger together while a step is written: a charge and its
//                   queue entry (or a finish and its ledger mark) are one step, completed from here
//                   at the next launch when a process ended between the writes;
//   *.last          the last good copy of the queue and the ledger, kept before either is replaced;
//   control.json    what the next payments do, read at launch and at each payment: an outcome per
//                   product id or under "default" ("purchased", "purchasing_only", "failed_cancel",
//                   "failed_other", "deferred", "restored", "no_identifier", "delayed"), and the
//                   switches "can_make_payments", "reachable" and "products_request": "fail".
// Every field read is checked: a file with a wrong type or an out-of-range value is damaged; it is
// moved aside (<name>.damaged-N, never over an earlier one), logged, and the queue and ledger are
// restored from their last good copies and from each other, so that every charge not finished is
// delivered again. Transaction ids are "local-" and 128 random bits: unique across data folders.
// Observers and products requests hear back on the main loop.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

class PaymentQueue;

enum class TransactionState : int { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };

struct StoreProduct {
    std::string productIdentifier;
    double price = 0;
    std::string priceLocale;  // "en_US@currency=USD"
    std::string localizedTitle, localizedDescription;
};

class PaymentTransaction {
public:
    TransactionState state = TransactionState::Purchasing;
    std::string transactionIdentifier;  // empty for a failure that never got one
    std::string productIdentifier;
    std::int32_t quantity = 1;
    Date transactionDate;
    std::shared_ptr<PaymentTransaction> originalTransaction;  // a restore's earlier purchase
    std::optional<Error> error;
    // Compact JSON {"product_id", "purchase_date", "store": "local", "transaction_id"}; the same
    // bytes for the same transaction. Empty until purchased or restored.
    Bytes transactionReceipt() const;
};
using TransactionPtr = std::shared_ptr<PaymentTransaction>;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue, const std::vector<TransactionPtr>& transactions) = 0;
    virtual void paymentQueueRemovedTransactions(PaymentQueue&, const std::vector<TransactionPtr>&) {}
};

// The store's files and rules; one per data folder.
class LocalStore {
public:
    static constexpr const char* kErrorDomain = "LocalStoreErrorDomain";
    static constexpr std::int64_t kErrorUnknown = 0, kErrorPaymentCancelled = 2;

    // Over <data folder>/Library/LocalStore, made on first use; tests install their own.
    static std::shared_ptr<LocalStore> shared();
    static void setShared(std::shared_ptr<LocalStore> store);

    // Loads the queue and the ledger (completing a step an ended process left in the journal,
    // mending damaged files): transactions left "purchasing" are dropped (never charged), delayed
    // ones are charged and purchased now, and every charge not finished is in the queue.
    explicit LocalStore(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

    std::optional<StoreProduct> product(const std::string& id) const;
    // The control file's value for a key (an outcome or a switch); absent when not set.
    std::optional<Value> control(const std::string& key) const;
    // Writes the control file (tests).
    bool setControl(const Dictionary& control);

    // Unfinished transactions, oldest first.
    std::vector<TransactionPtr> transactions() const;
    // Every id charged so far with its product, in charge order (finished or not).
    std::vector<std::pair<std::string, std::string>> ledger() const;
    // Charges and purchases the delayed transactions now; true when there was one.
    bool deliverDelayed();

private:
    friend class PaymentQueue;
    struct Entry {
        TransactionPtr transaction;
        bool delayed = false;
    };
    struct Charge {
        std::string id, product;
        std::int32_t quantity = 1;
        Date date;
        bool finished = false;
    };
    void load();
    // Writes the queue and the ledger as one step; false when nothing could be written.
    bool commit();
    void charge(const TransactionPtr& t);
    TransactionPtr pay(const std::string& productId, std::int32_t quantity);
    bool finish(const TransactionPtr& t);
    Dictionary readControl() const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::vector<Entry> queue_;
    std::vector<Charge> ledger_;
};

class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    // The control file's "can_make_payments" (yes unless set false).
    static bool canMakePayments();

    // Held weakly. The first observer of a launch hears of every unfinished transaction.
    void addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer);
    void removeTransactionObserver(const PaymentTransactionObserver* observer);
    // A payment of one unit of the product; its outcome follows the control file.
    void addPayment(const std::string& productIdentifier, std::int32_t quantity = 1);
    std::vector<TransactionPtr> transactions() const;
    void finishTransaction(const TransactionPtr& transaction);
    // Tests: forget observers and the first-observer mark.
    void reset();

private:
    friend class LocalStore;
    void notify(std::vector<TransactionPtr> updated, bool removed);
    std::vector<std::weak_ptr<PaymentTransactionObserver>> observers_;
    bool launchDelivered_ = false;
};

struct ProductsResponse {
    std::vector<StoreProduct> products;
    std::vector<std::string> invalidProductIdentifiers;
};

class ProductsRequest;
class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest& request, const ProductsResponse& response) = 0;
    virtual void requestDidFailWithError(ProductsRequest& request, const Error& error) = 0;
};

class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    static std::shared_ptr<ProductsRequest> create(std::set<std::string> productIdentifiers);
    explicit ProductsRequest(std::set<std::string> ids) : ids_(std::move(ids)) {}
    // Held weakly.
    void setDelegate(const std::shared_ptr<ProductsRequestDelegate>& delegate) { delegate_ = delegate; }
    // Answers on the main loop: the catalogue's products, or a failure when the control file says.
    void start();

private:
    std::set<std::string> ids_;
    std::weak_ptr<ProductsRequestDelegate> delegate_;
};

// Test hook: the process kills itself (SIGKILL) when $QV_KILL_POINT, read once, names this point:
// "name" at its first arrival, "name:K" at its K-th.
void storeKillPoint(const char* point);
// Tests: the kill point as $QV_KILL_POINT would give it, its arrivals counted afresh.
void setStoreKillPoint(const std::string& point);

}  // namespace platform
