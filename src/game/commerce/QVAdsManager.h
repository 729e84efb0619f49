#pragma once
// The rewarded-video and offer-wall glue: one manager for the process starts the ads client after
// the first successful log-in, opens the video or the wall on request, keeps the latest campaign
// information and turns the client's callbacks into broadcaster events. It adds no gold itself:
// a finished video makes the game ask for a player sync.
//
// The client here is a local stand-in: it reaches no network and shows nothing; its outcomes are
// delivered on later turns of the main loop (by default one campaign of 10 credits, and a watched
// video finishing with them), and tests queue others.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "game/core/QVShellEvents.h"

class QVAdsCampaignInfo {
public:
    // Every figure 0 when its key is missing or the dictionary is not one.
    static std::shared_ptr<QVAdsCampaignInfo> initWithDictionary(const platform::Value& dictionary);

    std::int32_t numberAvailableCampaigns() const { return numberAvailableCampaigns_; }
    std::int32_t totalNumberCredits() const { return totalNumberCredits_; }
    std::int32_t firstCampaignCredits() const { return firstCampaignCredits_; }
    bool campaignAvailable() const { return numberAvailableCampaigns_ > 0; }

private:
    std::int32_t numberAvailableCampaigns_ = 0, totalNumberCredits_ = 0, firstCampaignCredits_ = 0;
};

// What the ads client tells its delegate.
struct QVAdsClientDelegate {
    virtual ~QVAdsClientDelegate() = default;
    virtual void videoServiceDidStart(const platform::Value& campaign) = 0;
    virtual void videoServiceDidFailToStart(const platform::Error& error) = 0;
    virtual void didFinishWatchAd(const platform::Value& info) = 0;
    virtual void noMoreOffers() = 0;
    virtual void videoWindowWillOpen() = 0;
    virtual void videoWindowDidClose() = 0;
    virtual void offerWallDidClose() = 0;
};

class QVAdsClient {
public:
    virtual ~QVAdsClient() = default;
    virtual void startRewardedVideo(const std::string& key, const std::string& userId, std::weak_ptr<QVAdsClientDelegate> delegate,
                                    const platform::Dictionary& parameters) = 0;
    // Presented over the application window's root view.
    virtual void showRewardedVideo() = 0;
    virtual void showOfferWall(const std::string& key, const std::string& userId, std::weak_ptr<QVAdsClientDelegate> delegate,
                               bool useLocation, const platform::Dictionary& parameters) = 0;
};

class QVLocalAdsClient : public QVAdsClient {
public:
    using Outcome = std::function<void(QVAdsClientDelegate&)>;
    static constexpr std::int32_t kDefaultCredits = 10;

    void startRewardedVideo(const std::string& key, const std::string& userId, std::weak_ptr<QVAdsClientDelegate> delegate,
                            const platform::Dictionary& parameters) override;
    void showRewardedVideo() override;
    void showOfferWall(const std::string& key, const std::string& userId, std::weak_ptr<QVAdsClientDelegate> delegate, bool useLocation,
                       const platform::Dictionary& parameters) override;

    // The next start's outcome, and the next videos' (each taken once; the defaults when none).
    std::deque<Outcome> startOutcomes;
    std::deque<Outcome> videoOutcomes;
    int starts = 0, videosShown = 0, offerWallsShown = 0;
    std::string startedKey, startedUserId;

private:
    void deliver(Outcome outcome);
    std::weak_ptr<QVAdsClientDelegate> delegate_;
};

class QVAdsManager : public QVAdsClientDelegate, public std::enable_shared_from_this<QVAdsManager> {
public:
    // Made once, never released: it survives game restarts.
    static std::shared_ptr<QVAdsManager> sharedInstance();

    // Starts the ads client with the server settings' key and the user id; later calls do nothing.
    void initialize();
    void showVideo();
    void showOfferWall();
    bool initialized() const { return initialized_; }
    const std::shared_ptr<QVAdsCampaignInfo>& campaignInfo() const { return campaignInfo_; }
    // Stores the info and broadcasts it, null included.
    void setCampaignInfo(std::shared_ptr<QVAdsCampaignInfo> info);

    const std::shared_ptr<QVAdsClient>& client() const { return client_; }
    void setClient(std::shared_ptr<QVAdsClient> client) { client_ = std::move(client); }
    // Not started, no campaign info, a fresh local client.
    void resetForTesting();

    void videoServiceDidStart(const platform::Value& campaign) override;
    void videoServiceDidFailToStart(const platform::Error& error) override;
    void didFinishWatchAd(const platform::Value& info) override;
    void noMoreOffers() override;
    void videoWindowWillOpen() override;
    void videoWindowDidClose() override;
    void offerWallDidClose() override;

private:
    bool initialized_ = false;
    std::shared_ptr<QVAdsCampaignInfo> campaignInfo_;
    std::shared_ptr<QVAdsClient> client_ = std::make_shared<QVLocalAdsClient>();
};
