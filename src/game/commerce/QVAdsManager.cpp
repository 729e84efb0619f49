/*
 * Passes requests for videos and the offer wall to an ads client and turns the client's answers
 * into campaign information and broadcaster events. The manager hands itself to the client as a
 * weak delegate; the local client posts each outcome to the main loop, where it calls back into
 * the manager. Campaign answers, good or bad, meet in setCampaignInfo, while a watched ad only
 * sends an event with its credits. The client should be started before a video is shown, since the
 * start is what gives it a delegate.
 */
#include "game/commerce/QVAdsManager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "game/records/QVUserInfo.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKEncoder.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "scenegraph/QVBroadcaster.h"


namespace {

// The entry as a signed 32-bit figure (a number or a number's text, saturated); 0 otherwise.
std::int32_t figure(const platform::Value& dictionary, const char* key) {
    if (!dictionary.isDictionary()) return 0;
    const platform::Value* v = dictionary.dictionary().find(key);
    if (!v) return 0;
    double n = 0;
    if (v->isString()) {
        const std::string& text = v->string();
        char* end = nullptr;
        n = std::strtod(text.c_str(), &end);
        // strtod leaves end at the start when it reads no number, so "gold" gives 0, while "12
        // gold" gives 12 because trailing text is ignored.
        if (end == text.c_str()) return 0;
    } else {
        n = v->doubleValue(0);
    }
    // Only NaN differs from itself. It has to go here, because the clamp would let it through and
    // casting it to an integer is undefined.
    if (!(n == n)) return 0;
    // Clamped while still a double, since casting an out-of-range value is undefined: 3000000000
    // becomes 2147483647. The cast then drops the fraction, so 9.9 gives 9.
    n = std::clamp(n, static_cast<double>(std::numeric_limits<std::int32_t>::min()), static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(n);
}

std::string described(const platform::Value& value) { return XKJsonEncoder::jsonEncodedData(value); }

// One campaign that is both the first and the whole, so both credit figures are equal; the keys
// are those initWithDictionary reads.
platform::Value campaignOf(std::int32_t credits) {
    return platform::Value(platform::Dictionary{{"numberAvailableCampaigns", platform::Value(1LL)},
                                                {"totalNumberCredits", platform::Value(static_cast<long long>(credits))},
                                                {"firstCampaignCredits", platform::Value(static_cast<long long>(credits))}});
}

}  // namespace

// --- campaign info --------------------------------------------------------------------------------

std::shared_ptr<QVAdsCampaignInfo> QVAdsCampaignInfo::initWithDictionary(const platform::Value& dictionary) {
    auto info = std::make_shared<QVAdsCampaignInfo>();
    info->numberAvailableCampaigns_ = figure(dictionary, "numberAvailableCampaigns");
    info->totalNumberCredits_ = figure(dictionary, "totalNumberCredits");
    info->firstCampaignCredits_ = figure(dictionary, "firstCampaignCredits");
    return info;
}

// --- the local client -----------------------------------------------------------------------------

void QVLocalAdsClient::deliver(Outcome outcome) {
    // Later loop turns, as a real client answers.
    platform::MainLoop::main().post([delegate = delegate_, outcome = std::move(outcome)] {
        // The task holds its own weak copy of the delegate, taken when it was posted: a later
        // change of delegate_ does not redirect it, and a delegate that has gone by then is
        // skipped.
        if (auto d = delegate.lock()) outcome(*d);
    });
}

void QVLocalAdsClient::startRewardedVideo(const std::string& key, const std::string& userId, std::weak_ptr<QVAdsClientDelegate> delegate,
                                          const platform::Dictionary&) {
    ++starts;
    startedKey = key;
    startedUserId = userId;
    // Stored before deliver, which copies delegate_ into the posted task.
    delegate_ = std::move(delegate);
    Outcome outcome = [](QVAdsClientDelegate& d) { d.videoServiceDidStart(campaignOf(kDefaultCredits)); };
    // A queued outcome replaces the default and is removed, oldest first, so it answers one start
    // only.
    if (!startOutcomes.empty()) {
        outcome = std::move(startOutcomes.front());
        startOutcomes.pop_front();
    }
    deliver(std::move(outcome));
}

void QVLocalAdsClient::showRewardedVideo() {
    ++videosShown;
    // The default plays a whole viewing in one loop turn: window opens, ad finishes with 10
    // credits, window closes. With no delegate from an earlier start or offer wall the outcome is
    // dropped, though a queued one is still used up.
    Outcome outcome = [](QVAdsClientDelegate& d) {
        d.videoWindowWillOpen();
        d.didFinishWatchAd(platform::Value(platform::Dictionary{{"credits", platform::Value(static_cast<long long>(kDefaultCredits))}}));
        d.videoWindowDidClose();
    };
    if (!videoOutcomes.empty()) {
        outcome = std::move(videoOutcomes.front());
        videoOutcomes.pop_front();
    }
    deliver(std::move(outcome));
}

void QVLocalAdsClient::showOfferWall(const std::string&, const std::string&, std::weak_ptr<QVAdsClientDelegate> delegate, bool,
                                     const platform::Dictionary&) {
    ++offerWallsShown;
    // The delegate of an earlier start stays in place while it lives; the one passed here is taken
    // only when there is none.
    if (delegate_.expired()) delegate_ = std::move(delegate);
    deliver([](QVAdsClientDelegate& d) { d.offerWallDidClose(); });
}

// --- the manager ----------------------------------------------------------------------------------

std::shared_ptr<QVAdsManager> QVAdsManager::sharedInstance() {
    // Never destroyed: the exit handlers leave it alone, as the process keeps it to the end.
    static auto* manager = new std::shared_ptr<QVAdsManager>(std::make_shared<QVAdsManager>());
    return *manager;
}

void QVAdsManager::initialize() {
    if (initialized_) return;
    const std::string key = XKServerConfig::sharedInstance().rewardedVideoKey().value_or("");
    platform::logInfo("QVAdsManager: starting the rewarded video with the key %s", key.c_str());
    // The manager owns the client, so the client gets a weak pointer back; a shared one would make
    // a cycle.
    if (client_) client_->startRewardedVideo(key, QVUserInfo::userId(), weak_from_this(), {});
    initialized_ = true;
}

void QVAdsManager::showVideo() {
    if (client_) client_->showRewardedVideo();
}

void QVAdsManager::showOfferWall() {
    if (client_)
        client_->showOfferWall(XKServerConfig::sharedInstance().rewardedVideoKey().value_or(""), QVUserInfo::userId(), weak_from_this(), false,
                               {});
}

void QVAdsManager::setCampaignInfo(std::shared_ptr<QVAdsCampaignInfo> info) {
    // Stored before the event goes out, so a listener that asks campaignInfo() sees the same info
    // the event carries.
    campaignInfo_ = std::move(info);
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAdsCampaignInfoChangedEvent>(campaignInfo_));
}

void QVAdsManager::resetForTesting() {
    initialized_ = false;
    // Cleared directly rather than through setCampaignInfo, so no event is sent.
    campaignInfo_.reset();
    client_ = std::make_shared<QVLocalAdsClient>();
}

void QVAdsManager::videoServiceDidStart(const platform::Value& campaign) {
    platform::logInfo("QVAdsManager: the rewarded video started: %s", described(campaign).c_str());
    setCampaignInfo(QVAdsCampaignInfo::initWithDictionary(campaign));
}

void QVAdsManager::videoServiceDidFailToStart(const platform::Error& error) {
    platform::logInfo("QVAdsManager: the rewarded video did not start: %s", error.localizedDescription().c_str());
    // A failed start leaves no info at all, so listeners must be ready for null.
    setCampaignInfo(nullptr);
}

void QVAdsManager::didFinishWatchAd(const platform::Value& info) {
    platform::logInfo("QVAdsManager: an ad was watched: %s", described(info).c_str());
    // A reply without "credits" still sends the event, with 0. The stored campaign info does not
    // change.
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAdsDidFinishWatchAdEvent>(figure(info, "credits")));
}

void QVAdsManager::noMoreOffers() {
    platform::logInfo("QVAdsManager: no more offers");
    // Unlike a failed start, this stores a real info object whose figures are all 0, so
    // campaignAvailable() is false.
    setCampaignInfo(QVAdsCampaignInfo::initWithDictionary({}));
}

void QVAdsManager::videoWindowWillOpen() { platform::logInfo("QVAdsManager: the video window will open"); }
void QVAdsManager::videoWindowDidClose() { platform::logInfo("QVAdsManager: the video window closed"); }
void QVAdsManager::offerWallDidClose() { platform::logInfo("QVAdsManager: the offer wall closed"); }
