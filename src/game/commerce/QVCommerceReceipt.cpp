/*
 * Carries a paid transaction from the store to the server as a receipt and keeps the quantity
 * bought for each product on disk. receiptWithTransaction files one open receipt per transaction
 * identifier; redeemReceipt starts step(), which waits for the network, counts the attempt and
 * hands the receipt to RGRustgateManager. The answer returns through a QVRedemptionTarget to
 * receiptRedeemed or receiptRedeemedWithError, and an error other than ALREADY_REDEEMED leads back
 * to step() until the limit is reached. removeReceipt ends it: the receipt is dropped and then the
 * store's transaction is finished, so an unredeemed purchase stays in the queue.
 */
#include "game/commerce/QVCommerceReceipt.h"

#include <map>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

void describeQVCommerceReceipt(platform::ClassInfo& i) { qvDescribeReceiptProperties<QVCommerceReceipt>(i); }

// The class-wide state: open receipts by transaction and the persisted quantities.
struct Registry {
    std::mutex mutex;
    std::function<void()> activity;
    std::map<std::string, std::shared_ptr<QVCommerceReceipt>> open;
    QVProductAmounts amounts;
};
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::filesystem::path repairedFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // A plain file standing where the folder belongs is deleted, as the folder couldn't be made
    // otherwise. The path is returned even if making the folder failed, so it is a later write
    // that fails.
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) std::filesystem::remove(folder, ec);
    if (!platform::Paths::ensureDir(folder)) platform::logError("[commerce] could not make %s", folder.string().c_str());
    return folder;
}

void commerceLog(const std::string& line) { platform::logInfo("[commerce] %s", line.c_str()); }

std::string receiptLine(const QVCommerceReceipt& r) {
    return ";receipt:" + r.transactionReceipt + ";transaction:" + r.transactionIdentifier + ";quantity:" + std::to_string(r.productAmount) +
           ";productType:" + r.productIdentifier;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommerceReceipt, platform::Object, describeQVCommerceReceipt)
PLATFORM_CLASS_IMPL(RGRustgateManager, platform::Object)
PLATFORM_CLASS_IMPL(QVCommerceProductPurchasedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgIAPRedeemedEvent, QVEvent)

std::string qvBase64ForData(const platform::Bytes& data) { return platform::base64Encoding(platform::ByteView(data)); }

// --- files and quantities ------------------------------------------------------------------------

std::filesystem::path QVCommerceReceipt::productsFolderPath() { return repairedFolder(platform::Paths::library() / "Products"); }
std::filesystem::path QVCommerceReceipt::productAmountsFilePath() { return productsFolderPath() / "ProductAmounts.json"; }
std::filesystem::path QVCommerceReceipt::receiptFolderPath() { return repairedFolder(platform::Paths::library() / "Receipts"); }

// Read once; an unreadable file is moved aside and reads empty.
std::map<std::string, std::uint32_t>& QVProductAmounts::loaded() {
    // Call with mutex_ held. The map is filled from the file at the first use and kept, also when
    // the file is absent or can't be read, so the disk isn't read again until forget().
    if (amounts_) return *amounts_;
    amounts_.emplace();
    const auto path = QVCommerceReceipt::productAmountsFilePath();
    std::string text;
    if (!platform::readFile(path, text)) return *amounts_;
    platform::Error error;
    const auto doc = xkDecodeJsonValue(text, &error);
    if (!doc || !doc->isDictionary()) {
        std::error_code ec;
        std::filesystem::rename(path, path.string() + ".unreadable", ec);
        platform::logError("[commerce] %s is unreadable: moved aside", path.string().c_str());
        return *amounts_;
    }
    for (const auto& [product, amount] : doc->dictionary())
        if (amount.isNumber()) {
            // Converting a double outside the range of uint32 is undefined, so the value is
            // clamped first: -1 reads as 0, 3.7 as 3 and 5000000000 as 4294967295.
            const double a = amount.doubleValue();
            (*amounts_)[product] = a <= 0 ? 0u : a >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(a);
        }
    return *amounts_;
}

std::uint32_t QVProductAmounts::amountFor(const std::string& productIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& a = loaded();
    const auto it = a.find(productIdentifier);
    return it == a.end() ? 0 : it->second;
}

bool QVProductAmounts::set(std::uint32_t amount, const std::string& productIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works on a copy that replaces the map in memory after the file is written. If the write
    // fails, the old quantity stays in memory and the false returned keeps purchaseCommerceProduct
    // from starting the payment.
    auto next = loaded();
    next[productIdentifier] = amount;
    platform::Dictionary doc;
    for (const auto& [product, a] : next) doc.set(product, platform::Value(static_cast<std::int64_t>(a)));
    if (!platform::writeFileAtomically(QVCommerceReceipt::productAmountsFilePath(),
                                       XKJsonEncoder::jsonEncodedData(platform::Value(std::move(doc))))) {
        platform::logError("[commerce] could not save the quantity of %s", productIdentifier.c_str());
        return false;
    }
    *amounts_ = std::move(next);
    return true;
}

void QVProductAmounts::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    amounts_.reset();
}

std::uint32_t QVCommerceReceipt::productAmountForProduct(const std::string& productIdentifier) {
    return registry().amounts.amountFor(productIdentifier);
}

bool QVCommerceReceipt::setProductAmount(std::uint32_t amount, const std::string& productIdentifier) {
    return registry().amounts.set(amount, productIdentifier);
}

// --- open receipts -------------------------------------------------------------------------------

std::shared_ptr<QVCommerceReceipt> QVCommerceReceipt::receiptWithTransaction(const platform::TransactionPtr& t, std::int32_t amount,
                                                                             const std::shared_ptr<platform::Object>& delegate) {
    // The identifier is the key in the registry and the name of the receipt file, so a transaction
    // without one gets no receipt.
    if (!t || t->transactionIdentifier.empty()) return nullptr;
    const std::uint32_t persisted = amount == 0 ? productAmountForProduct(t->productIdentifier) : 0;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A transaction delivered again gets the receipt it already has, with the amount and delegate
    // of the first time and the attempts counted so far.
    if (auto it = r.open.find(t->transactionIdentifier); it != r.open.end()) return it->second;
    auto receipt = std::make_shared<QVCommerceReceipt>();
    receipt->transaction = t;
    receipt->transactionReceipt = qvBase64ForData(t->transactionReceipt());
    receipt->transactionIdentifier = t->transactionIdentifier;
    receipt->productIdentifier = t->productIdentifier;
    receipt->transactionDate = t->transactionDate;
    receipt->productAmount = amount != 0 ? amount : static_cast<std::int32_t>(std::min<std::uint32_t>(persisted, INT32_MAX));
    receipt->transactionDelegate = delegate;
    r.open[receipt->transactionIdentifier] = receipt;
    return receipt;
}

std::shared_ptr<QVCommerceReceipt> QVCommerceReceipt::openReceipt(const std::string& transactionIdentifier) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.open.find(transactionIdentifier);
    return it == r.open.end() ? nullptr : it->second;
}

void QVCommerceReceipt::removeReceiptWithTransactionIdentifier(const std::string& transactionIdentifier) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.open.erase(transactionIdentifier);
}

void QVCommerceReceipt::resetForTesting() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [id, receipt] : r.open) receipt->retry_.cancel();
    r.open.clear();
    r.amounts.forget();
}

void QVCommerceReceipt::setActivityObserver(std::function<void()> observer) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.activity = std::move(observer);
}

void QVCommerceReceipt::idle() {
    busy_ = false;
    std::function<void()> tell;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The observer is copied under the lock and called after it: the manager's updateSpinner
        // goes through openReceipt, which locks the same mutex and would deadlock.
        tell = r.activity;
    }
    if (tell) tell();
}

std::filesystem::path QVCommerceReceipt::receiptFilePath() const { return receiptFolderPath() / (transactionIdentifier + ".receipt"); }

// --- redemption ----------------------------------------------------------------------------------

std::uint32_t QVCommerceReceipt::limit() const {
    const std::uint32_t l = QVSharedGameProperties::current()->iapNetworkFailureRetries;
    return l == 0 ? 10 : l;
}

void QVCommerceReceipt::redeemReceipt() {
    // Sweeps and redeliveries both end up here, so a receipt that is waiting for the network or
    // for the server ignores the call. This test is what keeps it from being sent twice at once;
    // step() itself doesn't look at busy_.
    if (busy_) {
        commerceLog("Redemption already under way;transaction:" + transactionIdentifier);
        return;
    }
    step();
}

void QVCommerceReceipt::giveUpNetwork() {
    commerceLog("Max attempts to reach network, giving up" + receiptLine(*this));
    reachabilityAttempts_ = 0;
    idle();
    if (auto d = std::dynamic_pointer_cast<RGRustgateManagerDelegate>(transactionDelegate))
        d->rustgateDidFinishRedeemingTransactionError("Unable to reach network");
    QVUtilsCommon::showAlert("Network Error", "Unable to reach network.  Please check connection", "OK");
}

void QVCommerceReceipt::step() {
    const std::uint32_t l = limit();
    // With a limit of 10 the tenth call gives up, after nine checks and nine waits of 5 s, about
    // 45 s in all. A check that finds the network sets the count back to 0.
    if (++reachabilityAttempts_ >= l) return giveUpNetwork();
    if (!platform::Reachability::shared()->isReachable()) {
        // Checked again in 5 s; until then a sweep or a redelivery leaves this receipt alone.
        busy_ = true;
        auto self = sharedAs<QVCommerceReceipt>();
        // The lambda owns the receipt for the wait, and the handle in retry_ lets removeReceipt
        // call it off.
        retry_ = platform::MainLoop::main().after(5.0, [self] {
            self->busy_ = false;
            self->step();
        });
        return;
    }
    reachabilityAttempts_ = 0;
    // Counts the sends separately from the network checks: with a limit of 10 nine sends go out
    // and the tenth pass stops. Depending on the setting the receipt is then removed, which also
    // finishes the transaction, or kept with its count back at 0 for a later sweep.
    if (++attempts >= l) {
        idle();
        QVUtilsCommon::showAlert("Purchase Error", "Unable to process purchase " + transactionIdentifier + ", please contact customer service",
                                 "OK");
        if (QVSharedGameProperties::current()->iapRemoveFailedTransactions) {
            commerceLog("Max attempts reached to redeem receipt, removing receipt" + receiptLine(*this));
            removeReceipt();
        } else {
            commerceLog("Max attempts reached to redeem receipt, giving up" + receiptLine(*this));
            attempts = 0;
        }
        return;
    }
    // There is nothing to credit, so the receipt is dropped without being sent, and removeReceipt
    // finishes the transaction.
    if (productAmount == 0) {
        commerceLog("Attempt to redeem receipt with product amount == 0, giving up" + receiptLine(*this));
        removeReceipt();
        return;
    }
    // A record of the receipt in redemption; the attempt goes on without it.
    const std::string data = XKJsonEncoder::jsonEncodedData(platform::Value(sharedAs<QVCommerceReceipt>()));
    if (!platform::writeFileAtomically(receiptFilePath(), data))
        platform::logError("[commerce] could not write the receipt file of %s", transactionIdentifier.c_str());
    commerceLog("Attempting to redeem transaction;receipt:" + transactionReceipt + ";quantity:" + std::to_string(productAmount) +
                ";productType:" + productIdentifier);
    // Set before the send, because an answer that arrives within the call clears it; setting it
    // afterwards would leave the receipt busy for good.
    busy_ = true;
    RGRustgateManager::sharedInstance()->redeemTransaction(sharedAs<QVCommerceReceipt>());
}

void QVCommerceReceipt::removeReceipt() {
    retry_.cancel();
    std::error_code ec;
    std::filesystem::remove(receiptFilePath(), ec);
    // Kept alive until the end of this call: the registry may hold the last reference.
    const auto self = sharedAs<QVCommerceReceipt>();
    removeReceiptWithTransactionIdentifier(transactionIdentifier);
    platform::storeKillPoint("before-finish");
    // Comes after the file and the registry entry are gone. While the transaction is unfinished it
    // remains in the queue, so a run that ends before this line leaves it for the sweep at the
    // next launch.
    if (transaction) platform::PaymentQueue::defaultQueue().finishTransaction(transaction);
    idle();
}

void QVCommerceReceipt::receiptRedeemed() {
    busy_ = false;
    removeReceipt();
    commerceLog("Transaction redeemed successfully;receipt:" + transactionReceipt + ";quantity:" + std::to_string(productAmount) +
                ";productType:" + productIdentifier);
    if (auto d = std::dynamic_pointer_cast<RGRustgateManagerDelegate>(transactionDelegate)) d->rustgateDidFinishRedeemingTransaction(transaction);
}

void QVCommerceReceipt::receiptRedeemedWithError(const std::string& reason) {
    busy_ = false;
    // Treated as done, since sending the same transaction again could not succeed. It is closed
    // like a success, but without a call to the delegate.
    if (reason == "ALREADY_REDEEMED") {
        commerceLog("Got ALREADY_REDEEMED when sending to server:" + reason + receiptLine(*this));
        removeReceipt();
        return;
    }
    commerceLog("Transaction error when sending to server:" + reason + receiptLine(*this));
    if (auto d = std::dynamic_pointer_cast<RGRustgateManagerDelegate>(transactionDelegate)) d->rustgateDidFinishRedeemingTransactionError(reason);
    // Tries again at once, without a pause; the attempt count in step() is what ends the loop. The
    // delegate hears of each such failed attempt, not just the last.
    step();
}

// --- the redemption manager ----------------------------------------------------------------------

// The answer of one redemption, for its own receipt.
class QVRedemptionTarget : public platform::Object, public QVRedeemIAPCommandProtocol {
public:
    std::shared_ptr<QVCommerceReceipt> receipt;
    void serviceDidFinishRedeemIAP() override {
        auto r = done();
        if (!r) return;
        r->receiptRedeemed();
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgIAPRedeemedEvent>(r));
    }
    void serviceDidFinishRedeemIAPWithError(const std::string& reason) override {
        if (auto r = done()) r->receiptRedeemedWithError(reason);
    }

private:
    std::shared_ptr<QVCommerceReceipt> done() {
        // The receipt is moved out first, since erasing the entry in inFlight_ may destroy this
        // target; after that the members must not be touched. A second answer finds the receipt
        // empty and is ignored.
        auto r = std::move(receipt);
        auto& flying = RGRustgateManager::sharedInstance()->inFlight_;
        std::erase_if(flying, [this](const auto& t) { return t.get() == this; });
        return r;
    }
};

std::shared_ptr<RGRustgateManager> RGRustgateManager::sharedInstance() {
    static std::shared_ptr<RGRustgateManager> manager = std::make_shared<RGRustgateManager>();
    return manager;
}

void RGRustgateManager::redeemTransaction(const std::shared_ptr<QVCommerceReceipt>& receipt) {
    if (!receipt) return;
    currentReceipt = receipt;
    // Stays an empty value when the product check is switched off; otherwise it is the reply the
    // manager stored at the last check.
    platform::Value validation;
    if (!QVSharedGameProperties::current()->deactivateProductValidation)
        validation = XKGlobalStorageManager::sharedInstance().objectForKey("last_iap_product_id_validation_data").value_or(platform::Value());
    auto target = std::make_shared<QVRedemptionTarget>();
    target->receipt = receipt;
    // Keeps the target alive until its answer; done() takes it out again. Entered before the send
    // so that an answer within the call finds it.
    inFlight_.push_back(target);
    QVRedeemReceipt r;
    r.transactionReceipt = receipt->transactionReceipt;
    r.productAmount = receipt->productAmount;
    r.productIdentifier = receipt->productIdentifier;
    r.transactionIdentifier = receipt->transactionIdentifier;
    r.transactionDate = receipt->transactionDate.value_or(platform::Date{});
    if (sender_)
        sender_(target, r, validation);
    else
        QVRedeemIAPCommand::redeemIAPWithDelegate(target, r, validation);
}
