/*
 * Joins product rows with the store's answer for them and carries prices to and from a cache
 * dictionary. productsByStoreKey indexes the rows, and storeIdentifiers collects the ids that
 * applyStoreProducts looks up. That method writes prices into both the products and the cache, and
 * readPriceCache later puts cached values back on the products. The collections hold pointers, so
 * a price written through one is seen through the others that share the product.
 */
#include "game/commerce/QVCommercePrices.h"

#include "services/XKStaticObject.h"

namespace qvcommerce {

ProductsByKey productsByStoreKey() {
    ProductsByKey byKey;
    // Products without a store key are left out; if two share a key, the later one replaces the
    // earlier.
    for (const auto& p : XKStaticObject::getAllObjectsByClass<XKCommerceProduct>())
        if (p && !p->appStoreKey().empty()) byKey[p->appStoreKey()] = p;
    return byKey;
}

std::vector<ProductPtr> productsOf(const ProductsByKey& byKey) {
    std::vector<ProductPtr> out;
    out.reserve(byKey.size());
    for (const auto& [key, p] : byKey) out.push_back(p);
    return out;
}

std::set<std::string> storeIdentifiers(const ProductsByKey& byKey) {
    std::set<std::string> ids;
    for (const auto& [key, p] : byKey) {
        ids.insert(key);
        // The raw key names a second store product whose price applyStoreProducts uses as the raw
        // price.
        if (!p->rawAppStoreKey.empty()) ids.insert(p->rawAppStoreKey);
    }
    return ids;
}

std::vector<ProductPtr> readPriceCache(const platform::Value& cache, const ProductsByKey& byKey, bool withDescription) {
    std::vector<ProductPtr> read;
    if (!cache.isDictionary()) return read;
    for (const auto& [id, entry] : cache.dictionary()) {
        const auto it = byKey.find(id);
        // Cached ids that no longer match a product are skipped, as are malformed entries.
        if (it == byKey.end() || !entry.isDictionary()) continue;
        const auto& p = it->second;
        p->localizedCostString = entry["localized_cost_string"].stringValue();
        p->localizedRawCostString = entry["localized_raw_cost_string"].stringValue();
        p->salePrice = entry["sale_price"].doubleValue();
        p->rawPrice = entry["raw_price"].doubleValue();
        p->commerceName = entry["commerce_name"].stringValue();
        // The cache has this field only if it was written with the description option on.
        if (withDescription) p->commerceDescription = entry["localized_description"].stringValue();
        read.push_back(p);
    }
    return read;
}

std::vector<ProductPtr> applyStoreProducts(const std::vector<ProductPtr>& products,
                                           const std::map<std::string, platform::StoreProduct>& storeProducts,
                                           const PriceOptions& options, platform::Dictionary& cache) {
    std::vector<ProductPtr> priced;
    for (const auto& product : products) {
        const auto it = storeProducts.find(product->appStoreKey());
        // A product the store did not return keeps its earlier values and is absent from the
        // result.
        if (it == storeProducts.end()) continue;
        const platform::StoreProduct& sp = it->second;
        const double sale = sp.price;
        // The raw price falls back to the sale price. With 4.99 for the product and 9.99 under its
        // raw key, raw becomes 9.99; without that second product both are 4.99.
        double raw = sale;
        if (const auto rawIt = storeProducts.find(product->rawAppStoreKey); rawIt != storeProducts.end()) raw = rawIt->second.price;
        product->salePrice = sale;
        product->rawPrice = raw;
        product->localizedCostString = options.format(sale, sp.priceLocale);
        product->localizedRawCostString = options.format(raw, sp.priceLocale);
        // The store's title wins, then a name set earlier, perhaps from the cache, then the row's
        // own name.
        product->commerceName = !sp.localizedTitle.empty() ? sp.localizedTitle : !product->commerceName.empty() ? product->commerceName : product->name;
        platform::Dictionary entry{{"localized_cost_string", platform::Value(product->localizedCostString)},
                                   {"localized_raw_cost_string", platform::Value(product->localizedRawCostString)},
                                   {"sale_price", platform::Value(sale)},
                                   {"raw_price", platform::Value(raw)},
                                   {"commerce_name", platform::Value(product->commerceName)}};
        if (options.withDescription) {
            product->commerceDescription = !sp.localizedDescription.empty() ? sp.localizedDescription : product->description();
            product->locale = sp.priceLocale;
            entry.set("localized_description", platform::Value(product->commerceDescription));
        }
        // Replaces this id's entry only, so other cached products stay.
        cache.set(sp.productIdentifier.empty() ? product->appStoreKey() : sp.productIdentifier, platform::Value(std::move(entry)));
        priced.push_back(product);
    }
    return priced;
}

}  // namespace qvcommerce
