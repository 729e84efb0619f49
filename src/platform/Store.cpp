/*
 * Acts as a local payment store: a folder of JSON files holds the open transactions, the ledger of
 * charges, a catalogue and a control file that decides how payments turn out. A payment goes from
 * PaymentQueue to LocalStore::pay(), which changes queue and ledger in memory under one mutex and
 * commits both; the observers then hear of it in a task on the main loop. Each commit writes a
 * journal first, then the two files with their copies, and load() draws on journal, files and
 * copies in that order to rebuild a queue and ledger that agree.
 */
#include "platform/Store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>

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
namespace fs = std::filesystem;

// The dates a transaction may carry: from the Unix epoch to the end of the year 9999, so that each
// one formats as a receipt's date.
constexpr double kLatestStoreDate = 253402300799.0;

// Guards only the shared pointer below; a store's own queue and ledger have their own mutex.
std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<LocalStore>& sharedStore() {
    static std::shared_ptr<LocalStore> store;
    return store;
}

enum class StoreFile { Missing, Read, Damaged };

// A store file's JSON; damaged when it cannot be read, is no JSON or is no plain file (a folder).
StoreFile readStoreFile(const fs::path& path, json& out) {
    std::error_code ec;
    // The error code is not looked at: a status that fails for a reason other than absence has a
    // type that is not regular, and so counts as damaged.
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return StoreFile::Missing;
    std::string text;
    if (st.type() != fs::file_type::regular || !readFile(path, text)) return StoreFile::Damaged;
    // Parsing without exceptions: bad text gives a discarded value, which the next line turns into
    // Damaged.
    out = json::parse(text, nullptr, false);
    return out.is_discarded() ? StoreFile::Damaged : StoreFile::Read;
}

// A damaged file goes beside itself under the first free numbered name, never over an earlier one
// and never deleted, so that nothing in it is lost.
void moveAside(const fs::path& path, const char* why) {
    std::error_code ec;
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = path;
        aside += ".damaged-" + std::to_string(n);
        // The link itself is looked at, not its target, so that a dangling link also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(path, aside, ec);
        if (!ec) {
            logError("[store] %s %s: moved aside to %s", path.string().c_str(), why, aside.filename().string().c_str());
            return;
        }
        // A failed rename is not tried under further names; only a taken name moves the loop on.
        break;
    }
    logError("[store] %s %s and could not be moved aside", path.string().c_str(), why);
}

bool writeJson(const fs::path& path, const json& doc) {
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

// Integers are tested before numbers in general, because is_number() holds for them too and would
// turn them into doubles. Null, arrays and objects become an empty Value.
Value toValue(const json& j) {
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number_integer()) return Value(j.get<std::int64_t>());
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    return Value();
}

// Kinds other than the four scalars become JSON null.
json toJson(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool: return v.boolValue();
        case Value::Kind::Integer: return v.intValue();
        case Value::Kind::Double: return v.doubleValue();
        case Value::Kind::String: return v.string();
        default: return nullptr;
    }
}

// Checked reads of one object's fields: an absent field gives the fallback; a wrong type or a
// value out of range gives it too and clears `ok`, which makes the file damaged.
struct CheckedFields {
    // Both members are references: the object must outlive the reader, and `ok` belongs to the
    // caller. It is only ever cleared here, so one flag sums up a whole run of reads.
    const json& j;
    bool& ok;
    std::string text(const char* key, std::string fallback = {}) const {
        const auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (it->is_string()) return it->get<std::string>();
        ok = false;
        return fallback;
    }
    std::int64_t integer(const char* key, std::int64_t fallback, std::int64_t lo, std::int64_t hi) const {
        const auto it = j.find(key);
        if (it == j.end()) return fallback;
        // Unsigned numbers are compared as unsigned first, since one above INT64_MAX would wrap
        // when read as signed: 18446744073709551615 would pass for -1. A number written with a
        // fraction, such as 1.0, is refused by both branches.
        if (it->is_number_unsigned()) {
            const auto u = it->get<std::uint64_t>();
            if (hi >= 0 && u <= static_cast<std::uint64_t>(hi) && static_cast<std::int64_t>(u) >= lo) return static_cast<std::int64_t>(u);
        } else if (it->is_number_integer()) {
            const auto v = it->get<std::int64_t>();
            if (v >= lo && v <= hi) return v;
        }
        ok = false;
        return fallback;
    }
    double number(const char* key, double fallback, double lo, double hi) const {
        const auto it = j.find(key);
        if (it == j.end()) return fallback;
        // Integers are accepted here as well, so a date or price may be written without a
        // fraction.
        if (it->is_number()) {
            const double v = it->get<double>();
            if (std::isfinite(v) && v >= lo && v <= hi) return v;
        }
        ok = false;
        return fallback;
    }
    bool flag(const char* key, bool fallback) const {
        const auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (it->is_boolean()) return it->get<bool>();
        ok = false;
        return fallback;
    }
};

// Writes one queue entry. An error keeps only its code, as transactionFrom() supplies the text
// again, and "delayed" is written only when true, since its absence reads as false. An original is
// nested one level deep, which is as deep as the reader accepts.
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

// A queue entry; a wrong field clears `ok`, and the entry keeps what could be read.
TransactionPtr transactionFrom(const json& j, bool& ok, bool& delayed, bool nested = false) {
    if (!j.is_object()) {
        ok = false;
        return nullptr;
    }
    const CheckedFields f{j, ok};
    auto t = std::make_shared<PaymentTransaction>();
    t->transactionIdentifier = f.text("id");
    t->productIdentifier = f.text("product");
    t->quantity = static_cast<std::int32_t>(f.integer("quantity", 1, INT32_MIN, INT32_MAX));
    // Bounded before the cast, so that no number outside 0 to 4 becomes a state: a 7 clears `ok`
    // and reads as 0.
    t->state = static_cast<TransactionState>(f.integer("state", 0, 0, 4));
    t->transactionDate = Date::fromUnix(f.number("date", 0.0, 0.0, kLatestStoreDate));
    delayed = f.flag("delayed", false);
    // The key's presence alone makes the error: a code of the wrong type still gives one, with
    // kErrorUnknown, and clears `ok`.
    if (j.contains("error_code"))
        t->error = Error::withDescription(LocalStore::kErrorDomain, f.integer("error_code", LocalStore::kErrorUnknown, INT64_MIN, INT64_MAX),
                                          "The purchase did not complete.");
    if (const auto it = j.find("original"); it != j.end()) {
        // An original has no delay of its own to report, so its flag is read into a throwaway.
        bool ignored = false;
        if (nested)
            ok = false;  // the store never writes an original of an original
        else
            t->originalTransaction = transactionFrom(*it, ok, ignored, true);
    }
    return t;
}

// What could be read of a queue document. A damaged one may still hold entries, so `damaged` means
// "do not rely on this being complete", not "empty".
struct QueueFile {
    std::vector<std::pair<TransactionPtr, bool>> entries;  // transaction, delayed
    std::optional<std::uint64_t> legacyNextId;             // the "local-N" counter of earlier files
    bool damaged = false;
};

// The entries of a damaged queue that still name their transaction are kept: a charge they hold
// must not be lost.
QueueFile queueFrom(const json& doc) {
    QueueFile q;
    if (!doc.is_object()) {
        q.damaged = true;
        return q;
    }
    bool ok = true;
    const CheckedFields f{doc, ok};
    // Left unset when the key is absent, which load() tells apart from a counter that is there.
    // commit() does not write the key, so it is found only in files that commit() has not yet
    // replaced.
    if (doc.contains("next_id")) q.legacyNextId = static_cast<std::uint64_t>(f.integer("next_id", 1, 0, INT64_MAX));
    const auto list = doc.find("transactions");
    if (list != doc.end() && !list->is_array()) ok = false;
    if (list != doc.end() && list->is_array())
        for (const auto& j : *list) {
            bool entryOk = true, delayed = false;
            auto t = transactionFrom(j, entryOk, delayed);
            if (!entryOk) ok = false;
            // An entry is dropped when it is no object, or when it has a bad field and also no
            // identifier. A sound entry without an identifier stays, because pay() queues such
            // entries for "no_identifier".
            if (!t || (!entryOk && t->transactionIdentifier.empty())) continue;
            // The first entry with an identifier wins and a repeat marks the file damaged. Entries
            // without one are exempt, as several may rightly stand side by side.
            const bool seen = !t->transactionIdentifier.empty() && std::any_of(q.entries.begin(), q.entries.end(), [&](const auto& e) {
                return e.first->transactionIdentifier == t->transactionIdentifier;
            });
            if (seen) {
                ok = false;
                continue;
            }
            q.entries.emplace_back(t, delayed);
        }
    q.damaged = !ok;
    return q;
}

// A charge of the ledger; "state" is absent in the ledgers of earlier versions.
struct LedgerCharge {
    std::string id, product;
    std::int32_t quantity = 1;
    double date = 0;
    // Unset when the ledger does not say; load() then settles it from the queue.
    std::optional<bool> finished;
};

struct LedgerFile {
    std::vector<LedgerCharge> charges;
    bool damaged = false;
};

LedgerFile ledgerFrom(const json& doc) {
    LedgerFile l;
    if (!doc.is_array()) {
        l.damaged = true;
        return l;
    }
    for (const auto& j : doc) {
        // A fresh flag per row, so that a fault in one row does not colour the next.
        bool ok = j.is_object();
        if (!ok) {
            l.damaged = true;
            continue;
        }
        const CheckedFields f{j, ok};
        LedgerCharge c;
        c.id = f.text("id");
        c.product = f.text("product");
        c.quantity = static_cast<std::int32_t>(f.integer("quantity", 1, INT32_MIN, INT32_MAX));
        c.date = f.number("date", 0.0, 0.0, kLatestStoreDate);
        const std::string state = f.text("state");
        // An absent state is no damage, it leaves `finished` unset; a state with any other text is
        // damage.
        if (state == "charged" || state == "finished")
            c.finished = state == "finished";
        else if (j.contains("state"))
            ok = false;
        if (!ok) l.damaged = true;
        // Only a row without an identifier, or one that repeats an earlier row's, is dropped. A
        // row with another bad field stays in with the fallback for that field, so its charge is
        // still known.
        if (c.id.empty() || std::any_of(l.charges.begin(), l.charges.end(), [&](const LedgerCharge& o) { return o.id == c.id; })) {
            l.damaged = true;
            continue;
        }
        l.charges.push_back(c);
    }
    return l;
}

// The catalogue's rows, each field checked; nullopt when the document is damaged.
std::optional<std::map<std::string, StoreProduct>> catalogueFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    std::map<std::string, StoreProduct> rows;
    for (const auto& [id, row] : doc.items()) {
        // One bad row refuses the whole catalogue, unlike the queue and ledger, which keep their
        // good entries: products hold no record of a charge, and product() has the bundle's
        // catalogue to turn to.
        if (!row.is_object()) return std::nullopt;
        bool ok = true;
        const CheckedFields f{row, ok};
        StoreProduct p;
        p.productIdentifier = id;
        p.price = f.number("price", 0.0, 0.0, 1e9);
        p.priceLocale = f.text("locale", "en_US@currency=USD");
        p.localizedTitle = f.text("title");
        p.localizedDescription = f.text("description");
        if (!ok) return std::nullopt;
        rows.emplace(id, std::move(p));
    }
    return rows;
}

// The control file's switches take booleans, "products_request" and the outcomes take text.
std::optional<Dictionary> controlFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    Dictionary out;
    for (const auto& [k, v] : doc.items()) {
        const bool isSwitch = k == "can_make_payments" || k == "reachable";
        // Each key other than the two switches must hold text, which covers product identifiers
        // and "default". A single value of the wrong type refuses the whole file.
        if (isSwitch ? !v.is_boolean() : !v.is_string()) return std::nullopt;
        out.set(k, toValue(v));
    }
    return out;
}

// "local-" and 128 random bits: no other data folder, and no store that lost its files, hands out
// the same id, which a server would take as already redeemed.
std::string newTransactionId() {
    std::random_device rd;
    std::uint64_t half[2] = {0, 0};
    // Each half is filled by two draws of 32 bits, the first moved up by the second.
    for (auto& h : half)
        for (int i = 0; i < 2; ++i) h = (h << 32) | static_cast<std::uint32_t>(rd());
    char buf[48];
    // "local-" and 32 hex digits make 38 characters, within the buffer. The length also keeps
    // these identifiers apart from the numbered ones that legacyNumber() reads.
    std::snprintf(buf, sizeof buf, "local-%016llx%016llx", static_cast<unsigned long long>(half[0]), static_cast<unsigned long long>(half[1]));
    return buf;
}

}  // namespace

// --- transactions ------------------------------------------------------------------------------

Bytes PaymentTransaction::transactionReceipt() const {
    // Other states have no receipt, so callers get empty bytes for a payment that failed or is
    // still open.
    if (state != TransactionState::Purchased && state != TransactionState::Restored) return {};
    // Written by hand so that the keys keep this order.
    const std::string text = "{\"product_id\":" + json(productIdentifier).dump() + ",\"purchase_date\":" +
                             json(utcText(transactionDate)).dump() + ",\"store\":\"local\",\"transaction_id\":" +
                             json(transactionIdentifier).dump() + "}";
    return Bytes(text.begin(), text.end());
}

// --- the store ---------------------------------------------------------------------------------

std::shared_ptr<LocalStore> LocalStore::shared() {
    // The first call builds the store, and so runs load(), with this mutex held. The mutex is not
    // recursive, so nothing that load() reaches on the same thread may call shared().
    std::lock_guard<std::mutex> lock(storeMutex());
    auto& s = sharedStore();
    if (!s) s = std::make_shared<LocalStore>(Paths::library() / "LocalStore");
    return s;
}

// Replaces the shared store; holders of the earlier one keep it alive through their own pointers.
void LocalStore::setShared(std::shared_ptr<LocalStore> store) {
    std::lock_guard<std::mutex> lock(storeMutex());
    sharedStore() = std::move(store);
}

LocalStore::LocalStore(std::filesystem::path folder) : folder_(std::move(folder)) { load(); }

namespace {

// The file's path with a suffix: its last good copy (".last").
fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path p = path;
    p += suffix;
    return p;
}

// A store file, parsed by `parse`; when damaged, it is moved aside, and what its last good copy
// holds is added to what it still held, as when it is missing beside its copy. True when the file
// was read whole.
template <typename File, typename Parse, typename Merge>
bool readWithLastCopy(const fs::path& path, File& out, Parse parse, Merge merge) {
    json doc, last;
    const StoreFile state = readStoreFile(path, doc);
    // A file that parses but has bad fields still fills `out` with what could be read, and the
    // merge below adds only what is missing from that.
    if (state == StoreFile::Read) out = parse(doc);
    if (state == StoreFile::Read && !out.damaged) return true;
    const StoreFile lastState = readStoreFile(withSuffix(path, ".last"), last);
    if (state == StoreFile::Missing) {
        // Neither file nor copy is the normal state of a new folder: `out` stays empty and
        // undamaged, and nothing is logged or moved.
        if (lastState == StoreFile::Missing) return false;
        logError("[store] %s is missing beside its copy", path.string().c_str());
    } else {
        moveAside(path, state == StoreFile::Damaged ? "is unreadable" : "holds a field of the wrong type or out of range");
    }
    // Set for a file that was merely missing as well, so that load() sees a change and writes it
    // again.
    out.damaged = true;
    const File copy = lastState == StoreFile::Read ? parse(last) : File{};
    // Only a copy that is whole is merged. One with any bad field is moved aside beside the file
    // it was to repair.
    if (lastState == StoreFile::Read && !copy.damaged) {
        merge(out, copy);
        logInfo("[store] %s: what its last good copy holds is restored", path.filename().string().c_str());
    } else if (lastState != StoreFile::Missing) {
        moveAside(withSuffix(path, ".last"), "is damaged too");
    }
    return false;
}

// Writes a store file after its copy: whichever of the two a later damage hits, the other holds
// the same good content. Nothing is written when the file holds `text` already.
bool writeWithCopy(const fs::path& path, const std::string& text) {
    std::string present;
    if (readFile(path, present) && present == text) return true;
    // The copy goes first, and its failure does not stop the write of the file itself; the result
    // tells only of the file.
    const bool copied = writeFileAtomically(withSuffix(path, ".last"), text);
    if (writeFileAtomically(path, text)) return true;
    logError("[store] could not write %s%s", path.string().c_str(), copied ? "" : " nor its copy");
    return false;
}

// "local-N" of an earlier version's ledger, N; 0 for any other id.
std::uint64_t legacyNumber(const std::string& id) {
    // The prefix takes 6 characters and a 64-bit number at most 20 digits, so anything beyond 26
    // is no counter: "local-42" gives 42, while an identifier from newTransactionId() gives 0.
    if (id.rfind("local-", 0) != 0 || id.size() > 26 || id.size() == 6) return 0;
    std::uint64_t n = 0;
    for (std::size_t i = 6; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(id[i] - '0');
        // Checked after each digit, so that the next step's n * 10 + 9 cannot overflow.
        if (n > (UINT64_MAX - 9) / 10) return 0;
    }
    return n;
}

}  // namespace

// Rebuilds the queue and ledger in memory. It takes a whole journal if there is one, otherwise the
// two files mended from their copies, then makes the two agree: payments that were never charged
// go, finished charges leave the queue, unfinished ones return to it, and delayed ones are
// charged. The result is committed only when something differs from the disk.
void LocalStore::load() {
    std::lock_guard<std::mutex> lock(mutex_);
    QueueFile queue;
    LedgerFile ledger;
    bool changed = false, queueTrusted = false;

    // A step an ended process left half written is completed from its journal.
    const fs::path journal = folder_ / "journal.json";
    json doc;
    const StoreFile journalState = readStoreFile(journal, doc);
    if (journalState == StoreFile::Read && doc.is_object() && doc.contains("queue") && doc.contains("ledger")) {
        queue = queueFrom(doc["queue"]);
        ledger = ledgerFrom(doc["ledger"]);
        // Both halves must be sound. A journal with one bad field is not used at all, and the
        // files, which hold the state before or after its step, are read instead.
        queueTrusted = changed = !queue.damaged && !ledger.damaged;
    }
    if (changed) {
        logInfo("[store] completing the step that an ended process left in %s", journal.string().c_str());
        // The journal's step replaces both files; a damaged one is kept aside all the same.
        for (const char* name : {"queue.json", "ledger.json"}) {
            json d;
            const StoreFile state = readStoreFile(folder_ / name, d);
            // The contents read here are not used; they only decide whether the file is moved
            // aside before commit() writes over it.
            if (state == StoreFile::Damaged || (state == StoreFile::Read && (name[0] == 'q' ? queueFrom(d).damaged : ledgerFrom(d).damaged)))
                moveAside(folder_ / name, "is damaged");
        }
    } else {
        // Reached with a journal that exists but was refused. Moving it aside keeps it for later
        // and stops the next start from meeting it again.
        if (journalState != StoreFile::Missing) moveAside(journal, "is damaged");
        // The refused journal may have left entries here, and they must not mix with what the
        // files hold.
        queue = {};
        ledger = {};
        // The merge goes by identifier: an entry held by both keeps the queue file's version, and
        // the copy adds only what is absent there. Only a file that was read whole makes the queue
        // trusted; one pieced together from its copy may lack entries.
        queueTrusted = readWithLastCopy(folder_ / "queue.json", queue, queueFrom, [](QueueFile& out, const QueueFile& copy) {
            for (const auto& e : copy.entries)
                if (std::none_of(out.entries.begin(), out.entries.end(),
                                 [&](const auto& o) { return o.first->transactionIdentifier == e.first->transactionIdentifier; }))
                    out.entries.push_back(e);
        });
        readWithLastCopy(folder_ / "ledger.json", ledger, ledgerFrom, [](LedgerFile& out, const LedgerFile& copy) {
            for (const auto& c : copy.charges)
                if (std::none_of(out.charges.begin(), out.charges.end(), [&](const auto& o) { return o.id == c.id; }))
                    out.charges.push_back(c);
        });
        // Two files that are simply absent, without copies, are not damaged, so a new folder stays
        // unwritten until the first payment.
        changed = queue.damaged || ledger.damaged;
    }

    for (const auto& [t, delayed] : queue.entries) {
        // Left paying when the process ended: the store never charged it.
        if (t->state == TransactionState::Purchasing && !delayed) {
            changed = true;
            continue;
        }
        queue_.push_back({t, delayed});
    }
    // Delayed entries are passed over because they have not been charged yet, so no row of the
    // ledger can be theirs. The iterator answered is good only until queue_ next changes.
    const auto queued = [this](const std::string& id) {
        return std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return !e.delayed && e.transaction->transactionIdentifier == id; });
    };
    for (const auto& c : ledger.charges) {
        Charge charge{c.id, c.product, c.quantity, Date::fromUnix(c.date), c.finished.value_or(false)};
        if (!c.finished) {
            // An earlier version's ledger says nothing of finishing: a charge is unfinished while
            // its queue holds it, and when that queue is lost or never took the charge (its ids
            // count past the queue's next number). A finished one sent again is answered as
            // already redeemed.
            const std::uint64_t n = legacyNumber(c.id);
            // With a trusted queue whose next number is 5, an unqueued "local-3" counts as
            // finished, while "local-7" lies past the counter, never reached the queue and is
            // delivered again. With an untrusted queue, absence proves nothing and the charge
            // stays unfinished.
            charge.finished = queueTrusted && queued(c.id) == queue_.end() &&
                              !(queue.legacyNextId && n != 0 && n >= *queue.legacyNextId);
            changed = true;
        }
        const auto it = queued(c.id);
        // The ledger decides here: a queue pieced together from an older copy can still hold a
        // purchase that was finished since.
        if (charge.finished && it != queue_.end() && it->transaction->state == TransactionState::Purchased) {
            logInfo("[store] %s was finished: it leaves the restored queue", c.id.c_str());
            queue_.erase(it);
            changed = true;
        } else if (!charge.finished && it == queue_.end()) {
            // Rebuilds the purchase from its ledger row, so that a paid product still reaches the
            // observers.
            auto t = std::make_shared<PaymentTransaction>();
            t->state = TransactionState::Purchased;
            t->transactionIdentifier = c.id;
            t->productIdentifier = c.product;
            t->quantity = c.quantity;
            // A date of 0 is what a missing or refused date reads as, so the current time stands
            // in. The ledger's row takes the same date, which keeps the two records equal.
            t->transactionDate = c.date > 0 ? charge.date : Date::fromUnix(Clock::shared()->wallTime());
            charge.date = t->transactionDate;
            queue_.push_back({t, false});
            logError("[store] %s was charged but not in the queue: it is delivered again", c.id.c_str());
            changed = true;
        }
        ledger_.push_back(charge);
    }
    // A purchased transaction whose charge the ledger lost is charged all the same.
    for (const auto& e : queue_)
        if (!e.delayed && e.transaction->state == TransactionState::Purchased &&
            std::none_of(ledger_.begin(), ledger_.end(), [&](const Charge& c) { return c.id == e.transaction->transactionIdentifier; })) {
            logError("[store] %s is purchased but not in the ledger: entered again", e.transaction->transactionIdentifier.c_str());
            // Entered as not finished, because the transaction is still waiting in the queue for
            // finish().
            ledger_.push_back({e.transaction->transactionIdentifier, e.transaction->productIdentifier, e.transaction->quantity,
                               e.transaction->transactionDate, false});
            changed = true;
        }
    // Payments left delayed by the last run are charged at this start. They then show in
    // transactions(), through which the first observer receives them without deliverDelayed()
    // being called.
    for (auto& e : queue_)
        if (e.delayed) {
            charge(e.transaction);
            e.delayed = false;
            changed = true;
        }
    // A failed write is only logged: the mended state stays in memory and the next commit tries to
    // store all of it again.
    if (changed && !commit()) logError("[store] the mended queue and ledger could not be written");
    const Dictionary control = readControl();
    if (const Value* r = control.find("reachable"); r && r->isBool()) Reachability::shared()->setReachable(r->boolValue());
}

// Writes the whole queue and ledger; the caller holds the lock, or the two could come from
// different steps. True means that the journal is on disk, not that both files are: if one of them
// fails, the journal stays and the next load() completes the step. False means that the step was
// not recorded, and pay() takes its change back.
bool LocalStore::commit() {
    json queue = json::array(), ledger = json::array();
    for (const auto& e : queue_) queue.push_back(transactionJson(*e.transaction, e.delayed));
    queue = {{"transactions", queue}};
    for (const auto& c : ledger_)
        ledger.push_back({{"id", c.id},
                          {"product", c.product},
                          {"quantity", c.quantity},
                          {"date", c.date.unixTime()},
                          {"state", c.finished ? "finished" : "charged"}});
    // The step is taken once the journal is down; the two files follow, each with its copy.
    const fs::path journal = folder_ / "journal.json";
    if (!writeJson(journal, {{"queue", queue}, {"ledger", ledger}})) return false;
    storeKillPoint("after-journal");
    bool written = writeWithCopy(folder_ / "ledger.json", ledger.dump(1));
    storeKillPoint("between-writes");
    // The write stands before `&& written`, so the queue is still attempted when the ledger
    // failed.
    written = writeWithCopy(folder_ / "queue.json", queue.dump(1)) && written;
    std::error_code ec;
    // The journal goes only when both files hold the step; until then it is the one complete
    // record.
    if (written) fs::remove(journal, ec);
    return true;
}

// Called with the lock held: the charge goes to the ledger in the step that queues it purchased.
void LocalStore::charge(const TransactionPtr& t) {
    // Changes the transaction and the ledger in memory only. The caller must commit afterwards,
    // and must see that the same transaction is in the queue.
    t->state = TransactionState::Purchased;
    ledger_.push_back({t->transactionIdentifier, t->productIdentifier, t->quantity, t->transactionDate, false});
}

// Read from disk on each call, so that an edit to the file counts from the next payment or request
// without a restart. A refused file is moved aside, and the next call then finds it missing and
// takes the defaults quietly.
Dictionary LocalStore::readControl() const {
    json doc;
    const fs::path path = folder_ / "control.json";
    const StoreFile state = readStoreFile(path, doc);
    if (state == StoreFile::Missing) return {};
    auto control = state == StoreFile::Read ? controlFrom(doc) : std::nullopt;
    if (!control) {
        moveAside(path, "is damaged: the payments take their defaults");
        return {};
    }
    return *control;
}

std::optional<Value> LocalStore::control(const std::string& key) const {
    const Dictionary c = readControl();
    if (const Value* v = c.find(key)) return *v;
    return std::nullopt;
}

// Replaces the whole file: keys not in `control` are gone afterwards. A value that is neither
// scalar nor text is written as null, which readControl() then refuses along with the rest of the
// file.
bool LocalStore::setControl(const Dictionary& control) {
    json doc = json::object();
    for (const auto& [k, v] : control) doc[k] = toJson(v);
    return writeJson(folder_ / "control.json", doc);
}

// Takes no lock, which lets pay() call it while holding the mutex. The folder's catalogue replaces
// the bundle's altogether: an identifier absent from a sound folder catalogue is unknown, even if
// the bundle lists it.
std::optional<StoreProduct> LocalStore::product(const std::string& id) const {
    json doc;
    const fs::path path = folder_ / "catalogue.json";
    const StoreFile state = readStoreFile(path, doc);
    auto catalogue = state == StoreFile::Read ? catalogueFrom(doc) : std::nullopt;
    if (!catalogue) {
        if (state != StoreFile::Missing) moveAside(path, "is damaged: the bundle's catalogue is used");
        const auto text = Bundle::main().contentsOfResource("LocalStoreCatalogue", "json");
        // Text that does not parse gives a discarded value, which is no object, so catalogueFrom()
        // answers nullopt for it too.
        catalogue = text ? catalogueFrom(json::parse(*text, nullptr, false)) : std::nullopt;
    }
    if (!catalogue) return std::nullopt;
    const auto it = catalogue->find(id);
    if (it == catalogue->end()) return std::nullopt;
    return it->second;
}

// Answers the queue's own transactions, not copies, so finish() can match them by pointer. Delayed
// ones are left out until they are charged.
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
    for (const auto& c : ledger_) out.emplace_back(c.id, c.product);
    return out;
}

// Charges all delayed payments in one commit and then tells the observers. False means that none
// was waiting.
bool LocalStore::deliverDelayed() {
    std::vector<TransactionPtr> delivered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : queue_)
            if (e.delayed) {
                charge(e.transaction);
                e.delayed = false;
                delivered.push_back(e.transaction);
            }
        if (delivered.empty()) return false;
        // The charges stand even when the write fails: they are in memory and the observers are
        // still told.
        if (!commit()) logError("[store] the delayed charges could not be written");
    }
    // The lock is released by now, so notify() runs without it and the observers' calls back into
    // the store cannot block on this one.
    storeKillPoint("after-charge");
    PaymentQueue::defaultQueue().notify(delivered, false);
    return true;
}

// Makes one payment and answers its transaction, or null when it is delayed and there is nothing
// to tell yet. The outcome is the control file's text for this product, else its "default", else
// "purchased". Failed and deferred payments are queued like the others and stay until they are
// finished.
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
    // Holds `t` by reference, so it serves both the outcomes below and a commit that fails.
    auto fail = [&](std::int64_t code) {
        t->state = TransactionState::Failed;
        t->error = Error::withDescription(kErrorDomain, code,
                                          code == kErrorPaymentCancelled ? "The payment was cancelled." : "The purchase did not complete.");
    };
    bool delayed = false;
    if (!product(productId)) {
        // An unknown product fails whatever outcome the control file names, and still gets an
        // identifier.
        t->transactionIdentifier = newTransactionId();
        fail(kErrorUnknown);
    } else if (outcome == "no_identifier") {
        // Leaves the identifier empty; finish() can then match this transaction only by its
        // pointer.
        fail(kErrorUnknown);
    } else {
        t->transactionIdentifier = newTransactionId();
        if (outcome == "purchasing_only") {
            // Stays unpaid for the rest of the run: load() drops it at the next start, as it is
            // not marked delayed.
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
            const auto earlier = std::find_if(ledger_.rbegin(), ledger_.rend(), [&](const Charge& c) { return c.product == productId; });
            // The search runs from the newest charge back and takes finished ones too. A product
            // that was never charged has nothing to restore, so the payment fails.
            if (earlier == ledger_.rend()) {
                fail(kErrorUnknown);
            } else {
                auto original = std::make_shared<PaymentTransaction>();
                original->transactionIdentifier = earlier->id;
                original->productIdentifier = productId;
                original->quantity = quantity;
                original->state = TransactionState::Purchased;
                original->transactionDate = t->transactionDate;
                t->originalTransaction = original;
                t->state = TransactionState::Restored;
            }
        } else {
            // Any text not named above ends here, so a misspelt outcome in the control file
            // charges as "purchased" does.
            charge(t);
        }
    }
    queue_.push_back({t, delayed});
    if (!commit()) {
        // Nothing reached the disk: the payment is refused rather than charged unrecorded.
        logError("[store] the payment %s could not be written", t->transactionIdentifier.c_str());
        // Both entries were added last and under this same lock, so dropping the last ones undoes
        // exactly this payment. The test reads the state, so it has to come before fail()
        // overwrites it.
        if (t->state == TransactionState::Purchased) ledger_.pop_back();
        queue_.pop_back();
        fail(kErrorUnknown);
        return t;
    }
    if (t->state == TransactionState::Purchased) storeKillPoint("after-charge");
    return delayed ? nullptr : t;
}

// Takes a transaction out of the queue. False means that it was not there, as on a second call,
// and the caller then tells no one.
bool LocalStore::finish(const TransactionPtr& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto before = queue_.size();
    // The pointer matches first; the identifier also finds an entry through another object for the
    // same transaction, such as one kept from before a reload. Empty identifiers are excluded, or
    // finishing one nameless entry would remove them all.
    std::erase_if(queue_, [&](const Entry& e) { return e.transaction == t || (!e.delayed && !t->transactionIdentifier.empty() &&
                                                                              e.transaction->transactionIdentifier == t->transactionIdentifier); });
    if (queue_.size() == before) return false;
    // The ledger marks the charge finished in the same step.
    for (auto& c : ledger_)
        if (c.id == t->transactionIdentifier) c.finished = true;
    // The entry is gone from memory all the same, so the observers are told of the removal.
    if (!commit()) logError("[store] finishing %s could not be written", t->transactionIdentifier.c_str());
    return true;
}

// --- the queue ---------------------------------------------------------------------------------

PaymentQueue& PaymentQueue::defaultQueue() {
    // Never destroyed: observers may be told from the main loop's last tasks at exit.
    static PaymentQueue* queue = new PaymentQueue;
    return *queue;
}

// Only an explicit false turns payments off; a missing file, a missing key or a refused file
// leaves them on.
bool PaymentQueue::canMakePayments() {
    const auto v = LocalStore::shared()->control("can_make_payments");
    return !(v && v->isBool() && !v->boolValue());
}

// The first observer after a start or reset() is sent what the queue already holds, such as
// purchases that load() restored; later observers are not. Observers are held weakly, so the
// caller must keep its own pointer.
void PaymentQueue::addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer) {
    if (!observer) return;
    observers_.push_back(observer);
    if (launchDelivered_) return;
    // Set even when nothing is pending, so the chance passes with the first observer.
    launchDelivered_ = true;
    auto pending = LocalStore::shared()->transactions();
    if (pending.empty()) return;
    std::weak_ptr<PaymentTransactionObserver> weak = observer;
    // Posted rather than called, so that the observer is not entered while it is still being
    // added; one that is gone by then is passed over.
    MainLoop::main().post([weak, pending] {
        if (auto o = weak.lock()) o->paymentQueueUpdatedTransactions(defaultQueue(), pending);
    });
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver* observer) {
    std::erase_if(observers_, [&](const auto& w) {
        auto o = w.lock();
        // Observers that no longer exist are cleared out on the same pass.
        return !o || o.get() == observer;
    });
}

void PaymentQueue::addPayment(const std::string& productIdentifier, std::int32_t quantity) {
    auto t = LocalStore::shared()->pay(productIdentifier, quantity);
    // Null stands for a delayed payment, which is announced by deliverDelayed() or found by the
    // first observer of the next run.
    if (t) notify({t}, false);
}

std::vector<TransactionPtr> PaymentQueue::transactions() const { return LocalStore::shared()->transactions(); }

void PaymentQueue::finishTransaction(const TransactionPtr& transaction) {
    if (!transaction) return;
    // The store may still have to charge a delayed payment, so its entry must not leave the queue
    // before that.
    if (transaction->state == TransactionState::Purchasing) {
        logWarning("[store] a transaction still being paid cannot be finished");
        return;
    }
    if (LocalStore::shared()->finish(transaction)) notify({transaction}, true);
}

// Forgets the observers and lets the next one receive the pending transactions again. The store's
// queue and ledger are untouched.
void PaymentQueue::reset() {
    observers_.clear();
    launchDelivered_ = false;
}

void PaymentQueue::notify(std::vector<TransactionPtr> updated, bool removed) {
    // The list is copied now: an observer added before the task runs is not told, and one removed
    // meanwhile is still told if it is alive.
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
    // The task owns the request, so it lives until it is answered even if the caller lets go of
    // it. The delegate is held weakly, and without one nothing is answered.
    auto self = shared_from_this();
    MainLoop::main().post([self] {
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        auto store = LocalStore::shared();
        // The control file is read when the task runs, not at start(), so a change made in between
        // counts.
        if (const auto v = store->control("products_request"); v && v->isString() && v->string() == "fail") {
            delegate->requestDidFailWithError(*self, Error::withDescription(LocalStore::kErrorDomain, LocalStore::kErrorUnknown,
                                                                            "Cannot connect to the store."));
            return;
        }
        ProductsResponse response;
        // Each identifier ends in exactly one of the two lists, so an unknown one does not fail
        // the request.
        for (const auto& id : self->ids_) {
            if (auto p = store->product(id))
                response.products.push_back(*p);
            else
                response.invalidProductIdentifiers.push_back(id);
        }
        delegate->productsRequestDidReceiveResponse(*self, response);
    });
}

namespace {

// Names the place where the process is to be killed and which arrival there does it.
struct KillPoint {
    std::mutex mutex;
    std::string name;
    long wanted = 0, arrivals = 0;
    void set(const std::string& point) {
        // "after-charge:3" means the third arrival at "after-charge"; without a colon it is the
        // first. A count of 0 never matches, because the first arrival already counts as 1.
        const auto colon = point.rfind(':');
        name = point.substr(0, colon);
        wanted = colon == std::string::npos ? 1 : std::strtol(point.c_str() + colon + 1, nullptr, 10);
        arrivals = 0;
    }
};

KillPoint& killPoint() {
    // Made on first use and never destroyed, so that a store call late in the exit still finds it.
    // The environment is read only this once; later changes go through setStoreKillPoint().
    static KillPoint* k = [] {
        auto* p = new KillPoint;
        const char* v = std::getenv("QV_KILL_POINT");
        p->set(v ? v : "");
        return p;
    }();
    return *k;
}

}  // namespace

void storeKillPoint(const char* point) {
    KillPoint& k = killPoint();
    std::lock_guard<std::mutex> lock(k.mutex);
    // The order matters: an arrival is counted only after the name has matched, so other points do
    // not use up the count.
    if (k.name.empty() || !point || k.name != point || ++k.arrivals != k.wanted) return;
    logInfo("[store] kill point %s", point);
    // SIGKILL cannot be caught, so no destructor or exit handler runs and the files stay just as
    // the last write left them, which is the state load() has to mend.
    std::raise(SIGKILL);
}

// Starts the count afresh, and an empty name turns the kill point off.
void setStoreKillPoint(const std::string& point) {
    KillPoint& k = killPoint();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.set(point);
}

}  // namespace platform
