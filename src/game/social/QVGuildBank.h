#pragma once
// The guild bank as the general tab shows it (one small label per resource and per item stack, in
// two columns, with a donate button) and the donation popup (a slider per resource and donatable
// item, one donation command per chosen row). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKImageView.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"

class QVItem;
class QVSlider;
class XKAsyncImageView;
class XKLabel;

namespace qvguild {
// The resource types the bank and the donations show, in their order: oil, iron, money, power,
// uranium, titanium (gold and type 0 never).
inline constexpr std::int32_t kShownResourceTypes[] = {2, 1, 5, 6, 4, 3};
// A slider's value as a whole amount: rounded down, saturated to the 32-bit range, 0 for NaN.
std::int32_t wholeAmount(double value);
// The item entries of a bank record that get a label: those whose quantity is above 0.
std::vector<platform::Value> shownItemEntries(const QVGuildResources& resources);
}  // namespace qvguild

class QVGuildBankPanelProtocol {
public:
    virtual ~QVGuildBankPanelProtocol() = default;
    virtual void bankPanelDidUpdate() {}
};

class QVGuildBankLabel : public XKImageView {
    PLATFORM_CLASS(QVGuildBankLabel)
public:
    static std::shared_ptr<QVGuildBankLabel> create();
    static std::shared_ptr<QVGuildBankLabel> initWithResourceType(std::int32_t type, double amount);
    // An item without a row keeps an empty label: it still takes its cell of the grid.
    static std::shared_ptr<QVGuildBankLabel> initWithItemData(const platform::Value& entry);
    using XKImageView::XKImageView;

    std::shared_ptr<XKAsyncImageView> bankImageView;
    std::shared_ptr<XKLabel> bankLabel;
};

class QVGuildBankPanel : public XKImageView, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVGuildBankPanel)
public:
    // Configured and listening to the local player's bank records.
    static std::shared_ptr<QVGuildBankPanel> create();
    using XKImageView::XKImageView;
    // What a panel made from a configuration does once configured.
    void awakeFromConfiguration() override;

    void setGuildResources(const std::shared_ptr<QVGuildResources>& resources);
    void guildResourcesChanged(const std::shared_ptr<QVGuildResources>& resources) override;
    void didTapDonateButton();
    void reset();
    void positionLabels();

    std::vector<std::shared_ptr<QVGuildBankLabel>> labels;
    std::weak_ptr<QVGuildBankPanelProtocol> delegate;
    float labelXOffset = 0, labelYOffset = 0, yBuffer = 0;
    CGPoint labelStartLoc{};

private:
    void listen();
    bool listening_ = false;
};

class QVGuildDonateCellDelegate {
public:
    virtual ~QVGuildDonateCellDelegate() = default;
    virtual void updateValue(std::int32_t amount, std::int32_t row) = 0;
};

class QVGuildDonateCell : public XKTableViewCell {
    PLATFORM_CLASS(QVGuildDonateCell)
public:
    static constexpr const char* kIdentifier = "GuildDonateCellIdentifier";
    static std::shared_ptr<QVGuildDonateCell> create();
    using XKTableViewCell::XKTableViewCell;

    void viewDidLoad();
    void setWithResourceType(std::int32_t type, float amount, std::int32_t row);
    void setWithItem(const std::shared_ptr<QVItem>& item, std::int32_t row);
    void setDonateValue(std::int32_t amount);
    void changedValue();

    std::int32_t row = 0;
    bool isResource = false;
    std::weak_ptr<QVGuildDonateCellDelegate> delegate;
    std::shared_ptr<XKAsyncImageView> donateImageView;
    std::shared_ptr<XKLabel> donateTitleLabel, donateAmountLabel, donateTotalAmountLabel;
    std::shared_ptr<QVSlider> donateAmountSlider;
};

class QVGuildDonatePopup : public QVDialog,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public QVGuildDonateCellDelegate,
                           public QVDonateToGuildCommandProtocol {
    PLATFORM_CLASS(QVGuildDonatePopup)
public:
    static std::shared_ptr<QVGuildDonatePopup> create() { return platform::makeObject<QVGuildDonatePopup>(); }
    std::shared_ptr<QVGuildDonatePopup> debugCloneDialog() const { return create(); }
    ~QVGuildDonatePopup() override;

    void buildRows();
    void updateValue(std::int32_t amount, std::int32_t row) override;
    void didTapDonateButton();
    void serviceDidFinishDonateToGuildWithResources(const std::shared_ptr<QVGuildResources>& resources) override;
    void serviceDidFinishDonateToGuildWithError(const std::string& reason) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(cellsData.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
        if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
        return std::nullopt;
    }

    std::vector<platform::Dictionary> cellsData;
    std::int32_t donateCount = 0;
    std::shared_ptr<QVTableView> tableView;

protected:
    void viewDidLoad() override;

private:
    void answered();
};

void qvRegisterGuildBank();
