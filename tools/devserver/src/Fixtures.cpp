/*
 * Reads a fixture folder, and a second folder of built files, into memory, and turns placeholder
 * strings in JSON into live values. Loading is all or nothing: a file that cannot be read or
 * parsed ends it with a message, and the index text, its gzip form and the checksums are derived
 * last from one finished index. The index scan and the later asset lookup search the two folders
 * in the same order, built files first, so a listed checksum belongs to the file that is served.
 * Placeholder expansion keeps no state: it works on the JSON and the variable map its caller
 * passes in.
 */
#include "Fixtures.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>

#include "Util.h"

namespace devserver {

namespace fs = std::filesystem;

namespace {

// Gives nullopt on failure and writes the reason to error when that is not null, so callers just
// pass the failure on.
std::optional<Json> readJson(const fs::path& path, std::string* error) {
    auto text = readFile(path);
    if (!text) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    // Fixtures are walked recursively when replies are built: a file nested deeper than any
    // request body may be is refused here, before it could overflow the stack.
    constexpr int kMaxDepth = 256;
    bool tooDeep = false;
    // Returning false makes the parser drop the value. Once the limit is passed the flag stays
    // set, so everything after it is dropped too and no deep tree is built.
    const Json::parser_callback_t limit = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    // The two flags turn exceptions off, so malformed text comes back as a discarded value, and
    // let fixtures contain comments.
    Json j = Json::parse(*text, limit, false, true);
    // Tested before the discarded check, because an over-deep file may also end up discarded and
    // would then be reported as malformed.
    if (tooDeep) {
        if (error) *error = "JSON nested more than " + std::to_string(kMaxDepth) + " deep in " + path.string();
        return std::nullopt;
    }
    if (j.is_discarded()) {
        if (error) *error = "malformed JSON in " + path.string();
        return std::nullopt;
    }
    return j;
}

// Width and height of a PNG from its header, or 0 x 0.
Json imageSizeOf(const std::string& bytes) {
    static const char kSig[] = "\x89PNG\r\n\x1a\n";
    // 24 bytes reach just past the two sizes: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then width at 16 and height at 20, each 4 bytes.
    if (bytes.size() < 24 || bytes.compare(0, 8, kSig, 8) != 0) return Json::array({0, 0});
    auto be32 = [&](std::size_t at) {
        // PNG stores the high byte first, so 00 00 01 00 is 256. The step through unsigned char
        // keeps bytes from 0x80 up from being sign-extended into the higher bits.
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    return Json::array({be32(16), be32(20)});
}

// Paths come back relative to root. A folder that does not exist gives an empty list, so optional
// folders need no check by the caller.
std::vector<fs::path> filesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) out.push_back(fs::relative(it->path(), root, ec));
    }
    // Directory order is unspecified, and the JSON type keeps insertion order, so without the sort
    // the index text and its checksum could differ between runs on the same files.
    std::sort(out.begin(), out.end());
    return out;
}

// Fills placeholders inside longer text. Strings go in bare, other values as their JSON text, and
// a name that is not in vars stays as written.
std::string expandText(std::string text, const std::map<std::string, Json>& vars) {
    for (const auto& [name, value] : vars) {
        const std::string key = "${" + name + "}";
        const std::string with = value.is_string() ? value.get<std::string>() : value.dump();
        // The search resumes after the inserted text, so a value that contains its own placeholder
        // cannot loop forever.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + with.size()))
            text.replace(at, key.size(), with);
    }
    return text;
}

// "LOGIN_COUNTDOWN:N": the seconds left of N counted from the last log-in, never below 0, so a
// timed fixture (a march, a build) keeps running across replies instead of restarting at each.
std::optional<Json> loginCountdown(const std::string& name, const std::map<std::string, Json>& vars) {
    static const std::string kPrefix = "LOGIN_COUNTDOWN:";
    if (name.rfind(kPrefix, 0) != 0) return std::nullopt;
    const std::string digits = name.substr(kPrefix.size());
    // At most nine digits, so stoll can neither overflow nor throw.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    long long since = 0;
    // Without a known log-in time nothing is subtracted and the full N is returned.
    if (auto it = vars.find("SECONDS_SINCE_LOGIN"); it != vars.end() && it->second.is_number_integer()) since = it->second.get<long long>();
    // With N = 300, 120 seconds after log-in gives 180, and 400 seconds after gives 0.
    return std::max(0LL, std::stoll(digits) - since);
}

// "SERVER_TIME:+N" / "SERVER_TIME:-N": the server's time moved by N seconds (an event that ends in
// two hours, a bundle unlocked an hour ago).
std::optional<Json> serverTimeOffset(const std::string& name, const std::map<std::string, Json>& vars) {
    static const std::string kPrefix = "SERVER_TIME:";
    // The length test asks for a sign and at least one digit after the prefix, which also makes
    // reading the sign below valid.
    if (name.rfind(kPrefix, 0) != 0 || name.size() < kPrefix.size() + 2) return std::nullopt;
    const char sign = name[kPrefix.size()];
    const std::string digits = name.substr(kPrefix.size() + 1);
    if ((sign != '+' && sign != '-') || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto it = vars.find("SERVER_TIME");
    if (it == vars.end() || !it->second.is_number_integer()) return std::nullopt;
    const long long n = std::stoll(digits);
    return it->second.get<long long>() + (sign == '+' ? n : -n);
}

// "SERVER_DATE:+N" / "SERVER_DATE:-N" (or "SERVER_DATE"): that moment of the server's clock as the
// game's date text, "YYYY-MM-DD HH:MM:SS" in UTC, so dated records move with the clock.
std::optional<Json> serverDate(const std::string& name, const std::map<std::string, Json>& vars) {
    static const std::string kName = "SERVER_DATE";
    if (name.rfind(kName, 0) != 0) return std::nullopt;
    std::optional<Json> at;
    if (name == kName) {
        const auto it = vars.find("SERVER_TIME");
        if (it != vars.end() && it->second.is_number_integer()) at = it->second;
    } else if (name.size() > kName.size() && name[kName.size()] == ':') {
        // Reuses the offset parser by swapping the name: "SERVER_DATE:+60" becomes
        // "SERVER_TIME:+60".
        at = serverTimeOffset("SERVER_TIME" + name.substr(kName.size()), vars);
    }
    if (!at) return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(at->get<long long>());
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return std::nullopt;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return Json(std::string(text));
}

}  // namespace

// Returns a new value and leaves the input as it was. It recurses once per nesting level, which is
// why readJson limits the depth of fixtures.
Json expand(const Json& value, const std::map<std::string, Json>& vars) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        // A whole-string placeholder keeps the variable's JSON type, so "${PORT}" can become a
        // number. "${A}:${B}" passes this test too, but its name reads as "A}:${B", which normally
        // matches nothing, so it falls through to the text replacement below.
        if (s.size() > 3 && s.rfind("${", 0) == 0 && s.back() == '}') {
            const std::string name = s.substr(2, s.size() - 3);
            auto it = vars.find(name);
            // Plain variables win over the computed forms. The value is returned as it is, without
            // expanding placeholders inside it.
            if (it != vars.end()) return it->second;
            if (auto left = loginCountdown(name, vars)) return *left;
            if (auto moved = serverTimeOffset(name, vars)) return *moved;
            if (auto date = serverDate(name, vars)) return *date;
        }
        if (s.find("${") == std::string::npos) return value;
        // Only names in vars are filled in here; the countdown, offset and date forms work solely
        // as a whole string.
        return expandText(s, vars);
    }
    if (value.is_object()) {
        Json out = Json::object();
        // Keys are copied unchanged; only values are expanded.
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = expand(it.value(), vars);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& v : value) out.push_back(expand(v, vars));
        return out;
    }
    return value;
}

std::optional<Fixtures> Fixtures::load(const fs::path& dir, std::string* error, const fs::path& generatedDir) {
    Fixtures f;
    f.dir = dir;
    f.generatedDir = generatedDir;
    auto metadata = readJson(dir / "metadata.json", error);
    auto session = readJson(dir / "session.json", error);
    auto uplink = readJson(dir / "uplink_info.json", error);
    auto index = readJson(dir / "asset_index.json", error);
    // All four files are required. They are all read before this test, so with several bad ones
    // error names the last.
    if (!metadata || !session || !uplink || !index) return std::nullopt;
    if (!metadata->is_object() || !session->is_object() || !uplink->is_object() || !index->is_object()) {
        if (error) *error = "fixture files must hold JSON objects";
        return std::nullopt;
    }
    f.metadata = std::move(*metadata);
    f.session = std::move(*session);
    f.uplinkInfo = std::move(*uplink);

    for (const auto& rel : filesUnder(dir / "commands")) {
        if (rel.extension() != ".json") continue;
        auto reply = readJson(dir / "commands" / rel, error);
        if (!reply) return std::nullopt;
        // The key is the file name without ".json", so subfolders merely group files. If two share
        // a name, the later in sorted order replaces the earlier.
        f.commands[rel.stem().string()] = std::move(*reply);
    }

    for (const auto& rel : filesUnder(dir / "servers")) {
        if (rel.extension() != ".json" || rel.has_parent_path()) continue;
        auto list = readJson(dir / "servers" / rel, error);
        if (!list) return std::nullopt;
        f.serverLists[rel.stem().string()] = std::move(*list);
    }

    if (fs::exists(dir / "map" / "hexes.json")) {
        auto map = readJson(dir / "map" / "hexes.json", error);
        if (!map) return std::nullopt;
        // The object test must come first, as looking up a key in another kind of value throws. A
        // missing key is inserted as null and so fails its type test.
        if (!map->is_object() || !(*map)["hexes"].is_array() || !(*map)["world_radius"].is_number_integer()) {
            if (error) *error = "map/hexes.json must hold \"world_radius\" and a \"hexes\" list";
            return std::nullopt;
        }
        f.mapHexes = (*map)["hexes"];
        f.worldRadius = (*map)["world_radius"].get<int>();
    }

    // The served index: the listed entries plus every content and database file, each
    // with the checksum of the file as it is on disk now.
    Json served = std::move(*index);
    std::vector<std::pair<std::string, std::string>> typeMd5s;
    auto addFile = [&](const std::string& assetPath, const fs::path& file) -> bool {
        auto bytes = readFile(file);
        if (!bytes) {
            if (error) *error = "cannot read " + file.string();
            return false;
        }
        // Creates the entry when the index does not list the file. A listed entry keeps its other
        // fields, and an imageSize written by hand wins over the one read from the file.
        Json& entry = served[assetPath];
        if (!entry.is_object()) entry = Json::object();
        entry["md5"] = md5Hex(*bytes);
        if (!entry.contains("imageSize")) entry["imageSize"] = imageSizeOf(*bytes);
        return true;
    };
    // Every served file once, as fileForAsset finds it: the made one first.
    std::set<std::string> listed;
    std::vector<std::string> versions;
    for (const fs::path& root : {generatedDir, dir}) {
        if (root.empty()) continue;
        for (const auto& rel : filesUnder(root / "content")) {
            const std::string assetPath = rel.generic_string();
            // The insert fails for a path already taken from the built folder, so the second copy
            // cannot overwrite its checksum.
            if (listed.insert(assetPath).second && !addFile(assetPath, root / "content" / rel)) return std::nullopt;
        }
        for (const auto& rel : filesUnder(root / "sqlite")) {
            const std::string assetPath = "sqlite/" + rel.generic_string();
            if (!listed.insert(assetPath).second) continue;
            if (!addFile(assetPath, root / "sqlite" / rel)) return std::nullopt;
            if (std::distance(rel.begin(), rel.end()) == 2) {
                versions.push_back(rel.begin()->string());
                typeMd5s.emplace_back("game_data:" + rel.filename().string(), served[assetPath]["md5"]);
            }
        }
    }
    // Names are compared as text, so version folders need names that sort in order of age.
    if (!versions.empty()) f.staticDataVersion = *std::max_element(versions.begin(), versions.end());

    // Dumped once, after the last entry is added: the gzip form and the checksum must describe
    // exactly these bytes.
    f.assetIndexText = served.dump();
    f.assetIndexGzip = gzipCompress(f.assetIndexText);
    f.assetIndexMd5 = md5Hex(f.assetIndexText);
    Json types = Json::array({{{"asset_type", "asset_index"}, {"md5", f.assetIndexMd5}}});
    for (const auto& [type, md5] : typeMd5s) types.push_back({{"asset_type", type}, {"md5", md5}});
    f.assetTypeMd5s = types.dump();
    return f;
}

std::optional<fs::path> Fixtures::fileForAsset(const fs::path& assetPath) const {
    // Database paths already begin with their folder: "sqlite/v/x.db" joins the root directly,
    // while "images/ui/a.png" goes under content.
    const bool database = !assetPath.empty() && *assetPath.begin() == "sqlite";
    for (const fs::path& root : {generatedDir, dir}) {
        if (root.empty()) continue;
        const fs::path file = (database ? root : root / "content") / assetPath;
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

const Json* Fixtures::commandReply(const std::string& service, const std::string& method, const Json& params) const {
    // A reply of its own for a command about one thing: the first parameter that names a variant.
    Json list = params;
    while (list.is_array() && !list.empty() && list[0].is_array()) list = Json(list[0]);
    if (list.is_array())
        for (const auto& p : list) {
            std::string key;
            if (p.is_number_integer()) key = std::to_string(p.get<long long>());
            else if (p.is_string()) key = p.get<std::string>();
            else continue;
            // The pointer refers into the commands map, so it is valid only while that entry
            // exists.
            if (auto it = commands.find(service + "." + method + "@" + key); it != commands.end()) return &it->second;
        }
    auto it = commands.find(service + "." + method);
    return it == commands.end() ? nullptr : &it->second;
}

std::string Fixtures::uplinkToken() const {
    // A missing or non-text token gives an empty string, not an error.
    auto it = uplinkInfo.find("token");
    return it != uplinkInfo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Fixtures::uplinkId() const {
    auto it = uplinkInfo.find("id");
    return it != uplinkInfo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace devserver
