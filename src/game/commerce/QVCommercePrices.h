#pragma once
// The commerce products as the store prices them: the rows keyed by their store key, the prices
// cached from the last answer of the store (shown until a new one comes), and an answer applied to
// the rows. Shared by the game's purchase manager and the kit's.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/data/XKCommerceProduct.h"
#include "platform/Store.h"
#include "platform/Value.h"

namespace qvcommerce {

using ProductPtr = std::shared_ptr<XKCommerceProduct>;
using ProductsByKey = std::map<std::string, ProductPtr>;

// The rows of "commerce_product" that have a store key; a later row with the same key wins.
ProductsByKey productsByStoreKey();
std::vector<ProductPtr> productsOf(const ProductsByKey& byKey);
// What is asked of the store: every key and every raw key.
std::set<std::string> storeIdentifiers(const ProductsByKey& byKey);

struct PriceOptions {
    // A price as text in the store product's locale.
    std::function<std::string(double price, const std::string& priceLocale)> format;
    // The kit's entries carry the store's description (or the row's own) and its locale.
    bool withDescription = false;
};

// The cache's entries read into the rows they name; the rows read.
std::vector<ProductPtr> readPriceCache(const platform::Value& cache, const ProductsByKey& byKey, bool withDescription);
// The store's answer applied to the rows it names (sale price from the key, raw price from the raw
// key when the store knows it); the rows priced and the cache that replaces the stored one.
std::vector<ProductPtr> applyStoreProducts(const std::vector<ProductPtr>& products,
                                           const std::map<std::string, platform::StoreProduct>& storeProducts,
                                           const PriceOptions& options, platform::Dictionary& cache);

}  // namespace qvcommerce
