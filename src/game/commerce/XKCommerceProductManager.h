#pragma once
// The kit's own purchase manager: the game's manager without the product check, the sale, the
// overlay, the reports and the events. A purchase takes closures that hear how it ended; the
// receipts are redeemed by the manager's delegate.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commerce/XKCommerceReceipt.h"
#include "game/data/XKCommerceProduct.h"
#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Store.h"
#include "platform/Value.h"

class XKCommerceProductManager : public platform::Object,
                                 public platform::PaymentTransactionObserver,
                                 public platform::ProductsRequestDelegate,
                                 public XKCommerceReceiptDelegate {
    PLATFORM_CLASS(XKCommerceProductManager)
public:
    static constexpr const char* kPriceCacheKey = "cached_localized_product_info";
    using Success = std::function<void(const platform::Value& rewards)>;
    using Failure = std::function<void(const platform::Error& error)>;
    using Always = std::function<void()>;

    // One per process, made with the table's rows; the store is not asked until loadStore.
    static std::shared_ptr<XKCommerceProductManager> sharedCommerceProductManager();
    static void resetForTesting();

    void setCommerceProducts(const std::vector<std::shared_ptr<XKCommerceProduct>>& rows);
    const std::vector<std::shared_ptr<XKCommerceProduct>>& commerceProducts() const { return commerceProducts_; }
    // Sets the delegate and handles what the store holds at once.
    void setDelegate(const std::shared_ptr<XKCommerceProductRequestDelegate>& delegate);
    std::shared_ptr<XKCommerceProductRequestDelegate> delegate() const { return delegate_.lock(); }
    void loadStore();
    bool canMakePurchases() const { return platform::PaymentQueue::canMakePayments(); }
    void getValidatedCommerceProducts();

    void purchaseCommerceProduct(const std::string& productIdentifier, std::int64_t quantity, Success success, Failure failure,
                                 Always always = {});
    // The product's closures hear the outcome once; then they are cleared.
    void processCallbacksForIdentifier(const std::string& productIdentifier, bool success, const platform::Value& rewards,
                                       const std::optional<platform::Error>& error = std::nullopt);

    void receiptProcessedSuccess(const std::shared_ptr<XKCommerceReceipt>& receipt, const platform::Value& rewards) override;
    void receiptProcessedFailure(const std::shared_ptr<XKCommerceReceipt>& receipt, const platform::Error& error) override;

    void paymentQueueUpdatedTransactions(platform::PaymentQueue& queue, const std::vector<platform::TransactionPtr>& transactions) override;
    void paymentQueueRemovedTransactions(platform::PaymentQueue& queue, const std::vector<platform::TransactionPtr>& transactions) override;
    void productsRequestDidReceiveResponse(platform::ProductsRequest& request, const platform::ProductsResponse& response) override;
    void requestDidFailWithError(platform::ProductsRequest& request, const platform::Error& error) override;

    void fulfillOrders();
    void appropriatelyHandleTransaction(const platform::TransactionPtr& t);
    void completeTransaction(const platform::TransactionPtr& t);
    void restoreTransaction(const platform::TransactionPtr& t);
    void failedTransaction(const platform::TransactionPtr& t);
    void fulfillOrder(const platform::TransactionPtr& t, const platform::TransactionPtr& finishes);
    void finishClientTransaction(const platform::TransactionPtr& t);

private:
    struct Callbacks {
        std::vector<Success> success;
        std::vector<Failure> failure;
        std::vector<Always> always;
    };
    // The persisted quantity, else the product's own amount: a transaction is never given up
    // uncredited for want of a quantity the row knows.
    std::int64_t quantityForProduct(const std::string& productIdentifier) const;

    std::map<std::string, std::shared_ptr<XKCommerceProduct>> commerceProductsByAppStoreKey_;
    std::vector<std::shared_ptr<XKCommerceProduct>> commerceProducts_;
    std::optional<std::map<std::string, platform::StoreProduct>> appStoreProductsMap_;
    std::optional<std::vector<std::shared_ptr<XKCommerceProduct>>> validCommerceProductsCache_;
    std::shared_ptr<platform::ProductsRequest> activeRequest_;
    bool productsRequestStarted_ = false;
    double requestStartedAt_ = 0;
    std::map<std::string, Callbacks> callbacks_;
    std::weak_ptr<XKCommerceProductRequestDelegate> delegate_;
};
