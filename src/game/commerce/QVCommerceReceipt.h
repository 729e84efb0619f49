#pragma once
// What lies between the store and the server for a purchase: one receipt per store transaction,
// redeemed at the server with retries (the network, the server's refusals) and removed (its file
// deleted, its transaction finished) once redeemed, already redeemed, failed or given up; the
// quantity each product's purchase persisted before it was paid; the redemption manager that
// sends a receipt and hands the answer back to that receipt; the purchase road's two events.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Store.h"
#include "scenegraph/QVEvent.h"

// The dialog that started a purchase hears how the redemption went (when it answers this).
class RGRustgateManagerDelegate {
public:
    virtual ~RGRustgateManagerDelegate() = default;
    virtual void rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& transaction) = 0;
    virtual void rustgateDidFinishRedeemingTransactionError(const std::string& reason) = 0;
};

// The quantities purchases persisted per product in ProductAmounts.json, read once per holder (the
// game's receipts and the kit's keep their own in memory over the one file).
class QVProductAmounts {
public:
    // 0 when none was persisted.
    std::uint32_t amountFor(const std::string& productIdentifier);
    // Stores it and rewrites the file atomically and synced; false (the memory unchanged) when the
    // file could not be written.
    bool set(std::uint32_t amount, const std::string& productIdentifier);
    void forget();

private:
    std::map<std::string, std::uint32_t>& loaded();
    std::mutex mutex_;
    std::optional<std::map<std::string, std::uint32_t>> amounts_;
};

class QVCommerceReceipt : public platform::Object {
    PLATFORM_CLASS(QVCommerceReceipt)
public:
    // <Library>/Products, <Library>/Products/ProductAmounts.json, <Library>/Receipts; the folders
    // are made (a plain file in their place deleted first) on every lookup.
    static std::filesystem::path productsFolderPath();
    static std::filesystem::path productAmountsFilePath();
    static std::filesystem::path receiptFolderPath();

    // The quantity the last purchase of the product started with; 0 when none was persisted.
    static std::uint32_t productAmountForProduct(const std::string& productIdentifier);
    // Stores it and rewrites the file atomically and synced; false (the memory unchanged) when the
    // file could not be written, so that no payment goes out whose quantity is not on disk.
    static bool setProductAmount(std::uint32_t amount, const std::string& productIdentifier);

    // The open receipt of the transaction, or a new one (an amount of 0 takes the persisted one);
    // null for a transaction without an identifier.
    static std::shared_ptr<QVCommerceReceipt> receiptWithTransaction(const platform::TransactionPtr& transaction, std::int32_t amount,
                                                                     const std::shared_ptr<platform::Object>& delegate);
    static std::shared_ptr<QVCommerceReceipt> openReceipt(const std::string& transactionIdentifier);
    static void removeReceiptWithTransactionIdentifier(const std::string& transactionIdentifier);
    // Tests: forgets the open receipts and the quantities read (the files stay).
    static void resetForTesting();
    // Told whenever a receipt stops waiting (answered, given up, removed): the purchase manager's
    // overlay follows.
    static void setActivityObserver(std::function<void()> observer);

    std::filesystem::path receiptFilePath() const;
    // One step of the redemption. A receipt already waiting for the server or for its next network
    // check is left alone: a sweep or a redelivery does not start a second redemption.
    void redeemReceipt();
    void removeReceipt();
    void receiptRedeemed();
    void receiptRedeemedWithError(const std::string& reason);
    void transactionFailed() { removeReceipt(); }
    void transactionCancelled() { removeReceipt(); }
    // Waiting for the server or for a network check.
    bool isRedeeming() const { return busy_; }

    platform::TransactionPtr transaction;
    std::string transactionReceipt;  // base64 of the store's receipt bytes
    std::int32_t productAmount = 0;
    std::string transactionIdentifier, productIdentifier;
    std::optional<platform::Date> transactionDate;
    std::uint32_t attempts = 0;
    // <RGRustgateManagerDelegate><QVCommerceProductRequestDelegate>
    std::shared_ptr<platform::Object> transactionDelegate;

private:
    void step();
    void idle();
    void giveUpNetwork();
    std::uint32_t limit() const;
    std::uint32_t reachabilityAttempts_ = 0;
    bool busy_ = false;
    platform::TimerHandle retry_;
};

// Sends a receipt to the server. Each redemption has its own answer target, so an answer always
// reaches the receipt it is for, however many are out.
class RGRustgateManager : public platform::Object {
    PLATFORM_CLASS(RGRustgateManager)
public:
    static std::shared_ptr<RGRustgateManager> sharedInstance();
    void redeemTransaction(const std::shared_ptr<QVCommerceReceipt>& receipt);
    // The receipt sent last.
    std::shared_ptr<QVCommerceReceipt> currentReceipt;

    // What sends the redeem request (the command, unless a test puts its own recorder here); the
    // target answers as the command's delegate does.
    using Sender = std::function<void(const std::shared_ptr<platform::Object>& target, const QVRedeemReceipt& receipt,
                                      const platform::Value& validationData)>;
    void setSenderForTesting(Sender sender) { sender_ = std::move(sender); }
    // Tests: forgets the redemptions out (a test that leaves some unanswered).
    void resetForTesting() {
        inFlight_.clear();
        currentReceipt.reset();
    }
    // Redemptions sent and not yet answered.
    std::size_t redemptionsInFlight() const { return inFlight_.size(); }

private:
    friend class QVRedemptionTarget;
    Sender sender_;
    std::vector<std::shared_ptr<platform::Object>> inFlight_;  // the command holds its target weakly
};

class QVCommerceProductPurchasedEvent : public QVEvent {
    PLATFORM_CLASS(QVCommerceProductPurchasedEvent)
public:
    static constexpr const char* kType = "qvMsgCommerceProductPurchased";
    QVCommerceProductPurchasedEvent(std::string productIdentifier = {}, std::int32_t quantity = 0)
        : QVEvent(kType), productIdentifier(std::move(productIdentifier)), quantity(quantity) {}
    const std::string productIdentifier;
    const std::int32_t quantity;
};

class QVMsgIAPRedeemedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgIAPRedeemedEvent)
public:
    static constexpr const char* kType = "qvMsgIAPRedeemed";
    explicit QVMsgIAPRedeemedEvent(std::shared_ptr<QVCommerceReceipt> receipt = nullptr) : QVEvent(kType), receipt(std::move(receipt)) {}
    std::shared_ptr<QVCommerceReceipt> receipt;
};

// The receipt file's properties, the same for the game's receipt and the kit's.
template <class R>
void qvDescribeReceiptProperties(platform::ClassInfo& i) {
    XK_PROPERTY(i, R, transactionReceipt);
    XK_PROPERTY(i, R, productAmount);
    XK_PROPERTY(i, R, transactionIdentifier);
    XK_PROPERTY(i, R, productIdentifier);
    XK_PROPERTY(i, R, transactionDate);
    XK_PROPERTY(i, R, attempts);
}

// Standard base64 on one line ("=" fill).
std::string qvBase64ForData(const platform::Bytes& data);
