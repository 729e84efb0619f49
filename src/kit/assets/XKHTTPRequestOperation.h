#pragma once
// One plain GET of an asset path below a content-server address. It ends with the response body,
// with the transport's error, or, when cancelled, with the cancellation error, and reports once.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/assets/XKAssetOperation.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"

class XKHTTPRequestOperation : public XKAssetOperation {
    PLATFORM_CLASS(XKHTTPRequestOperation)
public:
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr std::int64_t kCancelledCode = -999;
    static constexpr const char* kFailingURLKey = "NSErrorFailingURLKey";

    using Success = std::function<void(const std::shared_ptr<XKHTTPRequestOperation>&, const std::string& body)>;
    using Failure = std::function<void(const std::shared_ptr<XKHTTPRequestOperation>&, const platform::Error&)>;

    static std::shared_ptr<XKHTTPRequestOperation> create(std::string assetPath, std::string baseCDNURL,
                                                          std::shared_ptr<platform::HttpClient> http = nullptr,
                                                          std::shared_ptr<platform::MainLoop> loop = nullptr);

    const std::string& assetPath() const { return assetPath_; }
    const std::string& baseCDNURL() const { return baseCDNURL_; }
    std::string fullURL() const { return baseCDNURL_ + "/" + assetPath_; }

    // Reports on the loop; a status outside 200..299 is an error.
    void setCompletionBlockWithSuccess(Success success, Failure failure);
    std::optional<platform::HttpResponse> response() const;
    std::optional<platform::Error> error() const;

    void cancel() override;

protected:
    void main() override;

private:
    XKHTTPRequestOperation() = default;
    void complete(std::optional<platform::HttpResponse> response, std::optional<platform::Error> error);

    std::string assetPath_, baseCDNURL_;
    std::shared_ptr<platform::HttpClient> http_;
    std::shared_ptr<platform::MainLoop> loop_;
    mutable std::recursive_mutex lock_;
    platform::HttpTask task_;
    Success success_;
    Failure failure_;
    std::optional<platform::HttpResponse> response_;
    std::optional<platform::Error> error_;
    bool reported_ = false;
};
