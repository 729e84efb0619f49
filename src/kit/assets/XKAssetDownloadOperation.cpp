/*
 * Fetches one file over HTTP and stores it in the caches folder. The factory functions build the
 * request address and the local path; main sends the request, and handleResult checks the status,
 * inflates gzip data and writes the file before reporting. Each outcome ends in finish, while a
 * cancelled operation reports to neither closure. The completion closures are read without a lock,
 * so they must be set before the operation starts; taskMutex_ guards only the transfer handle
 * shared by main and cancel.
 */
#include "kit/assets/XKAssetDownloadOperation.h"

#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Compression.h"
#include "platform/Paths.h"

PLATFORM_CLASS_IMPL(XKAssetDownloadOperation, XKAssetOperation)

namespace fs = std::filesystem;

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. The percent sign is
// not in the kept set, so text must arrive unescaped: "%20" would turn into "%2520".
std::string XKAssetDownloadOperation::escapeURL(const std::string& text) {
    static const char* hexDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps bytes of 128 and above positive, so both table indexes below stay
    // within 0 to 15.
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          c == '.' || c == '~' || c == ':' || c == '/' || c == '?' || c == '=';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // gives 2 and 0 and becomes "%20".
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 15]);
        }
    }
    return out;
}

std::shared_ptr<XKAssetDownloadOperation> XKAssetDownloadOperation::createWithImagePath(const std::string& assetPath, const std::string& cdnURL,
                                                                                        const std::optional<std::string>& cacheBust,
                                                                                        const fs::path& cachesDir, Transport transport) {
    return createWithURL(assetPath, cdnURL + assetPath, cacheBust, cachesDir, std::move(transport));
}

std::shared_ptr<XKAssetDownloadOperation> XKAssetDownloadOperation::createWithURL(const std::string& assetPath, const std::string& url,
                                                                                  const std::optional<std::string>& cacheBust,
                                                                                  const fs::path& cachesDir, Transport transport) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<XKAssetDownloadOperation> op(new XKAssetDownloadOperation());
    op->transport_ = std::move(transport);
    // The query is added before escaping; this works because "?" and "=" are kept as they are.
    // With the checksum "ab12" the address ends in "?cb=ab12".
    op->url_ = escapeURL(url + "?cb=" + cacheBust.value_or("(null)"));
    op->prepareForAssetDownloadWithPath(assetPath, cachesDir);
    return op;
}

std::shared_ptr<XKAssetDownloadOperation> XKAssetDownloadOperation::createForUnmappedURL(const std::string& url, const std::string& folder,
                                                                                         const fs::path& cachesDir, Transport transport) {
    std::shared_ptr<XKAssetDownloadOperation> op(new XKAssetDownloadOperation());
    op->transport_ = std::move(transport);
    // This address is sent as given, without escapeURL, so the caller must supply it already
    // escaped.
    op->url_ = url;
    // The query and fragment are cut off first, so that a slash inside them is not taken for a
    // path separator. "pics/a.png?w=2/3" leaves "pics/a.png", whose last component is "a.png".
    std::string last = url.substr(0, url.find_first_of("?#"));
    while (!last.empty() && last.back() == '/') last.pop_back();
    last = last.substr(last.find_last_of('/') == std::string::npos ? 0 : last.find_last_of('/') + 1);
    op->prepareForAssetDownloadWithPath(folder.empty() ? last : folder + "/" + last, cachesDir);
    return op;
}

void XKAssetDownloadOperation::prepareForAssetDownloadWithPath(const std::string& path, const fs::path& cachesDir) {
    // Set even when the path is refused, because the error message in main names it.
    assetPath_ = path;
    // A name from the server never leaves the caches folder.
    if (!platform::isSafeRelativePath(path)) return;
    fs::path local = cachesDir / path;
    // The file is stored inflated, so the name loses its suffix: "maps/index.json.gz" is kept as
    // "maps/index.json".
    if (local.extension() == ".gz") local.replace_extension();
    localFilePath_ = local;
    // A failure here is ignored on purpose of the later steps: handleResult creates the folder
    // again, and a failed write is reported there.
    std::error_code ec;
    fs::create_directories(local.parent_path(), ec);
}

void XKAssetDownloadOperation::setCompletionBlockWithSuccess(XKAssetDownloadSuccessBlock success, XKAssetDownloadFailureBlock failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void XKAssetDownloadOperation::cancel() {
    XKAssetOperation::cancel();
    {
        // main assigns task_ under the same mutex, so a cancel from another thread sees the handle
        // either before or after the assignment, not in the middle of it.
        std::lock_guard lock(taskMutex_);
        task_.cancel();
    }
    // A cancelled transfer reports nothing; the operation ends here.
    if (isExecuting()) finish();
}

void XKAssetDownloadOperation::main() {
    auto loop = transport_.loop ? transport_.loop : platform::MainLoop::mainShared();
    // An empty local path is the mark left by prepareForAssetDownloadWithPath for a refused path.
    // The failure is posted to the loop, where transfer results arrive too, so no request is sent
    // and callers see one kind of delivery.
    if (localFilePath_.empty()) {
        auto self = std::static_pointer_cast<XKAssetDownloadOperation>(shared_from_this());
        loop->post([self] {
            self->reportFailure(platform::Error::withDescription(kErrorDomain, UnsafePath, "Refused asset path: " + self->assetPath_));
        });
        return;
    }
    platform::HttpRequest request;
    request.url = url_;
    request.timeout = transport_.timeout;
    request.stallTimeout = transport_.stallTimeout;
    request.maxResponseSize = transport_.maxResponseSize;
    platform::HttpClient& http = transport_.http ? *transport_.http : platform::HttpClient::shared();
    // The operation keeps itself alive until the transfer reports.
    auto self = std::static_pointer_cast<XKAssetDownloadOperation>(shared_from_this());
    // Held across send as well as the assignment, so a cancel arriving meanwhile waits until task_
    // refers to the real transfer.
    std::lock_guard lock(taskMutex_);
    task_ = http.send(std::move(request), [self](platform::HttpResult result) { self->handleResult(std::move(result)); }, loop);
}

void XKAssetDownloadOperation::reportFailure(const platform::Error& error) {
    // Cancelling silences the closure but not finish, which must still run for the operation to
    // end.
    if (!isCancelled() && failure_) failure_(std::static_pointer_cast<XKAssetDownloadOperation>(shared_from_this()), error);
    finish();
}

void XKAssetDownloadOperation::handleResult(platform::HttpResult result) {
    if (isCancelled()) {
        finish();
        return;
    }
    if (result.error) {
        reportFailure(*result.error);
        return;
    }
    // A result with neither an error nor a response gets status 0, which falls outside 200 to 299
    // and is reported as BadStatus.
    const long status = result.response ? result.response->status : 0;
    if (status < 200 || status > 299) {
        platform::Dictionary info{{platform::Error::kLocalizedDescriptionKey, "Request failed with status " + std::to_string(status)},
                                  {"status", static_cast<std::int64_t>(status)},
                                  {"url", url_}};
        reportFailure(platform::Error(kErrorDomain, BadStatus, std::move(info)));
        return;
    }
    if (!success_) {
        finish();
        return;
    }
    const std::string& body = result.response->body;
    // Points at whichever bytes go to disk, so a plain body is written without being copied.
    const std::string* toWrite = &body;
    std::string inflated;
    if (body.size() > 1 && platform::compression::isGzip(body)) {
        // The size limit applies to the inflated data too, so a small compressed body cannot grow
        // past what the transport allows.
        auto out = platform::compression::inflate(body, transport_.maxResponseSize);
        // A body that claims gzip but does not inflate would leave a stale or missing file
        // recorded as current: report it.
        if (!out) {
            reportFailure(platform::Error::withDescription(kErrorDomain, InflateFailed, "Could not inflate " + assetPath_));
            return;
        }
        inflated.assign(out->begin(), out->end());
        toWrite = &inflated;
    }
    std::error_code ec;
    // The folder may have been removed since the operation was prepared.
    fs::create_directories(localFilePath_.parent_path(), ec);
    if (!platform::writeFileAtomically(localFilePath_, *toWrite)) {
        reportFailure(platform::Error::withDescription(kErrorDomain, WriteFailed, "Could not write " + localFilePath_.string()));
        return;
    }
    // The closure gets the body as received, possibly still gzip data, while the file holds the
    // inflated form. XKAssetManager relies on this when it compares the body with the index's
    // checksum.
    success_(std::static_pointer_cast<XKAssetDownloadOperation>(shared_from_this()), body);
    finish();
}
