/*
 * Runs the two invitation dialogs and the row that opens the first of them. A tap on the invite
 * button goes to the shared client, which logs and counts it, and the dialog then hides. The
 * reward dialog sends its claim as soon as its view has loaded and fills in its titles when the
 * reply comes back, using rewardTitles for the wording. Game properties supply the advertised gold
 * and decide whether the reward dialog may show; the local player decides whether the invite
 * dialog is due.
 */
#include "game/social/QVFriendInvite.h"

#include <cmath>
#include <mutex>

#include "game/data/QVSharedGameProperties.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {

// Publishes the labels and the tap action under string names, so they can be reached without the
// C++ type. The colon is part of the action's name.
void describeInvite(platform::ClassInfo& i) {
    using M = QVInviteFriendMenu;
    XK_PROPERTY(i, M, titleOneLabel);
    XK_PROPERTY(i, M, titleTwoLabel);
    XK_PROPERTY(i, M, titleThreeLabel);
    i.addMethod("didTapInviteButton:", platform::bindMethod(&M::didTapInviteButton));
    qvAddCloneMethod<M>(i);
}

// Like describeInvite, with the button added and an OK action that only hides the dialog.
void describeCompete(platform::ClassInfo& i) {
    using M = QVInviteFriendCompeteMenu;
    XK_PROPERTY(i, M, titleOneLabel);
    XK_PROPERTY(i, M, titleTwoLabel);
    XK_PROPERTY(i, M, titleThreeLabel);
    XK_PROPERTY(i, M, inviteButton);
    i.addMethod("didTapOkButton:", platform::bindMethod(&M::didTapOkButton));
    qvAddCloneMethod<M>(i);
}

void describeQVReferFriendCell(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVReferFriendCell, packageNameLabel);
    XK_PROPERTY(i, QVReferFriendCell, referButton);
    i.addMethod("didTapReferButton:", platform::bindMethod(&QVReferFriendCell::didTapReferButton));
}

// A reply figure: a number (saturated to 32 bits), else absent.
std::optional<std::int32_t> figure(const Value& reply, const char* key) {
    // A reply that is no dictionary, a missing key and a value of another type all end as absent,
    // so the caller has one case to handle.
    const Value* v = reply.isDictionary() ? reply.find(key) : nullptr;
    if (!v || !v->isNumber()) return std::nullopt;
    const double d = v->doubleValue();
    // NaN has no integer to saturate to, so it is treated as absent before the conversion. A
    // figure such as 3000000000 is still a number and becomes 2147483647.
    if (std::isnan(d)) return std::nullopt;
    return platform::saturatingInt32(d);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInviteFriendMenu, XKDialog, describeInvite)
PLATFORM_CLASS_IMPL_WITH(QVInviteFriendCompeteMenu, XKDialog, describeCompete)
PLATFORM_CLASS_IMPL_WITH(QVReferFriendCell, QVTableViewCell, describeQVReferFriendCell)

// --- the invitation client ------------------------------------------------------------------------

QVFriendInviteClient& QVFriendInviteClient::shared() {
    // Created on the first call and shared from then on, so the started flag, key, user and count
    // are the same for every caller.
    static QVFriendInviteClient client;
    return client;
}

// A second start replaces the key and the user but leaves the count of requests running.
void QVFriendInviteClient::startWithKey(const std::string& apiKey, const std::string& userId) {
    apiKey_ = apiKey;
    userId_ = userId;
    started_ = true;
    platform::logInfo("QVFriendInviteClient: started for user %s", userId.c_str());
}

void QVFriendInviteClient::showInviteDialog() {
    // Counts the request whether or not the client was started.
    ++requests_;
    platform::logInfo("%s", kStandInLine);
}

// Assigns a fresh client over the old one, which clears all four fields at once. The object itself
// stays, so references got from shared() remain valid.
void QVFriendInviteClient::resetForTesting() { *this = QVFriendInviteClient(); }

// --- reward texts ---------------------------------------------------------------------------------

qvfriendinvite::RewardTitles qvfriendinvite::rewardTitles(const Value& reply) {
    // The two figures are judged apart. A reply with reward_amount 50 and count_rewards 1 gives
    // "50 FREE GOLD!" and "A FRIEND HAS INSTALLED KORVANE"; an empty one gives "Nothing" and "No
    // Installs".
    RewardTitles t;
    if (const auto gold = figure(reply, "reward_amount")) t.gold = XKLocalizedDynamicString("%1$d FREE GOLD!", {Value(*gold)});
    else t.gold = localized("Nothing");
    // Only an absent count reads as no installs. A count of 0 is a figure and takes the plural
    // text, as does 3; 1 has a text of its own.
    if (const auto count = figure(reply, "count_rewards"); !count) t.installs = localized("No Installs");
    else if (*count == 1) t.installs = localized("A FRIEND HAS INSTALLED KORVANE");
    else t.installs = XKLocalizedDynamicString("%1$d FRIENDS HAVE INSTALLED KORVANE", {Value(*count)});
    return t;
}

// --- invite dialog --------------------------------------------------------------------------------

bool QVInviteFriendMenu::shouldShowLoginPopup() {
    // Without a local player the popup is not due.
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->shouldShowReferFriend();
}

// Shows the dialog without asking shouldShowLoginPopup again; that test belongs to whoever uses
// the popup descriptor.
void QVInviteFriendMenu::showPopupWithData(const Value&) { create()->show(); }

void QVInviteFriendMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVInviteFriendMenu>();
    qvAdoptControls(*view(), self, {titleOneLabel, titleTwoLabel, titleThreeLabel});
    targetButtons(*view(), self);
    const auto props = QVSharedGameProperties::current();
    // Without game properties the title offers 0 gold.
    if (titleThreeLabel)
        titleThreeLabel->setTitle(XKLocalizedDynamicString("%1$d FREE GOLD!", {Value(props ? props->kInviteGoldReward : 0)}));
}

void QVInviteFriendMenu::didTapInviteButton() {
    // Not used below, but it keeps the dialog alive until the method returns, even if hide() lets
    // go of the last other owner.
    const auto self = sharedAs<QVInviteFriendMenu>();
    QVFriendInviteClient::shared().showInviteDialog();
    hide();
}

// --- reward dialog --------------------------------------------------------------------------------

void QVInviteFriendCompeteMenu::showPopupWithData(const Value&) {
    const auto props = QVSharedGameProperties::current();
    // The switch is tested here because this popup's descriptor has no due test of its own.
    // Missing properties count as switched off.
    if (!props || !props->enableKInvite) return;
    create()->show();
}

void QVInviteFriendCompeteMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVInviteFriendCompeteMenu>();
    qvAdoptControls(*view(), self, {titleOneLabel, titleTwoLabel, titleThreeLabel, inviteButton});
    targetButtons(*view(), self);
    // The claim goes out last, when the labels are in place for the reply. Each dialog whose view
    // loads sends one. The error callback is empty, so after a failure the titles keep the text
    // they had.
    QVClaimInviteInstallerCommand::claimInstallerRewardsWithDelegate(self);
}

void QVInviteFriendCompeteMenu::serviceDidFinishClaimInviteInstaller(const Value& reply) {
    const auto titles = qvfriendinvite::rewardTitles(reply);
    // The gold goes to the third title and the installs to the first; the second is left as it
    // was.
    if (titleThreeLabel) titleThreeLabel->setTitle(titles.gold);
    if (titleOneLabel) titleOneLabel->setTitle(titles.installs);
}

// --- refer-a-friend row ---------------------------------------------------------------------------

std::shared_ptr<QVReferFriendCell> QVReferFriendCell::create() {
    // The default configuration is applied before the controls are adopted and the buttons
    // targeted, since both of those work on what the content view holds by then. A cell without a
    // configuration skips only that step.
    auto cell = make<QVReferFriendCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->packageNameLabel, cell->referButton});
    targetButtons(*cell->contentView(), cell);
    return cell;
}

// Opens the dialog on the player's own tap, so the start-up test of shouldShowLoginPopup does not
// apply.
void QVReferFriendCell::didTapReferButton() { QVInviteFriendMenu::create()->show(); }

// The once flag covers the classes only; the popup descriptors are handed over on each call.
void qvRegisterFriendInviteMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVInviteFriendMenu::staticClassInfo(), &QVInviteFriendCompeteMenu::staticClassInfo(), &QVReferFriendCell::staticClassInfo()})
            r.registerClass(*info);
    });
    QVPopupManager::registerPopupClass({"QVInviteFriendMenu", QVInviteFriendMenu::kPopupName, &QVInviteFriendMenu::showPopupWithData, nullptr,
                                        &QVInviteFriendMenu::shouldShowLoginPopup});
    // The null last field means there is no due test, which leaves the decision to
    // showPopupWithData.
    QVPopupManager::registerPopupClass(
        {"QVInviteFriendCompeteMenu", QVInviteFriendCompeteMenu::kPopupName, &QVInviteFriendCompeteMenu::showPopupWithData, nullptr, nullptr});
}
