/*
 * Shows what a guild holds and lets the player give to it. The panel listens to the local player
 * and, when the guild's resources change, builds its labels anew, resizes itself and tells its
 * delegate. The donate popup keeps the chosen amounts in cellsData, since its cells are reused
 * while scrolling: a slider move goes from the cell through updateValue into that list, and
 * cellForRow writes it back into a cell. Donating sends one command for each row with an amount,
 * and the popup hides when the last of them has been answered.
 */
#include "game/social/QVGuildBank.h"

#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVSlider.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

void describeBankLabel(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildBankLabel, bankImageView);
    XK_PROPERTY(i, QVGuildBankLabel, bankLabel);
}

void describeBankPanel(platform::ClassInfo& i) {
    using P = QVGuildBankPanel;
    XK_PROPERTY(i, P, labelXOffset);
    XK_PROPERTY(i, P, labelYOffset);
    XK_PROPERTY(i, P, yBuffer);
    // A point is published through a setter and getter pair under the name "labelStartLoc", unlike
    // the offsets above, which need only the plain property macro.
    i.addProperty(xk::makeWrappedProperty<P, CGPoint>(
        "labelStartLoc", [](P& p, const CGPoint& l) { p.labelStartLoc = l; }, [](const P& p) { return p.labelStartLoc; }));
    i.addMethod("didTapDonateButton:", platform::bindMethod(&P::didTapDonateButton));
}

void describeDonateCell(platform::ClassInfo& i) {
    using C = QVGuildDonateCell;
    XK_PROPERTY(i, C, donateImageView);
    XK_PROPERTY(i, C, donateTitleLabel);
    XK_PROPERTY(i, C, donateAmountLabel);
    XK_PROPERTY(i, C, donateTotalAmountLabel);
    XK_PROPERTY(i, C, donateAmountSlider);
    // Both action names lead to the same handler, so a control wired to either one works.
    i.addMethod("changedValue:", platform::bindMethod(&C::changedValue));
    i.addMethod("sliderValueChanged:", platform::bindMethod(&C::changedValue));
}

void describeDonatePopup(platform::ClassInfo& i) {
    using D = QVGuildDonatePopup;
    XK_PROPERTY(i, D, tableView);
    i.addMethod("didTapDonateButton:", platform::bindMethod(&D::didTapDonateButton));
    qvAddCloneMethod<D>(i);
}

std::string grouped(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount, true); }

// The panel's own buttons (donate) act on the panel.
void targetOwnButtons(platform::ui::View& panel, const std::shared_ptr<platform::Object>& self) {
    // Looks at direct subviews only and leaves alone a button that already has a target, so
    // buttons inside nested views, such as table cells, keep their own.
    for (const auto& v : panel.subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildBankLabel, XKImageView, describeBankLabel)
PLATFORM_CLASS_IMPL_WITH(QVGuildBankPanel, XKImageView, describeBankPanel)
PLATFORM_CLASS_IMPL_WITH(QVGuildDonateCell, XKTableViewCell, describeDonateCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildDonatePopup, QVDialog, describeDonatePopup)

// --- rules ----------------------------------------------------------------------------------------

std::int32_t qvguild::wholeAmount(double value) {
    // Rounds down and not toward zero: 3.9 gives 3 and -0.5 gives -1. The limits are compared as
    // doubles before the cast, because casting a value outside the 32-bit range is undefined;
    // 3000000000 gives INT32_MAX. NaN fails every comparison, so it is caught first.
    if (std::isnan(value)) return 0;
    const double floored = std::floor(value);
    if (floored >= 2147483647.0) return INT32_MAX;
    if (floored <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(floored);
}

// Copies the entries worth a label in their original order. Quantities of 0, 5 and -1 leave only
// the entry with 5, and an entry that is no dictionary is dropped.
std::vector<Value> qvguild::shownItemEntries(const QVGuildResources& resources) {
    std::vector<Value> out;
    for (const auto& e : resources.items)
        if (e.isDictionary() && e["quantity"].doubleValue() > 0) out.push_back(e);
    return out;
}

// --- bank -----------------------------------------------------------------------------------------

std::shared_ptr<QVGuildBankLabel> QVGuildBankLabel::create() {
    // The configuration is set before the image and the text label are adopted from the view. Both
    // may still be null afterwards, so the two init methods test them.
    auto label = make<QVGuildBankLabel>();
    label->setConfiguration(XKConfiguration::configurationNamed("Guild Bank Label"));
    qvAdoptControls(*label, label, {label->bankImageView, label->bankLabel});
    return label;
}

std::shared_ptr<QVGuildBankLabel> QVGuildBankLabel::initWithResourceType(std::int32_t type, double amount) {
    auto label = create();
    // The type number is the server's; it is turned into the game's own type before the icon is
    // looked up.
    if (label->bankImageView) label->bankImageView->setImage(QVResourceTypes::resourceIconImage(qvResourceTypeFromWire(type)));
    if (label->bankLabel) label->bankLabel->setTitle(grouped(amount));
    return label;
}

std::shared_ptr<QVGuildBankLabel> QVGuildBankLabel::initWithItemData(const Value& entry) {
    auto label = create();
    const auto id = entry.isDictionary() ? entry.get<std::int64_t>("resource_id") : std::nullopt;
    // The id is read as 64 bits and range-checked before it is narrowed. Otherwise an id such as
    // 4294967297 would wrap to 1 and show another item's picture and name.
    auto row = id && *id >= INT32_MIN && *id <= INT32_MAX ? XKStaticObject::lookupObjectById<QVItemStaticObject>(static_cast<std::int32_t>(*id))
                  : nullptr;
    if (!row) {
        platform::logInfo("Guild bank: no item row for an entry; its label stays empty");
        // The empty label is returned and not null, because the panel adds and positions each
        // label it gets without a test.
        return label;
    }
    if (label->bankImageView) label->bankImageView->setImagePath(row->imagePath());
    // Name and count are values: "%@ %@" of the name and "x" with the grouped quantity.
    if (label->bankLabel) label->bankLabel->setTitle(row->displayName + " x" + grouped(entry["quantity"].doubleValue()));
    return label;
}

std::shared_ptr<QVGuildBankPanel> QVGuildBankPanel::create() {
    auto panel = make<QVGuildBankPanel>();
    panel->setConfiguration(XKConfiguration::configurationNamed("Guild Bank Panel"));
    // Listening starts after make has returned, when weakSelf can be locked; listen needs an
    // owning pointer to register the panel as a delegate.
    panel->listen();
    return panel;
}

void QVGuildBankPanel::awakeFromConfiguration() {
    XKImageView::awakeFromConfiguration();
    // The lock can fail while no shared owner exists yet, and the buttons are then left untargeted
    // in this call.
    if (auto self = weakSelf().lock()) targetOwnButtons(*this, self);
}

void QVGuildBankPanel::listen() {
    // The flag is set only after the panel has really been added to a player. A call without a
    // local player therefore changes nothing and may be repeated, while one after a success does
    // not add the panel twice.
    if (listening_) return;
    auto self = std::dynamic_pointer_cast<QVGuildBankPanel>(weakSelf().lock());
    if (auto player = QVPlayerCommon::localPlayerCommon(); player && self) {
        player->addDelegate(self);
        listening_ = true;
    }
}

void QVGuildBankPanel::reset() {
    // The superview holds its own reference to a label, so clearing the list alone would leave the
    // old labels on screen.
    for (const auto& l : labels) l->removeFromSuperview();
    labels.clear();
}

// Rebuilds from nothing instead of updating. The fixed resource types come first and are shown
// even at 0, then the items with a quantity. Null resources empty the panel, and positionLabels
// still runs so that its height shrinks to match.
void QVGuildBankPanel::setGuildResources(const std::shared_ptr<QVGuildResources>& resources) {
    reset();
    if (resources) {
        for (const auto type : qvguild::kShownResourceTypes) labels.push_back(QVGuildBankLabel::initWithResourceType(type, resources->resourceAmount(type)));
        for (const auto& e : qvguild::shownItemEntries(*resources)) labels.push_back(QVGuildBankLabel::initWithItemData(e));
    }
    positionLabels();
}

void QVGuildBankPanel::positionLabels() {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto& l = labels[i];
        auto f = l->frame();
        // Fills two columns from left to right: the remainder of i by 2 is the column, the
        // quotient the row. With a start of (10, 20) and offsets of 100 and 30, the label at index
        // 3 goes to column 1, row 1, which is (110, 50).
        f.x = labelStartLoc.x + labelXOffset * static_cast<float>(i % 2);
        f.y = labelStartLoc.y + labelYOffset * static_cast<float>(i / 2);
        l->setFrame(f);
        addSubview(l);
    }
    auto frame = this->frame();
    // Adding 1 before the integer division rounds the rows up: 5 labels need 3 rows, so offsets of
    // 30 give yBuffer + 90. An empty panel is yBuffer high.
    frame.height = yBuffer + static_cast<float>((labels.size() + 1) / 2) * labelYOffset;
    setFrame(frame);
}

void QVGuildBankPanel::guildResourcesChanged(const std::shared_ptr<QVGuildResources>& resources) {
    // The panel is rebuilt first, so the delegate reads the new height when it is told.
    setGuildResources(resources);
    if (auto d = delegate.lock()) d->bankPanelDidUpdate();
}

void QVGuildBankPanel::didTapDonateButton() { QVGuildDonatePopup::create()->show(); }

// --- donations ------------------------------------------------------------------------------------

std::shared_ptr<QVGuildDonateCell> QVGuildDonateCell::create() {
    auto cell = make<QVGuildDonateCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->donateImageView, cell->donateTitleLabel, cell->donateAmountLabel, cell->donateTotalAmountLabel, cell->donateAmountSlider});
    // Called by hand once the controls are adopted; earlier the slider would still be null and
    // would get no delegate.
    cell->viewDidLoad();
    return cell;
}

void QVGuildDonateCell::viewDidLoad() {
    if (donateAmountSlider) donateAmountSlider->setDelegate(sharedAs<QVGuildDonateCell>());
}

// Resets a cell, new or reused, to a resource. The slider runs from 0 to the amount owned and
// starts at 0; the caller puts an earlier choice back with setDonateValue afterwards.
void QVGuildDonateCell::setWithResourceType(std::int32_t type, float amount, std::int32_t r) {
    row = r;
    if (donateImageView) {
        // A reused cell may still carry an item's image path, so the path is cleared before the
        // resource icon is set. setWithItem does the reverse and clears the image before it sets a
        // path.
        donateImageView->setImagePath(std::nullopt);
        donateImageView->setImage(QVResourceTypes::floatyResourceIconImage(qvResourceTypeFromWire(type)));
    }
    if (donateTitleLabel) donateTitleLabel->setTitle(QVResourceTypes::playerFacingResourceNameForType(qvResourceTypeFromWire(type)).value_or(""));
    if (donateAmountLabel) donateAmountLabel->setTitle("0");
    if (donateTotalAmountLabel) donateTotalAmountLabel->setTitle("x" + QVUtilsCommon::formattedStringFromResourceAmount(amount, false));
    if (donateAmountSlider) {
        donateAmountSlider->setMinimumValue(0);
        donateAmountSlider->setMaximumValue(amount);
        donateAmountSlider->setValue(0);
    }
    isResource = true;
}

void QVGuildDonateCell::setWithItem(const std::shared_ptr<QVItem>& item, std::int32_t r) {
    // Set before the null test, so the cell reports under its present row even when there is no
    // item to show.
    row = r;
    if (!item) return;
    if (donateImageView) {
        donateImageView->setImage(nullptr);
        // Without a static definition the item has no picture, but its name and quantity are still
        // filled in.
        if (auto s = item->definition()) donateImageView->setImagePath(s->imagePath());
    }
    if (donateTitleLabel) donateTitleLabel->setTitle(item->displayName());
    if (donateAmountLabel) donateAmountLabel->setTitle("0");
    if (donateTotalAmountLabel) donateTotalAmountLabel->setTitle("x" + QVUtilsCommon::formattedStringFromResourceAmount(item->quantity, false));
    if (donateAmountSlider) {
        donateAmountSlider->setMinimumValue(0);
        donateAmountSlider->setMaximumValue(static_cast<float>(item->quantity));
        donateAmountSlider->setValue(0);
    }
    isResource = false;
}

// Shows an amount without telling the delegate, because the value comes from the popup's own list.
// changedValue is the direction that reports back.
void QVGuildDonateCell::setDonateValue(std::int32_t amount) {
    if (donateAmountSlider) donateAmountSlider->setValue(static_cast<float>(amount));
    if (donateAmountLabel) donateAmountLabel->setTitle(grouped(amount));
}

void QVGuildDonateCell::changedValue() {
    // The slider moves in fractions but donations are whole, so 12.7 becomes 12. The value is
    // written back so that the slider, the text and the amount reported to the delegate agree. A
    // cell without a slider reports 0.
    const std::int32_t amount = qvguild::wholeAmount(donateAmountSlider ? donateAmountSlider->value() : 0);
    if (donateAmountSlider) donateAmountSlider->setValue(static_cast<float>(amount));
    if (donateAmountLabel) donateAmountLabel->setTitle(grouped(amount));
    if (auto d = delegate.lock()) d->updateValue(amount, row);
}

QVGuildDonatePopup::~QVGuildDonatePopup() {
    if (tableView) {
        // Detaches the popup, so a table that is still held elsewhere does not call into it after
        // it is gone.
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVGuildDonatePopup::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVGuildDonatePopup>();
    qvAdoptControls(*view(), self, {tableView});
    targetOwnButtons(*view(), self);
    // The rows must exist before the table gets its data source and reloads, or the first load
    // would find an empty list.
    buildRows();
    if (tableView) {
        // Shares ownership with self while pointing at the data source base of this object; the
        // line below does the same for the scroll delegate.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
        tableView->reloadData();
    }
}

// The position in cellsData is also the table row, so updateValue can find an entry by the row its
// cell reports. The resource rows are there even without a local player; items follow only with
// one. All amounts start at 0, so rebuilding drops earlier choices.
void QVGuildDonatePopup::buildRows() {
    cellsData.clear();
    for (const auto type : qvguild::kShownResourceTypes)
        cellsData.push_back(platform::Dictionary{{"type", Value("resource")}, {"typeId", Value(type)}, {"amount", Value(0)}});
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    for (const auto& item : player->items()) {
        auto row = item ? item->definition() : nullptr;
        // An item gets a row only if it has a definition, is marked as donatable to a guild and is
        // owned at least once.
        if (!row || !row->isGuildDonatable || item->quantity <= 0) continue;
        // The item itself travels in the entry, which gives cellForRow its name and quantity
        // without a new search and keeps it alive as long as the row.
        cellsData.push_back(platform::Dictionary{{"type", Value("item")},
                                                 {"typeId", Value(item->itemType)},
                                                 {"amount", Value(0)},
                                                 {"item", Value(std::static_pointer_cast<platform::Object>(item))}});
    }
}

std::shared_ptr<platform::ui::TableViewCell> QVGuildDonatePopup::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildDonateCell>(table.dequeueReusableCell(QVGuildDonateCell::kIdentifier));
    if (!cell) {
        cell = QVGuildDonateCell::create();
        // Set on new cells only; a reused cell comes from this popup's table and already has it.
        cell->delegate = std::shared_ptr<QVGuildDonateCellDelegate>(sharedAs<QVGuildDonatePopup>(), this);
    }
    const int r = path.row();
    // The row is checked before it is used as an index; out of range, the cell is returned without
    // being filled.
    if (r < 0 || static_cast<std::size_t>(r) >= cellsData.size()) return cell;
    const auto& data = cellsData[r];
    if (data["type"].stringValue() == "resource") {
        auto player = QVPlayerCommon::localPlayerCommon();
        const auto type = static_cast<std::int32_t>(data["typeId"].intValue());
        // Without a player the amount is 0, which gives the slider no room to move.
        cell->setWithResourceType(type, player ? player->getSimulatedResourceAmount(type) : 0.0f, r);
    } else {
        const Value& item = data["item"];
        cell->setWithItem(item.isObject() ? std::dynamic_pointer_cast<QVItem>(item.object()) : nullptr, r);
    }
    // A row scrolled out and back keeps its choice.
    cell->setDonateValue(static_cast<std::int32_t>(data["amount"].intValue()));
    return cell;
}

void QVGuildDonatePopup::updateValue(std::int32_t amount, std::int32_t row) {
    // A row outside the list is ignored, so a cell that has not been given a valid row cannot
    // write past the end.
    if (row >= 0 && static_cast<std::size_t>(row) < cellsData.size()) cellsData[row].set("amount", Value(amount));
}

// Sends one command per row with a positive amount and counts them for answered(). Chosen amounts
// of 0, 50 and 2 give two commands and a count of 2. With nothing chosen no command goes out, and
// the popup stays open because no answer will come.
void QVGuildDonatePopup::didTapDonateButton() {
    donateCount = 0;
    auto self = sharedAs<QVGuildDonatePopup>();
    for (const auto& data : cellsData) {
        const auto amount = static_cast<std::int32_t>(data["amount"].intValue());
        if (amount <= 0) continue;
        // The "resource" or "item" tag goes along with the id, since the id is a resource type in
        // one kind of row and an item type in the other.
        QVDonateToGuildCommand::donateToGuildWithDelegate(self, data["type"], static_cast<std::int32_t>(data["typeId"].intValue()), amount);
        ++donateCount;
    }
}

void QVGuildDonatePopup::answered() {
    // Every answer counts, a refusal too: the popup closes with the last one.
    if (donateCount > 0 && --donateCount == 0) hide();
}

// The returned resources are not used here; the bank panel gets its own through
// guildResourcesChanged.
void QVGuildDonatePopup::serviceDidFinishDonateToGuildWithResources(const std::shared_ptr<QVGuildResources>&) { answered(); }
void QVGuildDonatePopup::serviceDidFinishDonateToGuildWithError(const std::string&) { answered(); }

// Registers classes only, once per process. The donate popup needs no popup descriptor here,
// because the panel's button creates and shows it directly.
void qvRegisterGuildBank() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGuildBankLabel::staticClassInfo(), &QVGuildBankPanel::staticClassInfo(),
                                                &QVGuildDonateCell::staticClassInfo(), &QVGuildDonatePopup::staticClassInfo()})
            r.registerClass(*info);
    });
}
