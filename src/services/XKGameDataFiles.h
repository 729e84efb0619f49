#pragma once
// Makes game-data database files from SQL text, in the three forms the client reads: plain (for
// benchmarks and tests), key-encrypted and compressed-encrypted. Used by the gamedata tool and
// the tests; the client itself only reads.
#include <filesystem>
#include <optional>
#include <string>

enum class XKGameDataForm { Plain, Key, Cerod };

// Runs the SQL into a new file at `path` (replacing it only once the new file is complete).
// `secret` is the key (Key) or the pass phrase (Cerod); pageSize 0 keeps the engine's default.
bool xkBuildGameDatabase(const std::string& sql, const std::filesystem::path& path, XKGameDataForm form,
                         const std::string& secret = {}, int pageSize = 0, std::string* error = nullptr);
