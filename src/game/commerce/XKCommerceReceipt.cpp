/*
 * Drives one purchase receipt from a store transaction to its redemption. receiptWithTransaction
 * makes or finds the receipt in a process-wide registry keyed by transaction identifier, and
 * redeemReceipt starts step, which waits for the network, writes the receipt file and hands the
 * receipt to the transaction delegate. The closures passed along lead back to answered, which
 * either ends the receipt through removeReceipt or calls step again. The registry has its own
 * mutex; the redemption state in each receipt (busy_, the counters, the timer) is not covered by
 * it.
 */
#include "game/commerce/XKCommerceReceipt.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"

namespace {

void describeXKCommerceReceipt(platform::ClassInfo& i) { qvDescribeReceiptProperties<XKCommerceReceipt>(i); }

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<XKCommerceReceipt>> open;
    QVProductAmounts amounts;
};
// Allocated once and not deleted, so the registry stays usable while other statics are being
// destroyed at exit.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::string receiptLine(const XKCommerceReceipt& r) {
    return ";receipt:" + r.transactionReceipt + ";transaction:" + r.transactionIdentifier + ";quantity:" + std::to_string(r.productAmount) +
           ";productType:" + r.productIdentifier;
}

// Gives an empty string when the result, its dictionary or a string reason is absent, so answered
// treats such an error as one to retry.
std::string serverReason(const platform::Error& error) {
    const platform::Value* result = error.userInfo.find("result");
    if (!result || !result->isDictionary()) return {};
    const platform::Value* reason = result->find("reason");
    return reason && reason->isString() ? reason->stringValue() : std::string();
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKCommerceReceipt, platform::Object, describeXKCommerceReceipt)

void xkCommerceLog(const std::string& line, bool toServer) {
    XKLog::sharedLog().log("{}", 4, toServer, toServer ? std::optional<std::string_view>(XKCommerceReceipt::kMessageType) : std::nullopt, line);
}

std::int64_t XKCommerceReceipt::productAmountForProduct(const std::string& productIdentifier) {
    return registry().amounts.amountFor(productIdentifier);
}

// The amount is clamped into 32 bits before it is narrowed: -5 is stored as 0, and 5000000000 as
// 4294967295 instead of wrapping to 705032704.
bool XKCommerceReceipt::setProductAmount(std::int64_t amount, const std::string& productIdentifier) {
    return registry().amounts.set(static_cast<std::uint32_t>(std::clamp<std::int64_t>(amount, 0, UINT32_MAX)), productIdentifier);
}

std::shared_ptr<XKCommerceReceipt> XKCommerceReceipt::receiptWithTransaction(
    const platform::TransactionPtr& t, std::int64_t amount, const std::shared_ptr<XKCommerceProductRequestDelegate>& transactionDelegate,
    const std::shared_ptr<XKCommerceReceiptDelegate>& delegate) {
    if (!t || t->transactionIdentifier.empty()) return nullptr;
    const std::int64_t persisted = amount == 0 ? productAmountForProduct(t->productIdentifier) : 0;
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // One transaction has one open receipt, so its counters and busy state carry on when the store
    // reports it again. Only the delegates are replaced; the amount passed in does not change the
    // receipt's own.
    if (auto it = r.open.find(t->transactionIdentifier); it != r.open.end()) {
        it->second->transactionDelegate = transactionDelegate;
        it->second->delegate = delegate;
        return it->second;
    }
    auto receipt = std::make_shared<XKCommerceReceipt>();
    receipt->transaction = t;
    receipt->transactionReceipt = qvBase64ForData(t->transactionReceipt());
    receipt->transactionIdentifier = t->transactionIdentifier;
    receipt->productIdentifier = t->productIdentifier;
    receipt->transactionDate = t->transactionDate;
    receipt->productAmount = amount != 0 ? amount : persisted;
    receipt->transactionDelegate = transactionDelegate;
    receipt->delegate = delegate;
    r.open[receipt->transactionIdentifier] = receipt;
    return receipt;
}

std::shared_ptr<XKCommerceReceipt> XKCommerceReceipt::openReceipt(const std::string& transactionIdentifier) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.open.find(transactionIdentifier);
    return it == r.open.end() ? nullptr : it->second;
}

void XKCommerceReceipt::resetForTesting() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A pending timer's closure owns its receipt, so clearing the map alone would not stop the
    // retry.
    for (auto& [id, receipt] : r.open) receipt->retry_.cancel();
    r.open.clear();
    r.amounts.forget();
}

std::filesystem::path XKCommerceReceipt::receiptFilePath() const {
    return QVCommerceReceipt::receiptFolderPath() / (transactionIdentifier + ".receipt");
}

// busy_ covers both the wait for the network and a request that is out, so a second call during
// either does not start a parallel attempt.
void XKCommerceReceipt::redeemReceipt() {
    if (busy_ || transactionDelegate.expired()) return;
    step();
}

// Two counters bound the work. reachabilityAttempts_ counts checks since the network was last
// found, and attempts counts redemptions over the receipt's life. With kLimit at 10, nine checks
// may each wait 5 seconds and the tenth call gives up, about 45 seconds in all. That path keeps
// the receipt registered and its transaction unfinished, so redeemReceipt can start again.
void XKCommerceReceipt::step() {
    const auto self = sharedAs<XKCommerceReceipt>();
    if (++reachabilityAttempts_ >= kLimit) {
        xkCommerceLog("Max attempts to reach network, giving up" + receiptLine(*this), true);
        reachabilityAttempts_ = 0;
        busy_ = false;
        if (auto d = delegate.lock())
            d->receiptProcessedFailure(self, platform::Error::withDescription(kErrorDomain, kNetworkErrorCode, "Unable to reach network"));
        QVUtilsCommon::showAlert("Network Error", "Unable to reach network.  Please check connection", "OK");
        return;
    }
    if (!platform::Reachability::shared()->isReachable()) {
        busy_ = true;
        retry_ = platform::MainLoop::main().after(5.0, [self] {
            // Cleared before step runs, since step may return without sending and a set flag would
            // then block every later redeemReceipt.
            self->busy_ = false;
            self->step();
        });
        return;
    }
    reachabilityAttempts_ = 0;
    // Nine redemptions can go out; the tenth pass stops here and removes the receipt, which also
    // finishes its transaction.
    if (++attempts >= kLimit) {
        busy_ = false;
        QVUtilsCommon::showAlert("Purchase Error", "Unable to process purchase " + transactionIdentifier + ", please contact customer service", "OK");
        xkCommerceLog("Max attempts reached to redeem receipt, removing receipt" + receiptLine(*this), true);
        removeReceipt();
        return;
    }
    if (productAmount == 0) {
        xkCommerceLog("Attempt to redeem receipt with product amount == 0, giving up" + receiptLine(*this), true);
        removeReceipt();
        return;
    }
    const auto td = transactionDelegate.lock();
    if (!td) return;
    // A record of the receipt in redemption; the attempt goes on without it.
    if (!platform::writeFileAtomically(receiptFilePath(), XKJsonEncoder::jsonEncodedData(platform::Value(self))))
        platform::logError("[commerce] could not write the receipt file of %s", transactionIdentifier.c_str());
    xkCommerceLog("Transaction complete sending to server;receipt:" + transactionReceipt + ";quantity:" + std::to_string(productAmount) +
                      ";productType:" + productIdentifier,
                  true);
    // Both are set before the delegate is called, because it may answer at once, inside the call,
    // and answered drops an answer that finds busy_ false or another attempt number.
    busy_ = true;
    const std::uint64_t attempt = ++attempt_;
    td->redeemReceipt(
        self, [self, attempt](const platform::Value& rewards) { self->answered(attempt, &rewards, nullptr); },
        [self, attempt](const platform::Error& error) { self->answered(attempt, nullptr, &error); });
}

void XKCommerceReceipt::answered(std::uint64_t attempt, const platform::Value* rewards, const platform::Error* error) {
    // An answer counts once, and only for the attempt now out.
    if (!busy_ || attempt != attempt_) return;
    busy_ = false;
    const auto self = sharedAs<XKCommerceReceipt>();
    if (rewards) {
        // Removal comes first, so when the delegate hears of the success the receipt is out of the
        // registry and its transaction has been passed to the queue to finish. self keeps the
        // object alive for the call.
        removeReceipt();
        if (auto d = delegate.lock()) d->receiptProcessedSuccess(self, *rewards);
        return;
    }
    const std::string reason = serverReason(*error);
    // The server has redeemed this receipt before, so another attempt could not succeed; it is
    // closed like a finished one.
    if (reason == "ALREADY_REDEEMED" || reason == "ALREADY_PURCHASE_REDEEMED") {
        removeReceipt();
        return;
    }
    xkCommerceLog("Transaction error when sending to server:" + error->localizedDescription() + ";receipt:" + transactionReceipt +
                      ";transaction:" + transactionIdentifier + ";quantity:" + std::to_string(productAmount) + ";productType:" + productIdentifier,
                  true);
    if (auto d = delegate.lock()) d->receiptProcessedFailure(self, *error);
    // Tries again without a delay; the attempts limit in step is what ends a run of failures.
    step();
}

// Ends the receipt for good: no retry, no file, no registry entry, and the store transaction
// finished.
void XKCommerceReceipt::removeReceipt() {
    retry_.cancel();
    busy_ = false;
    std::error_code ec;
    // The error_code overload does not throw, and a missing file is normal here: a receipt can be
    // removed before step has written one.
    std::filesystem::remove(receiptFilePath(), ec);
    // The registry may hold the last reference, so self keeps the members valid after the erase.
    const auto self = sharedAs<XKCommerceReceipt>();
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.open.erase(transactionIdentifier);
    }
    // Runs after the lock's block has closed, as the mutex is not recursive and anything the queue
    // calls in turn may need openReceipt or receiptWithTransaction.
    if (transaction) platform::PaymentQueue::defaultQueue().finishTransaction(transaction);
}
