// artgen [--content DIR] [--elsewhere DIR] [--goals DIR] OUT_DIR MANIFEST UI_CONFIG_DIR GAME_TABLES_SQL VERSION_SQL...
//
// Draws the map's art into the build's bundle folder. The names come from the manifest (the map
// view's own image names), from every game-data fixture (each building row's six image keys and
// their idle and active animations, a travel emblem per unit for player, ally and enemy, an icon
// per resource type) and are checked against the images the UI configurations name. A name
// without a drawing rule fails the run. Output: the atlases of each layer with their "@2x" twins,
// "texture_atlas_names.xml", "atlas_aliases.json" (names whose pictures are identical share one
// region), "building_animations.json", "terrainAtlas.pvr.gz", the single files (the arrow
// band, resource icons, the HUD's pictures) with their index "XKAssetMap.json", then "artgen.stamp". Everything is seeded: two runs write the same bytes.
// With --elsewhere, the pictures of the manifest's "[elsewhere]" names (1x, "@2x", "~ipad") are
// copied from that folder beside them and indexed too; each name needs at least one. With
// --content, the pictures the menus fetch from the content server go there: buildings, resource
// patches, items and products, techs, units, commanders (and the unknown one), gears, league
// shields, loot events, and the goals' icons the server's replies under the --goals folder name.
#include <png.h>
#include <csetjmp>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BattleArt.h"
#include "Drawings.h"

namespace fs = std::filesystem;
using namespace artgen;

namespace {

constexpr int kScales[] = {1, 2};
constexpr int kMaxAtlasSide = 1024;  // points: 2048 pixels in the "@2x" set
constexpr int kPadding = 2;          // points between regions, so filtering never reads a neighbour
constexpr int kTerrainSize = 256;    // points; a power of two, since the texture repeats
constexpr std::size_t kMaxAnimations = 100;  // animations one hex layer can hold

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file this run writes, so the files of earlier runs that it no longer writes go.
std::set<std::string>& written() {
    static std::set<std::string> names;
    return names;
}

// Writes through a temporary file, so a reader never sees half a file.
void writeFile(const fs::path& path, const void* data, std::size_t size) {
    written().insert(path.filename().string());
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) throw Failure("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}
void writeFile(const fs::path& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

void writePng(const fs::path& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw Failure("libpng");
    std::vector<std::uint8_t> bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Failure("cannot encode " + path.string());
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    // One fixed filter and a quick level: the generator runs in every build.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    writeFile(path, bytes.data(), bytes.size());
}

// Names come from game data: escaped, so any key makes a well-formed attribute.
std::string xmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string scaled(const std::string& base, int scale, const std::string& ext) {
    return base + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ext;
}

// ---- inputs

struct Manifest {
    std::vector<std::string> drawn;     // names this tool draws, in manifest order
    std::set<std::string> elsewhere;    // names another generator draws
};

// One name a line; "#" starts a comment; the names after "[elsewhere]" are drawn by another tool.
Manifest readManifest(const fs::path& path) {
    Manifest m;
    std::istringstream in(readFile(path));
    std::string line;
    bool elsewhere = false;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty()) continue;
        if (line == "[elsewhere]") {
            elsewhere = true;
            continue;
        }
        if (elsewhere)
            m.elsewhere.insert(line);
        else
            m.drawn.push_back(line);
    }
    return m;
}

struct BuildingRow {
    std::string name, keys[6];
    int typeId = 0, resourceType = 0;
};

struct GameData {
    std::vector<BuildingRow> buildings;
    std::vector<std::string> unitKeys, resourceKeys, leagueKeys;
    std::vector<std::pair<std::string, std::string>> lootEventKeys;  // key and title
    // Key and label of what the menus show a picture of from the content server: items, techs,
    // units and commanders, each under its own folder.
    std::vector<std::pair<std::string, std::string>> itemKeys, techKeys, unitPictureKeys, commanderKeys, gearKeys;
    std::vector<int> unitIds;
};

// Runs the game's tables and one version's rows into a database in memory and reads the rows
// the art is named after.
void readGameData(const fs::path& tables, const fs::path& version, GameData& out) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw Failure("cannot open a database in memory");
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    for (const fs::path& sql : {tables, version}) {
        char* error = nullptr;
        if (sqlite3_exec(db, readFile(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw Failure(sql.string() + ": " + text);
        }
    }
    auto query = [&](const char* sql, auto row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw Failure(version.string() + ": " + sqlite3_errmsg(db));
        while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
        sqlite3_finalize(stmt);
    };
    auto text = [](sqlite3_stmt* s, int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    query("SELECT name, base_cache_key, destroyed_base_cache_key, construction_base_cache_key, "
          "base_cache_key_with_patch, destroyed_base_cache_key_with_patch, construction_base_cache_key_with_patch, "
          "building_type_id, resource_type_id FROM building ORDER BY id",
          [&](sqlite3_stmt* s) {
              BuildingRow row;
              row.name = text(s, 0);
              for (int k = 0; k < 6; ++k) row.keys[k] = text(s, k + 1);
              row.typeId = sqlite3_column_int(s, 7);
              row.resourceType = sqlite3_column_int(s, 8);
              out.buildings.push_back(row);
          });
    query("SELECT base_cache_key, id FROM unit ORDER BY id", [&](sqlite3_stmt* s) {
        out.unitKeys.push_back(text(s, 0));
        out.unitIds.push_back(sqlite3_column_int(s, 1));
    });
    query("SELECT base_cache_key FROM resource_type ORDER BY id",
          [&](sqlite3_stmt* s) { out.resourceKeys.push_back(text(s, 0)); });
    query("SELECT base_cache_key FROM event_league ORDER BY id", [&](sqlite3_stmt* s) { out.leagueKeys.push_back(text(s, 0)); });
    query("SELECT event_base_cache_key, popup_title FROM event_loot_popup ORDER BY id",
          [&](sqlite3_stmt* s) { out.lootEventKeys.emplace_back(text(s, 0), text(s, 1)); });
    const std::pair<const char*, std::vector<std::pair<std::string, std::string>>*> pictures[] = {
        {"SELECT base_cache_key, display_name FROM item ORDER BY id", &out.itemKeys},
        // The gold packs and the bundles show their product's picture from the items' folder.
        {"SELECT base_cache_key, name FROM commerce_product ORDER BY id", &out.itemKeys},
        {"SELECT base_cache_key, name FROM commander_gear ORDER BY id", &out.gearKeys},
        {"SELECT base_cache_key, name FROM tech ORDER BY id", &out.techKeys},
        {"SELECT base_cache_key, name FROM unit ORDER BY id", &out.unitPictureKeys},
        {"SELECT base_cache_key, name FROM commander ORDER BY id", &out.commanderKeys}};
    for (const auto& [sql, list] : pictures) query(sql, [&, list = list](sqlite3_stmt* s) { list->emplace_back(text(s, 0), text(s, 1)); });
}

// The image names the UI configurations use: string values of "image" and "...Image" keys that
// are not themselves configuration names (those name an image configuration) and not paths.
std::map<std::string, std::string> configurationImageNames(const fs::path& dir) {
    std::set<std::string> configurations;
    std::map<std::string, std::string> images;  // name -> file that uses it
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& j,
                                                                             const std::string& file) {
        if (j.is_object()) {
            for (const auto& [key, value] : j.items()) {
                const bool imageKey = key == "image" || (key.size() > 5 && key.compare(key.size() - 5, 5, "Image") == 0);
                if (imageKey && value.is_string()) {
                    const std::string name = value.get<std::string>();
                    if (!name.empty() && name.find('/') == std::string::npos && name.find('.') == std::string::npos)
                        images.emplace(name, file);
                }
                walk(value, file);
            }
        } else if (j.is_array()) {
            for (const auto& v : j) walk(v, file);
        }
    };
    for (const fs::path& file : files) {
        const auto json = nlohmann::json::parse(readFile(file), nullptr, false, true);
        if (json.is_discarded()) throw Failure(file.string() + " is not valid JSON");
        if (json.is_object())
            for (const auto& [key, value] : json.items()) configurations.insert(key);
        walk(json, file.filename().string());
    }
    for (auto it = images.begin(); it != images.end();) it = configurations.count(it->first) ? images.erase(it) : std::next(it);
    return images;
}

// The icons of the goals the server's replies hold (objects of "_explicitType" "QVGoal"), from every
// reply file under the folder. A file that is no JSON holds no goal.
std::set<std::string> goalIconNames(const fs::path& dir) {
    std::set<std::string> icons;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            const auto type = j.find("_explicitType"), icon = j.find("icon");
            if (type != j.end() && *type == "QVGoal" && icon != j.end() && icon->is_string()) {
                const std::string name = icon->get<std::string>();
                if (!name.empty() && name.find_first_of("/\\.") == std::string::npos) icons.insert(name);
            }
            for (const auto& [key, value] : j.items()) walk(value);
        } else if (j.is_array()) {
            for (const auto& v : j) walk(v);
        }
    };
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) walk(nlohmann::json::parse(readFile(file), nullptr, false, true));
    return icons;
}

// ---- drawing and packing

struct Drawn {
    Art art;
    std::vector<std::uint8_t> pixels[2];  // per scale, straight RGBA
};

struct Region {
    const Drawn* drawn;
    int x, y;
};

struct Atlas {
    std::string name;
    std::vector<Region> regions;
    int usedW = 0, usedH = 0;
};

int powerOfTwo(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Shelf packing by pack class, then tallest first, each shelf left to right. A group (an animation's frames) goes
// whole into one atlas; the layer opens another atlas when the current one is full.
std::vector<Atlas> pack(const std::string& layerName, std::vector<std::vector<const Drawn*>> groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const Art &x = a.front()->art, &y = b.front()->art;
        if (x.packClass != y.packClass) return x.packClass < y.packClass;
        if (x.height != y.height) return x.height > y.height;
        return x.name < y.name;
    });
    struct Cursor {
        int x = 0, y = 0, shelf = 0;
    };
    std::vector<Atlas> atlases;
    Cursor cursor;
    auto place = [](Cursor& c, const Art& a, Atlas* atlas) {
        const int w = a.width + kPadding, h = a.height + kPadding;
        if (c.x + w > kMaxAtlasSide) c = {0, c.y + c.shelf, 0};
        if (c.y + h > kMaxAtlasSide || w > kMaxAtlasSide) return false;
        if (atlas) {
            atlas->regions.push_back({nullptr, c.x, c.y});
            atlas->usedW = std::max(atlas->usedW, c.x + a.width);
            atlas->usedH = std::max(atlas->usedH, c.y + a.height);
        }
        c.x += w;
        c.shelf = std::max(c.shelf, h);
        return true;
    };
    for (const auto& group : groups) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (atlases.empty() || attempt == 1) {
                atlases.push_back({atlases.empty() ? layerName : layerName + "_" + std::to_string(atlases.size() + 1), {}, 0, 0});
                cursor = {};
            }
            Cursor trial = cursor;
            bool fits = true;
            for (const Drawn* d : group) fits = fits && place(trial, d->art, nullptr);
            if (!fits) {
                if (attempt == 1) throw Failure("cannot fit " + group.front()->art.name + " into an atlas");
                continue;
            }
            for (const Drawn* d : group) {
                place(cursor, d->art, &atlases.back());
                atlases.back().regions.back().drawn = d;
            }
            break;
        }
    }
    return atlases;
}

void writeAtlas(const fs::path& out, const Atlas& atlas) {
    const int w = powerOfTwo(atlas.usedW), h = powerOfTwo(atlas.usedH);
    for (int si = 0; si < 2; ++si) {
        const int s = kScales[si];
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * s) * (h * s) * 4, 0);
        std::ostringstream xml;
        const std::string image = scaled(atlas.name, s, ".png");
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextureAtlas imagePath=\"" << image << "\">\n";
        for (const Region& r : atlas.regions) {
            const Art& a = r.drawn->art;
            const int rw = a.width * s, rh = a.height * s;
            for (int y = 0; y < rh; ++y)
                std::memcpy(&pixels[(static_cast<std::size_t>(r.y * s + y) * (w * s) + r.x * s) * 4],
                            &r.drawn->pixels[si][static_cast<std::size_t>(y) * rw * 4], static_cast<std::size_t>(rw) * 4);
            xml << "  <SubTexture name=\"" << xmlAttribute(a.name) << "\" x=\"" << r.x * s << "\" y=\"" << r.y * s << "\" width=\"" << rw
                << "\" height=\"" << rh << "\"/>\n";
        }
        xml << "</TextureAtlas>\n";
        writePng(out / image, w * s, h * s, pixels);
        writeFile(out / scaled(atlas.name, s, ".xml"), xml.str());
    }
}

// The legacy PVR container (52-byte header, pixel type 0x12: 8-bit RGBA), gzipped.
void writeTerrain(const fs::path& out) {
    for (int s : kScales) {
        const int n = kTerrainSize * s;
        const std::vector<std::uint8_t> pixels = terrainPixels(kTerrainSize, s);
        std::vector<std::uint8_t> data(52);
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(0, 52);
        put(4, static_cast<std::uint32_t>(n));  // height
        put(8, static_cast<std::uint32_t>(n));  // width
        put(12, 0);                             // no mipmaps
        put(16, 0x12);
        put(20, static_cast<std::uint32_t>(pixels.size()));
        put(24, 32);
        put(28, 0x000000FF);
        put(32, 0x0000FF00);
        put(36, 0x00FF0000);
        put(40, 0xFF000000);
        std::memcpy(&data[44], "PVR!", 4);
        put(48, 1);
        data.insert(data.end(), pixels.begin(), pixels.end());

        z_stream z{};
        if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw Failure("zlib");
        std::vector<std::uint8_t> gz(deflateBound(&z, data.size()) + 32);
        z.next_in = data.data();
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = gz.data();
        z.avail_out = static_cast<uInt>(gz.size());
        const int rc = deflate(&z, Z_FINISH);
        gz.resize(z.total_out);
        deflateEnd(&z);
        if (rc != Z_STREAM_END) throw Failure("cannot compress the terrain");
        writeFile(out / scaled("terrainAtlas", s, ".pvr.gz"), gz.data(), gz.size());
    }
}

std::string capitalized(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string buildingLabel(const BuildingRow& row) {
    std::string abbreviation;
    if (row.typeId == 6) {
        abbreviation = "CC";
    } else {
        bool start = true;
        for (char c : row.name) {
            if (c == ' ') {
                start = true;
            } else if (start) {
                abbreviation += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                start = false;
            }
        }
        if (abbreviation.size() == 1 && row.name.size() > 1)
            abbreviation += static_cast<char>(std::toupper(static_cast<unsigned char>(row.name[1])));
    }
    // A level written at the end of the image key ("bunker_2") is the picture's level; else 1.
    const std::string& key = row.keys[0];
    const std::size_t digits = key.find_last_not_of("0123456789") + 1;
    const std::string level = digits < key.size() && key.size() - digits < 4 ? key.substr(digits) : "1";
    return abbreviation.substr(0, 3) + " " + level;
}

// The width and height a PNG file's header gives, or nothing for a file that is not one.
std::optional<std::pair<int, int>> pngSize(const std::string& bytes) {
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare(0, 8, signature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
}

int run(int argc, char** argv) {
    // The content server's league shields go to a folder of their own; the pictures of the
    // manifest's "[elsewhere]" names, drawn by another tool, are taken from theirs.
    std::optional<fs::path> contentDir, elsewhereDir, goalsDir;
    while (argc > 2 && (std::string(argv[1]) == "--content" || std::string(argv[1]) == "--elsewhere" || std::string(argv[1]) == "--goals")) {
        const std::string option = argv[1];
        (option == "--content" ? contentDir : option == "--elsewhere" ? elsewhereDir : goalsDir) = argv[2];
        argv += 2;
        argc -= 2;
    }
    const std::set<std::string> goalIcons = goalsDir ? goalIconNames(*goalsDir) : std::set<std::string>();
    if (argc < 6) {
        std::fprintf(stderr, "usage: artgen [--content DIR] [--elsewhere DIR] [--goals DIR] OUT_DIR MANIFEST UI_CONFIG_DIR GAME_TABLES_SQL VERSION_SQL...\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const fs::path out = argv[1];
    fs::create_directories(out);
    const Manifest manifest = readManifest(argv[2]);

    std::vector<Art> arts;
    std::vector<Animation> animations;
    std::set<std::string> names;
    std::vector<std::string> missing;
    auto add = [&](Art a) {
        if (names.insert(a.name).second) arts.push_back(std::move(a));
    };
    auto addNamed = [&](const std::string& name) {
        if (names.count(name)) return;
        if (auto a = artForName(name))
            add(std::move(*a));
        else
            missing.push_back(name);
    };
    for (const std::string& name : manifest.drawn) addNamed(name);

    // The game data's names, fixture by fixture.
    GameData data;
    for (int i = 5; i < argc; ++i) readGameData(argv[4], argv[i], data);
    static const BuildingState states[6] = {BuildingState::Normal, BuildingState::Destroyed, BuildingState::Construction,
                                            BuildingState::Normal, BuildingState::Destroyed, BuildingState::Construction};
    std::set<std::string> animated;
    for (const BuildingRow& row : data.buildings) {
        for (int k = 0; k < 6; ++k) {
            if (row.keys[k].empty()) continue;
            const BuildingLook look{buildingLabel(row), row.typeId, row.resourceType, states[k], k >= 3};
            add(buildingArt(row.keys[k], look));
            // Standing buildings move: a slow idle beacon, a busy light while at work. The prop
            // layer takes at most kMaxAnimations and none at all beyond, so the rest stay still.
            if (states[k] == BuildingState::Normal && animations.size() + 2 <= kMaxAnimations &&
                animated.insert(row.keys[k]).second)
                for (bool active : {false, true}) animations.push_back(buildingAnimation(row.keys[k], look, active));
        }
    }
    for (const std::string& unit : data.unitKeys)
        if (!unit.empty())
            for (const char* faction : {"player", "ally", "enemy"}) addNamed(std::string("emblem_") + faction + "_travel_" + unit);
    for (const char* faction : {"player", "ally", "enemy"}) addNamed(std::string("emblem_") + faction + "_travel_Unknown");
    for (const std::string& resource : data.resourceKeys) {
        if (resource.empty()) continue;
        addNamed("icon" + capitalized(resource));
        addNamed("icon" + capitalized(resource) + "Production");
    }
    // The battle replay: its fixed pictures, and each unit's poses with the attacks per turn of the
    // bundle's "units.json" beside the UI configurations.
    for (const std::string& name : battleArtNames())
        if (auto a = battleArtForName(name)) add(std::move(*a));
    const auto attacks = readAttacksPerTurn((fs::path(argv[3]).parent_path() / "units.json").string());
    std::vector<BattleUnit> battleUnits;
    std::set<std::string> battleKeys;
    for (std::size_t i = 0; i < data.unitKeys.size(); ++i) {
        if (data.unitKeys[i].empty() || !battleKeys.insert(data.unitKeys[i]).second) continue;
        const auto it = attacks.find(data.unitIds[i]);
        battleUnits.push_back({data.unitKeys[i], it == attacks.end() ? 1 : it->second});
    }
    BattleSprites battle = battleSprites(battleUnits, {"fortification", "bunker"});
    // A unit animation of numbered frames in an atlas of its own, which the performance test loads
    // and drops by one frame's name.
    addNumberedUnitAnimation(battle, "ArmoredTransport", "E", "AttackWalk", 4);
    for (Art& a : battle.pictures) add(std::move(a));
    for (const auto& [name, file] : configurationImageNames(argv[3]))
        if (!names.count(name) && !manifest.elsewhere.count(name))
            missing.push_back(name + " (named in " + file + ")");
    if (!missing.empty()) {
        std::string list;
        for (const auto& name : missing) list += "\n  " + name;
        throw Failure("no drawing rule for these images:" + list);
    }

    // Draw every picture at both scales.
    std::vector<Drawn> drawn;
    drawn.reserve(arts.size() + animations.size() * 4);
    auto draw = [&](const Art& a) {
        Drawn d{a, {}};
        for (int si = 0; si < 2; ++si) {
            Canvas canvas(a.width, a.height, kScales[si]);
            a.draw(canvas);
            d.pixels[si] = canvas.rgba8();
        }
        drawn.push_back(std::move(d));
    };
    for (const Art& a : arts) draw(a);
    for (const Animation& anim : animations)
        for (const Art& frame : anim.frames) draw(frame);

    // Identical still pictures of one layer share a region: the later names become aliases.
    std::map<std::string, std::vector<std::string>> aliases;
    std::map<std::tuple<int, int, int, std::uint64_t>, std::vector<const Drawn*>> seen;
    std::vector<const Drawn*> unique;
    std::size_t aliasCount = 0;
    for (const Drawn& d : drawn) {
        if (d.art.animation.empty() && d.art.layer != Layer::File) {
            std::uint64_t hash = 1469598103934665603ULL;
            for (const auto& pixels : d.pixels)
                for (std::uint8_t b : pixels) hash = (hash ^ b) * 1099511628211ULL;
            auto& candidates = seen[{static_cast<int>(d.art.layer), d.art.width, d.art.height, hash}];
            auto same = std::find_if(candidates.begin(), candidates.end(), [&](const Drawn* c) {
                return c->pixels[0] == d.pixels[0] && c->pixels[1] == d.pixels[1];
            });
            if (same != candidates.end()) {
                aliases[(*same)->art.name].push_back(d.art.name);
                ++aliasCount;
                continue;
            }
            candidates.push_back(&d);
        }
        unique.push_back(&d);
    }

    // Pack by layer; an animation's frames stay together.
    const Layer layers[] = {Layer::Hexes, Layer::Ground, Layer::Props, Layer::Effects, Layer::Battle, Layer::Units};
    std::ostringstream index;
    index << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextureAtlasNames>\n";
    std::size_t regionCount = 0, atlasCount = 0;
    for (Layer layer : layers) {
        std::vector<std::vector<const Drawn*>> groups;
        std::map<std::string, std::size_t> groupOf;
        for (const Drawn* d : unique) {
            if (d->art.layer != layer) continue;
            if (d->art.animation.empty()) {
                groups.push_back({d});
            } else if (auto it = groupOf.find(d->art.animation); it != groupOf.end()) {
                groups[it->second].push_back(d);
            } else {
                groupOf[d->art.animation] = groups.size();
                groups.push_back({d});
            }
        }
        if (groups.empty()) continue;
        for (const Atlas& atlas : pack(layerAtlasName(layer), groups)) {
            writeAtlas(out, atlas);
            index << "  <TextureAtlasName name=\"" << atlas.name << "\"/>\n";
            regionCount += atlas.regions.size();
            ++atlasCount;
        }
    }
    index << "</TextureAtlasNames>\n";
    writeFile(out / "texture_atlas_names.xml", index.str());

    // Pictures of their own: power-of-two sized where they repeat. The UI finds bundled pictures
    // through the bundle's asset index, so each is listed there with its size in pixels.
    nlohmann::json assetIndex = nlohmann::json::object();
    for (const Drawn* d : unique)
        if (d->art.layer == Layer::File)
            for (int si = 0; si < 2; ++si) {
                const std::string file = scaled(d->art.name, kScales[si], ".png");
                const int w = d->art.width * kScales[si], h = d->art.height * kScales[si];
                writePng(out / file, w, h, d->pixels[si]);
                assetIndex[file] = {{"imageSize", {w, h}}};
            }
    // The pictures another tool drew join the bundle the same way: the UI finds them only here.
    if (elsewhereDir)
        for (const std::string& name : manifest.elsewhere) {
            bool found = false;
            for (const char* suffix : {"", "@2x", "~ipad"}) {
                const std::string file = name + suffix + ".png";
                if (!fs::exists(*elsewhereDir / file)) continue;
                const std::string bytes = readFile(*elsewhereDir / file);
                const auto size = pngSize(bytes);
                if (!size) throw Failure((*elsewhereDir / file).string() + ": not a PNG picture");
                writeFile(out / file, bytes);
                assetIndex[file] = {{"imageSize", {size->first, size->second}}};
                found = true;
            }
            if (!found) throw Failure("no picture of " + name + " in " + elsewhereDir->string());
        }
    writeFile(out / "XKAssetMap.json", assetIndex.dump(1) + "\n");
    writeTerrain(out);
    if (contentDir) {
        std::set<std::string> leagues(data.leagueKeys.begin(), data.leagueKeys.end());
        fs::create_directories(*contentDir / "images" / "Event");
        for (const std::string& key : leagues) {
            if (key.empty()) continue;
            const Art a = leagueShieldArt(key);
            Canvas canvas(a.width, a.height, 1);
            a.draw(canvas);
            writePng(*contentDir / "images" / "Event" / (a.name + ".png"), a.width, a.height, canvas.rgba8());
            const Art large = leagueShieldLargeArt(key);
            Canvas largeCanvas(large.width, large.height, 1);
            large.draw(largeCanvas);
            writePng(*contentDir / "images" / "Event" / (large.name + ".png"), large.width, large.height, largeCanvas.rgba8());
        }
        std::set<std::string> lootEvents;
        for (const auto& [key, title] : data.lootEventKeys) {
            if (key.empty() || key.find_first_of("/\\") != std::string::npos || !lootEvents.insert(key).second) continue;
            const Art a = lootEventArt(key, title);
            Canvas canvas(a.width, a.height, 1);
            a.draw(canvas);
            writePng(*contentDir / "images" / "Event" / (a.name + ".png"), a.width, a.height, canvas.rgba8());
        }
        // The menus' pictures of buildings, items and products, techs, units, commanders and gears,
        // at twice their size in points.
        const auto writeContent = [&](const Art& a, const fs::path& file) {
            Canvas canvas(a.width, a.height, 2);
            a.draw(canvas);
            fs::create_directories(file.parent_path());
            writePng(file, a.width * 2, a.height * 2, canvas.rgba8());
        };
        std::set<std::string> stores;
        for (const BuildingRow& row : data.buildings)
            if (!row.keys[0].empty() && stores.insert(row.keys[0]).second)
                writeContent(buildingArt(row.keys[0], {buildingLabel(row), row.typeId, row.resourceType, BuildingState::Normal, false}),
                             *contentDir / "images" / "Buildings" / (row.keys[0] + "_Store.png"));
        const std::pair<const char*, const std::vector<std::pair<std::string, std::string>>*> folders[] = {
            {"Items", &data.itemKeys}, {"Techs", &data.techKeys}, {"Units", &data.unitPictureKeys}, {"Commanders", &data.commanderKeys},
            {"Gears", &data.gearKeys}};
        for (const auto& [folder, list] : folders) {
            std::set<std::string> done;
            for (const auto& [key, label] : *list)
                if (!key.empty() && key.find('/') == std::string::npos && done.insert(key).second)
                    writeContent(itemIconArt(key, label.empty() ? key : label), *contentDir / "images" / folder / (key + ".png"));
        }
        // A resource patch's picture in the menus (a scouting report of a patch).
        for (const std::string& resource : data.resourceKeys)
            if (!resource.empty() && resource.find('/') == std::string::npos)
                writeContent(itemIconArt(resource + "patch", capitalized(resource)),
                             *contentDir / "images" / "Buildings" / (resource + "patch_Store.png"));
        // The commander plates' pictures for no commander and for one the player cannot know.
        writeContent(itemIconArt("genericCommander", "-"), *contentDir / "genericCommander.png");
        writeContent(itemIconArt("genericCommanderUnknown", "?"), *contentDir / "genericCommanderUnknown.png");
        // A goal's picture, in the list and large in its details, named by the icon the server's
        // goals give.
        for (const std::string& icon : goalIcons)
            for (const std::string suffix : {"", "Large"})
                writeContent(itemIconArt(icon + suffix, icon), *contentDir / "images" / "Goals" / (icon + suffix + ".png"));
    }

    nlohmann::json aliasJson = nlohmann::json::object();
    for (const auto& [target, list] : aliases) aliasJson[target] = list;
    writeFile(out / "atlas_aliases.json", aliasJson.dump(2) + "\n");
    nlohmann::json animJson = nlohmann::json::object();
    for (const Animation& anim : animations) {
        nlohmann::json frames = nlohmann::json::array();
        for (const Art& f : anim.frames) frames.push_back(f.name);
        animJson[anim.name] = {{"duration", anim.duration}, {"frames", frames}};
    }
    writeFile(out / "building_animations.json", animJson.dump(2) + "\n");
    writeFile(out / "sprite_animations.json",
              nlohmann::json{{"frame_offsets", battle.frameOffsets}, {"animations", battle.animations}}.dump(1) + "\n");
    // Files an earlier run wrote and this one did not (a name gone from the game data) would
    // linger in the bundle: remove them.
    const fs::path listFile = out / "artgen.files";
    if (fs::exists(listFile)) {
        std::istringstream previous(readFile(listFile));
        for (std::string file; std::getline(previous, file);)
            if (!file.empty() && !written().count(file) && file.find('/') == std::string::npos) fs::remove(out / file);
    }
    std::string list;
    for (const auto& file : written()) list += file + "\n";
    writeFile(listFile, list);
    writeFile(out / "artgen.stamp", "");

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("artgen: %zu names (%zu aliases), %zu animations of %zu frames, %zu regions in %zu atlases, %.2f s\n",
                names.size(), aliasCount, animations.size(), drawn.size() - arts.size(), regionCount, atlasCount, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
}
