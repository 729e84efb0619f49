#pragma once
// The one front to the app store for buying gold and bundles with money: the products of the
// commerce table with the prices the store reports (cached for the next launch), the product check
// at the server, the payment, every transaction the store reports (a purchase becomes a receipt
// redeemed at the server; a failure is finished), the purchase report, and the gold sale window
// the server sends.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/data/XKCommerceProduct.h"
#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Store.h"

// The dialog that shows products and buys (the gold store, the limited-time offer).
class QVCommerceProductRequestDelegate {
public:
    virtual ~QVCommerceProductRequestDelegate() = default;
    virtual void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>& products) = 0;
    virtual void onCommerceProductsLoadFailure(const platform::Error& error) = 0;
    virtual void reloadStats() = 0;
};

class QVCommerceProductManager : public platform::Object,
                                 public platform::PaymentTransactionObserver,
                                 public platform::ProductsRequestDelegate,
                                 public QVValidateIAPProductIdCommandProtocol,
                                 public QVRedeemIAPCommandProtocol {
    PLATFORM_CLASS(QVCommerceProductManager)
public:
    static constexpr const char* kPriceCacheKey = "cached_localized_product_info";
    static constexpr const char* kValidationDataKey = "last_iap_product_id_validation_data";

    // Made (and its store loaded) on first use; never released.
    static std::shared_ptr<QVCommerceProductManager> sharedInstance();
    // Tests: forgets the manager and the process-wide purchase state.
    static void resetForTesting();
    // A reply's "sale_info" sets the sale window, then "qvMsgGoldSaleChanged".
    static void notifyDataDownloaded(const platform::Value& reply, int serviceType);
    static std::string base64forData(const platform::Bytes& data);

    // The server's check that the player may buy, then success or failure.
    void validatePurchases(const std::string& productIdentifier, std::function<void()> success, std::function<void()> failure);
    void purchaseCommerceProduct(const std::string& productIdentifier, std::int32_t quantity);
    std::shared_ptr<XKCommerceProduct> commerceProductForProductIdentifier(const std::string& productIdentifier) const;
    const std::vector<std::shared_ptr<XKCommerceProduct>>& commerceProducts() const { return commerceProducts_; }
    // Ad tracking and attribution of a redeemed purchase.
    void sendAdTrackerPurchaseEventForProductId(const std::string& productIdentifier);
    // The amount the ad tracking reports: a sale twin "<base>.<suffix>.<d>" costs (1 - d / 100) of
    // its base's dollars, -1 for an unknown base; else the product's dollars, 0 when unknown.
    std::int32_t adTrackerAmountForProductId(const std::string& productIdentifier) const;

    void setSaleDiscount(float discount, double startTimestamp, double endTimestamp);
    double saleStartTimestamp() const { return saleStart_; }
    double saleEndTimestamp() const { return saleEnd_; }
    float salePercentage() const { return saleDiscount_ * 0.01f; }
    std::int32_t saleBonus() const;
    // Strictly inside the window on the server clock.
    bool saleIsActive() const;
    double saleSecondsLeft() const;

    bool canMakePurchases() const { return platform::PaymentQueue::canMakePayments(); }
    // <RGRustgateManagerDelegate><QVCommerceProductRequestDelegate>, held weakly.
    std::weak_ptr<platform::Object> delegate;
    bool hasSpinner() const { return hasSpinner_; }
    // The quantity a transaction of the product is credited with: the one its purchase persisted,
    // else the product's own amount (a sale twin's base), else 0.
    std::int32_t quantityForProduct(const std::string& productIdentifier) const;

    // The store's callbacks.
    void paymentQueueUpdatedTransactions(platform::PaymentQueue& queue, const std::vector<platform::TransactionPtr>& transactions) override;
    void paymentQueueRemovedTransactions(platform::PaymentQueue& queue, const std::vector<platform::TransactionPtr>& transactions) override;
    void productsRequestDidReceiveResponse(platform::ProductsRequest& request, const platform::ProductsResponse& response) override;
    void requestDidFailWithError(platform::ProductsRequest& request, const platform::Error& error) override;
    // The product check's answers.
    void serviceDidFinishValidatingIAPProductId(const platform::Value& reply) override;
    void serviceDidFinishValidatingIAPProductIdWithError(const std::string& reason) override;
    void serviceDidFinishRedeemIAP() override;
    void serviceDidFinishRedeemIAPWithError(const std::string& reason) override;

    void refreshCommerceProductCache();
    void getValidatedCommerceProducts();
    // Handles every transaction the queue holds (the sweep at start-up and before each payment).
    void fulfillOrders();
    void updateSpinner();

private:
    void loadStore();
    void appropriatelyHandleTransaction(const platform::TransactionPtr& t);
    void completeTransaction(const platform::TransactionPtr& t);
    void restoreTransaction(const platform::TransactionPtr& t);
    void failedTransaction(const platform::TransactionPtr& t);
    void fulfillOrder(const platform::TransactionPtr& t, const platform::TransactionPtr& finishes);
    void finishClientTransaction(const platform::TransactionPtr& t);
    std::shared_ptr<QVCommerceProductRequestDelegate> productDelegate() const;

    std::map<std::string, std::shared_ptr<XKCommerceProduct>> commerceProductsByAppStoreKey_;
    std::vector<std::shared_ptr<XKCommerceProduct>> commerceProducts_;
    std::optional<std::map<std::string, platform::StoreProduct>> appStoreProductsMap_;
    std::optional<std::vector<std::shared_ptr<XKCommerceProduct>>> validCommerceProductsCache_;
    std::shared_ptr<platform::ProductsRequest> activeRequest_;
    bool productsRequestStarted_ = false;
    bool hasSpinner_ = false;
    float saleDiscount_ = 0;
    double saleStart_ = 0, saleEnd_ = 0;
    std::function<void()> validationSuccess_, validationFailure_;
    std::set<std::string> reported_;  // the purchase report goes out once per transaction
    std::shared_ptr<int> listenerToken_ = std::make_shared<int>(0);
};

// "4.99" as currency text of a price locale ("en_US@currency=USD" → "$4.99").
std::string qvFormatCurrency(double amount, const std::string& priceLocale);
