#pragma once
// The guild war's enemy list: the enemy guild's energy barrier (or, once it is down, its bunker)
// and its players, defense leaders first, each with a normal and a power attack. While too many
// defense leaders stand, the other players' rows are covered and the list says how many must fall.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/events/QVWorldDominationWar.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVAttackButton;
class QVButton;
class QVProgressBar;
class QVWDEnemiesMenu;
class XKLabel;
class XKModalView;
class XKTextRun;
class XKWrapperView;

namespace qvwdenemies {
// A defense leader is listed in the guild's leaders, standing or fallen.
bool isDefenseLeader(const QVWDEnemyInfo& enemy, const QVWorldDominationGuild* guild);
// Whether a listed leader still stands.
bool leaderStands(const QVWDEnemyInfo& enemy, const QVWorldDominationGuild* guild);
// Defense leaders before everyone else, each group in its given order.
std::vector<std::shared_ptr<QVWDEnemyInfo>> leadersFirst(std::vector<std::shared_ptr<QVWDEnemyInfo>> enemies,
                                                          const QVWorldDominationGuild* guild);
// Whether the players who are not leaders are still out of reach: more leaders stand than the
// total less those that must fall (the smaller of the minimum and the total).
struct DefenseLock {
    bool locked = false;
    std::int32_t required = 0;
    std::int32_t total = 0;
};
DefenseLock defenseLock(std::int32_t standing, std::int32_t total, std::int32_t minStandingDefenseLeaders);
// The barrier's fill: current over maximum, 0 for a maximum of 0.
float wallFraction(std::int32_t currentHealth, std::int32_t maxHealth);
}  // namespace qvwdenemies

// The enemy guild's energy barrier.
class QVWDEnemyListWallCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWDEnemyListWallCell)
public:
    static constexpr const char* kDestroyedConfiguration = "QVWDEnemyListDestroyedWallCell";
    static std::shared_ptr<QVWDEnemyListWallCell> create(const std::string& reuseIdentifier);
    static std::shared_ptr<QVWDEnemyListWallCell> create() { return create(""); }
    using QVTableViewCell::QVTableViewCell;

    void setupWithFortificationInfo(const std::shared_ptr<QVWorldDominationGuildFortification>& fortification,
                                    const std::shared_ptr<QVWDEnemiesMenu>& parent);
    void didTapItemInfoButton();
    void didTapNormalAttackButton() { attack(false); }
    void didTapPowerAttackButton() { attack(true); }

    std::weak_ptr<QVWDEnemiesMenu> parent;
    std::shared_ptr<QVButton> itemInfoButton;
    std::shared_ptr<XKLabel> titleLabel;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVAttackButton> normalAttackButton, powerAttackButton;

private:
    void attack(bool powerAttack);
};

// The enemy guild's bunker, attacked once the barrier is down.
class QVWDEnemyListBunkerCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWDEnemyListBunkerCell)
public:
    static std::shared_ptr<QVWDEnemyListBunkerCell> create(const std::string& reuseIdentifier);
    static std::shared_ptr<QVWDEnemyListBunkerCell> create() { return create(""); }
    using QVTableViewCell::QVTableViewCell;

    void setupWithParent(const std::shared_ptr<QVWDEnemiesMenu>& parent);
    void didTapItemInfoButton();
    void didTapNormalAttackButton() { attack(false); }
    void didTapPowerAttackButton() { attack(true); }

    std::weak_ptr<QVWDEnemiesMenu> parent;
    std::shared_ptr<QVButton> itemInfoButton;
    std::shared_ptr<XKLabel> titleLabel;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVAttackButton> normalAttackButton, powerAttackButton;

private:
    void attack(bool powerAttack);
};

// One enemy player; a defense leader's row says whether the leader still stands.
class QVWDEnemyListPlayerCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWDEnemyListPlayerCell)
public:
    static constexpr const char* kDefenseLeaderConfiguration = "WDEnemyListDefenseLeaderCell";
    static constexpr const char* kNormalPlayerConfiguration = "WDEnemyListNormalPlayerCell";
    static std::shared_ptr<QVWDEnemyListPlayerCell> create(const std::string& reuseIdentifier, const char* configuration);
    static std::shared_ptr<QVWDEnemyListPlayerCell> create() { return create("", kNormalPlayerConfiguration); }
    using QVTableViewCell::QVTableViewCell;

    void setupCellWithEnemyInfo(const std::shared_ptr<QVWDEnemyInfo>& enemy, const std::shared_ptr<QVWDEnemiesMenu>& parent);
    void didTapNormalAttackButton() { attack(false); }
    void didTapPowerAttackButton() { attack(true); }

    std::weak_ptr<QVWDEnemiesMenu> parent;
    std::string playerId;
    std::shared_ptr<QVWDEnemyInfo> enemyPlayerInfo;
    std::shared_ptr<XKLabel> titleLabel, unitValueLabel, decriptionLabel;
    std::shared_ptr<XKTextRun> unitValueTextRun;
    std::shared_ptr<QVAttackButton> normalAttackButton, powerAttackButton;
    std::shared_ptr<XKModalView> modalView;

    // A locked row's cover follows the row's size.
    void layoutSubviews() override;

private:
    void attack(bool powerAttack);
    bool covered_ = false;
};

class QVWDEnemiesMenu : public XKDialog,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate,
                        public QVWorldDominationWarDelegate {
    PLATFORM_CLASS(QVWDEnemiesMenu)
public:
    static constexpr const char* kWallCellIdentifier = "wdEnemyWallCellIdentifier";
    static constexpr const char* kBunkerCellIdentifier = "wdEnemyBunkerCellIndentifier";
    static constexpr const char* kDefenseLeaderCellIdentifier = "wdEnemyDefenseLeaderCellIdentifier";
    static constexpr const char* kNormalPlayerCellIdentifier = "wdEnemyNormalPlayerCellIdentifier";
    static constexpr double kDefenseLeaderRowHeight = 130;

    static std::shared_ptr<QVWDEnemiesMenu> create() { return platform::makeObject<QVWDEnemiesMenu>(); }
    std::shared_ptr<QVWDEnemiesMenu> debugCloneDialog() const { return create(); }
    ~QVWDEnemiesMenu() override;

    // Leaders first, then the lock and its text.
    void prepareEnemies();
    // The enemy guild as the war holds it now (its leaders change while the list is open).
    std::shared_ptr<QVWorldDominationGuild> enemyGuild() const;
    bool isDefenseLeader(const QVWDEnemyInfo& enemy) const;
    bool othersLocked() const { return lock_.locked; }

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<bool> shouldHighlightRow(platform::ui::TableView&, platform::ui::IndexPath) override { return false; }

    void worldDominationEnemyStandingDefenseLeaderChanged() override;

    std::vector<std::shared_ptr<QVWDEnemyInfo>> enemies;
    std::shared_ptr<QVWorldDominationGuildFortification> fortification;
    std::shared_ptr<XKLabel> descriptionLabel;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVProgressBar> battleStaminaBar;

protected:
    void viewDidLoad() override;

private:
    qvwdenemies::DefenseLock lock_;
};
