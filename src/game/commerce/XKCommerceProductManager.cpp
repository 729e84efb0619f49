/*
 * Sells the game's products through the platform's payment queue. Prices reach the delegate in
 * steps: the saved or static list at once, then the store's answer, which is also saved for the
 * next session. A purchase queues its closures under the product identifier, saves the quantity
 * and adds a payment; the queue then reports transactions, which become receipts to redeem, cancel
 * or fail. The receipt's result or the transaction's removal runs the closures, whichever comes
 * first. Transactions left in the queue are taken up again by loadStore, setDelegate and the next
 * purchase.
 */
#include "game/commerce/XKCommerceProductManager.h"

#include <algorithm>
#include <mutex>

#include "game/commerce/QVCommercePrices.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKNumberFormatter.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Reachability.h"
#include "services/XKStaticObject.h"

PLATFORM_CLASS_IMPL(XKCommerceProductManager, platform::Object)

using platform::TransactionPtr;
using platform::TransactionState;
using platform::Value;

namespace {

// The mutex guards only the manager pointer, not the manager's own fields.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<XKCommerceProductManager> manager;
};
Shared& shared() {
    // Allocated once and never freed, so a call made while the process shuts down still finds a
    // live mutex.
    static Shared* s = new Shared;
    return *s;
}

std::string kitPrice(double price, const std::string&) { return XKNumberFormatter(XKNumberFormatter::Style::Currency).stringFromNumber(price); }

}  // namespace

// Creates the manager on the first call and fills it from the static product rows, so those rows
// must be loaded by then; later rows need setCommerceProducts. The lock is held while the rows are
// read, and nothing called there may come back to this method, because the mutex is not recursive.
std::shared_ptr<XKCommerceProductManager> XKCommerceProductManager::sharedCommerceProductManager() {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.manager) {
        s.manager = std::make_shared<XKCommerceProductManager>();
        s.manager->setCommerceProducts(XKStaticObject::getAllObjectsByClass<XKCommerceProduct>());
    }
    return s.manager;
}

// The pointer is taken out under the lock, but the observer is removed after the lock is released,
// so the queue is not called with the mutex held. The local copy keeps the manager alive until it
// has been removed.
void XKCommerceProductManager::resetForTesting() {
    auto& s = shared();
    std::shared_ptr<XKCommerceProductManager> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::move(s.manager);
    }
    if (old) platform::PaymentQueue::defaultQueue().removeTransactionObserver(old.get());
}

// Rebuilds the product list from new rows. Null rows and rows without a store key are skipped, and
// of two rows with the same key the later one stays. The store's earlier answers are dropped
// because they belong to the old rows; a request still running is left alone, and its answer is
// applied to the new ones.
void XKCommerceProductManager::setCommerceProducts(const std::vector<std::shared_ptr<XKCommerceProduct>>& rows) {
    commerceProductsByAppStoreKey_.clear();
    for (const auto& p : rows)
        if (p && !p->appStoreKey().empty()) commerceProductsByAppStoreKey_[p->appStoreKey()] = p;
    commerceProducts_ = qvcommerce::productsOf(commerceProductsByAppStoreKey_);
    appStoreProductsMap_.reset();
    validCommerceProductsCache_.reset();
}

// The delegate is held weakly, so its owner must keep it alive. Waiting transactions are processed
// right away, since each receipt is given the delegate that is set when it is created.
void XKCommerceProductManager::setDelegate(const std::shared_ptr<XKCommerceProductRequestDelegate>& delegate) {
    delegate_ = delegate;
    fulfillOrders();
}

void XKCommerceProductManager::loadStore() {
    // Observing starts first, so that updates arriving during the rest of the loading are not
    // missed.
    platform::PaymentQueue::defaultQueue().addTransactionObserver(sharedAs<XKCommerceProductManager>());
    if (!delegate_.expired()) {
        std::weak_ptr<XKCommerceProductManager> weak = sharedAs<XKCommerceProductManager>();
        // Deferred to the main loop, so transactions are processed after the caller has returned.
        // The weak pointer keeps the pending call from extending the manager's life. Without a
        // delegate this is skipped, and setDelegate does the work later.
        platform::MainLoop::main().after(0.0, [weak] {
            if (auto m = weak.lock()) m->fulfillOrders();
        });
    }
    getValidatedCommerceProducts();
}

// --- prices --------------------------------------------------------------------------------------

void XKCommerceProductManager::getValidatedCommerceProducts() {
    const auto d = delegate();
    // An empty answer does not count as loaded, so a store reply without valid products lets the
    // next call ask again.
    if (validCommerceProductsCache_ && !validCommerceProductsCache_->empty()) {
        xkCommerceLog("displaying product info from apple retrieved in this session");
        if (d) d->onCommerceProductsLoadSuccess(*validCommerceProductsCache_);
        return;
    }
    const auto cache = XKGlobalStorageManager::sharedInstance().objectForKey(kPriceCacheKey);
    const auto cached = qvcommerce::readPriceCache(cache.value_or(Value()), commerceProductsByAppStoreKey_, true);
    xkCommerceLog(cached.empty() ? "displaying static info (no cached info from apple available, getting latest..)"
                                 : "displaying cached product info from apple (getting latest info...)");
    // The delegate gets something to show at once, the static list if no saved prices are found.
    // It must expect a second onCommerceProductsLoadSuccess when the store answers.
    if (d) d->onCommerceProductsLoadSuccess(cached.empty() ? commerceProducts_ : cached);
    xkCommerceLog(std::string("attempting to retrieve products, product request already started: ") + (productsRequestStarted_ ? "YES" : "NO"));
    // One request at a time: a caller who comes while it runs has just received the cached or
    // static list and gets the store's prices with the shared answer.
    if (productsRequestStarted_) return;
    productsRequestStarted_ = true;
    requestStartedAt_ = platform::Clock::shared()->now();
    xkCommerceLog("starting products request...");
    // Kept in a member so that the request outlives this call.
    activeRequest_ = platform::ProductsRequest::create(qvcommerce::storeIdentifiers(commerceProductsByAppStoreKey_));
    activeRequest_->setDelegate(sharedAs<XKCommerceProductManager>());
    activeRequest_->start();
}

void XKCommerceProductManager::productsRequestDidReceiveResponse(platform::ProductsRequest&, const platform::ProductsResponse& response) {
    xkCommerceLog("products request, did receive response");
    xkCommerceLog("valid products: " + std::to_string(response.products.size()) +
                  ", bad products: " + std::to_string(response.invalidProductIdentifiers.size()));
    // Starts from an empty map, so products of an earlier answer do not linger.
    appStoreProductsMap_.emplace();
    for (const auto& p : response.products) {
        xkCommerceLog("Valid Product: Name: " + p.localizedTitle + ", Price: " + std::to_string(p.price) + ", Identifier: " + p.productIdentifier);
        (*appStoreProductsMap_)[p.productIdentifier] = p;
    }
    for (const auto& id : response.invalidProductIdentifiers) xkCommerceLog("Invalid Product ID: " + id);
    platform::Dictionary cache;
    // Matches the store's products to the game's and fills the dictionary that is saved below; the
    // matched list also serves later calls in this session.
    validCommerceProductsCache_ = qvcommerce::applyStoreProducts(commerceProducts_, *appStoreProductsMap_, {kitPrice, true}, cache);
    // An answer without usable products is not announced, and the delegate keeps the list it was
    // given before the request.
    if (const auto d = delegate(); d && !validCommerceProductsCache_->empty()) d->onCommerceProductsLoadSuccess(*validCommerceProductsCache_);
    xkCommerceLog("caching localized product info from apple...");
    auto& store = XKGlobalStorageManager::sharedInstance();
    // Replaces the saved prices as a whole; getValidatedCommerceProducts reads them back under the
    // same key in a later session.
    store.setObject(Value(std::move(cache)), kPriceCacheKey);
    store.synchronize();
    xkCommerceLog("product request duration: " + std::to_string(platform::Clock::shared()->now() - requestStartedAt_));
    productsRequestStarted_ = false;
}

// The request flag is cleared after the delegate has been told. A call to
// getValidatedCommerceProducts from inside that callback therefore starts no new request; a retry
// has to come after it returns.
void XKCommerceProductManager::requestDidFailWithError(platform::ProductsRequest&, const platform::Error& error) {
    xkCommerceLog("product request failed... error: " + error.localizedDescription());
    if (const auto d = delegate()) d->onCommerceProductsLoadFailure(error);
    productsRequestStarted_ = false;
}

// --- purchases and their closures ------------------------------------------------------------------

void XKCommerceProductManager::purchaseCommerceProduct(const std::string& productIdentifier, std::int64_t quantity, Success success,
                                                       Failure failure, Always always) {
    // The closures are queued before any check, so the early exits below can report through them.
    // Purchases of the same product share one entry, and the next outcome for that product runs
    // all closures waiting there.
    auto& entry = callbacks_[productIdentifier];
    if (success) entry.success.push_back(std::move(success));
    if (failure) entry.failure.push_back(std::move(failure));
    if (always) entry.always.push_back(std::move(always));
    if (!platform::Reachability::shared()->isReachable()) {
        processCallbacksForIdentifier(productIdentifier, false, Value(),
                                      platform::Error::withDescription(XKCommerceReceipt::kErrorDomain, XKCommerceReceipt::kNetworkErrorCode,
                                                                       "Unable to reach network"));
        return;
    }
    xkCommerceLog("Purchasing commerce product " + productIdentifier);
    // Older transactions are handled before the new quantity is saved, because quantityForProduct
    // reads the saved amount. With 1 saved for a waiting purchase and 5 asked for now, saving
    // first would make the older one count as 5.
    fulfillOrders();
    // Nothing is paid whose quantity is not on disk.
    if (!XKCommerceReceipt::setProductAmount(quantity, productIdentifier)) {
        xkCommerceLog("Purchase not started: its quantity could not be saved;productType:" + productIdentifier);
        processCallbacksForIdentifier(productIdentifier, false, Value(),
                                      platform::Error::withDescription(XKCommerceReceipt::kErrorDomain, 0,
                                                                       "Purchase could not be saved. Please try again."));
        return;
    }
    xkCommerceLog("Initiating Transaction;quantity:" + std::to_string(quantity) + ";productType:" + productIdentifier, true);
    // From here the outcome arrives through the payment queue's callbacks and the receipt.
    platform::PaymentQueue::defaultQueue().addPayment(productIdentifier);
}

// Runs and clears the closures waiting for one product: those for success or for failure, then the
// ones for either outcome. A second report for the same purchase finds the entry empty and runs
// nothing, so the receipt and the queue may both report it.
void XKCommerceProductManager::processCallbacksForIdentifier(const std::string& productIdentifier, bool success, const Value& rewards,
                                                             const std::optional<platform::Error>& error) {
    const auto it = callbacks_.find(productIdentifier);
    if (it == callbacks_.end()) return;
    // Cleared before they run: a closure that buys again keeps its own closures.
    Callbacks run = std::exchange(it->second, Callbacks{});
    if (success) {
        for (const auto& f : run.success) f(rewards);
    } else {
        // Failure closures receive an error in every case; when none was given, a general one with
        // code 0 is made.
        const platform::Error e = error.value_or(platform::Error(XKCommerceReceipt::kErrorDomain, 0));
        for (const auto& f : run.failure) f(e);
    }
    for (const auto& f : run.always) f();
}

// This path carries the rewards to the success closures; the queue's removal callback passes an
// empty value.
void XKCommerceProductManager::receiptProcessedSuccess(const std::shared_ptr<XKCommerceReceipt>& receipt, const Value& rewards) {
    if (receipt) processCallbacksForIdentifier(receipt->productIdentifier, true, rewards);
}

void XKCommerceProductManager::receiptProcessedFailure(const std::shared_ptr<XKCommerceReceipt>& receipt, const platform::Error& error) {
    if (receipt) processCallbacksForIdentifier(receipt->productIdentifier, false, Value(), error);
}

std::int64_t XKCommerceProductManager::quantityForProduct(const std::string& productIdentifier) const {
    // The amount saved at purchase comes first: a saved 5 gives 5. With nothing above 0 saved, the
    // product's own amount is used, a negative one counts as 0, and an unknown identifier gives 0.
    if (const std::int64_t persisted = XKCommerceReceipt::productAmountForProduct(productIdentifier); persisted > 0) return persisted;
    const auto it = commerceProductsByAppStoreKey_.find(productIdentifier);
    return it == commerceProductsByAppStoreKey_.end() ? 0 : std::max(it->second->actualAmount(), 0);
}

// --- transactions --------------------------------------------------------------------------------

void XKCommerceProductManager::paymentQueueUpdatedTransactions(platform::PaymentQueue&, const std::vector<TransactionPtr>& transactions) {
    for (const auto& t : transactions) appropriatelyHandleTransaction(t);
}

void XKCommerceProductManager::paymentQueueRemovedTransactions(platform::PaymentQueue&, const std::vector<TransactionPtr>& transactions) {
    for (const auto& t : transactions) {
        if (!t) continue;
        xkCommerceLog("Removing Transaction From Queue(Transaction is complete from apple side)", true);
        // Reaches closures that no receipt has answered yet. Any state other than Failed counts as
        // success here.
        processCallbacksForIdentifier(t->productIdentifier, t->state != TransactionState::Failed, Value(), t->error);
    }
}

void XKCommerceProductManager::appropriatelyHandleTransaction(const TransactionPtr& t) {
    if (!t) return;
    switch (t->state) {
        case TransactionState::Purchased: completeTransaction(t); break;
        case TransactionState::Failed: failedTransaction(t); break;
        case TransactionState::Restored: restoreTransaction(t); break;
        // Other states, such as Purchasing, need nothing yet; a later update brings the result.
        default: break;
    }
}

void XKCommerceProductManager::completeTransaction(const TransactionPtr& t) {
    // For a plain purchase the transaction that is redeemed is also the one to finish.
    fulfillOrder(t, t);
    finishClientTransaction(t);
}

void XKCommerceProductManager::restoreTransaction(const TransactionPtr& t) {
    // The earlier purchase is what gets redeemed; the delivered restore is what gets finished.
    const TransactionPtr original = t->originalTransaction ? t->originalTransaction : t;
    fulfillOrder(original, t);
    xkCommerceLog("Transaction Restored;quantity:" + std::to_string(quantityForProduct(original->productIdentifier)) +
                      ";productType:" + original->productIdentifier,
                  true);
    finishClientTransaction(t);
}

void XKCommerceProductManager::failedTransaction(const TransactionPtr& t) {
    // Read before the receipt is made, since the log lines and the receipt both need it.
    const std::int64_t quantity = quantityForProduct(t->productIdentifier);
    const std::string reason = t->error ? t->error->localizedDescription() : std::string();
    const bool cancelled = t->error && t->error->code == platform::LocalStore::kErrorPaymentCancelled;
    if (cancelled) {
        xkCommerceLog("Transaction canceled by user;quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier + ",reason:" + reason,
                      true);
    } else {
        xkCommerceLog("Transaction failed;quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier + ",reason:" + reason, true);
        // Only a real failure raises the alert; a player who cancelled already knows.
        QVUtilsCommon::showAlert("Oops!", "Your transaction didn't go through.  Please try again!", "OK");
    }
    auto receipt = XKCommerceReceipt::receiptWithTransaction(t, quantity, delegate(), sharedAs<XKCommerceProductManager>());
    if (!receipt) {
        // Without a receipt nobody else would finish the transaction, and an unfinished one stays
        // in the queue and comes back.
        platform::PaymentQueue::defaultQueue().finishTransaction(t);
        return;
    }
    if (cancelled)
        receipt->transactionCancelled();
    else
        receipt->transactionFailed();
}

// Turns a transaction into a receipt and starts redeeming it. The first argument says what was
// bought, the second which transaction is to be finished; they differ for a restored purchase.
void XKCommerceProductManager::fulfillOrder(const TransactionPtr& t, const TransactionPtr& finishes) {
    xkCommerceLog("fulfilling order for " + t->transactionIdentifier);
    auto receipt = XKCommerceReceipt::receiptWithTransaction(t, quantityForProduct(t->productIdentifier), delegate(),
                                                             sharedAs<XKCommerceProductManager>());
    if (!receipt) return;
    // Has to be set before redeeming, so that the receipt already refers to the delivered
    // transaction.
    receipt->transaction = finishes;
    receipt->redeemReceipt();
}

// Writes the log line only; the queue is not touched here.
void XKCommerceProductManager::finishClientTransaction(const TransactionPtr& t) {
    xkCommerceLog("Transaction completed successfully;quantity:" + std::to_string(t->quantity) + ";productType:" + t->productIdentifier, true);
}

// Goes through whatever the queue still holds. A transaction that stays there is handled again on
// each call, so its handling must tolerate repeats.
void XKCommerceProductManager::fulfillOrders() {
    for (const auto& t : platform::PaymentQueue::defaultQueue().transactions()) {
        appropriatelyHandleTransaction(t);
        // Purchasing is logged separately because the handling above did nothing for it; the other
        // states are logged as left over.
        if (t->state == TransactionState::Purchasing)
            xkCommerceLog("_fulfillOrders trying to fulfill a transaction in the state of SKPaymentTransactionStatePurchasing.", true);
        else
            xkCommerceLog("Stale transaction in queue;transaction:" + t->transactionIdentifier + ";receipt:" + qvBase64ForData(t->transactionReceipt()) +
                              ";productType:" + t->productIdentifier + ";date:" + QVUtilsCommon::stringFromDate(t->transactionDate),
                          true);
    }
}
