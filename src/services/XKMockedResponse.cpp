/*
 * Answers commands from JSON files and keeps timing and failure counts for calls. A mock is built
 * from a file, put on a process-wide list by enable(), and found there by service, method and
 * parameters until disable() takes it off. Its file is read through an installable look-up or,
 * without one, from the cache folder and then the bundle. One mutex guards the list, the look-up
 * and the folder; the call statistics at the end do not use it.
 */
#include "services/XKMockedResponse.h"

#include "platform/ClassInfo.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "kit/assets/XKAssetManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/QVCommand.h"

PLATFORM_CLASS_IMPL(XKMockedResponse, platform::Object)
PLATFORM_CLASS_IMPL(XKResponseStats, platform::Object)
PLATFORM_CLASS_IMPL(XKResponseLogger, platform::Object)

namespace {
std::mutex mockMutex;
std::vector<std::shared_ptr<XKMockedResponse>>& enabledMocks() {
    static std::vector<std::shared_ptr<XKMockedResponse>> v;
    return v;
}
XKMockedResponse::AssetLookup& assetLookup() {
    static XKMockedResponse::AssetLookup f;
    return f;
}
std::optional<std::filesystem::path>& cacheRoot() {
    static std::optional<std::filesystem::path> r;
    return r;
}

// Compares whole path components, so "a..b/c" passes while "a/../b" is refused, as are an empty
// path and an absolute one.
bool isConfined(const std::string& path) {
    std::filesystem::path p(path);
    if (path.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}
}  // namespace

void XKMockedResponse::setAssetLookup(AssetLookup lookup) {
    std::lock_guard lock(mockMutex);
    assetLookup() = std::move(lookup);
}

XKMockedResponse::AssetLookup XKMockedResponse::assetManagerLookup() {
    return [](const std::string& path) -> std::optional<std::string> {
        if (auto bytes = XKAssetManager::defaultAssetManager()->localAssetForPath(path)) return bytes;
        return platform::Bundle::main().contentsOfResource(path);
    };
}

void XKMockedResponse::setAssetCacheRoot(std::optional<std::filesystem::path> root) {
    std::lock_guard lock(mockMutex);
    cacheRoot() = std::move(root);
}

std::optional<std::string> XKMockedResponse::localAssetForPath(const std::string& path) {
    if (!isConfined(path)) return std::nullopt;
    AssetLookup lookup;
    std::optional<std::filesystem::path> root;
    {
        // Copies both settings and releases the mutex before using them, so a look-up may call
        // back into this class without locking mockMutex twice.
        std::lock_guard lock(mockMutex);
        lookup = assetLookup();
        root = cacheRoot();
    }
    // An installed look-up has the last word: when it finds nothing, the cache folder and the
    // bundle are not tried here.
    if (lookup) return lookup(path);
    // A downloaded asset takes the place of the one shipped with the application.
    if (root) {
        std::string bytes;
        if (platform::readFile(*root / path, bytes)) return bytes;
    }
    return platform::Bundle::main().contentsOfResource(path);
}

std::shared_ptr<XKMockedResponse> XKMockedResponse::create(std::string serviceAndMethod, platform::Value parameters, bool matchAny,
                                                           const std::string& responseFilename) {
    auto m = std::make_shared<XKMockedResponse>();
    m->serviceAndMethod = std::move(serviceAndMethod);
    m->parameters = parameters.isArray() ? std::move(parameters) : platform::Value(platform::Array{});
    m->matchAnyParameters = matchAny;
    auto bytes = localAssetForPath(responseFilename);
    // An unreadable file still yields a mock that can be enabled and matched, with response and
    // metadata left null.
    if (!bytes) {
        platform::logWarning("Failed loading mocked response: \"%s\"", responseFilename.c_str());
        return m;
    }
    platform::Error error;
    auto decoded = xkDecodeJsonValue(*bytes, &error);
    if (decoded && decoded->isDictionary()) {
        const platform::Value* r = decoded->find("response");
        const platform::Value* md = decoded->find("metadata");
        if (r && r->isDictionary()) m->response = *r;
        if (md && md->isDictionary()) m->metadata = *md;
    }
    return m;
}

void XKMockedResponse::enable() {
    std::lock_guard lock(mockMutex);
    auto& v = enabledMocks();
    auto self = sharedAs<XKMockedResponse>();
    // Removing first keeps a mock on the list only once and moves it to the end when enabled
    // again; order matters because the first match wins.
    v.erase(std::remove(v.begin(), v.end(), self), v.end());
    v.push_back(self);
}

void XKMockedResponse::disable() {
    std::lock_guard lock(mockMutex);
    auto& v = enabledMocks();
    auto self = sharedAs<XKMockedResponse>();
    v.erase(std::remove(v.begin(), v.end(), self), v.end());
}

std::shared_ptr<XKMockedResponse> XKMockedResponse::mockedResponseForCommand(const XKCommand& command) {
    const std::string key = command.serviceName + "." + command.methodName;
    std::lock_guard lock(mockMutex);
    for (const auto& m : enabledMocks()) {
        if (m->serviceAndMethod != key) continue;
        if (m->matchAnyParameters) return m;
        const std::size_t mine = m->parameters.size(), theirs = command.parameters.size();
        // Two empty lists match on size alone; otherwise the values must be equal.
        if ((mine == 0 && theirs == 0) || m->parameters == command.parameters) return m;
    }
    return nullptr;
}

void XKResponseLogger::logResponseWithService(const std::string& service, const std::string& method, double ms, bool timedOut,
                                              bool isError, bool batched) {
    auto& stats = responses[service + "." + method];
    if (!stats) stats = std::make_shared<XKResponseStats>();
    stats->lastTime = ms;
    stats->lastTimedOut = timedOut;
    stats->lastWasError = isError;
    stats->lastWasBatched = batched;
    // A timed-out call counts as a timeout even when isError is set too, and neither kind touches
    // the average.
    if (timedOut) {
        ++stats->timeouts;
    } else if (isError) {
        ++stats->errors;
    } else {
        if (batched) ++stats->batchedCalls;
        const double n = stats->successfulRequests;
        // Running mean over successful calls: with n = 2, an average of 100 and a new time of 160
        // it becomes (200 + 160) / 3 = 120. The count is raised afterwards because n must be the
        // old one.
        stats->averageTime = n == 0 ? ms : (stats->averageTime * n + ms) / (n + 1);
        ++stats->successfulRequests;
    }
}
