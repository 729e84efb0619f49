/*
 * Keeps labelled secrets in one encrypted file that is loaded and rewritten as a whole. Each
 * public operation loads the item array and searches it by label pair; the changing ones edit the
 * array in memory and save it again. They hold the in-process mutex and the lock file from load
 * through save, so that no other writer's change is lost in between. save encrypts and then
 * authenticates, and load checks in the reverse order before it decrypts anything. A file that
 * fails those checks is moved aside and reported as kKeychainDecode.
 */
#include "platform/Keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// File layout: magic, 16-byte IV, AES-256-CBC of a binary property list, then HMAC-SHA-256 of
// everything before it. The two keys are derived from the per-user secret.
constexpr char kMagic[8] = {'Q', 'V', 'K', 'C', 'H', 'N', '0', '1'};
constexpr std::size_t kIvSize = 16, kMacSize = 32;

// Different purpose strings yield separate keys from one secret. The 32-byte HMAC output is
// exactly an AES-256 key, and changing a purpose string would make existing files unreadable.
Bytes derive(const Bytes& secret, const char* purpose) {
    return crypto::hmac(crypto::Digest::SHA256, secret, std::string_view(purpose));
}

// One process at a time rewrites the file; readers see either version thanks to the rename.
std::mutex& fileMutex() {
    static std::mutex m;
    return m;
}

// Serialises the read-modify-write of the file between processes sharing the keychain.
class ProcessLock {
public:
    explicit ProcessLock(const fs::path& directory) {
        if (!Paths::ensureDir(directory)) return;
        // A separate lock file is used because saving replaces items.dat by rename, and a lock on
        // the old file would not stop a process that opens the new one. O_CLOEXEC keeps an
        // executed child from inheriting the descriptor and holding the lock on.
        fd_ = ::open((directory / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Blocks until the other holder closes its descriptor.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~ProcessLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    // A copy would close the same descriptor twice and drop the lock early.
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

private:
    int fd_ = -1;
};

// Returns the first match. The pointer refers into items and is valid just until that array
// changes; index is left untouched when nothing matches.
const Value* findItem(const Array& items, const std::string& label, const std::string& appLabel, std::size_t* index) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Value& item = items[i];
        if (item.get<std::string>("label") == label && item.get<std::string>("applicationLabel") == appLabel) {
            if (index) *index = i;
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

fs::path Keychain::defaultDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("QV_KEYCHAIN_DIR"); dir && *dir) return dir;
    return Paths::userStateDir() / "keychain";
}

Keychain::Keychain(fs::path directory) : directory_(std::move(directory)) {}

bool Keychain::secret(Bytes& out, bool create) const {
    std::string text;
    // A secret of any length other than 32 bytes is treated as damaged.
    if (readFile(secretFile(), text) && text.size() == 32) {
        out.assign(text.begin(), text.end());
        return true;
    }
    if (!create) return false;
    // A missing or damaged secret is replaced only when there are no items it could open.
    std::error_code ec;
    if (fs::exists(itemsFile(), ec)) return false;
    if (!Paths::ensureDir(directory_)) return false;
    ::chmod(directory_.c_str(), 0700);
    out = crypto::randomBytes(32);
    return writeFileAtomically(secretFile(), out.data(), out.size());
}

// Fills items on success and leaves them empty on every failure, which add relies on.
std::int64_t Keychain::load(Array& items) const {
    items.clear();
    std::error_code ec;
    // No file yet means an empty keychain, not an error.
    if (!fs::exists(itemsFile(), ec)) return kKeychainSuccess;
    std::string data;
    // A read failure leaves the file where it is; only content that was read and rejected is moved
    // aside.
    if (!readFile(itemsFile(), data)) return kKeychainIO;
    Bytes key;
    const char* why = nullptr;
    std::optional<Value> parsed;
    if (!secret(key, false)) {
        why = "the keychain secret is missing";
    } else if (data.size() < sizeof kMagic + kIvSize + kMacSize || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a keychain file";
    } else {
        // The length check above guarantees at least 8 + 16 + 32 = 56 bytes, so this subtraction
        // cannot wrap.
        const std::string_view body(data.data(), data.size() - kMacSize);
        const Bytes mac = crypto::hmac(crypto::Digest::SHA256, derive(key, "qv keychain mac"), body);
        // The code covers the magic and the IV as well as the ciphertext, so a change to any of
        // them is caught before decryption.
        if (std::memcmp(mac.data(), data.data() + body.size(), kMacSize) != 0) {
            why = "the file was altered or damaged";
        } else {
            const std::string_view iv(data.data() + sizeof kMagic, kIvSize);
            // In a 120-byte file the body is 88 bytes, the IV sits at offsets 8 to 23, and the
            // ciphertext is the remaining 64.
            const std::string_view cipher = body.substr(sizeof kMagic + kIvSize);
            auto plain = crypto::aesCbcDecrypt(derive(key, "qv keychain aes"), iv, cipher);
            if (plain) parsed = PropertyList::parse(std::string(plain->begin(), plain->end()));
            if (!parsed || !parsed->isArray()) why = "the contents do not decode";
        }
    }
    if (why) {
        moveFileAside(itemsFile(), why);
        return kKeychainDecode;
    }
    items = parsed->array();
    return kKeychainSuccess;
}

std::int64_t Keychain::save(const Array& items) const {
    Bytes key;
    // Creates the secret on the first save. This fails if an items file exists without a usable
    // secret, so that file is not overwritten.
    if (!secret(key, true)) return kKeychainIO;
    auto plist = PropertyList::serialize(Value(items), PropertyListFormat::Binary);
    if (!plist) return kKeychainIO;
    // A fresh IV for each save makes equal contents encrypt differently, as CBC needs.
    const Bytes iv = crypto::randomBytes(kIvSize);
    auto cipher = crypto::aesCbcEncrypt(derive(key, "qv keychain aes"), iv, *plist);
    if (!cipher) return kKeychainIO;
    std::string out(kMagic, sizeof kMagic);
    out.append(iv.begin(), iv.end());
    out.append(cipher->begin(), cipher->end());
    // Computed over everything appended so far, so it must come last; load takes the final 32
    // bytes as the code.
    const Bytes mac = crypto::hmac(crypto::Digest::SHA256, derive(key, "qv keychain mac"), out);
    out.append(mac.begin(), mac.end());
    return writeFileAtomically(itemsFile(), out) ? kKeychainSuccess : kKeychainIO;
}

std::int64_t Keychain::copyData(const std::string& label, const std::string& applicationLabel, Bytes& out) const {
    std::lock_guard lock(fileMutex());
    Array items;
    if (auto status = load(items); status != kKeychainSuccess) return status;
    const Value* item = findItem(items, label, applicationLabel, nullptr);
    if (!item) return kKeychainItemNotFound;
    // An item without readable data yields empty bytes and success; out is left alone when the
    // item is not found.
    out = item->get<Bytes>("data").value_or(Bytes{});
    return kKeychainSuccess;
}

std::int64_t Keychain::add(const std::string& label, const std::string& applicationLabel, const Bytes& data) {
    std::lock_guard lock(fileMutex());
    // Taken after the mutex, in the same order in every writer, and held until save has returned.
    ProcessLock processLock(directory_);
    Array items;
    // A damaged file does not stop an add: items is empty and the file has been moved aside, so a
    // new keychain starts with this item. update and remove return the decode status instead.
    if (auto status = load(items); status != kKeychainSuccess && status != kKeychainDecode) return status;
    // Refusing duplicates keeps each label pair unique, so the first match in findItem is the only
    // one.
    if (findItem(items, label, applicationLabel, nullptr)) return kKeychainDuplicateItem;
    items.push_back(Value(Dictionary{{"label", label}, {"applicationLabel", applicationLabel}, {"data", data}}));
    return save(items);
}

std::int64_t Keychain::update(const std::string& label, const std::string& applicationLabel, const Bytes& data) {
    std::lock_guard lock(fileMutex());
    ProcessLock processLock(directory_);
    Array items;
    if (auto status = load(items); status != kKeychainSuccess) return status;
    std::size_t index = 0;
    if (!findItem(items, label, applicationLabel, &index)) return kKeychainItemNotFound;
    // Replaces the data alone; the item keeps its labels and its place in the array.
    items[index].mutableDictionary().set("data", data);
    return save(items);
}

std::int64_t Keychain::remove(const std::string& label, const std::string& applicationLabel) {
    std::lock_guard lock(fileMutex());
    ProcessLock processLock(directory_);
    Array items;
    if (auto status = load(items); status != kKeychainSuccess) return status;
    std::size_t index = 0;
    if (!findItem(items, label, applicationLabel, &index)) return kKeychainItemNotFound;
    // Removing the last item still saves, leaving a file that holds an empty array.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    return save(items);
}

}  // namespace platform
