#pragma once
// The war menu's buildings tab: the guild's concrete, the price of a new fortification with its buy
// button, the donation popup, and one row per fortification the guild holds with its upgrade.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVWDMenu.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVTableView.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVItemStaticObject;
class QVProgressBar;
class XKAsyncImageView;
class XKImageView;
class XKLabel;
class XKMarkedupLabel;

// How many fortifications of one level the guild holds, as the server sends it.
class QVGuildFortification : public platform::Object {
    PLATFORM_CLASS(QVGuildFortification)
public:
    static std::shared_ptr<QVGuildFortification> create() { return platform::makeObject<QVGuildFortification>(); }

    std::int32_t level() const { return level_; }
    void setLevel(std::int32_t level);
    std::int32_t quantity = 0;
    // The level's row, looked up on first use on the main thread (replies are decoded off it); a
    // level without one is logged.
    const std::shared_ptr<QVFortificationStaticObject>& staticFortification() const;

private:
    std::int32_t level_ = 0;
    mutable bool lookedUp_ = false;
    mutable std::shared_ptr<QVFortificationStaticObject> staticFortification_;
};

struct QVWDFortificationCellDelegate {
    virtual ~QVWDFortificationCellDelegate() = default;
    virtual void userTappedUpgradeButtonForFortificationLevel(std::int32_t level) = 0;
};

class QVWDFortificationCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWDFortificationCell)
public:
    static constexpr const char* kIdentifier = "wdFortificationTableViewCellIndentifier";
    static std::shared_ptr<QVWDFortificationCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setupCellWithForitification(const std::shared_ptr<QVFortificationStaticObject>& fortification);
    void didTapUpgradeButton();
    void setDelegate(const std::shared_ptr<QVWDFortificationCellDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<QVFortificationStaticObject> fortificationStaticObject;
    std::shared_ptr<XKMarkedupLabel> levelLabel;
    std::shared_ptr<QVProgressBar> fortificationHPBar;
    std::shared_ptr<XKLabel> upgradeCostLabel, upgradeAmountLabel;
    std::shared_ptr<XKAsyncImageView> upgradeResourceIconImageView;
    std::shared_ptr<QVButton> upgradeButton;

private:
    std::weak_ptr<QVWDFortificationCellDelegate> delegate_;
};

class QVWDBuildingsTab : public QVWDTab,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TableViewDelegate,
                         public QVPlayerDelegate,
                         public QVWDFortificationCellDelegate,
                         public QVGetGuildFortificationsCommandProtocol,
                         public QVBuyGuildFortificationsCommandProtocol,
                         public QVUpgradeGuildFortificationCommandProtocol {
    PLATFORM_CLASS(QVWDBuildingsTab)
public:
    // The rows one record may add: more is no count a guild can hold.
    static constexpr std::int32_t kMaxRowsPerRecord = 1000;

    static std::shared_ptr<QVWDBuildingsTab> create() { return platform::makeObject<QVWDBuildingsTab>(); }
    ~QVWDBuildingsTab() override;
    void initWithParent(const std::shared_ptr<XKDialog>& parent) override;

    void didTapDonateButton();
    void didTapBuyFortificationButton();
    void userTappedUpgradeButtonForFortificationLevel(std::int32_t level) override;

    void serviceDidFinishGetGuildFortificationsWithFortifications(const platform::Value& v) override;
    void serviceDidFinishGetGuildFortificationsWithError(const std::string& reason) override;
    void serviceDidFinishBuyGuildFortificationWithFortification(const platform::Value& v) override;
    void serviceDidFinishBuyGuildFortificationWithError(const std::string& reason) override;
    void serviceDidFinishUpgradeGuildFortificationWithFortification(const platform::Value& v) override;
    void serviceDidFinishUpgradeGuildFortificationWithError(const std::string& reason) override;

    void processServerReturnedFortifications(const platform::Value& fortifications);
    void updateConcreteCoount();
    // The concrete the guild bank holds: the last entry of that item, 0 without one.
    static std::int32_t concreteInBank(const platform::Array& bankItems, std::int32_t concreteItemId);
    void guildResourcesChanged(const std::shared_ptr<QVGuildResources>&) override { updateConcreteCoount(); }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(guildFortifications.size()); }
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    // A buy or an upgrade is on its way: further taps send nothing.
    bool requestInFlight() const { return requestInFlight_; }

    std::vector<std::shared_ptr<QVFortificationStaticObject>> guildFortifications;
    std::shared_ptr<QVItemStaticObject> concrete;

    std::shared_ptr<platform::ui::View> wrapperView, wrappedView, blockingView;
    std::shared_ptr<XKLabel> wallLabel, bunkerLabel, wallInfoLabel, bunkerInfoLabel, concreteCountLabel, buyWallConcreteCostLabel;
    std::shared_ptr<XKImageView> wallImageView, bunkerImageView, concreteContainerImageView;
    std::shared_ptr<XKAsyncImageView> concreteIconImageView, buyWallConcreteIconImageView;
    std::shared_ptr<QVButton> donateButton, buyFortificationButton;
    std::shared_ptr<QVTableView> tableView;

protected:
    void viewDidLoad() override;

private:
    void answered(const platform::Value* fortifications);
    bool requestInFlight_ = false;
};

// The concrete's item row: the first of its subtype.
std::shared_ptr<QVItemStaticObject> qvConcreteItem();
void qvRegisterBuildingsTab();
