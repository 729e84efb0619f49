#include "platform/Store.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"

namespace platform {

namespace {

using json = nlohmann::json;

std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<LocalStore>& sharedStore() {
    static std::shared_ptr<LocalStore> store;
    return store;
}

// A file's JSON, or null when it is missing; an unreadable one is moved aside so that it cannot
// stop the store twice.
json readJson(const std::filesystem::path& path) {
    std::string text;
    if (!readFile(path, text)) return nullptr;
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_discarded()) return doc;
    std::error_code ec;
    std::filesystem::rename(path, path.string() + ".unreadable", ec);
    logError("[store] %s is not JSON: moved aside", path.string().c_str());
    return nullptr;
}

bool writeJson(const std::filesystem::path& path, const json& doc) {
    if (!Paths::ensureDir(path.parent_path()) || !writeFileAtomically(path, doc.dump(1))) {
        logError("[store] could not write %s", path.string().c_str());
        return false;
    }
    return true;
}

std::string utcText(const Date& d) {
    const std::time_t t = static_cast<std::time_t>(d.unixTime());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

Value toValue(const json& j) {
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number_integer()) return Value(j.get<std::int64_t>());
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    return Value();
}

json toJson(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool: return v.boolValue();
        case Value::Kind::Integer: return v.intValue();
        case Value::Kind::Double: return v.doubleValue();
        case Value::Kind::String: return v.string();
        default: return nullptr;
    }
}

json transactionJson(const PaymentTransaction& t, bool delayed) {
    json j = {{"id", t.transactionIdentifier},
              {"product", t.productIdentifier},
              {"quantity", t.quantity},
              {"state", static_cast<int>(t.state)},
              {"date", t.transactionDate.unixTime()}};
    if (delayed) j["delayed"] = true;
    if (t.error) j["error_code"] = t.error->code;
    if (t.originalTransaction) j["original"] = transactionJson(*t.originalTransaction, false);
    return j;
}

TransactionPtr transactionFrom(const json& j) {
    if (!j.is_object()) return nullptr;
    auto t = std::make_shared<PaymentTransaction>();
    t->transactionIdentifier = j.value("id", std::string());
    t->productIdentifier = j.value("product", std::string());
    t->quantity = j.value("quantity", 1);
    const int state = j.value("state", 0);
    t->state = state >= 0 && state <= 4 ? static_cast<TransactionState>(state) : TransactionState::Failed;
    t->transactionDate = Date::fromUnix(j.value("date", 0.0));
    if (j.contains("error_code") && j["error_code"].is_number_integer())
        t->error = Error::withDescription(LocalStore::kErrorDomain, j["error_code"].get<std::int64_t>(), "The purchase did not complete.");
    if (j.contains("original")) t->originalTransaction = transactionFrom(j["original"]);
    return t;
}

}  // namespace

// --- transactions ------------------------------------------------------------------------------

Bytes PaymentTransaction::transactionReceipt() const {
    if (state != TransactionState::Purchased && state != TransactionState::Restored) return {};
    // Written by hand so that the keys keep this order.
    const std::string text = "{\"product_id\":" + json(productIdentifier).dump() + ",\"purchase_date\":" +
                             json(utcText(transactionDate)).dump() + ",\"store\":\"local\",\"transaction_id\":" +
                             json(transactionIdentifier).dump() + "}";
    return Bytes(text.begin(), text.end());
}

// --- the store ---------------------------------------------------------------------------------

std::shared_ptr<LocalStore> LocalStore::shared() {
    std::lock_guard<std::mutex> lock(storeMutex());
    auto& s = sharedStore();
    if (!s) s = std::make_shared<LocalStore>(Paths::library() / "LocalStore");
    return s;
}

void LocalStore::setShared(std::shared_ptr<LocalStore> store) {
    std::lock_guard<std::mutex> lock(storeMutex());
    sharedStore() = std::move(store);
}

LocalStore::LocalStore(std::filesystem::path folder) : folder_(std::move(folder)) { load(); }

void LocalStore::load() {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    const json doc = readJson(folder_ / "queue.json");
    if (doc.is_object()) {
        nextId_ = doc.value("next_id", std::uint64_t{1});
        if (doc.contains("transactions") && doc["transactions"].is_array())
            for (const auto& j : doc["transactions"]) {
                auto t = transactionFrom(j);
                if (!t) continue;
                const bool delayed = j.value("delayed", false);
                // Left paying when the process ended: the store never charged it.
                if (t->state == TransactionState::Purchasing && !delayed) {
                    changed = true;
                    continue;
                }
                queue_.push_back({t, delayed});
            }
    }
    // Past the ledger's ids too, so that a lost queue never hands out a charged id again.
    const json ledger = readJson(folder_ / "ledger.json");
    if (ledger.is_array())
        for (const auto& j : ledger) {
            const std::string id = j.is_object() ? j.value("id", std::string()) : std::string();
            if (id.rfind("local-", 0) == 0) {
                const std::uint64_t n = std::strtoull(id.c_str() + 6, nullptr, 10);
                if (n >= nextId_ && n < UINT64_MAX) nextId_ = n + 1;
            }
        }
    for (auto& e : queue_)
        if (e.delayed && charge(e.transaction)) {
            e.delayed = false;
            changed = true;
        }
    if (changed) saveQueue();
    const Dictionary control = readControl();
    if (const Value* r = control.find("reachable"); r && r->isBool()) Reachability::shared()->setReachable(r->boolValue());
}

bool LocalStore::saveQueue() {
    json list = json::array();
    for (const auto& e : queue_) list.push_back(transactionJson(*e.transaction, e.delayed));
    return writeJson(folder_ / "queue.json", {{"next_id", nextId_}, {"transactions", list}});
}

// Called with the lock held: the charge is in the ledger before the transaction reads purchased.
bool LocalStore::charge(const TransactionPtr& t) {
    json ledger = readJson(folder_ / "ledger.json");
    if (!ledger.is_array()) ledger = json::array();
    ledger.push_back({{"id", t->transactionIdentifier}, {"product", t->productIdentifier}});
    if (!writeJson(folder_ / "ledger.json", ledger)) return false;
    t->state = TransactionState::Purchased;
    return true;
}

Dictionary LocalStore::readControl() const {
    Dictionary out;
    const json doc = readJson(folder_ / "control.json");
    if (!doc.is_object()) return out;
    for (const auto& [k, v] : doc.items()) out.set(k, toValue(v));
    return out;
}

std::optional<Value> LocalStore::control(const std::string& key) const {
    const Dictionary c = readControl();
    if (const Value* v = c.find(key)) return *v;
    return std::nullopt;
}

bool LocalStore::setControl(const Dictionary& control) {
    json doc = json::object();
    for (const auto& [k, v] : control) doc[k] = toJson(v);
    return writeJson(folder_ / "control.json", doc);
}

std::optional<StoreProduct> LocalStore::product(const std::string& id) const {
    json catalogue = readJson(folder_ / "catalogue.json");
    if (!catalogue.is_object()) {
        const auto text = Bundle::main().contentsOfResource("LocalStoreCatalogue", "json");
        catalogue = text ? json::parse(*text, nullptr, false) : json(nullptr);
    }
    if (!catalogue.is_object() || !catalogue.contains(id) || !catalogue[id].is_object()) return std::nullopt;
    const json& row = catalogue[id];
    StoreProduct p;
    p.productIdentifier = id;
    p.price = row.contains("price") && row["price"].is_number() ? row["price"].get<double>() : 0.0;
    p.priceLocale = row.value("locale", std::string("en_US@currency=USD"));
    p.localizedTitle = row.value("title", std::string());
    p.localizedDescription = row.value("description", std::string());
    return p;
}

std::vector<TransactionPtr> LocalStore::transactions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TransactionPtr> out;
    for (const auto& e : queue_)
        if (!e.delayed) out.push_back(e.transaction);
    return out;
}

std::vector<std::pair<std::string, std::string>> LocalStore::ledger() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    const json doc = readJson(folder_ / "ledger.json");
    if (doc.is_array())
        for (const auto& j : doc)
            if (j.is_object()) out.emplace_back(j.value("id", std::string()), j.value("product", std::string()));
    return out;
}

bool LocalStore::deliverDelayed() {
    std::vector<TransactionPtr> delivered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : queue_)
            if (e.delayed && charge(e.transaction)) {
                e.delayed = false;
                delivered.push_back(e.transaction);
            }
        if (delivered.empty()) return false;
        saveQueue();
    }
    storeKillPoint("after-charge");
    PaymentQueue::defaultQueue().notify(delivered, false);
    return true;
}

TransactionPtr LocalStore::pay(const std::string& productId, std::int32_t quantity) {
    const Dictionary control = readControl();
    if (const Value* r = control.find("reachable"); r && r->isBool()) Reachability::shared()->setReachable(r->boolValue());
    std::string outcome = "purchased";
    if (const Value* v = control.find(productId); v && v->isString())
        outcome = v->string();
    else if (const Value* d = control.find("default"); d && d->isString())
        outcome = d->string();

    std::lock_guard<std::mutex> lock(mutex_);
    auto t = std::make_shared<PaymentTransaction>();
    t->productIdentifier = productId;
    t->quantity = quantity;
    t->transactionDate = Date::fromUnix(Clock::shared()->wallTime());
    auto fail = [&](std::int64_t code) {
        t->state = TransactionState::Failed;
        t->error = Error::withDescription(kErrorDomain, code,
                                          code == kErrorPaymentCancelled ? "The payment was cancelled." : "The purchase did not complete.");
    };
    bool delayed = false;
    if (!product(productId)) {
        t->transactionIdentifier = "local-" + std::to_string(nextId_++);
        fail(kErrorUnknown);
    } else if (outcome == "no_identifier") {
        fail(kErrorUnknown);
    } else {
        t->transactionIdentifier = "local-" + std::to_string(nextId_++);
        if (outcome == "purchasing_only") {
            t->state = TransactionState::Purchasing;
        } else if (outcome == "failed_cancel") {
            fail(kErrorPaymentCancelled);
        } else if (outcome == "failed_other") {
            fail(kErrorUnknown);
        } else if (outcome == "deferred") {
            t->state = TransactionState::Deferred;
        } else if (outcome == "delayed") {
            t->state = TransactionState::Purchasing;
            delayed = true;
        } else if (outcome == "restored") {
            // The earlier charged purchase of this product comes back; no new charge.
            const json ledger = readJson(folder_ / "ledger.json");
            std::string earlier;
            if (ledger.is_array())
                for (const auto& j : ledger)
                    if (j.is_object() && j.value("product", std::string()) == productId) earlier = j.value("id", std::string());
            if (earlier.empty()) {
                fail(kErrorUnknown);
            } else {
                auto original = std::make_shared<PaymentTransaction>();
                original->transactionIdentifier = earlier;
                original->productIdentifier = productId;
                original->quantity = quantity;
                original->state = TransactionState::Purchased;
                original->transactionDate = t->transactionDate;
                t->originalTransaction = original;
                t->state = TransactionState::Restored;
            }
        } else if (!charge(t)) {
            fail(kErrorUnknown);
        }
    }
    queue_.push_back({t, delayed});
    if (!saveQueue()) logError("[store] the queue of %s could not be saved", t->transactionIdentifier.c_str());
    if (t->state == TransactionState::Purchased) storeKillPoint("after-charge");
    return delayed ? nullptr : t;
}

bool LocalStore::finish(const TransactionPtr& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto before = queue_.size();
    std::erase_if(queue_, [&](const Entry& e) { return e.transaction == t || (!e.delayed && !t->transactionIdentifier.empty() &&
                                                                              e.transaction->transactionIdentifier == t->transactionIdentifier); });
    if (queue_.size() == before) return false;
    saveQueue();
    return true;
}

// --- the queue ---------------------------------------------------------------------------------

PaymentQueue& PaymentQueue::defaultQueue() {
    // Never destroyed: observers may be told from the main loop's last tasks at exit.
    static PaymentQueue* queue = new PaymentQueue;
    return *queue;
}

bool PaymentQueue::canMakePayments() {
    const auto v = LocalStore::shared()->control("can_make_payments");
    return !(v && v->isBool() && !v->boolValue());
}

void PaymentQueue::addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer) {
    if (!observer) return;
    observers_.push_back(observer);
    if (launchDelivered_) return;
    launchDelivered_ = true;
    auto pending = LocalStore::shared()->transactions();
    if (pending.empty()) return;
    std::weak_ptr<PaymentTransactionObserver> weak = observer;
    MainLoop::main().post([weak, pending] {
        if (auto o = weak.lock()) o->paymentQueueUpdatedTransactions(defaultQueue(), pending);
    });
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver* observer) {
    std::erase_if(observers_, [&](const auto& w) {
        auto o = w.lock();
        return !o || o.get() == observer;
    });
}

void PaymentQueue::addPayment(const std::string& productIdentifier, std::int32_t quantity) {
    auto t = LocalStore::shared()->pay(productIdentifier, quantity);
    if (t) notify({t}, false);
}

std::vector<TransactionPtr> PaymentQueue::transactions() const { return LocalStore::shared()->transactions(); }

void PaymentQueue::finishTransaction(const TransactionPtr& transaction) {
    if (!transaction) return;
    if (transaction->state == TransactionState::Purchasing) {
        logWarning("[store] a transaction still being paid cannot be finished");
        return;
    }
    if (LocalStore::shared()->finish(transaction)) notify({transaction}, true);
}

void PaymentQueue::reset() {
    observers_.clear();
    launchDelivered_ = false;
}

void PaymentQueue::notify(std::vector<TransactionPtr> updated, bool removed) {
    auto observers = observers_;
    MainLoop::main().post([observers, updated, removed] {
        for (const auto& w : observers)
            if (auto o = w.lock()) {
                if (removed)
                    o->paymentQueueRemovedTransactions(defaultQueue(), updated);
                else
                    o->paymentQueueUpdatedTransactions(defaultQueue(), updated);
            }
    });
}

// --- products ----------------------------------------------------------------------------------

std::shared_ptr<ProductsRequest> ProductsRequest::create(std::set<std::string> productIdentifiers) {
    return std::make_shared<ProductsRequest>(std::move(productIdentifiers));
}

void ProductsRequest::start() {
    auto self = shared_from_this();
    MainLoop::main().post([self] {
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        auto store = LocalStore::shared();
        if (const auto v = store->control("products_request"); v && v->isString() && v->string() == "fail") {
            delegate->requestDidFailWithError(*self, Error::withDescription(LocalStore::kErrorDomain, LocalStore::kErrorUnknown,
                                                                            "Cannot connect to the store."));
            return;
        }
        ProductsResponse response;
        for (const auto& id : self->ids_) {
            if (auto p = store->product(id))
                response.products.push_back(*p);
            else
                response.invalidProductIdentifiers.push_back(id);
        }
        delegate->productsRequestDidReceiveResponse(*self, response);
    });
}

void storeKillPoint(const char* point) {
    static const std::string wanted = [] {
        const char* v = std::getenv("QV_KILL_POINT");
        return std::string(v ? v : "");
    }();
    if (!wanted.empty() && point && wanted == point) {
        logInfo("[store] kill point %s", point);
        std::raise(SIGKILL);
    }
}

}  // namespace platform
