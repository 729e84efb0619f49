#pragma once
// One connection to a game-data database (SQLCipher build of the engine) and the serial queue
// that every query of the static rows and the localizer goes through.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

struct sqlite3;

class XKDatabase {
public:
    // Opens a file read-only (or read-write); null with the engine's message in `error`.
    static std::unique_ptr<XKDatabase> open(const std::string& path, bool readOnly, std::string* error = nullptr);
    ~XKDatabase();
    XKDatabase(const XKDatabase&) = delete;
    XKDatabase& operator=(const XKDatabase&) = delete;

    // Sets the SQLCipher key with the key-derivation rounds of the files we ship.
    bool setKey(const std::string& key);
    // Runs statements without results; false on the first error.
    bool exec(const std::string& sql);
    // Runs one statement with bound values, calling onRow for every result row (column name to
    // value: integers, doubles, text, bytes, null). onRow returning false stops early. False on
    // an error of the engine.
    using RowHandler = std::function<bool(const platform::Dictionary&)>;
    bool query(const std::string& sql, const std::vector<platform::Value>& args, const RowHandler& onRow);
    bool query(const std::string& sql, const RowHandler& onRow) { return query(sql, {}, onRow); }

    // The engine's message for the last failed call ("not an error" after success).
    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    sqlite3* handle() const { return db_; }

private:
    explicit XKDatabase(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// One connection behind a lock: a block runs on the caller's thread while no other block runs, so
// queries are serial and the caller waits for its own. Blocks may nest on the same thread.
class XKDatabaseQueue {
public:
    static std::shared_ptr<XKDatabaseQueue> create(std::unique_ptr<XKDatabase> db, std::string path);
    // Runs fn with the connection; does nothing once the queue is closed. False when closed.
    bool inDatabase(const std::function<void(XKDatabase&)>& fn);
    void close();
    // The file path (never the name handed to the engine, which may carry a pass phrase).
    const std::string& path() const { return path_; }

private:
    XKDatabaseQueue() = default;
    std::recursive_mutex mutex_;
    std::unique_ptr<XKDatabase> db_;
    std::string path_;
};

// Quotes an SQL identifier ("name") and an SQL text literal ('it''s').
std::string xkSqlIdentifier(const std::string& name);
std::string xkSqlQuoted(const std::string& text);
