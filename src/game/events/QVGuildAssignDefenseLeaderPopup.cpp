/*
 * Lets the player choose a guild's defense leaders from a table of members and sends the changes
 * as one command. The popup keeps two sets of numeric player ids: the leaders it opened with and
 * the current choice. A tapped cell reports to the popup, which updates the current set; when that
 * set reaches or leaves the maximum, a notification tells the cells to lock or unlock their
 * unticked boxes. Confirming checks the size of the choice, then sends the differences between the
 * two sets. Members whose id is not a number are listed but cannot be chosen.
 */
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "game/data/QVSharedGameProperties.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

using platform::Value;

namespace {

void describeQVGuildAssignDefenseLeaderCell(platform::ClassInfo& i) {
    using C = QVGuildAssignDefenseLeaderCell;
    XK_PROPERTY(i, C, memberNameLabel);
    XK_PROPERTY(i, C, checkbox);
    i.addMethod("didTapCheckButton:", platform::bindMethod(&C::didTapCheckButton));
}

void describeQVGuildAssignDefenseLeaderPopup(platform::ClassInfo& i) {
    using P = QVGuildAssignDefenseLeaderPopup;
    XK_PROPERTY(i, P, normalHintLabel);
    XK_PROPERTY(i, P, warningLabel);
    XK_PROPERTY(i, P, warningHintLabel);
    XK_PROPERTY(i, P, tableHintLabel);
    XK_PROPERTY(i, P, tableView);
    XK_PROPERTY(i, P, confirmButton);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    // Openers below this folder hand the members over by name.
    i.addMethod("initWithMembers:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        // Entries that are not guild members are skipped, and a missing or non-array argument
        // gives a popup with no members.
        std::vector<std::shared_ptr<QVGuildMember>> members;
        if (!args.empty() && args[0].isArray())
            for (const auto& v : args[0].array())
                if (auto m = v.isObject() ? std::dynamic_pointer_cast<QVGuildMember>(v.object()) : nullptr) members.push_back(m);
        (void)self;
        // The result is a new popup, not the receiver, so a caller has to go on with the returned
        // object.
        return Value(std::static_pointer_cast<platform::Object>(P::initWithMembers(std::move(members))));
    });
    qvAddCloneMethod<P>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildAssignDefenseLeaderCell, QVTableViewCell, describeQVGuildAssignDefenseLeaderCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildAssignDefenseLeaderPopup, XKDialog, describeQVGuildAssignDefenseLeaderPopup)

std::optional<std::int64_t> qvdefenseleaders::playerIdNumber(const std::string& playerId) {
    std::int64_t value = 0;
    const char* begin = playerId.data();
    const char* end = begin + playerId.size();
    // The whole text has to be one number that fits 64 bits: "42" gives 42, while "42a" stops
    // before the end, a leading space or plus sign fails to parse, and too many digits report a
    // range error. All of these give no id.
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (playerId.empty() || ec != std::errc() || at != end) return std::nullopt;
    return value;
}

std::vector<std::shared_ptr<QVGuildMember>> qvdefenseleaders::sortedMembers(std::vector<std::shared_ptr<QVGuildMember>> members) {
    // Nulls go first because the comparison below dereferences both sides.
    std::erase(members, nullptr);
    // Lower rank order comes first, then the name by plain string comparison, so "Zed" sorts
    // before "adam". Members equal in both keep their incoming order.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        const auto ra = a->rankOrder(), rb = b->rankOrder();
        if (ra != rb) return ra < rb;
        return a->playerName < b->playerName;
    });
    return members;
}

// --- cell ------------------------------------------------------------------------------------------

std::shared_ptr<QVGuildAssignDefenseLeaderCell> QVGuildAssignDefenseLeaderCell::create(const std::string& reuseIdentifier) {
    auto cell = make<QVGuildAssignDefenseLeaderCell>(platform::ui::TableViewCellStyle::Default, reuseIdentifier);
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    // The list copies the outlet pointers at this call, so the configuration has to be applied
    // before it.
    qvAdoptControls(*cell->contentView(), cell, {cell->memberNameLabel, cell->checkbox});
    // The observers hold the cell weakly; a strong capture would let the cell's own callbacks keep
    // it alive, and its destructor, which removes them, would not run.
    std::weak_ptr<QVGuildAssignDefenseLeaderCell> weak = cell;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(cell, qvdefenseleaders::kDeselectWhenMax, [weak](const platform::Notification&) {
        if (auto c = weak.lock()) c->changeCheckBoxToEnabled();
    });
    center.addObserver(cell, qvdefenseleaders::kSelectToMax, [weak](const platform::Notification&) {
        if (auto c = weak.lock()) c->changeCheckBoxToDisabled();
    });
    return cell;
}

QVGuildAssignDefenseLeaderCell::~QVGuildAssignDefenseLeaderCell() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

bool QVGuildAssignDefenseLeaderCell::selectable() const {
    return guildMember && qvdefenseleaders::playerIdNumber(guildMember->playerId).has_value();
}

// Sets both the tick and the enabled state from the popup's current choice, so a reused cell keeps
// nothing of its former row. The parent has to be set before this call; without one the box is
// unticked and the cap is not applied.
void QVGuildAssignDefenseLeaderCell::setupCellWithGuildMember(const std::shared_ptr<QVGuildMember>& member) {
    guildMember = member;
    if (memberNameLabel) memberNameLabel->setTitle(member ? member->playerName : std::string());
    if (!checkbox) return;
    auto popup = parent.lock();
    const bool ticked = popup && popup->isMemberDefenseLeader(member);
    checkbox->setChecked(ticked);
    // The clamp matters: a negative maximum cast to an unsigned size would become huge and the cap
    // would never be reached.
    const bool atCap = popup && popup->selectedDefenseLeadersCount() >= static_cast<std::size_t>(std::max(0, QVGuildAssignDefenseLeaderPopup::maxDefenseLeaders()));
    // With 3 of 3 chosen, ticked boxes stay enabled so that a leader can be swapped out, and the
    // others are locked.
    checkbox->setEnabled(selectable() && !(atCap && !ticked));
}

void QVGuildAssignDefenseLeaderCell::didTapCheckButton() {
    if (!checkbox) return;
    auto popup = parent.lock();
    if (!selectable()) {
        // Never ticked: an id the server cannot be sent.
        checkbox->setChecked(false);
        return;
    }
    // The box is read as already holding its new state after the tap: checked means the member was
    // just added.
    if (checkbox->checked()) {
        platform::logInfo("checked");
        if (popup) popup->userSelectCheckButtonForMember(guildMember);
    } else {
        platform::logInfo("unchecked");
        if (popup) popup->userDeselectCheckButtonForMember(guildMember);
    }
}

// Does not ask the popup for its count, because the notification is posted before the unticked
// member leaves the set and the count would still be at the maximum.
void QVGuildAssignDefenseLeaderCell::changeCheckBoxToEnabled() {
    if (checkbox) checkbox->setEnabled(selectable());
}

void QVGuildAssignDefenseLeaderCell::changeCheckBoxToDisabled() {
    // A ticked box can always be unticked.
    if (checkbox && !checkbox->checked()) checkbox->setEnabled(false);
}

// --- popup -----------------------------------------------------------------------------------------

std::int32_t QVGuildAssignDefenseLeaderPopup::maxDefenseLeaders() {
    // Zero when the shared properties are not there, which puts even an empty choice at the cap
    // and locks every unticked box.
    auto props = QVSharedGameProperties::current();
    return props ? props->wdMaxDefenseLeaders : 0;
}

std::shared_ptr<QVGuildAssignDefenseLeaderPopup> QVGuildAssignDefenseLeaderPopup::initWithMembers(std::vector<std::shared_ptr<QVGuildMember>> list) {
    auto popup = create();
    popup->members = qvdefenseleaders::sortedMembers(std::move(list));
    for (const auto& m : popup->members) {
        if (!m->isDefenseLeader) continue;
        if (auto id = qvdefenseleaders::playerIdNumber(m->playerId)) {
            // Both sets start alike. The original one stays as the baseline for confirming, while
            // ticks change only the current one.
            popup->originalPromoteMembers.insert(*id);
            popup->curPromoteMembers.insert(*id);
        } else {
            platform::logWarning("QVGuildAssignDefenseLeaderPopup: member \"%s\" has no numeric player id; left out", m->playerName.c_str());
        }
    }
    return popup;
}

QVGuildAssignDefenseLeaderPopup::~QVGuildAssignDefenseLeaderPopup() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVGuildAssignDefenseLeaderPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVGuildAssignDefenseLeaderPopup>();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{normalHintLabel, warningLabel, warningHintLabel, tableHintLabel, tableView,
                                                                    confirmButton})
        qvAdoptOutlet(*this, v);
    if (tableView) {
        // The aliasing pointer shares ownership with self but points at the popup's data source
        // base. Both roles are set before the reload, which needs them to get its rows.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
        tableView->reloadData();
    }
    if (selectedDefenseLeadersCount() == static_cast<std::size_t>(std::max(0, maxDefenseLeaders()))) showWarningView();
    else showNormalView();
}

void QVGuildAssignDefenseLeaderPopup::showNormalView() {
    hideView(warningHintLabel, true);
    hideView(warningLabel, true);
    hideView(normalHintLabel, false);
}

void QVGuildAssignDefenseLeaderPopup::showWarningView() {
    hideView(normalHintLabel, true);
    hideView(warningLabel, false);
    hideView(warningHintLabel, false);
}

// Answers from the current choice, not from the member's own leader flag, so a row scrolled away
// and back keeps an unsaved tick.
bool QVGuildAssignDefenseLeaderPopup::isMemberDefenseLeader(const std::shared_ptr<QVGuildMember>& member) const {
    const auto id = member ? qvdefenseleaders::playerIdNumber(member->playerId) : std::nullopt;
    return id && curPromoteMembers.count(*id);
}

void QVGuildAssignDefenseLeaderPopup::userSelectCheckButtonForMember(const std::shared_ptr<QVGuildMember>& member) {
    const auto id = member ? qvdefenseleaders::playerIdNumber(member->playerId) : std::nullopt;
    if (!id) return;
    curPromoteMembers.insert(*id);
    // Tested after the insert, so with a maximum of 3 the third tick locks the other boxes. The
    // tapped box is already checked by then and is left enabled.
    if (curPromoteMembers.size() == static_cast<std::size_t>(std::max(0, maxDefenseLeaders()))) {
        platform::NotificationCenter::defaultCenter().post(qvdefenseleaders::kSelectToMax);
        showWarningView();
    }
}

void QVGuildAssignDefenseLeaderPopup::userDeselectCheckButtonForMember(const std::shared_ptr<QVGuildMember>& member) {
    const auto id = member ? qvdefenseleaders::playerIdNumber(member->playerId) : std::nullopt;
    if (!id) return;
    // Tested before the erase: going from 3 of 3 to 2 unlocks the boxes, while going from 2 to 1
    // posts nothing. After the erase the size would be 2 and this would miss the step down from
    // the cap.
    if (curPromoteMembers.size() == static_cast<std::size_t>(std::max(0, maxDefenseLeaders()))) {
        platform::NotificationCenter::defaultCenter().post(qvdefenseleaders::kDeselectWhenMax);
        showNormalView();
    }
    curPromoteMembers.erase(*id);
}

void QVGuildAssignDefenseLeaderPopup::didTapConfirmButton() {
    // A strong reference keeps the popup alive through hiding and then serves as the command's
    // delegate.
    auto self = sharedAs<QVGuildAssignDefenseLeaderPopup>();
    hide();
    // Only differences are sent: from original {1, 2, 3} to current {2, 3, 4}, promote holds 4 and
    // demote holds 1. An unchanged choice gives two empty lists.
    platform::Array promote, demote;
    for (const auto id : curPromoteMembers)
        if (!originalPromoteMembers.count(id)) promote.push_back(Value(id));
    for (const auto id : originalPromoteMembers)
        if (!curPromoteMembers.count(id)) demote.push_back(Value(id));
    // Only members that can be named to the server count.
    std::size_t n = 0;
    for (const auto& m : members)
        if (qvdefenseleaders::playerIdNumber(m->playerId)) ++n;
    const std::size_t max = static_cast<std::size_t>(std::max(0, maxDefenseLeaders()));
    const std::size_t s = curPromoteMembers.size();
    // The choice has to fill every slot that can be filled, the smaller of n and max. With a
    // maximum of 3, two eligible members must both be ticked, and ten need exactly 3. The error
    // names the required count.
    if (n <= max && s != n) {
        QVErrorPopup::createWithErrorString(kTooManyLeaders, std::vector<Value>{Value(static_cast<std::int64_t>(n))})->show();
        return;
    }
    if (n > max && s != max) {
        QVErrorPopup::createWithErrorString(kTooManyLeaders, std::vector<Value>{Value(static_cast<std::int64_t>(max))})->show();
        return;
    }
    QVGuildAssignDefenseLeadersCommand::assignDefenseLeadersWithDelegate(self, promote, demote);
}

std::shared_ptr<platform::ui::TableViewCell> QVGuildAssignDefenseLeaderPopup::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildAssignDefenseLeaderCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = QVGuildAssignDefenseLeaderCell::create(kCellIdentifier);
    // The parent goes in before the setup, which asks it for the tick and the cap. Reused cells
    // get it again, as they may come from the table's queue.
    cell->parent = sharedAs<QVGuildAssignDefenseLeaderPopup>();
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < members.size()) cell->setupCellWithGuildMember(members[path.row()]);
    return cell;
}

std::optional<double> QVGuildAssignDefenseLeaderPopup::heightForRow(platform::ui::TableView& table, platform::ui::IndexPath) {
    // A positive row height set on the outlet wins; otherwise the table's own height is used.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return table.rowHeight();
}

void qvRegisterDefenseLeaderPopup() {
    static std::once_flag once;
    // Repeated calls register the two classes only once.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVGuildAssignDefenseLeaderCell::staticClassInfo());
        r.registerClass(QVGuildAssignDefenseLeaderPopup::staticClassInfo());
    });
}
