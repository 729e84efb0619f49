/*
 * Builds a database from SQL in a temporary file beside the target, so that a failed build leaves
 * an existing target alone. The key form is written by the engine itself, while the compressed
 * form is encoded from a finished plain database.
 */
#include "services/XKGameDataFiles.h"

#include <system_error>

#include "platform/Paths.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"

namespace fs = std::filesystem;

namespace {
// Key and page size are set before the SQL runs, since they must be fixed before the first page is
// written.
bool runSql(const fs::path& file, const std::string& sql, const std::string* key, int pageSize, std::string* error) {
    std::error_code ec;
    fs::remove(file, ec);
    auto db = XKDatabase::open(file.string(), false, error);
    if (!db) return false;
    auto fail = [&] {
        if (error) *error = db->lastErrorMessage();
        return false;
    };
    if (key && !db->setKey(*key)) return fail();
    if (pageSize > 0 && !db->exec((key ? "PRAGMA cipher_page_size = " : "PRAGMA page_size = ") + std::to_string(pageSize)))
        return fail();
    // The SQL runs inside this transaction, so it must not begin one of its own.
    if (!db->exec("BEGIN") || !db->exec(sql) || !db->exec("COMMIT")) return fail();
    // VACUUM can't run inside a transaction, hence after the commit.
    if (!key && !db->exec("VACUUM")) return fail();
    return true;
}
}  // namespace

bool xkBuildGameDatabase(const std::string& sql, const fs::path& path, XKGameDataForm form, const std::string& secret,
                         int pageSize, std::string* error) {
    const fs::path temp = path.string() + ".building";
    std::error_code ec;
    bool ok = false;
    if (form == XKGameDataForm::Cerod) {
        if (runSql(temp, sql, nullptr, pageSize, error)) {
            std::string plain;
            if (!platform::readFile(temp, plain)) {
                if (error) *error = "cannot read " + temp.string();
            } else if (auto packed = xkcerod::encodeDatabase(plain, secret, error)) {
                ok = platform::writeFileAtomically(path, packed->data(), packed->size());
                if (!ok && error) *error = "cannot write " + path.string();
            }
        }
        fs::remove(temp, ec);
        return ok;
    }
    ok = runSql(temp, sql, form == XKGameDataForm::Key ? &secret : nullptr, pageSize, error);
    if (ok) {
        fs::rename(temp, path, ec);
        if (ec) {
            ok = false;
            if (error) *error = "cannot write " + path.string();
        }
    }
    // After a successful rename nothing is left to remove; otherwise this clears the partial file.
    fs::remove(temp, ec);
    return ok;
}
