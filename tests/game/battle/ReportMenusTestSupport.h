#pragma once
// What the report menus' tests share: the dialogs' set-up over the game's tables, a local player
// "1001" whose guild a test sets, fresh shared properties and the log lines kept for checking.
#include <memory>
#include <string>
#include <vector>

#include "../ui/GameUITestSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVPlayerModel.h"
#include "kit/XKLog.h"
#include "platform/Log.h"
#include "services/RGServerResult.h"

namespace reportmenutest {

class GuildPlayer : public gametables::TestPlayer {
public:
    std::string guildId() const override { return guild; }
    std::string guild;
};

class ReportMenuTest : public gameuitest::GameUITest {
protected:
    static constexpr const char* kLocalPlayerId = "1001";

    using GameUITest::GameUITest;
    void SetUp() override {
        GameUITest::SetUp();
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        model = QVPlayerModel::create();
        model->setPlayerID(kLocalPlayerId);
        RGGameInformation::sharedInstance()->setPlayer(model);
        local = std::make_shared<GuildPlayer>();
        QVPlayerCommon::setLocalPlayerCommon(local);
        // The kit's log takes the platform's lines over when first made: made now, it cannot
        // replace this test's sink halfway.
        XKLog::sharedLog();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        GameUITest::TearDown();
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVPlayerModel> model;
    std::shared_ptr<GuildPlayer> local;
    std::vector<std::string> lines;
};

}  // namespace reportmenutest
