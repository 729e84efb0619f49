/*
 * Finds one identifier that applications on a device can share, and caches it for the process. The
 * lookup scans the named pasteboard slots, falls back on the proposal, the cloud store or a fresh
 * UUID, then writes the result where a record is still lacking. Once a value is cached, later
 * calls return it at once and ignore their proposal.
 */
#include "kit/XKUUID.h"

#include <cstdio>
#include <mutex>

#include "platform/Bundle.h"
#include "platform/Crypto.h"
#include "platform/Pasteboard.h"
#include "platform/PropertyList.h"

using namespace platform;

namespace {

std::mutex& valueMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& cachedValue() {
    static std::optional<std::string> v;
    return v;
}

// Gives nothing when the board lacks our type or its data is not a dictionary; the scan then
// counts the slot as taken but unreadable.
std::optional<Dictionary> slotContents(const Pasteboard& board) {
    auto data = board.dataForType(XKUUID::kPasteboardType);
    if (!data) return std::nullopt;
    auto parsed = PropertyList::parse(std::string(data->begin(), data->end()));
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return parsed->dictionary();
}

}  // namespace

std::string XKUUID::pasteboardNameAtSlot(long slot) {
    // The shared name is built at run time from two tables taken in turn.
    static const char kFirst[] = "vlmrktid";
    // Both tables must keep at least eight letters, and changing either would leave stored values
    // under names no longer looked up.
    static const char kSecond[] = "eooiusha";
    std::string name;
    for (int i = 0; i < 8; ++i) {
        name.push_back(kFirst[i]);
        name.push_back(kSecond[i]);
    }
    return "com.qvstudio." + name + "." + std::to_string(slot);
}

std::string XKUUID::generateUUID() {
    Bytes b = crypto::randomBytes(16);
    // The high half of byte 6 becomes 4, the mark of a random UUID, so 0xAB turns into 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become binary 10, the standard variant, so 0xFF turns into 0xBF.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

void XKUUID::resetProcessState() {
    std::lock_guard lock(valueMutex());
    cachedValue().reset();
}

std::string XKUUID::valueUsingGeneratedValue(const std::optional<std::string>& proposed, Error*) {
    // Held through the whole lookup, so two threads cannot each generate a value.
    std::lock_guard lock(valueMutex());
    if (cachedValue()) return *cachedValue();

    const std::string appId = Bundle::main().identifier();
    std::string value;
    bool ownSlot = false;
    long freeSlot = -1;
    // The scan goes on after a value is found, since a later slot may already belong to this
    // application.
    for (long slot = 0; slot < kSlotCount; ++slot) {
        auto board = Pasteboard::withName(pasteboardNameAtSlot(slot), false);
        if (!board) {
            if (freeSlot < 0) freeSlot = slot;
            continue;
        }
        auto contents = slotContents(*board);
        if (!contents) continue;
        if (contents->get<std::string>("XKAppID") == appId) ownSlot = true;
        if (value.empty()) value = contents->get<std::string>("XKUUID").value_or("");
    }

    CloudKeyValueStore cloud = CloudKeyValueStore::standard();
    const std::string cloudValue = cloud.stringForKey(kCloudKey);
    // Every slot taken by other games without a readable value must not leave us without one.
    if (value.empty()) {
        if (proposed && !proposed->empty()) {
            value = *proposed;
        } else if (!cloudValue.empty()) {
            value = cloudValue;
        } else {
            value = generateUUID();
        }
    }
    // An application claims at most one slot here, the lowest one that had no board; with none
    // free the value is still returned.
    if (freeSlot >= 0 && !ownSlot) {
        if (auto board = Pasteboard::withName(pasteboardNameAtSlot(freeSlot), true)) {
            board->setPersistent(true);
            auto data = PropertyList::serialize(Value(Dictionary{{"XKUUID", value}, {"XKAppID", appId}}),
                                                PropertyListFormat::Binary);
            if (data) board->setData(Bytes(data->begin(), data->end()), kPasteboardType);
        }
    }
    // An existing cloud value stays as it is, even when a pasteboard gave a different one.
    if (cloudValue.empty()) cloud.setObject(kCloudKey, value);
    cachedValue() = value;
    return value;
}
