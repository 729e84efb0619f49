#pragma once
// The worlds the account may play in: the current one first, then those where the account has a
// player, then the rest. Joining or resuming another world is done by the server; the game then
// restarts so that the log-in loads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/ui/QVTableView.h"
#include "kit/XKGameObject.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/TableView.h"

class QVBlockingView;
class QVButton;
class XKDynamicLabel;
class XKLabel;

class QVWorldSummary : public XKGameObject {
    PLATFORM_CLASS(QVWorldSummary)
public:
    static std::shared_ptr<QVWorldSummary> create() { return platform::makeObject<QVWorldSummary>(); }

    const std::string& worldName() const { return worldName_; }
    // Also derives the world number.
    void setWorldName(std::string name);
    std::int32_t worldNumber() const { return worldNumber_; }
    // Absent when the account has no player in that world (an empty id counts as none).
    const std::optional<std::string>& playerId() const { return playerId_; }
    void setPlayerId(std::optional<std::string> id);

    std::int32_t worldId = 0;
    std::string playerName;
    std::int32_t playerLevel = 0;

    // Current world first, then worlds with a player of the account, then the rest; each group by
    // the inherited name. Stable: equal keys keep the server's order.
    static std::vector<std::shared_ptr<QVWorldSummary>> sortWorlds(std::vector<std::shared_ptr<QVWorldSummary>> worlds,
                                                                   const std::string& localPlayerId);

private:
    std::string worldName_;
    std::int32_t worldNumber_ = -1;
    std::optional<std::string> playerId_;
};

class QVChooseWorldCell : public QVTableViewCell, public QVJoinWorldCommandProtocol, public QVSwitchWorldCommandProtocol {
    PLATFORM_CLASS(QVChooseWorldCell)
public:
    static constexpr const char* kIdentifier = "ChooseWorldCellIdentifier";
    static std::shared_ptr<QVChooseWorldCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setWorldSummary(const std::shared_ptr<QVWorldSummary>& world);
    const std::shared_ptr<QVWorldSummary>& worldSummary() const { return worldSummary_; }
    // The layout for the world: none, join, current or resume.
    void refreshView();
    // The configuration name refreshView applies.
    static const char* configurationNameFor(const QVWorldSummary* world, const std::string& localPlayerId);

    void didTapJoinButton();
    void didTapResumeButton();
    void serviceDidFinishJoinWorld() override;
    void serviceDidFinishJoinWorldWithError(const std::string& reason) override;
    void serviceDidFinishSwitchWorld() override;
    void serviceDidFinishSwitchWorldWithError(const std::string& reason) override;

    std::shared_ptr<XKDynamicLabel> worldNameLabel, playerLevelLabel;
    std::shared_ptr<XKLabel> currentWorldLabel;
    std::shared_ptr<QVButton> joinGameButton, resumeGameButton;

private:
    std::shared_ptr<QVWorldSummary> worldSummary_;
};

class QVChooseWorldMenu : public XKDialog,
                          public QVGetWorldsCommandProtocol,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVChooseWorldMenu)
public:
    static std::shared_ptr<QVChooseWorldMenu> create() { return platform::makeObject<QVChooseWorldMenu>(); }

    void updateView();
    // Elements that are not world records are skipped with a log line; "worlds" that is not a
    // list is refused as a bad reply.
    void serviceDidFinishGetWorldsWithResult(const platform::Value& worlds) override;
    void serviceDidFinishGetWorldsWithError(const std::string& reason) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(worlds_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    const std::vector<std::shared_ptr<QVWorldSummary>>& worlds() const { return worlds_; }

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKLabel> worldLabel;
    std::shared_ptr<QVBlockingView> blockingView;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVWorldSummary>> worlds_;
};
