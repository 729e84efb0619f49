/*
 * Keeps the identifiers of a running client: a request id, a random session id, a lasting
 * identity, and a hash of the device's hardware address. The identity and the hash are looked up
 * on first use, written to persistent storage and then cached in the session. Separate locks let
 * the slow lookups run without blocking the simple getters: identityMutex_ and macMutex_ cover a
 * whole lookup, mutex_ only short reads and writes of fields. Where identityMutex_ and mutex_ are
 * both needed, identityMutex_ is taken first. The hardware address comes from the system's
 * interface list unless a source has been set.
 */
#include "kit/XKSession.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "kit/XKGlobalStorageManager.h"
#include "kit/XKKeychainWrapper.h"
#include "kit/XKUUID.h"
#include "kit/md5_generator.h"
#include "platform/Crypto.h"
#include "platform/Log.h"

using namespace platform;

// --- hardware address --------------------------------------------------------------------------

std::vector<XKSystemUtilities::Interface> XKSystemUtilities::interfaces() {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    // On failure no list was allocated, so returning without freeifaddrs is right.
    if (::getifaddrs(&list) != 0) {
        logError("Error: getifaddrs failed");
        return out;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs lists an interface once per address family, and ifa_addr can be null. Only
        // the AF_PACKET entries carry the link-layer address.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        Interface i;
        i.name = a->ifa_name ? a->ifa_name : "";
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        // sll_halen can be larger than the eight bytes of sll_addr, so the length is capped to
        // stay inside the array.
        i.hardwareAddress.assign(ll->sll_addr, ll->sll_addr + std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr));
        out.push_back(std::move(i));
    }
    ::freeifaddrs(list);
    return out;
}

// The first suitable interface in list order wins, so the result depends on the order the system
// reports.
std::optional<std::string> XKSystemUtilities::hardwareAddressOf(const std::vector<Interface>& interfaces) {
    for (const Interface& i : interfaces) {
        const auto& a = i.hardwareAddress;
        if (i.loopback || a.size() != 6 || std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; })) continue;
        // Six pairs of digits, five colons and the terminating zero make 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
        return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> XKSystemUtilities::getMACAddress() { return hardwareAddressOf(interfaces()); }

// --- the shared session ------------------------------------------------------------------------

namespace {

std::mutex& sessionMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<XKSession>& sessionSlot() {
    static std::shared_ptr<XKSession> slot;
    return slot;
}
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
XKSession::HardwareAddressSource& sourceSlot() {
    static XKSession::HardwareAddressSource source;
    return source;
}

// Folds absent and empty into one case, so callers need only test for an empty string.
std::string nonEmpty(const std::optional<std::string>& s) { return s ? *s : std::string(); }

// Looks up the shared session on each call instead of holding one, so it keeps working after
// resetShared.
struct SessionIdentitySource final : XKLogIdentitySource {
    std::optional<std::string> primaryID() const override { return XKSession::sharedSession().primaryID(); }
    std::optional<std::string> macAddress() const override { return XKSession::sharedSession().macAddress(); }
};

}  // namespace

// The reference does not keep the session alive; after resetShared, call this again instead of
// using an old one.
XKSession& XKSession::sharedSession() {
    std::lock_guard lock(sessionMutex());
    auto& slot = sessionSlot();
    if (!slot) slot = std::make_shared<XKSession>();
    return *slot;
}

void XKSession::resetShared() {
    std::lock_guard lock(sessionMutex());
    sessionSlot().reset();
}

std::shared_ptr<const XKLogIdentitySource> XKSession::logIdentitySource() {
    return std::make_shared<SessionIdentitySource>();
}

// The source has its own slot and lock outside the session, so it can be set before a session
// exists and survives resetShared. It has no effect on an address the session has already
// computed.
void XKSession::setHardwareAddressSource(HardwareAddressSource source) {
    std::lock_guard lock(sourceMutex());
    sourceSlot() = std::move(source);
}

XKSession::XKSession() : reqId_("1") {
    const Bytes r = crypto::randomBytes(4);
    // The four bytes form a 32-bit number, high byte first, and its remainder gives an id from 0
    // to 9999999 without padding. Bytes 00 98 96 81 are 10000001 and give "1".
    const std::uint32_t n = (std::uint32_t{r[0]} << 24) | (std::uint32_t{r[1]} << 16) | (std::uint32_t{r[2]} << 8) | r[3];
    sessionId_ = std::to_string(n % 10000000u);
}

std::string XKSession::velmoroUuid() {
    // The override is returned before any caching, so clearing it brings back the real identity.
    if (auto o = hackOverrideUdid()) return *o;
    // Held to the end so that two threads cannot each create an identity; the second one waits and
    // then finds the cached value.
    std::lock_guard identityLock(identityMutex_);
    {
        std::lock_guard lock(mutex_);
        if (identity_) return *identity_;
    }
    XKGlobalStorageManager& store = XKGlobalStorageManager::sharedInstance();
    const std::string g = store.objectForKey(kIdentityKey).value_or(Value()).stringValue();
    Error keychainError;
    const std::string k = nonEmpty(XKKeychainWrapper::stringForKey(kIdentityKey, &keychainError));
    // Called even when an identity is already stored, with the global storage value preferred over
    // the keychain one. The answer becomes the identity only when both are empty.
    const std::string p = XKUUID::valueUsingGeneratedValue(!g.empty() ? g : k);

    std::string identity;
    // Global storage wins over the keychain. With "A" in storage and "B" in the keychain the
    // result is "A" and the keychain keeps "B"; with an empty keychain, "A" is copied there; with
    // only "B" present, "B" is used.
    if (!g.empty()) {
        identity = g;
        if (k.empty()) XKKeychainWrapper::setString(g, kIdentityKey);
    } else if (!k.empty()) {
        identity = k;
    } else {
        identity = p;
        XKKeychainWrapper::setString(p, kIdentityKey);
    }
    // Done in every case, so an identity found only in the keychain or newly created is in global
    // storage next time.
    store.setObject(Value(identity), kIdentityKey);
    store.synchronize();

    // The earlier lock on mutex_ ended with its block, so the storage calls above ran without it.
    std::lock_guard lock(mutex_);
    identity_ = identity;
    return identity;
}

// Only reports differences and corrects none. Empty values are passed over, as a store without an
// identity does not contradict the others.
void XKSession::logVelmoroIdDiscrepancies() {
    const std::string g =
        XKGlobalStorageManager::sharedInstance().objectForKey(kIdentityKey).value_or(Value()).stringValue();
    if (g.empty()) return;
    const std::string k = nonEmpty(XKKeychainWrapper::stringForKey(kIdentityKey));
    if (!k.empty() && k != g) {
        XKLogger::logMessage(fmt::format("keychain velmoroId ({}) differs from GSM velmoroId ({})", k, g), "keychainIDs");
    }
    const std::string p = XKUUID::value();
    if (!p.empty() && p != g) {
        XKLogger::logMessage(fmt::format("pasteboard velmoroId ({}) differs from GSM velmoroId ({})", p, g), "keychainIDs");
    }
}

std::optional<std::string> XKSession::macAddress() {
    std::lock_guard lock(macMutex_);
    Error flagError;
    // Read on every call, ahead of the cache check. A read error or a false first entry stops a
    // new lookup, but a hash computed earlier is still returned.
    auto flag = XKKeychainWrapper::dictionaryForKey(kSendMacAddressKey, &flagError);
    if (!flagError.domain.empty()) return mac_;
    if (flag && !flag->empty() && !flag->begin()->second.boolValue(true)) return mac_;
    // Separate from mac_ because "looked up and found nothing" must also be remembered.
    if (macComputed_) return mac_;

    Error readError;
    std::optional<std::string> value = XKKeychainWrapper::stringForKey(kMacAddressKey, &readError);
    if (value && value->empty()) value.reset();
    // Only a clean read that found nothing leads to a new hash; after a read error the stored
    // entry is not overwritten.
    if (!value && readError.domain.empty()) {
        HardwareAddressSource source;
        {
            std::lock_guard sourceLock(sourceMutex());
            // Copied so that the source runs without sourceMutex and may itself call
            // setHardwareAddressSource.
            source = sourceSlot();
        }
        // With no hardware address there is nothing to hash: nothing is stored.
        if (auto address = source ? source() : XKSystemUtilities::getMACAddress()) {
            // The hash is taken over the address text, so changing case or separators in that text
            // would change the result.
            value = md5_generator::generate_md5(*address);
            XKKeychainWrapper::setString(*value, kMacAddressKey);
        }
    }
    macComputed_ = true;
    mac_ = value;
    return mac_;
}

std::string XKSession::reqId() const {
    std::lock_guard lock(mutex_);
    return reqId_;
}
void XKSession::setReqId(std::string v) {
    std::lock_guard lock(mutex_);
    reqId_ = std::move(v);
}
std::string XKSession::sessionId() const {
    std::lock_guard lock(mutex_);
    return sessionId_;
}
void XKSession::setSessionId(std::string v) {
    std::lock_guard lock(mutex_);
    sessionId_ = std::move(v);
}
// Locks mutex_ itself; velmoroUuid calls it before taking its own locks.
std::optional<std::string> XKSession::hackOverrideUdid() const {
    std::lock_guard lock(mutex_);
    return override_;
}
// Passing nullopt removes the override; the cached identity is left untouched.
void XKSession::setHackOverrideUdid(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    override_ = std::move(v);
}
