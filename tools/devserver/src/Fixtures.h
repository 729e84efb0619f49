#pragma once
// The fixture world the development server answers from: JSON files under one folder.
//
//   metadata.json            "metadata" of every command reply
//   session.json             "session" of the load-game reply
//   uplink_info.json         the uplink subscription handed out at log-in and by the subscribe command
//   commands/<service>.<method>.json   the "return_value" of that command
//   asset_index.json         asset index entries (checksums are recomputed from the files)
//   servers/<game key>.json  the server-list service's list of deployed QA servers of a game
//   map/hexes.json           the live hexes of the map replies: {"world_radius", "hexes": [QVWorldHex...]}
//   content/...              files of the content server, by asset path
//   sqlite/<version>/...     game-data database files, served as sqlite/<version>/<file>
//
// The files the build makes (the game-data databases, the league shields) live in a second
// folder of the same layout under the build tree, so the source tree holds only written files.
// A made file wins over one of the same path in the fixture folder, so that a stale copy an
// older build left in the source tree is never served.
//
// String values "${NAME}" are filled in when a reply is built: PORT, HOST, BASE_URL,
// SERVER_TIME, UPLINK_INFO, ASSET_INDEX_MD5, ASSET_TYPE_MD5S, STATIC_DATA_VERSION.
// A string that is exactly one placeholder takes the value's own type.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

using Json = nlohmann::ordered_json;

struct Fixtures {
    std::filesystem::path dir;
    std::filesystem::path generatedDir;  // empty: none
    Json metadata = Json::object();
    Json session = Json::object();
    Json uplinkInfo = Json::object();
    std::map<std::string, Json> commands;  // "service.method" -> return value
    std::map<std::string, Json> serverLists;  // game key -> deployed QA servers
    std::string assetIndexText;            // served index, as sent
    std::string assetIndexGzip;
    std::string assetIndexMd5;
    std::string assetTypeMd5s;             // JSON text of [{"asset_type", "md5"}]
    std::string staticDataVersion;         // newest folder under sqlite/, "" when none
    Json mapHexes = Json::array();         // live hexes of map/hexes.json
    int worldRadius = 0;                   // 0: no map fixture, the command files answer

    // Reads every fixture and computes the checksums; nullopt with a message on a bad file.
    static std::optional<Fixtures> load(const std::filesystem::path& dir, std::string* error,
                                        const std::filesystem::path& generatedDir = {});
    // The file that serves an asset path ("images/ui/a.png", "sqlite/v/x.db"), or nothing.
    std::optional<std::filesystem::path> fileForAsset(const std::filesystem::path& assetPath) const;

    // "<service>.<method>@<p>" when a parameter p (a whole number or text, in order) has a reply of
    // its own, else the command's reply.
    const Json* commandReply(const std::string& service, const std::string& method, const Json& params = Json()) const;
    std::string uplinkToken() const;
    std::string uplinkId() const;
};

// Replaces "${NAME}" placeholders everywhere in value.
Json expand(const Json& value, const std::map<std::string, Json>& vars);

}  // namespace devserver
