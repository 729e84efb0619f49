/*
 * Opens game-data databases and turns engine rows into platform values and back. A caller gets a
 * connection from open, calls setKey before anything else when the file is key-encrypted, and then
 * uses exec for plain statements or query for bound ones. XKDatabaseQueue takes ownership of that
 * connection and lends it to one block at a time under its lock, until close destroys it.
 */
#include "services/XKDatabase.h"

#include <sqlcipher/sqlite3.h>

#include "services/XKCerodVfs.h"

std::unique_ptr<XKDatabase> XKDatabase::open(const std::string& path, bool readOnly, std::string* error) {
    xkcerod::registerVfs();
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The engine hands back a handle even for most failed opens, and that handle holds the
        // detailed message. It must be read before the close below frees it.
        if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    // Per-world replacement rows live in temporary tables; keep them off the disk.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // Nothing else writes a game-data file while it is open: keep the read lock between queries
    // instead of taking it, and checking for a journal, at every statement.
    if (readOnly) sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    return std::unique_ptr<XKDatabase>(new XKDatabase(db));
}

// The engine refuses to close a connection that still has open statements; query finalizes its own
// before it returns, so none of them is left here.
XKDatabase::~XKDatabase() { sqlite3_close(db_); }

// Must come before the first read of the file, because the rounds set here take part in deriving
// the page key. True doesn't mean that the key fits: a wrong one shows only when a later statement
// reads a page.
bool XKDatabase::setKey(const std::string& key) {
    if (sqlite3_key(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) return false;
    // Files of our format use the key-derivation rounds of the engine generation they came from.
    return exec("PRAGMA kdf_iter = 4000");
}

bool XKDatabase::exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

namespace {
bool bindValue(sqlite3_stmt* st, int index, const platform::Value& v) {
    switch (v.kind()) {
    case platform::Value::Kind::Null: return sqlite3_bind_null(st, index) == SQLITE_OK;
    case platform::Value::Kind::Bool: return sqlite3_bind_int(st, index, v.boolValue() ? 1 : 0) == SQLITE_OK;
    case platform::Value::Kind::Integer:
        // The store has no unsigned 64-bit integers: those above the signed range go in as reals.
        if (auto i = v.as<std::int64_t>()) return sqlite3_bind_int64(st, index, *i) == SQLITE_OK;
        return sqlite3_bind_double(st, index, v.doubleValue()) == SQLITE_OK;
    case platform::Value::Kind::Double: return sqlite3_bind_double(st, index, v.doubleValue()) == SQLITE_OK;
    case platform::Value::Kind::Bytes:
        return sqlite3_bind_blob64(st, index, v.bytes().data(), v.bytes().size(), SQLITE_TRANSIENT) == SQLITE_OK;
    default: {
        const std::string s = v.stringValue(v.description());
        // The engine has to take its own copy, since `s` is gone when this function returns and
        // the statement runs later.
        return sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

platform::Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return platform::Value(static_cast<long long>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return platform::Value(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The text pointer is fetched first, because that call may convert the value and the byte
        // count must describe the converted text. The count also keeps zero bytes inside the text.
        return platform::Value(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
        const int n = sqlite3_column_bytes(st, i);
        return platform::Value(platform::Bytes(p, p + n));
    }
    default: return platform::Value();
    }
}
}  // namespace

// Only the first statement in `sql` runs. Values are bound from index 1 in order; more values than
// placeholders makes binding fail, while placeholders left over read as null.
bool XKDatabase::query(const std::string& sql, const std::vector<platform::Value>& args, const RowHandler& onRow) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!bindValue(st, static_cast<int>(i + 1), args[i])) {
            sqlite3_finalize(st);
            return false;
        }
    }
    const int columns = sqlite3_column_count(st);
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char* n = sqlite3_column_name(st, i);
        names.emplace_back(n ? n : "");
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Without a handler the statement is still stepped to its end, which is how updates are
        // run.
        if (!onRow) continue;
        platform::Dictionary row;
        for (int i = 0; i < columns; ++i) row.set(names[static_cast<std::size_t>(i)], columnValue(st, i));
        if (!onRow(row)) {
            // A handler that stops early counts as success, so the result stays true.
            rc = SQLITE_DONE;
            break;
        }
    }
    // Finalizing reports the step's error as the connection's last error.
    const int frc = sqlite3_finalize(st);
    return rc == SQLITE_DONE && frc == SQLITE_OK;
}

std::string XKDatabase::lastErrorMessage() const { return sqlite3_errmsg(db_); }
int XKDatabase::lastErrorCode() const { return sqlite3_errcode(db_); }

std::shared_ptr<XKDatabaseQueue> XKDatabaseQueue::create(std::unique_ptr<XKDatabase> db, std::string path) {
    if (!db) return nullptr;
    std::shared_ptr<XKDatabaseQueue> q(new XKDatabaseQueue());
    q->db_ = std::move(db);
    q->path_ = std::move(path);
    return q;
}

bool XKDatabaseQueue::inDatabase(const std::function<void(XKDatabase&)>& fn) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_) return false;
    fn(*db_);
    return true;
}

void XKDatabaseQueue::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    db_.reset();
}

std::string xkSqlIdentifier(const std::string& name) {
    std::string out = "\"";
    // A quote inside the name is doubled so that it can't end the identifier: a"b becomes "a""b".
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string xkSqlQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}
