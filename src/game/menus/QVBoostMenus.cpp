/*
 * Shows running boosts in a table and lets the player use an owned item. The popup hands boosts
 * from its list to cells; a cell fills its labels from the boost's buff row, then redraws its
 * progress bar on pre-render events, measured against server time. The use menu sends a grant or a
 * consume command with itself as delegate, and the serviceDidFinish methods take the outcome and
 * decide whether the menu stays open. The amount and progress arithmetic sits in free functions
 * that touch no view.
 */
#include "game/menus/QVBoostMenus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVItem.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

void describeQVTempBoostsInfoCell(platform::ClassInfo& i) {
    using C = QVTempBoostsInfoCell;
    XK_PROPERTY(i, C, boostImageView);
    XK_PROPERTY(i, C, boostNameLabel);
    XK_PROPERTY(i, C, boostEffectLabel);
    XK_PROPERTY(i, C, boostAmountLabel);
    XK_PROPERTY(i, C, progressBar);
}

void describeQVTempBoostsInfoPopup(platform::ClassInfo& i) {
    using M = QVTempBoostsInfoPopup;
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, emptyText);
    // Entries that are not QVActiveBuff objects are skipped, so the list can end up shorter than
    // the array passed in. A missing second argument means not a guild.
    i.addMethod("initWithBoosts:isGuild:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* m = dynamic_cast<M*>(&self);
        if (!m) return {};
        m->boosts.clear();
        if (!a.empty() && a[0].isArray())
            for (const auto& v : a[0].array())
                if (auto b = v.isObject() ? std::dynamic_pointer_cast<QVActiveBuff>(v.object()) : nullptr) m->boosts.push_back(b);
        m->isGuild = a.size() > 1 && a[1].boolValue();
        return {};
    });
    qvAddCloneMethod<M>(i);
}

void describeUseNow(platform::ClassInfo& i) {
    using M = QVUseNowMenu;
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, itemNameLabel);
    XK_PROPERTY(i, M, numOwnedLabel);
    // A missing argument or an object of another class leaves the item null; the menu then shows a
    // count of 0 and its use button only logs.
    i.addMethod("initWithItem:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->item = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVItem>(a[0].object()) : nullptr;
        return {};
    });
    i.addMethod("didTapUseButton:", platform::bindMethod(&M::didTapUseButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTempBoostsInfoCell, QVTableViewCell, describeQVTempBoostsInfoCell)
PLATFORM_CLASS_IMPL_WITH(QVTempBoostsInfoPopup, XKDialog, describeQVTempBoostsInfoPopup)
PLATFORM_CLASS_IMPL_WITH(QVUseNowMenu, XKDialog, describeUseNow)

// --- arithmetic ------------------------------------------------------------------------------------

std::string qvtempboosts::amountText(std::int32_t valueType, double value) {
    // Narrowing to float before rounding up drops the noise of the double product: 0.07 * 100.0 is
    // slightly above 7 and would round up to 8, while as a float it is exactly 7. A true fraction
    // still rounds up, so 0.125 gives 12.5 and then "13 %".
    const float percent = static_cast<float>(value * 100.0);
    const double up = std::ceil(static_cast<double>(percent));
    // NaN has no integer value and is shown as 0.
    const std::int32_t whole = std::isnan(up) ? 0 : platform::saturatingInt32(up);
    // Only value type 0 gets a plus; every other type is shown as a reduction, so 0.07 reads "+7
    // %" or "-7 %".
    return std::string(valueType == 0 ? "+" : "-") + std::to_string(whole) + " %";
}

// Times are in seconds, the duration in hours. A boost of 1 hour that started 900 seconds ago has
// a total of 3600, so fill is 0.25 and 2700 seconds are left.
qvtempboosts::Progress qvtempboosts::progress(double now, double startTime, double durationHours) {
    const double total = durationHours * 3600.0;
    const double elapsed = now - startTime;
    // A boost of no positive (or no finite) length would divide by zero: it counts as run out.
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(elapsed)) return {1.0f, 0};
    Progress p;
    // The fill is not clamped here: it passes 1 once the boost has run out, and is negative while
    // the start time is still ahead of now.
    p.fill = static_cast<float>(elapsed / total);
    const double left = std::trunc(total - elapsed);
    // The upper bound lies just under the largest 64-bit value (about 9.22e18), because casting a
    // double outside the integer's range is undefined behaviour.
    p.secondsLeft = left <= 0 ? 0 : left >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(left);
    return p;
}

// --- cell ------------------------------------------------------------------------------------------

std::shared_ptr<QVTempBoostsInfoCell> QVTempBoostsInfoCell::create() {
    auto cell = make<QVTempBoostsInfoCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    // The list copies the pointers as they are now, so this has to come after the configuration
    // has been applied.
    qvAdoptControls(*cell->contentView(), cell, {cell->boostImageView, cell->boostNameLabel, cell->boostEffectLabel, cell->boostAmountLabel, cell->progressBar});
    return cell;
}

void QVTempBoostsInfoCell::setBoost(const std::shared_ptr<QVActiveBuff>& boost) {
    boost_ = boost;
    const auto row = boost_ ? boost_->buffStaticObject() : nullptr;
    if (row) {
        if (boostImageView) boostImageView->setImagePath(row->imagePath());
        if (boostNameLabel) boostNameLabel->setTitle(platform::uppercaseStringGetter(row->displayName));
        if (boostEffectLabel) boostEffectLabel->setTitle(row->effectTypeName + ": ");
        if (boostAmountLabel) boostAmountLabel->setTitle(qvtempboosts::amountText(row->valueType, row->value));
    } else if (boost_) {
        platform::logWarning("QVTempBoostsInfoCell: no buff row %d", boost_->buffId);
    }
    // Draws at once, so that a reused cell does not keep the former boost's time until the next
    // pre-render event.
    updateProgressBar();
    // Once per cell: a reused cell must not redraw once more for every boost it has shown.
    if (!listening_) {
        listening_ = true;
        // The listener belongs to the cell, not to a boost: the handler reads boost_ at each
        // event, so it follows whatever boost the cell was given last.
        QVBroadcaster::sharedInstance().addEventListener(&QVTempBoostsInfoCell::onPreRender, sharedAs<QVTempBoostsInfoCell>(),
                                                         QVMsgPreRenderEvent::kType);
    }
}

void QVTempBoostsInfoCell::updateProgressBar() {
    if (!boost_) return;
    // Counts updates that had a boost, even when there is no progress bar to draw.
    ++redraws_;
    const auto p = qvtempboosts::progress(qvrow::serverNow(), boost_->startTime, boost_->durationHours);
    if (!progressBar) return;
    progressBar->setPercent(p.fill);
    progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(p.secondsLeft));
}

void QVTempBoostsInfoCell::onPreRender(QVEvent&) { updateProgressBar(); }

// --- popup -----------------------------------------------------------------------------------------

std::shared_ptr<QVTempBoostsInfoPopup> QVTempBoostsInfoPopup::initWithBoosts(std::vector<std::shared_ptr<QVActiveBuff>> boosts, bool isGuild) {
    auto m = create();
    m->boosts = std::move(boosts);
    m->isGuild = isGuild;
    return m;
}

// The table may outlive the popup if something else still holds it, so both pointers back to the
// popup are cleared here.
QVTempBoostsInfoPopup::~QVTempBoostsInfoPopup() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVTempBoostsInfoPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVTempBoostsInfoPopup>();
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self, {tableView, emptyText});
    targetButtons(*view(), self);
    if (emptyText) emptyText->setHidden(!boosts.empty());
    if (isGuild) {
        // The guild look goes onto the table before the data source is set and the rows are
        // loaded, so the rows are built with it in place.
        if (auto c = XKConfiguration::configurationNamed(kGuildTableConfiguration)) xkSetConfiguration(tableView, c);
        else platform::logError("QVTempBoostsInfoPopup: no configuration \"%s\"", kGuildTableConfiguration);
    }
    // Shares ownership with self but points at the interface part of this object, so no separate
    // adapter is needed.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    tableView->reloadData();
}

std::optional<double> QVTempBoostsInfoPopup::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    // Without a positive row height on the table, this gives no answer of its own.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVTempBoostsInfoPopup::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVTempBoostsInfoCell>(table.dequeueReusableCell(QVTempBoostsInfoCell::kIdentifier));
    if (!cell) cell = QVTempBoostsInfoCell::create();
    const int row = path.row();
    // A row outside the list returns a cell with no new boost set instead of reading past the end.
    if (row >= 0 && static_cast<std::size_t>(row) < boosts.size()) cell->setBoost(boosts[static_cast<std::size_t>(row)]);
    return cell;
}

// --- use now ---------------------------------------------------------------------------------------

std::shared_ptr<QVUseNowMenu> QVUseNowMenu::initWithItem(const std::shared_ptr<QVItem>& item) {
    auto m = create();
    m->item = item;
    return m;
}

void QVUseNowMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVUseNowMenu>();
    qvAdoptControls(*view(), self, {itemImageView, itemNameLabel, numOwnedLabel});
    targetButtons(*view(), self);
    // A local copy of the count, taken before updateView shows it. It is counted down here after
    // each grant, without touching the item.
    quantity = item ? item->quantity : 0;
    updateView();
}

void QVUseNowMenu::updateView() {
    if (numOwnedLabel) numOwnedLabel->setTitleParameter1(Value(quantity));
    if (!item) return;
    if (itemNameLabel) itemNameLabel->setTitle(item->displayName());
    if (itemImageView) itemImageView->setImagePath(item->imagePath());
}

void QVUseNowMenu::didTapUseButton() {
    if (!item) {
        platform::logWarning("QVUseNowMenu: no item; nothing is used");
        return;
    }
    const auto self = sharedAs<QVUseNowMenu>();
    // The two paths end differently: a granted buff can leave the menu open for another use, while
    // a consumed item closes it whatever the result.
    if (item->isBuff())
        QVGrantBuffCommand::grantBuffWithDelegate(self, item->itemId);
    else
        QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(self, item->itemId);
}

void QVUseNowMenu::displayFloatingDialog() {
    const auto row = item ? item->definition() : nullptr;
    // The overlay event carries this menu's view, so nothing is sent before the view is loaded or
    // when the item has no definition.
    if (!row || !isViewLoaded()) return;
    platform::Array entries{Value(QVFloatingDialog::standardEntryForBoostItem(*row))};
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(view(), std::move(entries)));
}

void QVUseNowMenu::serviceDidFinishGrantBuff() {
    // Holds a strong reference so that the menu survives to the end of this method, even if hiding
    // it releases the last other one.
    const auto self = sharedAs<QVUseNowMenu>();
    // Sent before the menu may hide, since the event needs its view.
    displayFloatingDialog();
    QVAbstractAudio::playFrameworkFriendlySound("use_boost.aifc");
    const std::int32_t before = quantity;
    if (quantity > std::numeric_limits<std::int32_t>::min()) --quantity;
    // Decided on the count before this use: from 3 the menu stays and shows 2, from 1 nothing is
    // left and it closes.
    if (before > 1)
        updateView();
    else
        hide();
}

// A failed grant closes the menu without a sound or a change to the count.
void QVUseNowMenu::serviceDidFinishGrantBuffWithError(const std::string&) { hide(); }
void QVUseNowMenu::serviceDidFinishConsumePlayerItem() { hide(); }
void QVUseNowMenu::serviceDidFinishConsumePlayerItemWithError(const std::string&) { hide(); }

void qvRegisterBoostMenus() {
    // Repeated calls, also from several threads, register the classes a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVTempBoostsInfoCell::staticClassInfo(), &QVTempBoostsInfoPopup::staticClassInfo(), &QVUseNowMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
