/*
 * Checks the events that the shell sends through the shared broadcaster: their type strings, their
 * payloads and the defaults filled in by the short forms. Listeners subscribe by type string, so
 * those strings are the contract between sender and receiver. Alerts are sent through the real
 * broadcaster, while the other events are only built and read back.
 */
#include <gtest/gtest.h>

#include "game/core/QVShellEvents.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
// Keeps the events it receives, in order, so that their fields can be checked after the broadcast.
class AlertListener : public platform::Object {
public:
    void onAlert(const std::shared_ptr<QVAlertEvent>& e) { alerts.push_back(e); }
    std::vector<std::shared_ptr<QVAlertEvent>> alerts;
};
}  // namespace

TEST(QVShellEvents, BroadcastAlertReachesListenersWithTheDefaults) {
    auto listener = std::make_shared<AlertListener>();
    QVBroadcaster::sharedInstance().addEventListener(&AlertListener::onAlert, listener, "qvMsgAlert");
    QVAlertEvent::broadcastAlert("Research complete");
    QVAlertEvent::broadcastAlertWithAlertType(1, "Tap here", 4.0);
    // No loop runs in between, so both alerts must have been delivered before the broadcast calls
    // returned.
    ASSERT_EQ(listener->alerts.size(), 2u);
    EXPECT_EQ(listener->alerts[0]->eventType(), "qvMsgAlert");
    EXPECT_EQ(listener->alerts[0]->alertType(), 0u);
    EXPECT_EQ(listener->alerts[0]->message(), "Research complete");
    EXPECT_EQ(listener->alerts[0]->duration(), 2.5);
    EXPECT_EQ(listener->alerts[1]->alertType(), 1u);
    EXPECT_EQ(listener->alerts[1]->duration(), 4.0);
    auto a = QVAlertEvent::initWithAlertType(3, "m", 1.0, true);
    // Differs from the event above only in the last flag, which must not affect type, message or
    // duration.
    auto b = QVAlertEvent::initWithAlertType(3, "m", 1.0, false);
    EXPECT_EQ(a->alertType(), b->alertType());
    EXPECT_EQ(a->message(), b->message());
    EXPECT_EQ(a->duration(), b->duration());
}

TEST(QVShellEvents, TypeStringsAndPayloads) {
    // The string is singular although the class name is plural; a listener has to use it exactly
    // as spelled here.
    EXPECT_EQ(QVMsgCommandersDeletedEvent::initWithCommanders({})->eventType(), "qvMsgCommanderDeleted");
    EXPECT_EQ(QVMsgCommandersDownloadedEvent::initWithCommanders({})->eventType(), "qvMsgCommandersDownloaded");
    EXPECT_EQ(QVMsgTilesChangedEvent::initWithTopLeft({1, 2}, {3, 4})->eventType(), "qvMsgIsoTilesChanged");
    auto battle = QVMsgPrepareForBattleEvent::initWithHexX(-4, 9);
    EXPECT_EQ(battle->eventType(), "qvMsgPrepareForBattle");
    EXPECT_EQ(battle->hexX(), -4);
    EXPECT_EQ(battle->hexY(), 9);
    auto towns = QVMsgTownsDownloadedEvent::initWithTowns({}, true, {5, 6});
    EXPECT_TRUE(towns->isGetMapData());
    EXPECT_EQ(towns->getMapDataTopLeft(), (QVHexPair{5, 6}));

    struct Case { platform::Dictionary dict; std::int32_t credits; };
    // Numeric text is parsed, 7.9 is cut to 7 and 1e12 is held at the 32-bit maximum. A missing,
    // empty or non-numeric entry counts as 0.
    for (const Case& c : {Case{{}, 0}, Case{{{"credits", 25}}, 25}, Case{{{"credits", "40"}}, 40},
                          Case{{{"credits", 7.9}}, 7}, Case{{{"credits", 1e12}}, 2147483647},
                          Case{{{"credits", "lots"}}, 0}, Case{{{"credits", platform::Value()}}, 0}}) {
        auto e = QVMsgAdsDidFinishWatchAdEvent::initWithDictionary(c.dict);
        EXPECT_EQ(e->eventType(), "qvMsgAdsDidFinishWatchAd");
        EXPECT_EQ(e->credits(), c.credits);
    }
}
