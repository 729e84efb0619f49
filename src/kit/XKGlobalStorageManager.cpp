#include "kit/XKGlobalStorageManager.h"

#include "platform/Application.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The shared store is never destroyed by the exit handlers: its pending changes are written at
// the application's background and terminate notices, and a write from a static destructor could
// reach helpers the exit handlers have already destroyed.
std::mutex& storageManagerMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
XKGlobalStorageManager*& storageManagerSlot() {
    static XKGlobalStorageManager* slot = nullptr;
    return slot;
}

Bytes cipherKey() {
    const std::string text = XKGlobalStorageManager::inverseSquareRoot();
    return Bytes(text.begin(), text.begin() + 32);
}
Bytes zeroIv() { return Bytes(16, 0); }

}  // namespace

std::string XKGlobalStorageManager::inverseSquareRoot() {
    // Built at run time from two tables taken in turn, so the text is not one literal.
    static const char kEven[] = "q7Vm2KxR9tLw4ZpE8cNb3GhY6sJd1FuA";
    static const char kOdd[] = "Tz5rXo0WkP7eHj2QyMv9BgLn4DsC8fUa";
    std::string key;
    key.reserve(64);
    for (int i = 0; i < 32; ++i) {
        key.push_back(kEven[i]);
        key.push_back(kOdd[i]);
    }
    return key;
}

std::optional<std::string> XKGlobalStorageManager::encode(const Dictionary& store) {
    auto xml = PropertyList::serialize(Value(store), PropertyListFormat::XML);
    if (!xml) return std::nullopt;
    auto cipher = crypto::aesCbcEncrypt(cipherKey(), zeroIv(), *xml);
    if (!cipher) return std::nullopt;
    return std::string(cipher->begin(), cipher->end());
}

std::optional<Dictionary> XKGlobalStorageManager::decode(const std::string& bytes) {
    // Decrypted text that is no property list falls through to the plain reading too: a plain
    // file may happen to "decrypt" with valid padding.
    if (auto plain = crypto::aesCbcDecrypt(cipherKey(), zeroIv(), bytes)) {
        auto parsed = PropertyList::parse(std::string(plain->begin(), plain->end()));
        if (parsed && parsed->isDictionary()) return parsed->dictionary();
    }
    auto parsed = PropertyList::parse(bytes);
    if (parsed && parsed->isDictionary()) return parsed->dictionary();
    return std::nullopt;
}

XKGlobalStorageManager& XKGlobalStorageManager::sharedInstance() {
    std::lock_guard lock(storageManagerMutex());
    auto& slot = storageManagerSlot();
    if (!slot) {
        slot = new XKGlobalStorageManager(Paths::documents() / kFileName);
        slot->observeApplication();
    }
    return *slot;
}

void XKGlobalStorageManager::resetShared() {
    XKGlobalStorageManager* old = nullptr;
    {
        std::lock_guard lock(storageManagerMutex());
        std::swap(old, storageManagerSlot());
    }
    delete old;
}

void XKGlobalStorageManager::observeApplication() {
    lifecycleObserver_ = std::make_shared<Object>();
    for (const char* name : {Application::kDidEnterBackgroundNotification, Application::kWillTerminateNotification})
        NotificationCenter::defaultCenter().addObserver(lifecycleObserver_, name,
                                                        [this](const Notification&) { synchronize(); });
}

XKGlobalStorageManager::XKGlobalStorageManager(fs::path file) : file_(std::move(file)) { load(); }

XKGlobalStorageManager::~XKGlobalStorageManager() {
    if (lifecycleObserver_) NotificationCenter::defaultCenter().removeObserver(lifecycleObserver_.get());
    synchronize();
}

void XKGlobalStorageManager::load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    if (!fs::is_regular_file(file_, ec)) {
        // Not ours to move: leave it, start empty, and let writes report their failure.
        logError("global store: %s is not a file", file_.c_str());
        return;
    }
    std::string bytes;
    std::optional<Dictionary> decoded;
    if (readFile(file_, bytes)) decoded = decode(bytes);
    if (decoded) {
        store_ = std::move(*decoded);
        return;
    }
    // Kept for recovery; the store starts empty beside it. When it cannot be moved it stays where
    // it is and no write may replace it.
    movedAside_ = moveFileAside(file_, "neither an encrypted nor a plain property list");
    unreadableInPlace_ = movedAside_.empty();
}

std::optional<Value> XKGlobalStorageManager::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const Value* v = store_.find(key)) return *v;
    return std::nullopt;
}

void XKGlobalStorageManager::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) return;
    // A value the file cannot hold would block every later write.
    if (!PropertyList::serialize(value, PropertyListFormat::Binary)) {
        logError("global store: the value for %s is no property list; not stored", key.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    store_.set(key, value);
    dirty_ = true;
}

void XKGlobalStorageManager::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (store_.erase(key)) dirty_ = true;
}

bool XKGlobalStorageManager::keyExists(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return store_.contains(key);
}

bool XKGlobalStorageManager::synchronize() {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    if (unreadableInPlace_) {
        logError("global store: %s could not be read nor moved aside; not overwritten, the changes stay pending",
                 file_.c_str());
        return false;
    }
    if (store_.empty()) {
        deleteFileLocked();
        return true;
    }
    auto bytes = encode(store_);
    if (!bytes || !writeFileAtomically(file_, *bytes)) {
        logError("global store: %s could not be %s; the changes stay pending", file_.c_str(),
                 bytes ? "written" : "encoded");
        return false;
    }
    dirty_ = false;
    return true;
}

void XKGlobalStorageManager::deleteFile() {
    std::lock_guard lock(mutex_);
    deleteFileLocked();
}

void XKGlobalStorageManager::deleteFileLocked() {
    unreadableInPlace_ = false;
    std::error_code ec;
    fs::remove(file_, ec);
    store_.clear();
    dirty_ = false;
}
