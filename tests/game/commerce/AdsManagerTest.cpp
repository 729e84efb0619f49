// The ads glue over its local client: campaign figures read from the client's dictionary, one
// start per process whatever the log-ins, and each callback turned into its event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVAdsManager.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Writes both kinds of ads event as short texts into one list, so a test can compare their
// contents and their order together. One campaign worth 10 credits reads "info 1 10".
class AdsManager : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own main loop on a manual clock, so queued callbacks run only when
        // the test turns the loop. The loop is installed before the shared manager is reset.
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(std::make_shared<platform::ManualClock>()));
        QVAdsManager::sharedInstance()->resetForTesting();
        auto& broadcaster = QVBroadcaster::sharedInstance();
        broadcaster.addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                // An event of the wrong class and one without campaign info both read as "info
                // nil", so neither is dereferenced.
                auto changed = std::dynamic_pointer_cast<QVMsgAdsCampaignInfoChangedEvent>(e);
                heard.push_back(!changed || !changed->campaignInfo() ? "info nil"
                                                                   : "info " + std::to_string(changed->campaignInfo()->numberAvailableCampaigns()) + " " +
                                                                         std::to_string(changed->campaignInfo()->totalNumberCredits()));
            },
            token, QVMsgAdsCampaignInfoChangedEvent::kType);
        broadcaster.addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                auto done = std::dynamic_pointer_cast<QVMsgAdsDidFinishWatchAdEvent>(e);
                // -1 marks an event of the wrong class and cannot be mistaken for a finished ad
                // that earned 0 credits.
                heard.push_back("watched " + std::to_string(done ? done->credits() : -1));
            },
            token, QVMsgAdsDidFinishWatchAdEvent::kType);
    }
    void TearDown() override {
        token.reset();
        // The shared manager outlives the test, so its state is cleared here, while the test's
        // main loop is still installed.
        QVAdsManager::sharedInstance()->resetForTesting();
        platform::MainLoop::setMain(nullptr);
    }
    // The cast reaches the local client's counters and its lists of scripted outcomes, which the
    // tests use to steer and check it.
    std::shared_ptr<QVLocalAdsClient> client() { return std::dynamic_pointer_cast<QVLocalAdsClient>(QVAdsManager::sharedInstance()->client()); }
    static void turn() { platform::MainLoop::main().runUntilIdle(); }

    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::vector<std::string> heard;
};

// Text is read as a number, so "3" gives 3, and 1e12 is held at 2147483647, the largest 32-bit
// value. A campaign counts as available by the number of campaigns alone: the row with huge
// credits but no campaign count stays false.
TEST(AdsCampaignInfo, FiguresComeFromTheDictionaryAndAreZeroWhenMissing) {
    struct Row {
        const char* name;
        Value dictionary;
        std::int32_t available, total, first;
        bool campaign;
    } rows[] = {
        {"none available", Value(Dictionary{{"numberAvailableCampaigns", Value(0)}}), 0, 0, 0, false},
        {"one campaign", Value(Dictionary{{"numberAvailableCampaigns", Value(1)}, {"totalNumberCredits", Value(10)}, {"firstCampaignCredits", Value(10)}}),
         1, 10, 10, true},
        {"numbers as text", Value(Dictionary{{"numberAvailableCampaigns", Value(std::string("3"))}}), 3, 0, 0, true},
        {"beyond 32 bits", Value(Dictionary{{"totalNumberCredits", Value(1e12)}}), 0, 2147483647, 0, false},
        {"no dictionary", Value(), 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        const auto info = QVAdsCampaignInfo::initWithDictionary(row.dictionary);
        EXPECT_EQ(info->numberAvailableCampaigns(), row.available) << row.name;
        EXPECT_EQ(info->totalNumberCredits(), row.total) << row.name;
        EXPECT_EQ(info->firstCampaignCredits(), row.first) << row.name;
        EXPECT_EQ(info->campaignAvailable(), row.campaign) << row.name;
    }
}

TEST_F(AdsManager, TheClientStartsOnceAndItsCallbacksBecomeEvents) {
    auto manager = QVAdsManager::sharedInstance();
    manager->initialize();
    manager->initialize();  // a second log-in
    EXPECT_EQ(client()->starts, 1);
    // The start has been made but its callback is still queued, so nothing may be heard until the
    // loop is turned.
    EXPECT_TRUE(heard.empty()) << "the client answers on a later turn";
    turn();
    EXPECT_EQ(heard, std::vector<std::string>{"info 1 10"});
    ASSERT_TRUE(manager->campaignInfo());
    EXPECT_TRUE(manager->campaignInfo()->campaignAvailable());

    // A watched video: credited by the server later, only announced here.
    manager->showVideo();
    // Scripted after the first showVideo and before the second, with the loop not turned in
    // between. The result "watched 10", "watched 0" shows that the outcome is taken when a video
    // is asked for: the first keeps the usual 10 credits, and the empty dictionary gives the
    // second 0.
    client()->videoOutcomes.push_back([](QVAdsClientDelegate& d) { d.didFinishWatchAd(Value(Dictionary{})); });
    manager->showVideo();
    turn();
    // Announced at once, without a turn of the loop. The campaign info stays in place with its
    // figures at 0, unlike after a failed start, where there is none.
    manager->noMoreOffers();
    EXPECT_EQ(heard, (std::vector<std::string>{"info 1 10", "watched 10", "watched 0", "info 0 0"}));
    EXPECT_FALSE(manager->campaignInfo()->campaignAvailable());

    manager->showOfferWall();
    turn();
    EXPECT_EQ(client()->offerWallsShown, 1);
}

TEST_F(AdsManager, AFailedStartLeavesNoCampaignAndIsNotRetried) {
    auto manager = QVAdsManager::sharedInstance();
    // The failure has to be scripted before initialize, because the client takes its outcome from
    // this list when it starts.
    client()->startOutcomes.push_back([](QVAdsClientDelegate& d) { d.videoServiceDidFailToStart(platform::Error("ads", 1)); });
    manager->initialize();
    turn();
    // The failed start still counts as the one start of the process: the second call reaches
    // neither the client nor the listeners, so heard keeps its single entry.
    manager->initialize();
    turn();
    EXPECT_EQ(heard, std::vector<std::string>{"info nil"});
    EXPECT_FALSE(manager->campaignInfo());
    EXPECT_EQ(client()->starts, 1);
}

}  // namespace
