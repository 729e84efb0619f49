/*
 * Plays the social network's part entirely in memory. A request draws its outcome from the queue
 * while it is being called and posts its completion to the main loop, so outcomes are handed out
 * in call order whenever the completions run. Both ways of opening a session meet in
 * finishOpening, which settles the session before it tells the caller. The queue, the counters and
 * the kept posts and photos belong to one object for the whole process, so they carry over between
 * uses until resetForTesting clears them.
 */
#include "game/social/QVSocialNetworkClient.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

bool QVSocialNetworkSession::hasPermission(const std::string& p) const {
    return std::find(permissions_.begin(), permissions_.end(), p) != permissions_.end();
}

// This is the same object that local() returns, so an outcome queued through local() meets the
// next request made through shared().
QVSocialNetworkClient& QVSocialNetworkClient::shared() { return QVLocalSocialNetworkClient::local(); }

QVLocalSocialNetworkClient& QVLocalSocialNetworkClient::local() {
    static QVLocalSocialNetworkClient client;
    return client;
}

// Numbering starts again, so the next granted dialog gives "local-token-1". Completions already
// posted are not withdrawn and still run with the outcome they drew.
void QVLocalSocialNetworkClient::resetForTesting() {
    outcomes_.clear();
    tokensIssued_ = 0;
    loginDialogs_ = 0;
    posts_.clear();
    photos_.clear();
}

// First in, first out: with Closed and Cancelled queued, the first request is closed, the second
// cancelled and the third granted.
QVLocalSocialNetworkClient::Outcome QVLocalSocialNetworkClient::nextOutcome() {
    if (outcomes_.empty()) return Outcome::Granted;
    const Outcome o = outcomes_.front();
    outcomes_.pop_front();
    return o;
}

// Outcomes without a branch here keep the default category Other, and the user message stays empty
// in every case.
QVSocialNetworkError QVLocalSocialNetworkClient::errorFor(Outcome outcome) {
    QVSocialNetworkError e;
    if (outcome == Outcome::Cancelled) e.category = QVSocialErrorCategory::UserCancelled;
    else if (outcome == Outcome::ReopenSession) e.category = QVSocialErrorCategory::ReopenSession;
    return e;
}

namespace {
// Completions never run inside the request, as an outside client's never do.
void later(std::function<void()> fn) { platform::MainLoop::main().post(std::move(fn)); }
}  // namespace

void QVLocalSocialNetworkClient::openWithLoginDialog(const std::shared_ptr<QVSocialNetworkSession>& session, OpenCompletion completion) {
    ++loginDialogs_;
    // The state changes before the call returns, so the caller sees Opening until the posted
    // completion runs.
    session->setState(QVSocialSessionState::Opening);
    const Outcome outcome = nextOutcome();
    std::string token;
    // A number is spent only when the session will open: granted, cancelled, granted gives tokens
    // 1 and 2, with no gap for the cancelled one.
    if (outcome == Outcome::Granted || outcome == Outcome::WithoutPublishActions) token = "local-token-" + std::to_string(++tokensIssued_);
    platform::logInfo("Social network (local stand-in): log-in dialog, no network");
    // The lambda holds the session by shared pointer, so it lives until the completion has run
    // even if the caller lets go of it.
    later([session, outcome, token, completion = std::move(completion)] {
        const double now = platform::MainLoop::main().clock()->wallTime();
        // The lifetime counts from the turn that completes the log-in, not from the request: 60 *
        // 86400 is 5184000 seconds after now.
        finishOpening(session, outcome, {token, {"publish_actions"}, platform::Date::fromUnix(now + kTokenLifetimeSeconds)}, completion);
    });
}

void QVLocalSocialNetworkClient::openFromToken(const std::shared_ptr<QVSocialNetworkSession>& session, const QVSocialTokenData& token,
                                               OpenCompletion completion) {
    session->setState(QVSocialSessionState::CreatedTokenLoaded);
    const Outcome outcome = nextOutcome();
    // The token data is captured by value because the caller's reference may be gone by the later
    // turn; its own expiration and permissions are used unchanged.
    later([session, outcome, token, completion = std::move(completion)] { finishOpening(session, outcome, token, completion); });
}

void QVLocalSocialNetworkClient::finishOpening(const std::shared_ptr<QVSocialNetworkSession>& session, Outcome outcome,
                                               const QVSocialTokenData& granted, const OpenCompletion& completion) {
    switch (outcome) {
        case Outcome::Granted:
        case Outcome::WithoutPublishActions:
            session->setToken(granted.token, granted.expiration);
            // Opening replaces the list the session was created with, so without publish actions
            // the session is open but holds no permissions.
            session->setPermissions(outcome == Outcome::Granted ? granted.permissions : std::vector<std::string>{});
            session->setState(QVSocialSessionState::Open);
            completion(session->state(), std::nullopt);
            return;
        // A closed opening carries no error, so the caller has to look at the state to tell it
        // from success.
        case Outcome::Closed:
            session->setState(QVSocialSessionState::Closed);
            completion(session->state(), std::nullopt);
            return;
        // Cancelled, ReopenSession and OtherError end here; the state is set before the
        // completion, so both agree when the caller looks.
        default:
            session->setState(QVSocialSessionState::ClosedLoginFailed);
            completion(session->state(), errorFor(outcome));
            return;
    }
}

void QVLocalSocialNetworkClient::requestPublishPermissions(const std::shared_ptr<QVSocialNetworkSession>& session,
                                                           const std::vector<std::string>& permissions, Completion completion) {
    const Outcome outcome = nextOutcome();
    later([session, outcome, permissions, completion = std::move(completion)] {
        if (outcome == Outcome::Granted) {
            // New names are added to those already held: a session with A that asks for A and B
            // ends with A, B.
            auto held = session->permissions();
            for (const auto& p : permissions)
                if (!session->hasPermission(p)) held.push_back(p);
            session->setPermissions(std::move(held));
            completion(std::nullopt);
        } else if (outcome == Outcome::WithoutPublishActions || outcome == Outcome::Closed) {
            // Declining is not an error here, so the caller must check hasPermission on the
            // session rather than rely on the missing error.
            completion(std::nullopt);
        } else {
            completion(errorFor(outcome));
        }
    });
}

void QVLocalSocialNetworkClient::postGraphObject(const std::shared_ptr<QVSocialNetworkSession>&, const std::string& graphPath,
                                                 const platform::Dictionary& object, Completion completion) {
    const Outcome outcome = nextOutcome();
    // The other outcomes, Closed and WithoutPublishActions among them, count as success for a
    // post.
    const bool fails = outcome == Outcome::Cancelled || outcome == Outcome::ReopenSession || outcome == Outcome::OtherError;
    if (!fails) {
        // The post is kept during the call, so posts() already shows it before the completion
        // runs.
        posts_.push_back({graphPath, object});
        platform::logInfo("Social network (local stand-in): posted to %s, kept on this device", graphPath.c_str());
    }
    later([outcome, fails, completion = std::move(completion)] { completion(fails ? std::optional(errorFor(outcome)) : std::nullopt); });
}

void QVLocalSocialNetworkClient::uploadPhoto(const std::shared_ptr<QVSocialNetworkSession>&, const platform::ImagePtr& image,
                                             Completion completion) {
    const Outcome outcome = nextOutcome();
    // The outcome is drawn first, so a null image still uses one up; with Granted drawn, it fails
    // with category Other.
    const bool fails = !image || outcome == Outcome::Cancelled || outcome == Outcome::ReopenSession || outcome == Outcome::OtherError;
    if (!fails) {
        photos_.push_back({image->pixelWidth(), image->pixelHeight()});
        platform::logInfo("Social network (local stand-in): photo %dx%d kept on this device", image->pixelWidth(), image->pixelHeight());
    }
    later([outcome, fails, completion = std::move(completion)] { completion(fails ? std::optional(errorFor(outcome)) : std::nullopt); });
}

void QVLocalSocialNetworkClient::closeAndClearToken(const std::shared_ptr<QVSocialNetworkSession>& session) {
    if (!session) return;
    // The permissions stay as they were; only the token, its expiration and the state change, at
    // once and without drawing an outcome.
    session->setToken({}, {});
    session->setState(QVSocialSessionState::Closed);
}
