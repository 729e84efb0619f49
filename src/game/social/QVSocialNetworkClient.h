#pragma once
// What the account manager asks of the social network's client on the device: sessions opened by a
// log-in dialog or from a stored token, publish permissions, graph posts and photo uploads.
// `QVLocalSocialNetworkClient` is the only client: no network and no dialog. Each request completes
// on a later main-loop turn with the next outcome a test queued, by default a granted log-in whose
// token is "local-token-<n>" (n counts from 1 in the process) valid 60 days on the loop's clock;
// posts and pictures succeed and are kept and logged.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ImageTransforms.h"
#include "platform/Value.h"

enum class QVSocialSessionState { Created, CreatedTokenLoaded, Opening, Open, OpenTokenExtended, ClosedLoginFailed, Closed };

enum class QVSocialErrorCategory { ReopenSession, UserCancelled, Other };

struct QVSocialNetworkError {
    QVSocialErrorCategory category = QVSocialErrorCategory::Other;
    bool shouldNotifyUser = false;
    std::string userMessage;
};

class QVSocialNetworkSession {
public:
    QVSocialNetworkSession(std::string appId, std::vector<std::string> permissions)
        : appId_(std::move(appId)), permissions_(std::move(permissions)) {}

    QVSocialSessionState state() const { return state_; }
    bool isOpen() const { return state_ == QVSocialSessionState::Open || state_ == QVSocialSessionState::OpenTokenExtended; }
    const std::string& appId() const { return appId_; }
    const std::string& accessToken() const { return accessToken_; }
    const std::vector<std::string>& permissions() const { return permissions_; }
    bool hasPermission(const std::string& p) const;
    const platform::Date& expirationDate() const { return expiration_; }

    // The client's side: set as the session moves.
    void setState(QVSocialSessionState s) { state_ = s; }
    void setToken(std::string token, platform::Date expiration) {
        accessToken_ = std::move(token);
        expiration_ = expiration;
    }
    void setPermissions(std::vector<std::string> p) { permissions_ = std::move(p); }

private:
    std::string appId_;
    std::vector<std::string> permissions_;
    QVSocialSessionState state_ = QVSocialSessionState::Created;
    std::string accessToken_;
    platform::Date expiration_;
};

// A token the game server keeps, to open a session without a dialog.
struct QVSocialTokenData {
    std::string token;
    std::vector<std::string> permissions;
    platform::Date expiration;
};

class QVSocialNetworkClient {
public:
    using OpenCompletion = std::function<void(QVSocialSessionState, const std::optional<QVSocialNetworkError>&)>;
    using Completion = std::function<void(const std::optional<QVSocialNetworkError>&)>;

    virtual ~QVSocialNetworkClient() = default;
    static QVSocialNetworkClient& shared();

    // The completions run on the main thread, never inside the call.
    virtual void openWithLoginDialog(const std::shared_ptr<QVSocialNetworkSession>& session, OpenCompletion completion) = 0;
    virtual void openFromToken(const std::shared_ptr<QVSocialNetworkSession>& session, const QVSocialTokenData& token,
                               OpenCompletion completion) = 0;
    virtual void requestPublishPermissions(const std::shared_ptr<QVSocialNetworkSession>& session,
                                           const std::vector<std::string>& permissions, Completion completion) = 0;
    virtual void postGraphObject(const std::shared_ptr<QVSocialNetworkSession>& session, const std::string& graphPath,
                                 const platform::Dictionary& object, Completion completion) = 0;
    virtual void uploadPhoto(const std::shared_ptr<QVSocialNetworkSession>& session, const platform::ImagePtr& image,
                             Completion completion) = 0;
    // Closes the session and forgets its token.
    virtual void closeAndClearToken(const std::shared_ptr<QVSocialNetworkSession>& session) = 0;
};

class QVLocalSocialNetworkClient : public QVSocialNetworkClient {
public:
    // What the next request meets.
    enum class Outcome { Granted, WithoutPublishActions, Closed, Cancelled, ReopenSession, OtherError };
    static constexpr double kTokenLifetimeSeconds = 60.0 * 86400.0;

    static QVLocalSocialNetworkClient& local();

    void queueOutcome(Outcome outcome) { outcomes_.push_back(outcome); }

    void openWithLoginDialog(const std::shared_ptr<QVSocialNetworkSession>& session, OpenCompletion completion) override;
    void openFromToken(const std::shared_ptr<QVSocialNetworkSession>& session, const QVSocialTokenData& token,
                       OpenCompletion completion) override;
    void requestPublishPermissions(const std::shared_ptr<QVSocialNetworkSession>& session, const std::vector<std::string>& permissions,
                                   Completion completion) override;
    void postGraphObject(const std::shared_ptr<QVSocialNetworkSession>& session, const std::string& graphPath,
                         const platform::Dictionary& object, Completion completion) override;
    void uploadPhoto(const std::shared_ptr<QVSocialNetworkSession>& session, const platform::ImagePtr& image,
                     Completion completion) override;
    void closeAndClearToken(const std::shared_ptr<QVSocialNetworkSession>& session) override;

    struct Post {
        std::string graphPath;
        platform::Dictionary object;
    };
    struct Photo {
        std::int32_t pixelWidth = 0, pixelHeight = 0;
    };
    const std::vector<Post>& posts() const { return posts_; }
    const std::vector<Photo>& photos() const { return photos_; }
    std::int32_t loginDialogsShown() const { return loginDialogs_; }
    void resetForTesting();

private:
    Outcome nextOutcome();
    static QVSocialNetworkError errorFor(Outcome outcome);
    // Ends an opening as the outcome says: open with the granted token, closed, or failed.
    static void finishOpening(const std::shared_ptr<QVSocialNetworkSession>& session, Outcome outcome, const QVSocialTokenData& granted,
                              const OpenCompletion& completion);

    std::deque<Outcome> outcomes_;
    std::int64_t tokensIssued_ = 0;
    std::int32_t loginDialogs_ = 0;
    std::vector<Post> posts_;
    std::vector<Photo> photos_;
};
