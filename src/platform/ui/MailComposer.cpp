/*
 * Routes mail composing to one process-wide backend. Presenting hands the controller to that
 * backend, dismissing passes it on again, and the end of composing comes back through
 * finishWithResult, which tells the weakly held delegate if it still exists. The recording backend
 * enters the same path from finishLast.
 */
#include "platform/ui/MailComposer.h"

#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(MailComposeViewController, ViewController)

namespace {
std::shared_ptr<MailComposeBackend>& installed() {
    static std::shared_ptr<MailComposeBackend> b;
    return b;
}
}  // namespace

bool MailComposeViewController::canSendMail() {
    const auto& b = installed();
    return b && b->canSendMail();
}

std::shared_ptr<MailComposeBackend> MailComposeViewController::setBackend(std::shared_ptr<MailComposeBackend> backend) {
    // The old backend is moved out before the slot is overwritten, so it reaches the caller alive.
    auto previous = std::move(installed());
    installed() = std::move(backend);
    return previous;
}

std::shared_ptr<MailComposeBackend> MailComposeViewController::backend() { return installed(); }

void MailComposeViewController::presentModally(bool animated) {
    // The local copy keeps the backend alive even if another is installed during present.
    auto b = installed();
    if (!b) {
        logInfo("Mail composer: not available");
        return;
    }
    b->present(sharedAs<MailComposeViewController>(), animated);
}

void MailComposeViewController::dismissModally(bool animated) {
    if (auto b = installed()) b->dismiss(*this, animated);
}

void MailComposeViewController::finishWithResult(MailComposeResult result, const std::optional<Error>& error) {
    auto self = sharedAs<MailComposeViewController>();  // the delegate may let it go
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinish(*this, result, error);
}

void RecordingMailComposeBackend::finishLast(MailComposeResult result) {
    if (presented.empty()) return;
    // A copy, not a reference, because the delegate may change the list during the callback.
    auto composer = presented.back();
    std::optional<Error> error;
    if (result == MailComposeResult::Failed) error = Error::withDescription("MailComposeErrorDomain", 1, "The message could not be sent.");
    composer->finishWithResult(result, error);
}

}  // namespace platform::ui
