/*
 * Turns store products and payments into the game's purchases. Prices reach the product delegate
 * first from the stored cache and then from the store's answer, which also rewrites that cache. A
 * purchase saves its quantity before the payment is queued. Purchased, failed and restored
 * transactions pass through appropriatelyHandleTransaction, where a purchase or restore becomes a
 * QVCommerceReceipt that redeems itself and finishes the transaction. That handling is reached
 * both from the queue's callback and from the fulfillOrders sweep, so it has to bear being
 * repeated for one transaction. The spinner is worked out anew from the queue and the open
 * receipts.
 */
#include "game/commerce/QVCommerceProductManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/commerce/QVCommercePrices.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVBlockingViewController.h"
#include "kit/XKGlobalStorageManager.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKStaticObject.h"

PLATFORM_CLASS_IMPL(QVCommerceProductManager, platform::Object)

using platform::TransactionPtr;
using platform::TransactionState;
using platform::Value;

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<QVCommerceProductManager> manager;
    bool uniquePayerReported = false;
};
Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

void commerceLog(const std::string& line) { platform::logInfo("[commerce] %s", line.c_str()); }

// Empty parts are kept and the result has at least one part, so back() is valid on it: "a..b"
// gives "a", "" and "b", and an empty id gives one empty part.
std::vector<std::string> splitDots(const std::string& id) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto dot = id.find('.', from);
        parts.push_back(id.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "." : "") + parts[i];
    return out;
}

// The dots are taken out because splitDots can't produce a part that contains one: a suffix of
// ".sale" has to become "sale" to match.
std::string saleSuffix() {
    std::string s = QVSharedGameProperties::current()->userSaleSuffix;
    std::erase(s, '.');
    return s;
}

// The base product of a sale twin "<base>.<suffix>.<d>", with d; nothing for another id.
std::optional<std::pair<std::string, std::int64_t>> saleTwin(const std::string& id) {
    // With the suffix "sale", "gold.big.sale.20" splits into four parts, the last but one matches,
    // and the result is "gold.big" with 20. The base may itself contain dots, which is why the
    // parts are counted from the end.
    const auto parts = splitDots(id);
    const std::string suffix = saleSuffix();
    // The size is tested first because parts.size() - 2 would wrap round on a single part. An
    // empty suffix switches twins off; otherwise "gold..20" would count as one.
    if (parts.size() < 3 || suffix.empty() || parts[parts.size() - 2] != suffix) return std::nullopt;
    char* end = nullptr;
    const long long d = std::strtoll(parts.back().c_str(), &end, 10);
    return std::pair{joined(parts, parts.size() - 2), static_cast<std::int64_t>(d)};
}

}  // namespace

// --- money ---------------------------------------------------------------------------------------

std::string qvFormatCurrency(double amount, const std::string& priceLocale) {
    // The first two letters of the locale decide the decimal sign and the side the currency stands
    // on; the code after "@currency=" decides the symbol. 4.99 gives "4,99 €" for
    // "de_DE@currency=EUR", "4,99 GBP" for "de_DE@currency=GBP" and "CAD 4.99" for
    // "en_CA@currency=CAD". Without a currency part US dollars are assumed.
    std::string currency = "USD";
    if (const auto at = priceLocale.find("@currency="); at != std::string::npos) currency = priceLocale.substr(at + 10, 3);
    const std::string language = priceLocale.substr(0, 2);
    const bool commaDecimals = language == "de" || language == "fr" || language == "es" || language == "it" || language == "nl" ||
                               language == "pt";
    char digits[64];
    // NaN and infinity are printed as 0.00 instead of as words.
    std::snprintf(digits, sizeof digits, "%.2f", std::isfinite(amount) ? amount : 0.0);
    std::string number = digits;
    if (commaDecimals) std::replace(number.begin(), number.end(), '.', ',');
    const std::string symbol = currency == "USD"   ? "$"
                               : currency == "EUR" ? "€"
                               : currency == "GBP" ? "£"
                               : currency == "JPY" ? "¥"
                                                   : currency + " ";
    return commaDecimals ? number + " " + (currency == "EUR" ? "€" : currency) : symbol + number;
}

// --- creation ------------------------------------------------------------------------------------

std::shared_ptr<QVCommerceProductManager> QVCommerceProductManager::sharedInstance() {
    // The first caller makes the manager under the lock. The setup that follows runs with the lock
    // released: the mutex isn't recursive, so a step that came back to sharedInstance() would
    // otherwise block for good.
    auto& s = shared();
    std::shared_ptr<QVCommerceProductManager> made;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.manager) return s.manager;
        made = s.manager = std::make_shared<QVCommerceProductManager>();
    }
    made->refreshCommerceProductCache();
    std::weak_ptr<QVCommerceProductManager> weak = made;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>&) {
            if (auto m = weak.lock()) m->refreshCommerceProductCache();
        },
        made->listenerToken_, "qvMsgDataInitiallyDownloaded");
    QVCommerceReceipt::setActivityObserver([weak] {
        if (auto m = weak.lock()) m->updateSpinner();
    });
    made->loadStore();
    return made;
}

void QVCommerceProductManager::resetForTesting() {
    auto& s = shared();
    std::shared_ptr<QVCommerceProductManager> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::move(s.manager);
        s.uniquePayerReported = false;
    }
    if (!old) return;
    platform::PaymentQueue::defaultQueue().removeTransactionObserver(old.get());
    QVCommerceReceipt::setActivityObserver({});
    // The block() of this manager is undone here: the next manager starts with hasSpinner_ false
    // and would not know to lift it.
    if (old->hasSpinner_) QVBlockingViewController::blockingViewController()->unblock();
}

void QVCommerceProductManager::loadStore() {
    if (platform::PaymentQueue::canMakePayments())
        platform::PaymentQueue::defaultQueue().addTransactionObserver(sharedAs<QVCommerceProductManager>());
    std::weak_ptr<QVCommerceProductManager> weak = sharedAs<QVCommerceProductManager>();
    // Posted instead of run here, so that a caller on the main thread gets sharedInstance() back
    // and can set the delegate before the first receipts are made. A receipt takes the delegate
    // that is set when it is created.
    platform::MainLoop::main().post([weak] {
        if (auto m = weak.lock()) m->fulfillOrders();
    });
    getValidatedCommerceProducts();
}

void QVCommerceProductManager::refreshCommerceProductCache() {
    commerceProductsByAppStoreKey_ = qvcommerce::productsByStoreKey();
    commerceProducts_ = qvcommerce::productsOf(commerceProductsByAppStoreKey_);
}

std::shared_ptr<XKCommerceProduct> QVCommerceProductManager::commerceProductForProductIdentifier(const std::string& id) const {
    const auto it = commerceProductsByAppStoreKey_.find(id);
    return it == commerceProductsByAppStoreKey_.end() ? nullptr : it->second;
}

// Null comes back when the delegate is gone or doesn't implement the product protocol, and each
// caller tests for that.
std::shared_ptr<QVCommerceProductRequestDelegate> QVCommerceProductManager::productDelegate() const {
    return std::dynamic_pointer_cast<QVCommerceProductRequestDelegate>(delegate.lock());
}

// --- prices --------------------------------------------------------------------------------------

void QVCommerceProductManager::getValidatedCommerceProducts() {
    // May answer the delegate twice. Once the store has priced some rows in this run, they are the
    // whole answer. Before that the delegate gets the rows of the stored cache, or all rows if the
    // cache names none, and the store's response follows later.
    const auto d = productDelegate();
    if (validCommerceProductsCache_ && !validCommerceProductsCache_->empty()) {
        if (d) d->onCommerceProductsLoadSuccess(*validCommerceProductsCache_);
        return;
    }
    const auto cache = XKGlobalStorageManager::sharedInstance().objectForKey(kPriceCacheKey);
    const auto cached = qvcommerce::readPriceCache(cache.value_or(Value()), commerceProductsByAppStoreKey_, false);
    if (d) d->onCommerceProductsLoadSuccess(cached.empty() ? commerceProducts_ : cached);
    // One request at a time: the flag is cleared by the response or by the failure, after which a
    // later call may ask again.
    if (productsRequestStarted_) return;
    productsRequestStarted_ = true;
    auto ids = qvcommerce::storeIdentifiers(commerceProductsByAppStoreKey_);
    activeRequest_ = platform::ProductsRequest::create(std::move(ids));
    activeRequest_->setDelegate(sharedAs<QVCommerceProductManager>());
    activeRequest_->start();
}

void QVCommerceProductManager::productsRequestDidReceiveResponse(platform::ProductsRequest&, const platform::ProductsResponse& response) {
    appStoreProductsMap_.emplace();
    appStoreProductsMap_->clear();
    for (const auto& p : response.products) (*appStoreProductsMap_)[p.productIdentifier] = p;
    platform::Dictionary cache;
    // Prices are written into the shared rows, and cache receives the entries for the next launch.
    // An empty result is not passed to the delegate and doesn't count as priced in
    // getValidatedCommerceProducts, so a later call asks the store again.
    validCommerceProductsCache_ = qvcommerce::applyStoreProducts(commerceProducts_, *appStoreProductsMap_, {qvFormatCurrency, false}, cache);
    if (const auto d = productDelegate(); d && !validCommerceProductsCache_->empty()) d->onCommerceProductsLoadSuccess(*validCommerceProductsCache_);
    auto& store = XKGlobalStorageManager::sharedInstance();
    store.setObject(Value(std::move(cache)), kPriceCacheKey);
    store.synchronize();
    productsRequestStarted_ = false;
}

void QVCommerceProductManager::requestDidFailWithError(platform::ProductsRequest&, const platform::Error& error) {
    if (const auto d = productDelegate()) d->onCommerceProductsLoadFailure(error);
    // Cleared after the delegate has been told, so a delegate that asks for the products again
    // from within its failure callback doesn't start a new request on the spot.
    productsRequestStarted_ = false;
}

// --- the product check and the payment -------------------------------------------------------------

void QVCommerceProductManager::validatePurchases(const std::string& productIdentifier, std::function<void()> success,
                                                 std::function<void()> failure) {
    // There is one pair of callbacks: a new check replaces the pair of an earlier one, and an
    // answer goes to the pair stored when it arrives.
    validationSuccess_ = std::move(success);
    validationFailure_ = std::move(failure);
    if (!platform::PaymentQueue::canMakePayments()) {
        if (validationFailure_) validationFailure_();
        return;
    }
    // With the check switched off success is reported without asking the server, and
    // RGRustgateManager::redeemTransaction then sends no validation data either.
    if (QVSharedGameProperties::current()->deactivateProductValidation) {
        if (validationSuccess_) validationSuccess_();
        return;
    }
    QVValidateIAPProductIdCommand::validateIAPProductIdWithDelegate(sharedAs<QVCommerceProductManager>(), Value(productIdentifier));
}

void QVCommerceProductManager::serviceDidFinishValidatingIAPProductId(const Value& reply) {
    // The reply is stored before success is called, since success may go on to a purchase and the
    // redemption reads this reply back from the same key to send it along.
    auto& store = XKGlobalStorageManager::sharedInstance();
    store.setObject(reply, kValidationDataKey);
    store.synchronize();
    if (validationSuccess_) validationSuccess_();
}

void QVCommerceProductManager::serviceDidFinishValidatingIAPProductIdWithError(const std::string&) {
    if (validationFailure_) validationFailure_();
}

// Answers to redemptions go to the QVRedemptionTarget that RGRustgateManager makes for each
// receipt, so this pair just logs.
void QVCommerceProductManager::serviceDidFinishRedeemIAP() { platform::logInfo("serviceDidFinishRedeemIAP"); }
void QVCommerceProductManager::serviceDidFinishRedeemIAPWithError(const std::string& reason) {
    platform::logInfo("serviceDidFinishRedeemIAPWithError : %s", reason.c_str());
}

void QVCommerceProductManager::purchaseCommerceProduct(const std::string& productIdentifier, std::int32_t quantity) {
    if (!platform::Reachability::shared()->isReachable()) {
        QVUtilsCommon::showAlertError("Not Reachable");
        return;
    }
    // Older transactions are swept first. Quantities are stored per product, so an unfinished
    // purchase of the same product must get its receipt, with the old quantity in it, before the
    // new quantity is saved over it.
    fulfillOrders();
    // Nothing is paid whose quantity is not on disk: a later launch must know what to credit.
    if (!QVCommerceReceipt::setProductAmount(static_cast<std::uint32_t>(std::max(quantity, 0)), productIdentifier)) {
        commerceLog("Purchase not started: its quantity could not be saved;productType:" + productIdentifier);
        QVUtilsCommon::showAlertError("Purchase could not be saved. Please try again.");
        return;
    }
    commerceLog("Initiating Transaction;quantity:" + std::to_string(quantity) + ";productType:" + productIdentifier);
    platform::PaymentQueue::defaultQueue().addPayment(productIdentifier);
}

std::int32_t QVCommerceProductManager::quantityForProduct(const std::string& productIdentifier) const {
    // For "gold.sale.20" with nothing saved, the row of that very id is tried first and then, with
    // "sale" as the suffix, the row of "gold". A saved 0 counts as nothing saved, and negative row
    // amounts come back as 0.
    const std::uint32_t persisted = QVCommerceReceipt::productAmountForProduct(productIdentifier);
    if (persisted > 0) return static_cast<std::int32_t>(std::min<std::uint32_t>(persisted, INT32_MAX));
    auto product = commerceProductForProductIdentifier(productIdentifier);
    if (!product)
        if (const auto twin = saleTwin(productIdentifier)) product = commerceProductForProductIdentifier(twin->first);
    return product ? std::max(product->actualAmount(), 0) : 0;
}

// --- transactions --------------------------------------------------------------------------------

void QVCommerceProductManager::paymentQueueUpdatedTransactions(platform::PaymentQueue&, const std::vector<TransactionPtr>& transactions) {
    for (const auto& t : transactions) appropriatelyHandleTransaction(t);
    updateSpinner();
}

void QVCommerceProductManager::paymentQueueRemovedTransactions(platform::PaymentQueue&, const std::vector<TransactionPtr>&) {
    commerceLog("Removing Transaction From Queue(Transaction is complete from apple side)");
    updateSpinner();
}

void QVCommerceProductManager::appropriatelyHandleTransaction(const TransactionPtr& t) {
    if (!t) return;
    switch (t->state) {
        case TransactionState::Purchased: completeTransaction(t); break;
        case TransactionState::Failed: failedTransaction(t); break;
        case TransactionState::Restored: restoreTransaction(t); break;
        default: break;
    }
}

void QVCommerceProductManager::completeTransaction(const TransactionPtr& t) {
    // The receipt comes first, then the report. finishClientTransaction doesn't finish the
    // transaction in the queue; that happens when the receipt is removed, so an unredeemed
    // purchase stays there for the next sweep.
    fulfillOrder(t, t);
    finishClientTransaction(t);
}

void QVCommerceProductManager::restoreTransaction(const TransactionPtr& t) {
    // The earlier purchase is what the server credits; the delivered restore is what gets finished.
    const TransactionPtr original = t->originalTransaction ? t->originalTransaction : t;
    fulfillOrder(original, t);
    commerceLog("Transaction Restored;quantity:" + std::to_string(quantityForProduct(original->productIdentifier)) +
                ";productType:" + original->productIdentifier);
    finishClientTransaction(t);
}

void QVCommerceProductManager::failedTransaction(const TransactionPtr& t) {
    const std::int32_t quantity = quantityForProduct(t->productIdentifier);
    const std::string reason = t->error ? t->error->localizedDescription() : std::string();
    const bool cancelled = t->error && t->error->code == platform::LocalStore::kErrorPaymentCancelled;
    if (cancelled) {
        commerceLog("Transaction canceled by user;quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier + ",reason:" + reason);
    } else {
        commerceLog("Transaction failed;quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier + ",reason:" + reason);
        QVUtilsCommon::showAlert("Oops!", "Your transaction didn't go through.  Please try again!", "OK");
    }
    auto receipt = QVCommerceReceipt::receiptWithTransaction(t, quantity, delegate.lock());
    if (!receipt) {
        // Without an identifier there is no receipt to remove it: finished here.
        platform::PaymentQueue::defaultQueue().finishTransaction(t);
        return;
    }
    if (cancelled)
        receipt->transactionCancelled();
    else
        receipt->transactionFailed();
}

// t is the purchase that is redeemed and finishes is the transaction to be closed in the queue
// afterwards; they can differ for a restore. This may run repeatedly for one purchase:
// receiptWithTransaction returns the open receipt, and redeemReceipt does nothing while that one
// is busy.
void QVCommerceProductManager::fulfillOrder(const TransactionPtr& t, const TransactionPtr& finishes) {
    const std::int32_t quantity = quantityForProduct(t->productIdentifier);
    commerceLog("Transaction complete.  Preparing to send to server;receipt:" + base64forData(t->transactionReceipt()) +
                ";quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier);
    auto receipt = QVCommerceReceipt::receiptWithTransaction(t, quantity, delegate.lock());
    if (!receipt) return;
    receipt->transaction = finishes;
    receipt->redeemReceipt();
    // Called as soon as redeemReceipt returns, which doesn't wait for the server's answer.
    if (const auto d = productDelegate()) d->reloadStats();
}

void QVCommerceProductManager::finishClientTransaction(const TransactionPtr& t) {
    // Reported once per transaction, however often the store delivers it.
    if (!reported_.insert(t->transactionIdentifier).second) return;
    const std::int32_t quantity = quantityForProduct(t->productIdentifier);
    commerceLog("Transaction completed successfully;quantity:" + std::to_string(quantity) + ";productType:" + t->productIdentifier);
    QVUtilsCommon::logFBEvent("KrV Unique Sales/Transactions", 1.0);
    QVUtilsCommon::logFBEvent("KrV Sale Revenue", static_cast<double>(quantity));
    const auto info = QVUserInfo::sharedInstance();
    auto& s = shared();
    // Missing user info counts as a player who hasn't paid yet, and the process-wide flag keeps a
    // second purchase in the same run from sending the event again.
    if (!(info && info->isSpender) && !s.uniquePayerReported) {
        QVUtilsCommon::logFBEvent("KrV Unique Payers", 1.0);
        s.uniquePayerReported = true;
    }
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVCommerceProductPurchasedEvent>(t->productIdentifier, quantity));
}

void QVCommerceProductManager::fulfillOrders() {
    for (const auto& t : platform::PaymentQueue::defaultQueue().transactions()) {
        appropriatelyHandleTransaction(t);
        if (t->state == TransactionState::Purchasing)
            commerceLog("_fulfillOrders trying to fulfill a transaction in the state of SKPaymentTransactionStatePurchasing. Skipped.");
        else
            commerceLog("Stale transaction in queue;transaction:" + t->transactionIdentifier + ";receipt:" +
                        base64forData(t->transactionReceipt()) + ";productType:" + t->productIdentifier +
                        ";date:" + QVUtilsCommon::stringFromDate(t->transactionDate));
    }
    updateSpinner();
}

void QVCommerceProductManager::updateSpinner() {
    // Only a payment under way or a receipt out at the server holds the game; a deferred payment or
    // a receipt given up until the next launch does not.
    bool busy = false;
    for (const auto& t : platform::PaymentQueue::defaultQueue().transactions()) {
        if (t->state == TransactionState::Purchasing) busy = true;
        if (auto r = QVCommerceReceipt::openReceipt(t->transactionIdentifier); r && r->isRedeeming()) busy = true;
        // A restore's receipt was made from the original transaction, so it isn't found under the
        // restore's own identifier.
        if (t->originalTransaction)
            if (auto r = QVCommerceReceipt::openReceipt(t->originalTransaction->transactionIdentifier); r && r->isRedeeming()) busy = true;
    }
    // block() and unblock() are called on a change alone, so they stay paired however often this
    // runs: receipts going idle and the queue's callbacks both come through here.
    if (busy == hasSpinner_) return;
    hasSpinner_ = busy;
    auto overlay = QVBlockingViewController::blockingViewController();
    if (busy)
        overlay->block();
    else
        overlay->unblock();
}

// --- the sale window -----------------------------------------------------------------------------

void QVCommerceProductManager::notifyDataDownloaded(const Value& reply, int) {
    if (!reply.isDictionary()) return;
    const Value* info = reply.find("sale_info");
    if (!info || !info->isDictionary()) return;
    sharedInstance()->setSaleDiscount(static_cast<float>((*info)["discount"].doubleValue()), (*info)["start_date"].doubleValue(),
                                      (*info)["end_date"].doubleValue());
    QVUtilsCommon::quickBroadcast("qvMsgGoldSaleChanged");
}

void QVCommerceProductManager::setSaleDiscount(float discount, double startTimestamp, double endTimestamp) {
    saleDiscount_ = std::isfinite(discount) ? discount : 0;
    saleStart_ = startTimestamp;
    saleEnd_ = endTimestamp;
}

// Rounds halves away from zero: a discount of 12.5 gives 13.
std::int32_t QVCommerceProductManager::saleBonus() const { return qvrow::saturatedInt(std::round(static_cast<double>(saleDiscount_))); }

bool QVCommerceProductManager::saleIsActive() const {
    const double now = qvrow::serverNow();
    // Both ends are excluded, and the initial window of 0 to 0 is never active.
    return now > saleStart_ && now < saleEnd_;
}

double QVCommerceProductManager::saleSecondsLeft() const { return saleIsActive() ? saleEnd_ - qvrow::serverNow() : 0; }

// --- ad tracking ---------------------------------------------------------------------------------

std::int32_t QVCommerceProductManager::adTrackerAmountForProductId(const std::string& id) const {
    // The twin form is tested before the id's own row, the other way round from
    // quantityForProduct, so a twin is priced from its base even if it has a row itself.
    if (const auto twin = saleTwin(id)) {
        const auto base = commerceProductForProductIdentifier(twin->first);
        if (!base) return -1;
        // With d 25 and a base cost of 5 this is (1 - 0.25) * 5 = 3.75, which is cut to 3.
        const double amount = (1.0 + static_cast<double>(twin->second) * -0.01) * base->usdCost;
        return qvrow::saturatedInt(std::trunc(amount));
    }
    const auto p = commerceProductForProductIdentifier(id);
    return p ? p->usdCost : 0;
}

void QVCommerceProductManager::sendAdTrackerPurchaseEventForProductId(const std::string& id) {
    const std::int32_t amount = adTrackerAmountForProductId(id);
    QVExternalServices::adTrackerEvent("sale", amount == -1 ? std::string("unknown") : std::to_string(amount));
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.boolForKey("AdTrackerUserHasSpent")) {
        defaults.setBool("AdTrackerUserHasSpent", true);
        defaults.synchronize();
        QVExternalServices::adTrackerEvent("first_time_purchase", "");
    }
    QVExternalServices::attributionRevenue(amount == -1 ? 0.0 : static_cast<double>(amount) * 100.0);
}

std::string QVCommerceProductManager::base64forData(const platform::Bytes& data) { return qvBase64ForData(data); }
