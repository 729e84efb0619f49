/*
 * Compares a pair of identifiers with the pair kept in the user defaults and, when they differ,
 * sends the server both pairs and a digest over them. With no device identifier stored, the pair
 * is only recorded. During a request the new pair waits in members and reaches the defaults only
 * after a 2xx reply, so a failed transfer leaves the old pair for the next call to compare. The
 * weakly held delegate hears which of the three outcomes occurred.
 */
#include "kit/XKAutoAccountXfer.h"

#include <fmt/format.h>

#include <cctype>

#include "platform/ClassInfo.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "qv/build_settings.h"

using namespace platform;

PLATFORM_CLASS_IMPL(XKAutoAccountXfer, platform::Object)

namespace {

// Escapes everything but the unreserved characters, so each identifier stays one component.
std::string pathComponent(const std::string& text) {
    std::string out;
    // The unsigned type matters: std::isalnum() is undefined for negative values, and bytes above
    // 127 must print as two hex digits. A slash becomes "%2F".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// The locked pointer keeps the delegate alive during the call; a delegate that is already gone is
// skipped.
void tell(const std::weak_ptr<XKAutoAccountXferDelegate>& delegate, void (XKAutoAccountXferDelegate::*op)()) {
    if (auto d = delegate.lock()) ((*d).*op)();
}

}  // namespace

std::shared_ptr<XKAutoAccountXfer> XKAutoAccountXfer::create(std::weak_ptr<XKAutoAccountXferDelegate> delegate) {
    return create(std::move(delegate), Options{});
}

std::shared_ptr<XKAutoAccountXfer> XKAutoAccountXfer::create(std::weak_ptr<XKAutoAccountXferDelegate> delegate,
                                                             Options options) {
    return std::make_shared<XKAutoAccountXfer>(std::move(delegate), std::move(options));
}

XKAutoAccountXfer::XKAutoAccountXfer(std::weak_ptr<XKAutoAccountXferDelegate> delegate, Options options)
    : delegate_(std::move(delegate)), options_(std::move(options)) {
    // The salt is settled once here, whereas the client, loop and defaults are chosen each time
    // they are used.
    if (options_.salt.empty()) options_.salt = qv::build::kTransferSalt;
}

// The defaults option is a plain pointer that this object does not own, so its target must outlive
// the object.
UserDefaults& XKAutoAccountXfer::defaults() const {
    return options_.defaults ? *options_.defaults : UserDefaults::standard();
}

std::optional<std::string> XKAutoAccountXfer::storediPhoneUdid() const {
    auto v = defaults().objectForKey(kStoredDeviceKey);
    return v ? v->as<std::string>() : std::nullopt;
}

std::optional<std::string> XKAutoAccountXfer::storedvelmoroUdid() const {
    auto v = defaults().objectForKey(kStoredKitKey);
    return v ? v->as<std::string>() : std::nullopt;
}

void XKAutoAccountXfer::storeiPhoneUdid(const std::string& udid) {
    defaults().setString(kStoredDeviceKey, udid);
    defaults().synchronize();
}

void XKAutoAccountXfer::storevelmoroUdid(const std::string& udid) {
    defaults().setString(kStoredKitKey, udid);
    defaults().synchronize();
}

// This is more than a query: without a stored device identifier it writes both values. When it
// answers true it writes nothing, so the old pair is still there for the request.
bool XKAutoAccountXfer::udidNeedsTransfer(const std::string& iphoneUdid, const std::string& velmoroUdid) {
    const auto storedDevice = storediPhoneUdid();
    if (!storedDevice) {
        storeiPhoneUdid(iphoneUdid);
        storevelmoroUdid(velmoroUdid);
        return false;
    }
    if (*storedDevice != iphoneUdid) return true;
    // A missing kit identifier compares unequal to every string, so it counts as a change.
    return storedvelmoroUdid() != velmoroUdid;
}

// The raw identifiers are hashed, before the escaping done by requestURL(), in the same order as
// they appear in the path.
std::string XKAutoAccountXfer::digest(const std::string& salt, const std::string& newDevice, const std::string& newKit,
                                      const std::string& oldDevice, const std::string& oldKit) {
    return crypto::hex(crypto::md5(fmt::format("{},{},{},{},{}", salt, newDevice, newKit, oldDevice, oldKit)));
}

std::string XKAutoAccountXfer::requestURL(const std::string& serverUrl, const std::string& newDevice,
                                          const std::string& newKit, const std::string& oldDevice,
                                          const std::string& oldKit, const std::string& digest) {
    std::string url = serverUrl;
    // A base address with or without its final slash leads to the same URL.
    if (url.empty() || url.back() != '/') url.push_back('/');
    url += "index.php/services/BatchController/transfer_device";
    // An empty component still adds its slash, so the ones after it keep their position.
    for (const std::string* c : {&newDevice, &newKit, &oldDevice, &oldKit, &digest}) url += "/" + pathComponent(*c);
    return url;
}

void XKAutoAccountXfer::transferAccountForUdidIfNecessary(const std::string& iphoneUdid, const std::string& velmoroUdid,
                                                         const std::string& serverUrl) {
    if (!udidNeedsTransfer(iphoneUdid, velmoroUdid)) {
        tell(delegate_, &XKAutoAccountXferDelegate::onAutoAccountXferNotNecessary);
        return;
    }
    // Set before the request goes out, because finished() stores these two values when the reply
    // is accepted.
    newiphoneudid_ = iphoneUdid;
    newvelmoroudid_ = velmoroUdid;
    const std::string oldDevice = storediPhoneUdid().value_or("");
    // The kit identifier can be missing here, but the device identifier cannot:
    // udidNeedsTransfer() would have stored the pair and answered false.
    const std::string oldKit = storedvelmoroUdid().value_or("");
    HttpRequest request;
    request.url = requestURL(serverUrl, iphoneUdid, velmoroUdid, oldDevice, oldKit,
                             digest(options_.salt, iphoneUdid, velmoroUdid, oldDevice, oldKit));
    HttpClient& client = options_.http ? *options_.http : HttpClient::shared();
    // The callback holds this shared pointer, so the object survives until the result arrives even
    // if its creator lets go. This needs an object already owned by a shared_ptr, as create()
    // makes it.
    auto self = std::static_pointer_cast<XKAutoAccountXfer>(shared_from_this());
    client.send(
        std::move(request), [self](HttpResult result) { self->finished(result); },
        options_.loop ? options_.loop : MainLoop::mainShared());
}

void XKAutoAccountXfer::finished(const HttpResult& result) {
    // Only an accepting answer moves the stored identifiers on; anything else is retried by the
    // next call.
    if (result.ok() && result.response->status >= 200 && result.response->status <= 299) {
        // Both values are stored before the delegate is told, so a delegate that reads them back
        // sees the new pair.
        storeiPhoneUdid(newiphoneudid_);
        storevelmoroUdid(newvelmoroudid_);
        tell(delegate_, &XKAutoAccountXferDelegate::onAutoAccountXferComplete);
        return;
    }
    // Here ok() separates an answer from no answer: a 404 reply is logged as "HTTP 404", a failed
    // connection by its error text.
    const std::string why = result.ok() ? fmt::format("HTTP {}", result.response->status) : result.error->debugDescription();
    logError("ERROR: Automatic account xfer failed with response: %s", why.c_str());
    tell(delegate_, &XKAutoAccountXferDelegate::onAutoAccountXferFail);
}
