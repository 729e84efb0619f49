#pragma once
// The kit's own purchase receipt: the game's receipt told apart by who redeems it. The kit hands a
// receipt to a transaction delegate that redeems it however it likes and answers with closures;
// the receipt's delegate hears of the outcome. Limits are fixed, nothing holds the game, and the
// receipt files and quantities are the game's (its own copies in memory).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/XKCommerceProduct.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Store.h"
#include "platform/Value.h"

class XKCommerceReceipt;

class XKCommerceReceiptDelegate {
public:
    virtual ~XKCommerceReceiptDelegate() = default;
    virtual void receiptProcessedSuccess(const std::shared_ptr<XKCommerceReceipt>& receipt, const platform::Value& rewards) = 0;
    virtual void receiptProcessedFailure(const std::shared_ptr<XKCommerceReceipt>& receipt, const platform::Error& error) = 0;
};

class XKCommerceProductRequestDelegate {
public:
    virtual ~XKCommerceProductRequestDelegate() = default;
    virtual void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>& products) = 0;
    virtual void onCommerceProductsLoadFailure(const platform::Error& error) = 0;
    // Redeems the receipt wherever the kit's user redeems; answers once, with the rewards or an
    // error (whose "result" dictionary may carry the server's "reason").
    virtual void redeemReceipt(const std::shared_ptr<XKCommerceReceipt>& receipt, std::function<void(const platform::Value& rewards)> success,
                               std::function<void(const platform::Error& error)> failure) = 0;
};

class XKCommerceReceipt : public platform::Object {
    PLATFORM_CLASS(XKCommerceReceipt)
public:
    static constexpr std::uint64_t kLimit = 10;
    static constexpr const char* kErrorDomain = "commerce";
    static constexpr std::int64_t kNetworkErrorCode = 404;
    static constexpr const char* kMessageType = "COMMERCE_PRODUCT_MANAGER";

    // The quantity the kit's last purchase of the product persisted (0 when none).
    static std::int64_t productAmountForProduct(const std::string& productIdentifier);
    // False (nothing changed) when the file could not be written.
    static bool setProductAmount(std::int64_t amount, const std::string& productIdentifier);

    // The open receipt of the transaction (given the new delegates) or a new one; an amount of 0
    // takes the persisted one. Null for a transaction without an identifier.
    static std::shared_ptr<XKCommerceReceipt> receiptWithTransaction(const platform::TransactionPtr& transaction, std::int64_t productAmount,
                                                                     const std::shared_ptr<XKCommerceProductRequestDelegate>& transactionDelegate,
                                                                     const std::shared_ptr<XKCommerceReceiptDelegate>& delegate);
    static std::shared_ptr<XKCommerceReceipt> openReceipt(const std::string& transactionIdentifier);
    static void resetForTesting();

    std::filesystem::path receiptFilePath() const;
    // One step of the redemption; nothing without a transaction delegate, nothing while one is
    // under way.
    void redeemReceipt();
    void removeReceipt();
    void transactionFailed() { removeReceipt(); }
    void transactionCancelled() { removeReceipt(); }
    bool isRedeeming() const { return busy_; }

    platform::TransactionPtr transaction;
    std::string transactionReceipt;  // base64 of the store's receipt bytes
    std::int64_t productAmount = 0;
    std::string transactionIdentifier, productIdentifier;
    std::optional<platform::Date> transactionDate;
    std::uint64_t attempts = 0;
    std::weak_ptr<XKCommerceProductRequestDelegate> transactionDelegate;
    std::weak_ptr<XKCommerceReceiptDelegate> delegate;

private:
    void step();
    void answered(std::uint64_t attempt, const platform::Value* rewards, const platform::Error* error);
    std::uint64_t reachabilityAttempts_ = 0;
    std::uint64_t attempt_ = 0;  // the attempt an answer must belong to
    bool busy_ = false;
    platform::TimerHandle retry_;
};

// The kit's log line at level 4; the transaction lines also go to the server.
void xkCommerceLog(const std::string& line, bool toServer = false);
