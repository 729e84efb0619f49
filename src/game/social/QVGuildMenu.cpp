/*
 * Runs the guild screen of a player who has a guild, with its tabs and the dialogs for one
 * member's details and rank. Creating the menu sends the load command at once; the tabs are built
 * when both the reply and the view are there, whichever comes last. The local player's rank
 * decides which tabs and buttons appear, through the rule functions in qvguild that the dialogs
 * use too. After a removal or a rank change the dialog asks for the guild again without waiting
 * for the answer, and the members tab and details dialog take a changed guild through
 * guildChanged. Leaving the guild closes this menu and opens the intro menu.
 */
#include "game/social/QVGuildMenu.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVProfileMenu.h"
#include "game/model/QVGuild.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVGameCommon.h"
#include "game/session/QVChatManager.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVGuildBank.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVGuildWall.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVTextField.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ui/ScrollView.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"
#include "game/ui/QVViewHelpers.h"

using platform::Value;

namespace {

constexpr const char* kAssignDefenseLeadersEvent = "ASSIGN_DEFENSE_LEADERS";

void describeInfoLabel(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildGeneralTabInformationLabel, staticRun);
    XK_PROPERTY(i, QVGuildGeneralTabInformationLabel, dynamicRun);
}

void describeGeneral(platform::ClassInfo& i) {
    using T = QVGuildGeneralTab;
    XK_PROPERTY(i, T, nameLabel);
    XK_PROPERTY(i, T, leaderLabel);
    XK_PROPERTY(i, T, membersLabel);
    XK_PROPERTY(i, T, powerLabel);
    XK_PROPERTY(i, T, leaveButton);
    // Both offsets enter the layout sum in positionPanels. As properties they can be set by a
    // configuration, which is why refreshView applies the configuration before it positions the
    // panels.
    XK_PROPERTY(i, T, boostPanelYOffset);
    XK_PROPERTY(i, T, footerYOffset);
    i.addMethod("didTapLeaveButton:", platform::bindMethod(&T::didTapLeaveButton));
}

void describeMemberCell(platform::ClassInfo& i) {
    using C = QVGuildMemberCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, positionLabel);
    XK_PROPERTY(i, C, townsLabel);
    XK_PROPERTY(i, C, powerLabel);
    XK_PROPERTY(i, C, defenseLeaderLabel);
}

void describeMembers(platform::ClassInfo& i) {
    using T = QVGuildMembersTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, searchTextField);
    XK_PROPERTY(i, T, attackPointsLabel);
    XK_PROPERTY(i, T, searchButton);
    i.addMethod("didTapSearchButton:", platform::bindMethod(&T::didTapSearchButton));
}

void describeDetailsLabel(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildMemberDetailsLabel, detailName);
    XK_PROPERTY(i, QVGuildMemberDetailsLabel, detailValue);
}

void describeQVGuildMemberDetailsMenu(platform::ClassInfo& i) {
    using M = QVGuildMemberDetailsMenu;
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, onlineLabel);
    XK_PROPERTY(i, M, townsLabel);
    XK_PROPERTY(i, M, rankLabel);
    XK_PROPERTY(i, M, resourcesDonatedLabel);
    XK_PROPERTY(i, M, itemsDonatedLabel);
    XK_PROPERTY(i, M, attackPointsLabel);
    XK_PROPERTY(i, M, dismissButton);
    XK_PROPERTY(i, M, changeRankButton);
    XK_PROPERTY(i, M, messageButton);
    i.addMethod("didTapDismissButton:", platform::bindMethod(&M::didTapDismissButton));
    i.addMethod("didTapChangeRankButton:", platform::bindMethod(&M::didTapChangeRankButton));
    i.addMethod("didTapMessageButton:", platform::bindMethod(&M::didTapMessageButton));
    qvAddCloneMethod<M>(i);
}

void describeQVGuildMemberRankMenu(platform::ClassInfo& i) {
    using M = QVGuildMemberRankMenu;
    XK_PROPERTY(i, M, nameLabel);
    // The five rows are numbered properties, which viewDidLoad gathers into arrays of kRows
    // entries. Another row needs a property here, an entry in each array and a larger kRows.
    XK_PROPERTY(i, M, rankCheckbox1);
    XK_PROPERTY(i, M, rankCheckbox2);
    XK_PROPERTY(i, M, rankCheckbox3);
    XK_PROPERTY(i, M, rankCheckbox4);
    XK_PROPERTY(i, M, rankCheckbox5);
    XK_PROPERTY(i, M, rankName1);
    XK_PROPERTY(i, M, rankName2);
    XK_PROPERTY(i, M, rankName3);
    XK_PROPERTY(i, M, rankName4);
    XK_PROPERTY(i, M, rankName5);
    XK_PROPERTY(i, M, rankDescription1);
    XK_PROPERTY(i, M, rankDescription2);
    XK_PROPERTY(i, M, rankDescription3);
    XK_PROPERTY(i, M, rankDescription4);
    XK_PROPERTY(i, M, rankDescription5);
    XK_PROPERTY(i, M, setRankButton);
    XK_PROPERTY(i, M, cancelButton);
    i.addMethod("didTapSetRankButton:", platform::bindMethod(&M::didTapSetRankButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    qvAddCloneMethod<M>(i);
}

void describeQVGuildMenu(platform::ClassInfo& i) {
    using M = QVGuildMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, generalTabButton);
    XK_PROPERTY(i, M, membersTabButton);
    XK_PROPERTY(i, M, requestsTabButton);
    XK_PROPERTY(i, M, messagesTabButton);
    XK_PROPERTY(i, M, recruitMembersButton);
    XK_PROPERTY(i, M, defenseLeaderButton);
    XK_PROPERTY(i, M, blockingView);
    i.addMethod("didTapGeneralTabButton:", platform::bindMethod(&M::didTapGeneralTabButton));
    // The general tab answers to two method names, both bound to the same handler. Removing either
    // would break layouts that use it.
    i.addMethod("didTapGuildsTabButton:", platform::bindMethod(&M::didTapGeneralTabButton));
    i.addMethod("didTapMembersTabButton:", platform::bindMethod(&M::didTapMembersTabButton));
    i.addMethod("didTapRequestsTabButton:", platform::bindMethod(&M::didTapRequestsTabButton));
    i.addMethod("didTapMessagesTabButton:", platform::bindMethod(&M::didTapMessagesTabButton));
    i.addMethod("didTapRecruitMembersButton:", platform::bindMethod(&M::didTapRecruitMembersButton));
    i.addMethod("didTapDefenseLeaderButton:", platform::bindMethod(&M::didTapDefenseLeaderButton));
    qvAddCloneMethod<M>(i);
}

std::string groupedAmount(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount, true); }

// With a null delegate nobody waits for the reply, so the dialog that asked can close straight
// away. Views that registered with the player hear of the change through guildChanged.
void reloadGuildWithoutDelegate() { QVLoadPlayerGuildCommand::loadPlayerGuildWithDelegate(nullptr); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildGeneralTabInformationLabel, XKLabel, describeInfoLabel)
PLATFORM_CLASS_IMPL_WITH(QVGuildGeneralTab, XKViewController, describeGeneral)
PLATFORM_CLASS_IMPL_WITH(QVGuildMemberCell, QVTableViewCell, describeMemberCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildMembersTab, XKViewController, describeMembers)
PLATFORM_CLASS_IMPL_WITH(QVGuildMemberDetailsLabel, XKLabel, describeDetailsLabel)
PLATFORM_CLASS_IMPL_WITH(QVGuildMemberDetailsMenu, QVDialog, describeQVGuildMemberDetailsMenu)
PLATFORM_CLASS_IMPL_WITH(QVGuildMemberRankMenu, QVDialog, describeQVGuildMemberRankMenu)
PLATFORM_CLASS_IMPL_WITH(QVGuildMenu, XKDialog, describeQVGuildMenu)

// --- rules ----------------------------------------------------------------------------------------

std::vector<std::string> qvguild::tabClassesFor(bool acceptsJoinRequests) {
    // The position in this list is the tab index and also the tag of its button. buildTabs lists
    // the buttons in the same order, so the two must change together. Messages is at 3 with the
    // requests tab and at 2 without it.
    if (acceptsJoinRequests) return {"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildRequestsTab", "QVGuildMessagesTab"};
    return {"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildMessagesTab"};
}

bool qvguild::isWarInProgress() {
    auto props = QVSharedGameProperties::sharedInstance();
    // A missing property object counts as the feature being off, so no event is looked up.
    if (!props || !props->enableWorldDomination) return false;
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    // The phase after the event no longer counts as war, though the event is still the active one.
    return event && event->isWorldDomination() && !event->isPostEvent();
}

// Rank tags read as the profile writes the player's titles: each word capitalised.
std::string qvguild::capitalizedWords(const std::string& text) { return QVProfilePersonalTab::capitalized(text); }

// Returns a new list, so the sorting leaves the guild's own order alone. Null members are dropped.
std::vector<std::shared_ptr<QVGuildMember>> qvguild::membersMatching(const std::vector<std::shared_ptr<QVGuildMember>>& members,
                                                                     const std::optional<std::string>& filter) {
    std::vector<std::shared_ptr<QVGuildMember>> out;
    // No filter and an empty filter both keep everyone. Otherwise the whole name must be equal,
    // including case: "Ann" finds neither "ann" nor "Anna".
    for (const auto& m : members)
        if (m && (!filter || filter->empty() || m->playerName == *filter)) out.push_back(m);
    QVGuildMember::sortByRank(out);
    return out;
}

bool qvguild::showsChangeRank(bool ownRow, bool iAmLeader, const QVGuildRankStaticObject* myRank, std::int32_t theirOrder) {
    // Tested before the leader rule, so not even the leader gets the button on their own entry.
    if (ownRow) return false;
    if (iAmLeader) return true;
    // A smaller rankOrder is the higher rank, and the comparison is strict. With permission and
    // order 2, a player may change a member at order 3 but not one at 2 or 1. A player without a
    // rank may change nobody.
    return myRank && myRank->isAllowedToChangeRanks() && myRank->rankOrder < theirOrder;
}

bool qvguild::rankChoosable(bool iAmLeader, const QVGuildRankStaticObject* myRank, std::int32_t rankOrder) {
    if (iAmLeader) return true;
    // The same strict comparison, now for the rank to be given: with order 2, ranks from 3 on can
    // be chosen, but not the player's own rank or a higher one. The leader may choose every rank.
    return myRank && myRank->isAllowedToChangeRanks() && myRank->rankOrder < rankOrder;
}

// Gives null when the player, the guild membership or the rank definition is missing, and callers
// treat that as having no permissions. Callers that pass on the raw pointer must keep the returned
// shared_ptr in a local meanwhile.
std::shared_ptr<QVGuildRankStaticObject> qvguild::localRank() {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto me = player ? player->guildMember() : nullptr;
    return me ? me->definition() : nullptr;
}

// --- general tab ----------------------------------------------------------------------------------

std::shared_ptr<QVGuildGeneralTabInformationLabel> QVGuildGeneralTabInformationLabel::create() {
    auto label = make<QVGuildGeneralTabInformationLabel>();
    label->setConfiguration(XKConfiguration::configurationNamed("Guild General Tab Information Label"));
    // Comes after the configuration, which can set either run as a property; the runs show only
    // once they are added to the label.
    label->applyRuns();
    return label;
}

void QVGuildGeneralTabInformationLabel::applyRuns() {
    // The runs are taken out and added again each time. This keeps the fixed text ahead of the
    // value and stops repeated setTitle calls from adding the same run twice.
    removeFormatRuns();
    if (staticRun) addFormatRun(staticRun);
    if (dynamicRun) addFormatRun(dynamicRun);
}

void QVGuildGeneralTabInformationLabel::setTitle(const std::optional<std::string>& title) {
    // Only the value run changes here, so a caption in staticRun stays. The run is made on first
    // use if the configuration gave none, and a missing title shows as empty text.
    if (!dynamicRun) dynamicRun = XKTextRun::create();
    // The value is shown as given: a name is never a format.
    dynamicRun->setText(title.value_or(""));
    applyRuns();
}

std::shared_ptr<QVGuildGeneralTab> QVGuildGeneralTab::create() {
    auto tab = std::make_shared<QVGuildGeneralTab>();
    // The guild is read once, when the tab is made. The menu makes a new tab at each selection, so
    // reopening the tab picks up the current guild.
    if (auto player = QVPlayerCommon::localPlayerCommon()) tab->guild_ = player->guild();
    return tab;
}

void QVGuildGeneralTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVGuildGeneralTab>();
    if (!scrollView) {
        // Made to fill the view and to resize with it in both directions. Inserting it at index 0
        // puts it behind whatever the layout has already added.
        scrollView = platform::ui::ScrollView::create(view()->bounds());
        scrollView->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
        view()->insertSubview(scrollView, 0);
    }
    // The labels are made with their own configuration; the tab's places them.
    for (auto* slot : {&nameLabel, &leaderLabel, &membersLabel, &powerLabel})
        if (!*slot) *slot = QVGuildGeneralTabInformationLabel::create();
    // The controls go into the scroll view and not the tab's own view, so they scroll along with
    // the panels below them.
    qvAdoptControls(*scrollView, self, {nameLabel, leaderLabel, membersLabel, powerLabel, leaveButton});
    if (guild_) {
        if (nameLabel) nameLabel->setTitle(guild_->name());
        auto leader = guild_->leader();
        // A guild may have no leader record, in which case the label is left empty.
        if (leaderLabel) leaderLabel->setTitle(leader ? leader->playerName : std::string());
        if (membersLabel) membersLabel->setTitle(std::to_string(guild_->memberCount()));
        if (powerLabel) powerLabel->setTitle(groupedAmount(guild_->power()));
    }
    if (!boostsPanel) boostsPanel = QVBoostsPanel::create();
    if (!bankPanel) bankPanel = QVGuildBankPanel::create();
    for (const auto& p : {std::static_pointer_cast<platform::ui::View>(boostsPanel), std::static_pointer_cast<platform::ui::View>(bankPanel)})
        if (!p->superview()) scrollView->addSubview(p);
    auto props = QVSharedGameProperties::sharedInstance();
    // Without guild boosts both panels are hidden, and the method leaves before they get a
    // delegate or content. Missing properties count as switched off.
    if (!props || !props->enableGuildBoosts) {
        boostsPanel->setHidden(true);
        bankPanel->setHidden(true);
        return;
    }
    boostsPanel->delegate = std::shared_ptr<QVBoostsPanelDelegate>(self, this);
    boostsPanel->setIsGuild(true);
    auto player = QVPlayerCommon::localPlayerCommon();
    // A player without active buffs leaves the panel as it was made.
    if (player && player->activeBuffs()) boostsPanel->setBoosts(*player->activeBuffs());
    bankPanel->delegate = std::shared_ptr<QVGuildBankPanelProtocol>(self, this);
    bankPanel->setGuildResources(guild_ ? guild_->resources() : nullptr);
    // Comes last, since the positions are worked out from the frames the two panels have by now.
    positionPanels();
}

void QVGuildGeneralTab::positionPanels() {
    if (!boostsPanel || !bankPanel || !scrollView) return;
    // The boosts panel goes below the bank panel. With the bank at y 100 and height 200, and
    // boostPanelYOffset 10, it lands at y 310. If it is 150 high and footerYOffset is 20, the
    // content height is 150 + 10 + 100 + 200 + 20 = 480, which is the panel's end at 460 plus the
    // footer.
    const auto bank = bankPanel->frame();
    auto boosts = boostsPanel->frame();
    boosts.y = bank.y + boostPanelYOffset + bank.height;
    boostsPanel->setFrame(boosts);
    scrollView->setContentSize({scrollView->contentSize().width, boosts.height + boostPanelYOffset + bank.y + bank.height + footerYOffset});
}

void QVGuildGeneralTab::refreshView() {
    if (!scrollView) return;
    // The configuration is applied again with the content scrolled to the top, and the player's
    // scroll position is put back at the end. Both moves are unanimated, so the jump is not played
    // out on screen. Nothing happens before the view has loaded.
    const auto offset = scrollView->contentOffset();
    scrollView->setContentOffset({0, 0}, false);
    if (auto c = configuration()) setConfiguration(c);
    // Must follow the configuration, which can change the frames and offsets this reads.
    positionPanels();
    scrollView->setContentOffset(offset, false);
}

void QVGuildGeneralTab::bankPanelDidUpdate() { refreshView(); }

void QVGuildGeneralTab::boostsPanelStoreDidPurchase() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // The purchase itself is not passed in, so the buffs are read again from the player. The
    // refresh then fits the scroll area to the panel's new size.
    if (boostsPanel && player && player->activeBuffs()) boostsPanel->setBoosts(*player->activeBuffs());
    refreshView();
}

void QVGuildGeneralTab::didTapLeaveButton() {
    // Title and body come from the error texts under one key, while the button labels are
    // translated directly. Nothing is sent until the dialog answers through confirmed.
    platform::Dictionary params{{"title_text", Value(QVErrorStaticObject::getTitleForErrorString("LEAVE_GUILD_WARNING"))},
                                {"body_text", Value(QVErrorStaticObject::getMessageForErrorString("LEAVE_GUILD_WARNING"))},
                                {"yes_text", Value(kit::translateString("LEAVE"))},
                                {"no_text", Value(kit::translateString("CANCEL"))}};
    QVGenericConfirmationDialog::createWithParams(std::move(params), std::shared_ptr<QVGenericConfirmationDialogDelegate>(
                                                                         sharedAs<QVGuildGeneralTab>(), this))
        ->show();
}

void QVGuildGeneralTab::confirmed(bool yes) {
    // A "no" needs no action, since nothing was changed before the question.
    if (yes) QVLeaveGuildCommand::leaveGuildWithDelegate(sharedAs<QVGuildGeneralTab>());
}

void QVGuildGeneralTab::serviceDidFinishLeaveGuild() {
    // The delegate is held weakly, so a menu that has gone by the time the reply arrives is
    // skipped. The menu does the closing, because this tab is part of it.
    if (auto d = delegate.lock()) d->playerLeftGuild();
}

void QVGuildGeneralTab::serviceDidFinishLeaveGuildWithError(const std::string&) {}

// --- members tab ----------------------------------------------------------------------------------

std::shared_ptr<QVGuildMemberCell> QVGuildMemberCell::create() {
    auto cell = make<QVGuildMemberCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // As with the labels of the details dialogs, nothing here creates these labels, so the
    // configuration has to fill them before the list below copies their pointers.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->nameLabel, cell->positionLabel, cell->townsLabel, cell->powerLabel, cell->defenseLeaderLabel});
    return cell;
}

void QVGuildMemberCell::setMember(const std::shared_ptr<QVGuildMember>& member) {
    member_ = member;
    if (!member) return;
    if (nameLabel) nameLabel->setTitle(member->playerName);
    if (townsLabel) townsLabel->setTitle(std::to_string(member->numberOfTowns));
    if (powerLabel) powerLabel->setTitle(groupedAmount(member->strength));
    if (positionLabel) positionLabel->setTitle(qvguild::capitalizedWords(member->rankTag()));
    // The mark needs both the member's flag and a war in progress, so the flag alone shows nothing
    // outside a war.
    const bool defending = member->isDefenseLeader && qvguild::isWarInProgress();
    // One of the two configurations is applied in either case. Cells are reused, and one that last
    // showed a defense leader would otherwise keep that look for an ordinary member.
    xkSetConfiguration(std::static_pointer_cast<platform::Object>(shared_from_this()),
                       XKConfiguration::configurationNamed(defending ? "Guild Member Cell Defense Leader" : "Guild Member Cell Not Defense Leader"));
}

std::shared_ptr<QVGuildMembersTab> QVGuildMembersTab::create() {
    auto tab = std::make_shared<QVGuildMembersTab>();
    auto player = QVPlayerCommon::localPlayerCommon();
    if (player) {
        tab->guild_ = player->guild();
        // Makes guildChanged reach this tab, so the list follows a reload that some other dialog
        // asked for.
        player->addDelegate(tab);
    }
    // The members are read before the view exists, so the table has its rows at its first load.
    tab->loadMembersWithFilter(std::nullopt);
    QVBroadcaster::sharedInstance().addEventListener(&QVGuildMembersTab::onDefenseLeadersUpdated, tab, kAssignDefenseLeadersEvent);
    return tab;
}

QVGuildMembersTab::~QVGuildMembersTab() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    if (searchTextField) searchTextField->setDelegate({});
}

void QVGuildMembersTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVGuildMembersTab>();
    qvAdoptControls(*view(), self, {tableView, searchTextField, attackPointsLabel, searchButton});
    if (searchTextField) searchTextField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
    if (tableView) {
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
        // Needs the table, so it is made only when the layout has one. The tab owns it, and it
        // goes when the tab does.
        keyboardFit_ = std::make_unique<QVGuildTableKeyboardFit>(tableView);
    }
}

void QVGuildMembersTab::loadMembersWithFilter(const std::optional<std::string>& filter) {
    // Asks the player for the guild each time and does not use guild_, so the rows come from the
    // guild the player has now. Without a player or guild the list is empty. This only changes the
    // data: a caller with a table on screen has to reload it.
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    members_ = guild ? qvguild::membersMatching(guild->members(), filter) : std::vector<std::shared_ptr<QVGuildMember>>{};
}

void QVGuildMembersTab::didTapSearchButton() {
    // The keyboard is put away before the text is read. An empty field, or a layout without one,
    // brings back the full list.
    if (searchTextField)
        if (auto f = searchTextField->textField()) f->resignFirstResponder();
    loadMembersWithFilter(searchTextField ? std::optional(searchTextField->text()) : std::nullopt);
    if (tableView) tableView->reloadData();
}

std::optional<bool> QVGuildMembersTab::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void QVGuildMembersTab::guildChanged(const std::shared_ptr<QVGuild>& guild) {
    guild_ = guild;
    // A change of guild drops the filter and shows everyone, even if the search field still has
    // text in it.
    loadMembersWithFilter(std::nullopt);
    if (tableView) tableView->reloadData();
}

void QVGuildMembersTab::onDefenseLeadersUpdated(QVEvent&) {
    // The event's content is not used: the members are read again, and the reload sends each
    // visible row through setMember, which renews the defense leader mark.
    loadMembersWithFilter(std::nullopt);
    if (tableView) tableView->reloadData();
}

std::shared_ptr<platform::ui::TableViewCell> QVGuildMembersTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildMemberCell>(table.dequeueReusableCell(QVGuildMemberCell::kIdentifier));
    if (!cell) cell = QVGuildMemberCell::create();
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < members_.size()) cell->setMember(members_[path.row()]);
    return cell;
}

void QVGuildMembersTab::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildMemberCell>(table.cellForRow(path));
    // Uses the member held by the cell, so the dialog opens for the person the row shows, even
    // under a filter.
    if (cell && cell->guildMember()) QVGuildMemberDetailsMenu::initWithMember(cell->guildMember())->show();
}

// --- member details -------------------------------------------------------------------------------

void QVGuildMemberDetailsLabel::applyRuns() {
    // Rebuilt from nothing for the same reason as in the information label: the name stays before
    // the value, and no run is added twice.
    removeFormatRuns();
    if (detailName) addFormatRun(detailName);
    if (detailValue) addFormatRun(detailValue);
}

void QVGuildMemberDetailsLabel::setDetailNameText(const std::string& text) {
    if (!detailName) detailName = XKTextRun::create();
    detailName->setText(text);
    applyRuns();
}

void QVGuildMemberDetailsLabel::setDetailValueText(const std::string& text) {
    // The run is made on first use, so a label without a configured value run can still show one.
    // The name run is left alone.
    if (!detailValue) detailValue = XKTextRun::create();
    detailValue->setText(text);
    applyRuns();
}

std::shared_ptr<QVGuildMemberDetailsMenu> QVGuildMemberDetailsMenu::initWithMember(const std::shared_ptr<QVGuildMember>& member) {
    auto menu = create();
    menu->member_ = member;
    // Registered so that guildChanged renews the dialog, for example after the rank menu opened
    // from it has done its work.
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(menu);
    return menu;
}

void QVGuildMemberDetailsMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVGuildMemberDetailsMenu>(),
                    {nameLabel, levelLabel, onlineLabel, townsLabel, rankLabel, resourcesDonatedLabel, itemsDonatedLabel, attackPointsLabel,
                     dismissButton, changeRankButton, messageButton});
    updateView();
    auto props = QVSharedGameProperties::sharedInstance();
    // Applied after the first update so that it has the last word on the layout. Missing
    // properties count as the feature being off.
    if (!props || !props->enableGuildShowLastOnline)
        xkSetConfiguration(std::static_pointer_cast<platform::Object>(shared_from_this()),
                           XKConfiguration::configurationNamed("Guild Member Details Menu No Last Online"));
}

void QVGuildMemberDetailsMenu::updateView() {
    // Runs at load and again at each guild change. A dialog without a member keeps what it shows.
    if (!member_) return;
    const auto& m = *member_;
    if (nameLabel) nameLabel->setTitle(m.playerName);
    if (levelLabel) levelLabel->setTitleParameter1(Value(m.level));
    if (townsLabel) townsLabel->setDetailValueText(std::to_string(m.numberOfTowns));
    if (attackPointsLabel) attackPointsLabel->setDetailValueText(groupedAmount(m.strength));
    if (onlineLabel) {
        // The server gives whole days offline and no time, so the date is counted back from now: 3
        // days take off 3 * 86400 = 259200 seconds, and 0 gives today's date.
        const double lastOnline = platform::Clock::shared()->wallTime() - static_cast<double>(m.daysOffline) * 86400;
        auto localizer = XKLocalizer::sharedInstance();
        onlineLabel->setDetailValueText(localizer ? localizer->stringfromDate(platform::Date::fromUnix(lastOnline), "MM/dd/yyyy") : "");
    }
    if (rankLabel) rankLabel->setDetailValueText(qvguild::capitalizedWords(m.rankTag()));
    if (resourcesDonatedLabel) resourcesDonatedLabel->setDetailValueText(groupedAmount(m.numberOfDonatedResources()));
    if (itemsDonatedLabel) itemsDonatedLabel->setDetailValueText(std::to_string(m.numberOfDonatedItems()));

    auto player = QVPlayerCommon::localPlayerCommon();
    // Kept in a local because the call below passes its raw pointer. The button states are worked
    // out at each update, since a guild change can alter the rank of either player.
    const auto mine = qvguild::localRank();
    const bool ownRow = player && player->playerId() == m.playerId;
    setShown(dismissButton, mine && mine->isAllowedToDismissMembers());
    setShown(changeRankButton, qvguild::showsChangeRank(ownRow, player && player->isGuildLeader(), mine.get(), m.rankOrder()));
}

void QVGuildMemberDetailsMenu::didTapDismissButton() {
    // Sent at once: dismissal asks for no confirmation.
    if (member_) QVRemovePlayerFromGuildCommand::removePlayerFromGuildWithDelegate(sharedAs<QVGuildMemberDetailsMenu>(), member_->playerId);
}

void QVGuildMemberDetailsMenu::serviceDidFinishRemovePlayerFromGuild() {
    // The reload has no delegate, so the dialog can close without waiting for it.
    reloadGuildWithoutDelegate();
    hide();
}

void QVGuildMemberDetailsMenu::didTapChangeRankButton() {
    // This dialog stays open beneath the rank menu and shows the new rank once the guild has been
    // reloaded.
    if (member_) QVGuildMemberRankMenu::initWithMember(member_)->show();
}

void QVGuildMemberDetailsMenu::didTapMessageButton() {
    if (!member_) return;
    // The text is prepared while the member is at hand. It addresses the member by name and has no
    // message yet, which the player adds in the chat.
    const std::string text = QVChatManager::formatWhisperMessageForPlayerName(member_->playerName, std::nullopt);
    // Hiding may drop the last outside reference to the dialog; this one keeps it alive to the end
    // of the method.
    auto self = sharedAs<QVGuildMemberDetailsMenu>();
    hide();
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(qvchat::kPrivate, text);
}

void QVGuildMemberDetailsMenu::guildChanged(const std::shared_ptr<QVGuild>& guild) {
    // A changed guild may hold new member objects, so the record is looked up again by player id.
    // When the member is no longer found, as after a removal, the old record stays and the dialog
    // still has something to show.
    if (guild && member_)
        if (auto fresh = guild->getMemberById(member_->playerId)) member_ = fresh;
    updateView();
}

// --- rank menu ------------------------------------------------------------------------------------

std::shared_ptr<QVGuildMemberRankMenu> QVGuildMemberRankMenu::initWithMember(const std::shared_ptr<QVGuildMember>& member) {
    auto menu = create();
    menu->member_ = member;
    menu->ranks_ = XKStaticObject::getAllObjectsByClass<QVGuildRankStaticObject>();
    // Puts the highest rank, the one with the smallest rankOrder, in the first row. This order is
    // what ties things together: the same index is used for the row, the radio selection and
    // ranks_. Ranks with equal order keep the order they came in.
    std::stable_sort(menu->ranks_.begin(), menu->ranks_.end(), [](const auto& a, const auto& b) { return a->rankOrder < b->rankOrder; });
    return menu;
}

void QVGuildMemberRankMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVGuildMemberRankMenu>();
    qvAdoptControls(*view(), self,
                    {nameLabel, rankCheckbox1, rankCheckbox2, rankCheckbox3, rankCheckbox4, rankCheckbox5, rankName1, rankName2, rankName3,
                     rankName4, rankName5, rankDescription1, rankDescription2, rankDescription3, rankDescription4, rankDescription5,
                     setRankButton, cancelButton});
    if (nameLabel && member_) nameLabel->setTitle(member_->playerName);
    const std::shared_ptr<QVCheckbox> boxes[kRows] = {rankCheckbox1, rankCheckbox2, rankCheckbox3, rankCheckbox4, rankCheckbox5};
    const std::shared_ptr<XKLabel> names[kRows] = {rankName1, rankName2, rankName3, rankName4, rankName5};
    const std::shared_ptr<XKLabel> descriptions[kRows] = {rankDescription1, rankDescription2, rankDescription3, rankDescription4,
                                                          rankDescription5};
    std::vector<std::shared_ptr<QVCheckbox>> group;
    for (const auto& b : boxes)
        if (b) group.push_back(b);
    // Built in row order, so with all the boxes in the layout its index is the row number. The
    // loop below gives each box the link back to its group.
    radio_ = QVRadioButtonField::initWithCheckBoxes(group);
    for (const auto& b : group) b->setRadioButtonField(radio_);
    radio_->selectCheckboxIndex(0);
    // Rows without a rank get null. With three ranks, the fourth and fifth rows lose their
    // checkbox.
    for (int i = 0; i < kRows; ++i)
        setupRank(static_cast<std::size_t>(i) < ranks_.size() ? ranks_[i] : nullptr, boxes[i], names[i], descriptions[i]);
    // Must follow the loop, because setupRank unchecks the box of each row that has a rank and
    // would undo an earlier selection.
    if (const auto index = memberRankIndex(); index != -1) radio_->selectCheckboxIndex(index);
}

void QVGuildMemberRankMenu::setupRank(const std::shared_ptr<QVGuildRankStaticObject>& rank, const std::shared_ptr<QVCheckbox>& checkbox,
                                      const std::shared_ptr<XKLabel>& name, const std::shared_ptr<XKLabel>& description) {
    if (!rank) {
        setShown(checkbox, false);
        return;
    }
    if (checkbox) checkbox->setChecked(false);
    if (name) name->setTitle(rank->rankTag);
    if (description) description->setTitle(rank->rankDescription);
    auto player = QVPlayerCommon::localPlayerCommon();
    const auto mine = qvguild::localRank();
    // A rank the player may not give stays readable, but its box is disabled. The test is repeated
    // for each row, as it depends on that row's rankOrder.
    if (checkbox) checkbox->setEnabled(qvguild::rankChoosable(player && player->isGuildLeader(), mine.get(), rank->rankOrder));
}

std::int32_t QVGuildMemberRankMenu::memberRankIndex() const {
    if (!member_) return -1;
    // Compared by id and not by rankOrder, since two ranks could share an order.
    const auto id = member_->rankId();
    // Only the rows shown can be selected.
    for (std::size_t i = 0; i < ranks_.size() && i < static_cast<std::size_t>(kRows); ++i)
        if (ranks_[i]->rankId == id) return static_cast<std::int32_t>(i);
    return -1;
}

void QVGuildMemberRankMenu::didTapSetRankButton() {
    // The radio group exists only once the view has loaded, so a call before that ends here.
    if (!member_ || !radio_) return;
    const auto index = radio_->checkboxIndexSelected();
    // Covers both no selection and a row that has no rank behind it.
    if (index < 0 || static_cast<std::size_t>(index) >= ranks_.size()) return;
    const auto& rank = ranks_[index];
    // Choosing the rank the member already has closes the menu without a request.
    if (rank->rankId == member_->rankId()) {
        hide();
        return;
    }
    QVUpdateGuildMemberRankCommand::updateGuildMemberRankWithDelegate(sharedAs<QVGuildMemberRankMenu>(), member_->playerId, rank->rankId);
}

void QVGuildMemberRankMenu::serviceDidFinishUpdateGuildMemberRank() {
    // Same order as after a removal: ask for the guild, then close. The details dialog beneath
    // gets the new rank from the reload.
    reloadGuildWithoutDelegate();
    hide();
}

// --- menu -----------------------------------------------------------------------------------------

std::shared_ptr<QVGuildMenu> QVGuildMenu::create() {
    auto menu = std::make_shared<QVGuildMenu>();
    // The load starts here and not when the view loads, so the reply may come before there is a
    // view. loaded_ remembers it until viewDidLoad asks.
    QVLoadPlayerGuildCommand::loadPlayerGuildWithDelegate(menu);
    return menu;
}

// A missing button counts as tag 0, which is the general tab.
std::int32_t QVGuildMenu::tagOf(const std::shared_ptr<QVButton>& b) { return b ? b->tag() : 0; }

void QVGuildMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVGuildMenu>(),
                    {wrapperView, buttonBar, generalTabButton, membersTabButton, requestsTabButton, messagesTabButton, recruitMembersButton,
                     defenseLeaderButton, blockingView});
    // Checked once, as the view loads; a war that starts or ends later shows when the menu is next
    // opened.
    setShown(defenseLeaderButton, qvguild::isWarInProgress());
    // The tab buttons wait for the guild: the set depends on the player's rank.
    for (const auto& b : {generalTabButton, membersTabButton, requestsTabButton, messagesTabButton}) setShown(b, false);
    setShown(blockingView, loading_);
    // The reply was faster than the view, so the tabs are built now. In the other case
    // serviceDidFinishLoadPlayerGuild builds them.
    if (loaded_) buildTabs();
}

void QVGuildMenu::serviceDidFinishLoadPlayerGuild(const std::shared_ptr<QVGuildDetails>& details) {
    guildDetails_ = details;
    loaded_ = true;
    // Without a loaded view there are no buttons to set up yet, so the work is left to
    // viewDidLoad.
    if (isViewLoaded()) buildTabs();
}

void QVGuildMenu::buildTabs() {
    if (tabsBuilt_) return;  // fixed until the menu is opened again
    tabsBuilt_ = true;
    // Read only now because the rank belongs to the player's guild membership, which the reply has
    // just brought up to date.
    const auto rank = qvguild::localRank();
    const bool accepts = rank && rank->isAllowedToAcceptJoinRequests();
    tabDialogs = qvguild::tabClassesFor(accepts);
    std::vector<std::shared_ptr<QVButton>> buttons{generalTabButton, membersTabButton};
    if (accepts) buttons.push_back(requestsTabButton);
    buttons.push_back(messagesTabButton);
    if (buttonBar) {
        // Emptied first, so that buttons the layout put in the bar do not appear twice or in the
        // wrong place.
        buttonBar->removeAllButtons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!buttons[i]) continue;
            // The tag is the index into tabDialogs, not the place in the bar, so a button missing
            // from the layout does not shift the tags after it. For a player who cannot accept
            // requests, the messages button gets 2; otherwise it gets 3.
            buttons[i]->setTag(static_cast<int>(i));
            buttons[i]->setHidden(false);
            buttonBar->addButton(buttons[i]);
        }
        // The two configurations fit the two button sets, so both use the same accepts value.
        xkSetConfiguration(buttonBar, XKConfiguration::configurationNamed(accepts ? qvguild::kLeaderButtonBar : qvguild::kMemberButtonBar));
    }
    const std::int32_t index = buttonBar ? std::max(0, buttonBar->selectedIndex()) : 0;
    selectTab(index);
    // The blocking view is lifted only after the first tab is in place, so the player never sees
    // the menu without its tab.
    loading_ = false;
    setShown(blockingView, false);
}

void QVGuildMenu::serviceDidFinishLoadPlayerGuildWithError(const std::string&) {
    loading_ = false;
    setShown(blockingView, false);
    // The popup is shown on its own before the menu closes, as the menu may be released by hide
    // and must not be used after it.
    QVErrorPopup::createWithErrorString("LOAD_PLAYER_GUILD_ERROR")->show();
    hide();
}

void QVGuildMenu::selectTab(std::int32_t index) {
    // Before buildTabs has filled the list, an index that is not in it ends here with a log line
    // and changes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs.size()) {
        platform::logInfo("Guild tab %d ignored", index);
        return;
    }
    const std::string& name = tabDialogs[index];
    // Every selection builds a fresh tab, so each tab reloads what it shows.
    std::shared_ptr<XKViewController> tab;
    if (name == "QVGuildGeneralTab") {
        auto general = QVGuildGeneralTab::create();
        // The tabs are made by direct calls because some need wiring by type. The wiring has to be
        // done before tab->view() below loads the view. The general tab reports a completed leave
        // through this link.
        general->delegate = std::shared_ptr<QVGuildGeneralTabDelegate>(sharedAs<QVGuildMenu>(), this);
        tab = general;
    } else if (name == "QVGuildMembersTab") {
        tab = QVGuildMembersTab::create();
    } else if (name == "QVGuildRequestsTab") {
        tab = QVGuildRequestsTab::create();
    } else if (name == "QVGuildMessagesTab") {
        auto messages = QVGuildMessagesTab::create();
        // Makes taps on links in the messages reach formatRunWasTapped.
        messages->target = std::shared_ptr<XKFormatRunTarget>(sharedAs<QVGuildMenu>(), this);
        tab = messages;
    }
    // A name that matches none of the four leaves the present tab and index untouched.
    if (!tab) return;
    if (buttonBar) buttonBar->setSelectedIndex(index);
    if (wrapperView) {
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        wrapperView->setWrappedView(tab->view());
    }
    // Keeps the tab alive for as long as its view is shown; the previous tab is let go here.
    selectedTab = tab;
    selectedTabIndex = index;
}

void QVGuildMenu::didTapRecruitMembersButton() {
    auto self = sharedAs<QVGuildMenu>();  // hiding may release the menu
    hide();
    // Opens the world chat with the invitation already written. The menu closes even when there is
    // no HUD to open the chat.
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(qvchat::kWorld, kit::translateString("Join @myguild"));
}

void QVGuildMenu::didTapDefenseLeaderButton() {
    platform::Array members;
    // Without a player or guild the array stays empty and is still passed on. The cast is needed
    // because a Value holds a platform::Object.
    if (auto player = QVPlayerCommon::localPlayerCommon(); player && player->guild())
        for (const auto& m : player->guild()->members()) members.push_back(Value(std::static_pointer_cast<platform::Object>(m)));
    // The game object makes the choice; a game without it has nothing to show.
    auto game = QVGameCommon::sharedInstance();
    // The method is called by name at run time, so its presence is checked first and its absence
    // only logged.
    if (!game || !game->classInfo().findMethod("showAssignDefenseLeaderPopupWithMembers:")) {
        platform::logInfo("QVGuildAssignDefenseLeaderPopup not available");
        return;
    }
    platform::callMethod(*game, "showAssignDefenseLeaderPopupWithMembers:", {Value(members)});
}

void QVGuildMenu::playerLeftGuild() {
    // The call comes from a tab this menu owns, so the menu, and the tab with it, must outlive
    // hide until the intro menu is on screen.
    auto self = sharedAs<QVGuildMenu>();
    hide();
    QVGuildIntroMenu::create()->show();
}

void QVGuildMenu::formatRunWasTapped(XKFormatRun& run) {
    // Keeps the menu and its selected tab alive after hide, since the tapped run is still read on
    // the last line. Hiding comes first so that a screen opened by the link does not end up under
    // this menu.
    auto self = sharedAs<QVGuildMenu>();
    hide();
    QVHyperlinkAction::runLinkOfRun(run);
}

void QVGuildMenu::show() {
    // hide takes the menu off the same stack again. Code that closes the menu should go through
    // hide so that no entry is left behind.
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVGuildMenu::hide() {
    auto self = sharedAs<QVGuildMenu>();  // the stack may hold the last reference
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
}

void qvRegisterGuildMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVGuildGeneralTabInformationLabel::staticClassInfo(), &QVGuildGeneralTab::staticClassInfo(),
              &QVGuildMemberCell::staticClassInfo(), &QVGuildMembersTab::staticClassInfo(), &QVGuildMemberDetailsLabel::staticClassInfo(),
              &QVGuildMemberDetailsMenu::staticClassInfo(), &QVGuildMemberRankMenu::staticClassInfo(), &QVGuildMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // These two stand outside the call_once block, so they are reached at every call of this
    // function. They belong here because the menu shows tabs and panels from both.
    qvRegisterGuildWall();
    qvRegisterGuildBank();
}
