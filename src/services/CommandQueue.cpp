#include "services/CommandQueue.h"

#include "platform/ClassInfo.h"

#include <system_error>

#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Crypto.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/XKServerCommandSettings.h"

PLATFORM_CLASS_IMPL(CommandQueue, platform::Object)
PLATFORM_CLASS_IMPL(PersistentCommandQueue, platform::Object)

std::shared_ptr<CommandQueue> CommandQueue::create() {
    auto q = std::make_shared<CommandQueue>();
    q->sendInterval = XKServerCommandSettings::shared()->commandQueueSendInterval();
    if (auto p = PersistentCommandQueue::sharedInstance())
        if (auto loaded = p->loadPersistentCommandQueue()) q->persistentCommands = std::move(*loaded);
    return q;
}

bool CommandQueue::isCommandSynchronousForService(const std::string& service, const std::string& method) const {
    return commandSendTypeForService(service, method) != 0;
}

std::int32_t CommandQueue::commandSendTypeForService(const std::string& service, const std::string& method) const {
    std::lock_guard lock(lock_);
    auto s = serviceMethodToCommandSendType_.find(service);
    if (s == serviceMethodToCommandSendType_.end()) return 1;
    auto m = s->second.find(method);
    return m == s->second.end() ? 1 : m->second;
}

void CommandQueue::clearLastTransactionStartTime() {
    std::lock_guard lock(lock_);
    lastTransactionStartTime_ = 0;
}

void CommandQueue::resetSequenceNumber() {
    std::lock_guard lock(lock_);
    lastProcessedSequenceNumber_ = 0;
}

// --- PersistentCommandQueue ------------------------------------------------------------------

namespace {
// The key text is assembled from pieces so that it is not one string in the binary.
constexpr const char* kKeyTable = "0f3a9c1e7b2d5864ae0c";
constexpr int kKeyPicks[32] = {1, 3, 0, 2, 7, 9, 4, 12, 5, 8, 6, 11, 13, 10, 3, 1, 15, 14, 2, 0, 17, 16, 19, 18, 4, 7, 9, 12, 11, 6, 8, 5};

platform::crypto::Bytes keyBytes(const std::string& text) {
    platform::crypto::Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}
const platform::crypto::Bytes kIV(16, 0);
}  // namespace

std::shared_ptr<PersistentCommandQueue> PersistentCommandQueue::sharedInstance() {
    static std::mutex m;
    static std::shared_ptr<PersistentCommandQueue> shared;
    std::lock_guard lock(m);
    if (!shared && XKServerCommandSettings::shared()->usePersistentCommandQueue()) shared = std::make_shared<PersistentCommandQueue>();
    return shared;
}

std::string PersistentCommandQueue::getAESKey() const {
    std::string key;
    for (int pick : kKeyPicks) {
        key += kKeyTable[pick];
        key += kKeyTable[(pick + 7) % 20];
    }
    return key;  // 64 hexadecimal characters: 32 key bytes
}

std::filesystem::path PersistentCommandQueue::pathForPersistentCommandQueue() const {
    auto dir = platform::Paths::documents();
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    return dir / "pcq.dat";
}

bool PersistentCommandQueue::savePersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    std::string archive;
    try {
        archive = XKJsonEncoder::jsonEncodedData(platform::Value(list_));
    } catch (const std::exception&) {
        return false;
    }
    auto sealed = platform::crypto::aesCbcEncrypt(keyBytes(getAESKey()), kIV, archive);
    if (!sealed) return false;
    return platform::writeFileAtomically(pathForPersistentCommandQueue(), sealed->data(), sealed->size());
}

std::optional<platform::Array> PersistentCommandQueue::loadPersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    list_.clear();
    const auto path = pathForPersistentCommandQueue();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string bytes;
    if (!platform::readFile(path, bytes)) {
        handleLoadError();
        return std::nullopt;
    }
    // A file that does not decrypt is read as it stands (an older, unencrypted queue).
    auto opened = platform::crypto::aesCbcDecrypt(keyBytes(getAESKey()), kIV, bytes);
    std::string archive = opened ? std::string(opened->begin(), opened->end()) : bytes;
    platform::Error error;
    auto value = xkDecodeJsonValue(archive, &error);
    if (!value || !value->isArray()) {
        handleLoadError();
        return std::nullopt;
    }
    return value->array();
}

void PersistentCommandQueue::handleLoadError() {
    std::error_code ec;
    std::filesystem::remove(pathForPersistentCommandQueue(), ec);
    if (ec) platform::logError("Unable to delete file: %s", ec.message().c_str());
}

void PersistentCommandQueue::clearPersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    list_.clear();
    savePersistentCommandQueue();
}

void PersistentCommandQueue::sendPersistentCommands(const platform::Array& records) {
    std::lock_guard lock(mutex_);
    for (const auto& r : records) list_.push_back(r);
    savePersistentCommandQueue();
}

void PersistentCommandQueue::removePersistentCommandsUpToSequenceNumber(std::int32_t n) {
    std::lock_guard lock(mutex_);
    platform::Array kept;
    for (const auto& r : list_) {
        const platform::Value* s = r.isDictionary() ? r.find("sequence_num") : nullptr;
        if (!(s && s->intValue() <= n)) kept.push_back(r);
    }
    list_ = std::move(kept);
    savePersistentCommandQueue();
}
