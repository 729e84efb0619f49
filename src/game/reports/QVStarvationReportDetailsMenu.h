#pragma once
// The units an army lost when it ran out of fuel: one row per unit it had, with the amount before
// and the amount lost.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/reports/QVReportGridItem.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVBattleReport;
class QVCollectionView;
class QVUnit;

class QVStarvationReportDetailsMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVStarvationReportDetailsMenu)
public:
    // Made by class name the menu waits for initWithBattleReport:.
    static std::shared_ptr<QVStarvationReportDetailsMenu> create() { return platform::makeObject<QVStarvationReportDetailsMenu>(); }
    static std::shared_ptr<QVStarvationReportDetailsMenu> initWithBattleReport(const std::shared_ptr<QVBattleReport>& report);
    // Keeps the report and copies its starvation lists (none without a starvation part).
    void setBattleReport(const std::shared_ptr<QVBattleReport>& report);
    std::shared_ptr<XKDialog> debugCloneDialog() const { return initWithBattleReport(battleReport_); }

    int itemCount() const { return static_cast<int>(playerUnits.size()); }
    QVReportGridItem itemAt(int index) const;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return itemCount(); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    const std::shared_ptr<QVBattleReport>& battleReport() const { return battleReport_; }
    std::vector<std::shared_ptr<QVUnit>> playerUnits, playerUnitsLost;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVBattleReport> battleReport_;
};
