#pragma once
// The mail composer. Linux has no mail account to send from: without a backend `canSendMail` is
// false and presenting only logs "Mail composer: not available". Tests put in a backend that
// records what was composed and ends it sent, cancelled or failed. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewController;

struct MailComposeViewControllerDelegate {
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& /*controller*/, MailComposeResult /*result*/,
                                                const std::optional<Error>& /*error*/) {}
};

// Where a presented composer goes.
class MailComposeBackend {
public:
    virtual ~MailComposeBackend() = default;
    virtual bool canSendMail() const = 0;
    virtual void present(const std::shared_ptr<MailComposeViewController>& composer, bool animated) = 0;
    virtual void dismiss(MailComposeViewController& /*composer*/, bool /*animated*/) {}
};

class MailComposeViewController : public ViewController {
    PLATFORM_CLASS(MailComposeViewController)
public:
    static std::shared_ptr<MailComposeViewController> create() { return platform::makeObject<MailComposeViewController>(); }

    // False unless a backend that can send is installed.
    static bool canSendMail();
    // Replaces the backend (null: none). Returns the previous one.
    static std::shared_ptr<MailComposeBackend> setBackend(std::shared_ptr<MailComposeBackend> backend);
    static std::shared_ptr<MailComposeBackend> backend();

    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setToRecipients(std::vector<std::string> to) { to_ = std::move(to); }
    const std::string& subject() const { return subject_; }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return html_; }
    void setMessageBody(std::string body, bool isHTML) {
        body_ = std::move(body);
        html_ = isHTML;
    }

    // Hands the composer to the backend; logged only without one.
    void presentModally(bool animated);
    void dismissModally(bool animated);
    // The backend's end of the composing: tells the delegate.
    void finishWithResult(MailComposeResult result, const std::optional<Error>& error = std::nullopt);

private:
    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::vector<std::string> to_;
    std::string subject_, body_;
    bool html_ = false;
};

// For tests: can send, keeps every composer presented; `finishLast` ends the newest one.
class RecordingMailComposeBackend : public MailComposeBackend {
public:
    bool canSendMail() const override { return true; }
    void present(const std::shared_ptr<MailComposeViewController>& composer, bool) override { presented.push_back(composer); }
    void dismiss(MailComposeViewController&, bool) override { ++dismissals; }
    void finishLast(MailComposeResult result);

    std::vector<std::shared_ptr<MailComposeViewController>> presented;
    int dismissals = 0;
};

}  // namespace platform::ui
