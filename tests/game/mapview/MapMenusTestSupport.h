#pragma once
// The map's context menus over a small world of test towns: the shipped menu configurations, the
// dialog manager over a phone-sized parent, a game object that records deselection and the town
// preview, and the local player's own towns given as a log-in reply.
#include <fmt/format.h>

#include "game/hud/QVHUDClasses.h"
#include "game/mapview/MapViewTestSupport.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/records/QVResourceTypes.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "support/TestPaths.h"

namespace mapmenutest {

class RecordingGame : public modeltest::FakeGame {
public:
    void deselectTile() override { ++deselections; }
    void hideTownPreview() override { ++previewHides; }
    int deselections = 0, previewHides = 0;
};

class MapMenuTest : public mapviewtest::MapViewTest {
protected:
    explicit MapMenuTest(const std::string& fixture = "mapmenu_rows.sql") : MapViewTest(fixture) {}
    void SetUp() override {
        MapViewTest::SetUp();
        recording = std::make_shared<RecordingGame>();
        QVGameCommon::setSharedInstance(recording);
        qvRegisterHUDClasses();
        qvRegisterMapContextMenus();
        QVMapMenuOpener::reset();  // the makers: every menu a test opens is recorded instead
        watchUnavailableMenus();
        QVResourceTypes::registerResourceName("iron", "Iron", QVResourceType::Iron);
        // Titles through a translation of the tests' own, whatever an earlier test installed.
        translate({{"LEVEL %1$d", "Level %1$d"}});
        savedDevice = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        platform::MainLoop::setMain(env.loop);
        platform::UserDefaults::resetStandard();
        index = XKConfigurationIndex::createEmpty();
        index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/MapMenus.json");
        XKConfigurationIndex::setSharedIndex(index);
        manager = XKDialogManager::sharedDialogManager();
        parent = XKView::create();
        parent->setFrameDirect({0, 0, 480, 320});
        manager->setParentView(parent);
    }
    void TearDown() override {
        manager->dismissAllDialogsWithAnimations(false);
        manager->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::UserDefaults::resetStandard();
        platform::MainLoop::setMain(nullptr);
        platform::Device::setCurrent(savedDevice);
        MapViewTest::TearDown();
    }

    // The player's own towns (the first is home), as a log-in reply.
    void ownTowns(int count, const std::string& homeExtra = "") {
        std::string json = R"({"player_towns": [)";
        for (int i = 0; i < count; ++i)
            json += fmt::format(R"({}{{"_explicitType": "QVPlayerTownModel", "town_id": {}, "player_id": "1001", "hex_x": {},
                                   "hex_y": -20, "type": {}, "radius": 1{}}})",
                                i ? ", " : "", 100 + i, i * 5, i ? 1 : 2, i ? "" : homeExtra);
        apply(json + "]}", qvservicetype::kLoadGame);
    }
    void properties(bool whisper, bool hqAttack, bool teleport = false) {
        auto props = QVSharedGameProperties::create();
        props->interactableZoomLevel = 0.5f;
        props->enableChatWhisper = whisper;
        props->enableCCHQAttack = hqAttack;
        props->enableOutpostTeleport = teleport;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    // The last menu that was asked for and had no maker.
    const QVMapMenuRequest& lastRequest() const { return unavailable.back(); }
    std::size_t requestCount() const { return unavailable.size(); }

    std::shared_ptr<RecordingGame> recording;
    platform::Device savedDevice;
    std::shared_ptr<XKConfigurationIndex> index;
    std::shared_ptr<XKDialogManager> manager;
    std::shared_ptr<XKView> parent;
};

}  // namespace mapmenutest
