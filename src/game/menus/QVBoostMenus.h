#pragma once
// The player's temporary boosts with their live countdowns, and the dialog that uses a bought
// consumable at once (a buff item granted while more remain; any other item consumed once).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/TableView.h"

class QVActiveBuff;
class QVEvent;
class QVItem;
class QVProgressBar;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

namespace qvtempboosts {
// "+25 %" for a percent increase (value type 0), "-25 %" otherwise: value x 100 in single
// precision, rounded up, saturating.
std::string amountText(std::int32_t valueType, double value);
struct Progress {
    float fill = 0;
    std::int64_t secondsLeft = 0;
};
// How far a boost has run at `now`: a boost of no positive length is full with nothing left.
Progress progress(double now, double startTime, double durationHours);
}  // namespace qvtempboosts

class QVTempBoostsInfoCell : public QVTableViewCell {
    PLATFORM_CLASS(QVTempBoostsInfoCell)
public:
    static constexpr const char* kIdentifier = "TempBoostsInfoCellIdentifier";
    static std::shared_ptr<QVTempBoostsInfoCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setBoost(const std::shared_ptr<QVActiveBuff>& boost);
    const std::shared_ptr<QVActiveBuff>& boost() const { return boost_; }
    void updateProgressBar();
    void onPreRender(QVEvent&);
    // How often the cell redrew (tests: a reused cell redraws once a frame).
    std::int64_t redraws() const { return redraws_; }

    std::shared_ptr<XKAsyncImageView> boostImageView;
    std::shared_ptr<XKLabel> boostNameLabel, boostEffectLabel, boostAmountLabel;
    std::shared_ptr<QVProgressBar> progressBar;

private:
    std::shared_ptr<QVActiveBuff> boost_;
    bool listening_ = false;
    std::int64_t redraws_ = 0;
};

class QVTempBoostsInfoPopup : public XKDialog, public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVTempBoostsInfoPopup)
public:
    static constexpr const char* kGuildTableConfiguration = "Temp Boosts Table View Guild";
    static std::shared_ptr<QVTempBoostsInfoPopup> create() { return platform::makeObject<QVTempBoostsInfoPopup>(); }
    static std::shared_ptr<QVTempBoostsInfoPopup> initWithBoosts(std::vector<std::shared_ptr<QVActiveBuff>> boosts, bool isGuild);
    std::shared_ptr<QVTempBoostsInfoPopup> debugCloneDialog() const { return initWithBoosts(boosts, isGuild); }
    ~QVTempBoostsInfoPopup() override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(boosts.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    std::vector<std::shared_ptr<QVActiveBuff>> boosts;
    bool isGuild = false;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKLabel> emptyText;

protected:
    void viewDidLoad() override;
};

class QVUseNowMenu : public XKDialog, public QVGrantBuffCommandProtocol, public QVConsumePlayerItemCommandProtocol {
    PLATFORM_CLASS(QVUseNowMenu)
public:
    static std::shared_ptr<QVUseNowMenu> create() { return platform::makeObject<QVUseNowMenu>(); }
    static std::shared_ptr<QVUseNowMenu> initWithItem(const std::shared_ptr<QVItem>& item);
    std::shared_ptr<QVUseNowMenu> debugCloneDialog() const { return initWithItem(item); }

    void updateView();
    void didTapUseButton();
    void displayFloatingDialog();
    void serviceDidFinishGrantBuff() override;
    void serviceDidFinishGrantBuffWithError(const std::string& reason) override;
    void serviceDidFinishConsumePlayerItem() override;
    void serviceDidFinishConsumePlayerItemWithError(const std::string& reason) override;

    std::shared_ptr<QVItem> item;
    // The menu's own count: it does not follow later inventory changes.
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel;
    std::shared_ptr<XKDynamicLabel> numOwnedLabel;

protected:
    void viewDidLoad() override;
};

void qvRegisterBoostMenus();
