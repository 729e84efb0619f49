/*
 * Fetches one asset over HTTP as a queueable operation. main() sends the request, and its result,
 * or the error posted by cancel(), arrives in complete(), where the first arrival is reported and
 * later ones are ignored. The success or failure block runs before the operation is marked
 * finished, so a queue slot is freed after the report. One recursive lock covers the task, the
 * blocks and the outcome.
 */
#include "kit/assets/XKHTTPRequestOperation.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKHTTPRequestOperation, XKAssetOperation)

std::shared_ptr<XKHTTPRequestOperation> XKHTTPRequestOperation::create(std::string assetPath, std::string baseCDNURL,
                                                                       std::shared_ptr<platform::HttpClient> http,
                                                                       std::shared_ptr<platform::MainLoop> loop) {
    // The constructor is private, so make_shared cannot be used.
    std::shared_ptr<XKHTTPRequestOperation> op(new XKHTTPRequestOperation());
    op->assetPath_ = std::move(assetPath);
    op->baseCDNURL_ = std::move(baseCDNURL);
    op->http_ = std::move(http);
    op->loop_ = loop ? std::move(loop) : platform::MainLoop::mainShared();
    return op;
}

void XKHTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    std::lock_guard lock(lock_);
    // Set these before the outcome arrives; blocks set after the report are never called.
    success_ = std::move(success);
    failure_ = std::move(failure);
}

std::optional<platform::HttpResponse> XKHTTPRequestOperation::response() const {
    std::lock_guard lock(lock_);
    return response_;
}

std::optional<platform::Error> XKHTTPRequestOperation::error() const {
    std::lock_guard lock(lock_);
    return error_;
}

void XKHTTPRequestOperation::main() {
    std::lock_guard lock(lock_);
    // Both methods hold the lock, so a cancel either comes first and is seen here, or comes later
    // and finds the task already stored. The completion it posted ends the operation.
    if (isCancelled()) return;  // cancel() reports
    platform::HttpRequest request;
    request.url = fullURL();
    request.stallTimeout = 30;
    // The callback owns the operation, keeping it alive during the transfer even if its creator
    // lets go.
    auto self = std::static_pointer_cast<XKHTTPRequestOperation>(shared_from_this());
    platform::HttpClient& http = http_ ? *http_ : platform::HttpClient::shared();
    task_ = http.send(std::move(request), [self](platform::HttpResult result) {
        if (result.error) {
            self->complete(std::nullopt, result.error);
        } else if (result.response->status < 200 || result.response->status > 299) {
            // A 404, for example, gives an error with code 404, and response() still returns the
            // reply.
            platform::Dictionary info{{platform::Error::kLocalizedDescriptionKey, "Request failed with status " + std::to_string(result.response->status)},
                                      {kFailingURLKey, self->fullURL()}};
            self->complete(result.response, platform::Error(kURLErrorDomain, result.response->status, std::move(info)));
        } else {
            self->complete(result.response, std::nullopt);
        }
    }, loop_);
}

void XKHTTPRequestOperation::cancel() {
    std::lock_guard lock(lock_);
    if (isFinished() || isCancelled()) return;
    XKAssetOperation::cancel();
    task_.cancel();
    platform::Dictionary info{{platform::Error::kLocalizedDescriptionKey, "cancelled"}};
    // With both parts empty the URL would be a bare "/", so it is left out.
    if (!baseCDNURL_.empty() || !assetPath_.empty()) info.set(kFailingURLKey, fullURL());
    auto self = std::static_pointer_cast<XKHTTPRequestOperation>(shared_from_this());
    platform::Error error(kURLErrorDomain, kCancelledCode, std::move(info));
    // Posted rather than called, so the failure block runs on the loop and not inside the caller's
    // cancel() with the lock held.
    loop_->post([self, error] { self->complete(std::nullopt, error); });
}

void XKHTTPRequestOperation::complete(std::optional<platform::HttpResponse> response, std::optional<platform::Error> error) {
    Success success;
    Failure failure;
    {
        std::lock_guard lock(lock_);
        if (reported_) return;
        reported_ = true;
        response_ = std::move(response);
        error_ = std::move(error);
        // Moved out so that they run without the lock and their captures are released when this
        // call returns.
        success = std::move(success_);
        failure = std::move(failure_);
    }
    auto self = std::static_pointer_cast<XKHTTPRequestOperation>(shared_from_this());
    if (error_) {
        if (failure) failure(self, *error_);
    } else if (success) {
        // Without an error the response is set, as the success path in main() passes it.
        success(self, response_->body);
    }
    // A cancelled operation that never started still ends here.
    if (!isExecuting() && !isFinished()) start();
    finish();
}
