#pragma once
// One file from the content server into the caches folder. The body is kept in memory (capped),
// inflated when it carries the gzip magic, and written atomically on the main loop before the
// success report; a transfer that stalls ends as a failure.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/assets/XKAssetOperation.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"

class XKAssetDownloadOperation;

// How downloads travel.
struct XKAssetTransport {
    std::shared_ptr<platform::HttpClient> http;  // default: the shared client
    std::shared_ptr<platform::MainLoop> loop;    // default: the main loop
    double stallTimeout = 30;                    // seconds without a byte before the transfer fails
    double timeout = 0;                          // none: a large file on a slow line may take long
    std::size_t maxResponseSize = std::size_t{128} << 20;
};

using XKAssetDownloadSuccessBlock = std::function<void(const std::shared_ptr<XKAssetDownloadOperation>&, const std::string& body)>;
using XKAssetDownloadFailureBlock = std::function<void(const std::shared_ptr<XKAssetDownloadOperation>&, const platform::Error&)>;

class XKAssetDownloadOperation : public XKAssetOperation {
    PLATFORM_CLASS(XKAssetDownloadOperation)
public:
    static constexpr const char* kErrorDomain = "XKAssetDownloadErrorDomain";
    enum ErrorCode {
        BadStatus = 1,      // an HTTP status outside 200..299
        UnsafePath = 2,     // the path would leave the caches folder
        InflateFailed = 3,  // a gzip body that does not inflate
        WriteFailed = 4,    // the file could not be written
    };

    using Transport = XKAssetTransport;

    // The address is cdnURL followed by the asset path; then as the next form.
    static std::shared_ptr<XKAssetDownloadOperation> createWithImagePath(const std::string& assetPath, const std::string& cdnURL,
                                                                         const std::optional<std::string>& cacheBust,
                                                                         const std::filesystem::path& cachesDir, Transport transport = {});
    // The address followed by "?cb=" and the cache-busting text (or "(null)"), percent-escaped.
    static std::shared_ptr<XKAssetDownloadOperation> createWithURL(const std::string& assetPath, const std::string& url,
                                                                   const std::optional<std::string>& cacheBust,
                                                                   const std::filesystem::path& cachesDir, Transport transport = {});
    // A plain GET of the address, stored as the folder joined with the address's last component.
    static std::shared_ptr<XKAssetDownloadOperation> createForUnmappedURL(const std::string& url, const std::string& folder,
                                                                          const std::filesystem::path& cachesDir, Transport transport = {});

    // The escaping of request addresses: everything but unreserved characters, ":", "/", "?"
    // and "=" is percent-escaped as UTF-8.
    static std::string escapeURL(const std::string& text);

    const std::string& assetPath() const { return assetPath_; }
    // Empty when the path was refused.
    const std::filesystem::path& localFilePath() const { return localFilePath_; }
    const std::string& requestURL() const { return url_; }

    // Either closure may be absent. Without a success closure nothing is written.
    void setCompletionBlockWithSuccess(XKAssetDownloadSuccessBlock success, XKAssetDownloadFailureBlock failure);

    void cancel() override;

protected:
    void main() override;

private:
    XKAssetDownloadOperation() = default;
    void prepareForAssetDownloadWithPath(const std::string& path, const std::filesystem::path& cachesDir);
    void handleResult(platform::HttpResult result);
    void reportFailure(const platform::Error& error);

    std::string assetPath_;
    std::filesystem::path localFilePath_;
    std::string url_;
    Transport transport_;
    XKAssetDownloadSuccessBlock success_;
    XKAssetDownloadFailureBlock failure_;
    std::mutex taskMutex_;
    platform::HttpTask task_;
};
