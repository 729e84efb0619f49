// gamedata: makes game-data database files from SQL text and reads any of them back through the
// client's own code.
//
//   gamedata build SQL_FILE... OUT_FILE [--plain | --key KEY | --client-key | --pass PASS] [--page-size N]
//   gamedata query FILE [--key KEY | --client-key | --pass PASS] "SQL"
//
// query prints one line per row, columns separated by tabs (NULL for SQL NULL), and exits with 1
// and the reason when the file is refused or the SQL fails.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataFiles.h"
#include "services/XKGameDataLoader.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: gamedata build SQL_FILE... OUT_FILE [--plain | --key KEY | --client-key | --pass PASS] [--page-size N]\n"
                 "       gamedata query FILE [--key KEY | --client-key | --pass PASS] \"SQL\"\n");
    return 2;
}

struct Options {
    std::vector<std::string> positional;
    XKGameDataForm form = XKGameDataForm::Plain;
    std::string secret;
    int pageSize = 0;
    bool ok = true;
};

Options parse(int argc, char** argv, int from) {
    Options o;
    for (int i = from; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                o.ok = false;
                return {};
            }
            return argv[++i];
        };
        if (a == "--plain") o.form = XKGameDataForm::Plain;
        else if (a == "--key") o.form = XKGameDataForm::Key, o.secret = next();
        else if (a == "--client-key") o.form = XKGameDataForm::Key, o.secret = XKGameDataLoader::fastInverseSquareRoot();
        else if (a == "--pass") o.form = XKGameDataForm::Cerod, o.secret = next();
        else if (a == "--page-size") o.pageSize = std::atoi(next().c_str());
        else o.positional.push_back(a);
    }
    return o;
}

std::string cell(const platform::Value& v) {
    if (v.isNull()) return "NULL";
    if (v.isString()) return v.string();
    if (v.isDouble()) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.doubleValue());
        return std::string(buf, r.ptr);
    }
    return v.description();
}

int query(const Options& o) {
    if (o.positional.size() != 2) return usage();
    const std::string& file = o.positional[0];
    const std::string name = o.form == XKGameDataForm::Cerod ? xkcerod::nameFor(o.secret, file) : file;
    std::string error;
    auto db = XKDatabase::open(name, true, &error);
    if (!db) {
        std::fprintf(stderr, "gamedata: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    if ((o.form == XKGameDataForm::Key && !db->setKey(o.secret)) || !XKGameDataLoader::checkIntegrityOfDatabase(*db)) {
        std::fprintf(stderr, "gamedata: %s: refused: %s\n", file.c_str(), db->lastErrorMessage().c_str());
        return 1;
    }
    const bool ok = db->query(o.positional[1], [](const platform::Dictionary& row) {
        std::string line;
        bool first = true;
        for (const auto& [column, value] : row) {
            (void)column;
            if (!first) line += '\t';
            first = false;
            line += cell(value);
        }
        std::printf("%s\n", line.c_str());
        return true;
    });
    if (!ok) {
        std::fprintf(stderr, "gamedata: %s\n", db->lastErrorMessage().c_str());
        return 1;
    }
    return 0;
}

// Every SQL file is read in order into one database: the game's shared tables and a version's own rows.
int build(const Options& o) {
    if (o.positional.size() < 2) return usage();
    std::string sql;
    for (std::size_t i = 0; i + 1 < o.positional.size(); ++i) {
        std::string part;
        if (!platform::readFile(o.positional[i], part)) {
            std::fprintf(stderr, "gamedata: cannot read %s\n", o.positional[i].c_str());
            return 1;
        }
        sql += part;
        sql += "\n";
    }
    const std::string& out = o.positional.back();
    std::string error;
    if (!xkBuildGameDatabase(sql, out, o.form, o.secret, o.pageSize, &error)) {
        std::fprintf(stderr, "gamedata: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const Options o = parse(argc, argv, 2);
    if (!o.ok) return usage();
    if (std::strcmp(argv[1], "query") == 0) return query(o);
    if (std::strcmp(argv[1], "build") == 0) return build(o);
    return usage();
}
