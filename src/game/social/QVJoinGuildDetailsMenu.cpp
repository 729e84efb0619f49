/*
 * Shows one guild in two passes: at once from a summary that may be partial, then again when the
 * full record arrives. initWithGuildSummary() stores the summary and the variant, and must run
 * before the view loads, because viewDidLoad() settles captions and buttons by variant. The
 * ordinary variant also asks for the guild by id there. Its answer replaces the summary, and
 * refreshView() redraws from it.
 */
#include "game/social/QVJoinGuildDetailsMenu.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVNameDialogs.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVChatManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {
void describeQVJoinGuildDetailsMenu(platform::ClassInfo& i) {
    using D = QVJoinGuildDetailsMenu;
    XK_PROPERTY(i, D, nameLabel);
    XK_PROPERTY(i, D, leaderTitleLabel);
    XK_PROPERTY(i, D, leaderLabel);
    XK_PROPERTY(i, D, membersLabel);
    XK_PROPERTY(i, D, powerCaptionLabel);
    XK_PROPERTY(i, D, powerLabel);
    XK_PROPERTY(i, D, rankLabel);
    XK_PROPERTY(i, D, descriptionLabel);
    XK_PROPERTY(i, D, joinButton);
    XK_PROPERTY(i, D, messageButton);
    i.addMethod("didTapRequestToJoinButton:", platform::bindMethod(&D::didTapRequestToJoinButton));
    i.addMethod("didTapMessageLeaderButton:", platform::bindMethod(&D::didTapMessageLeaderButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<D*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVJoinGuildDetailsMenu, QVDialog, describeQVJoinGuildDetailsMenu)

std::shared_ptr<QVJoinGuildDetailsMenu> QVJoinGuildDetailsMenu::initWithGuildSummary(const std::shared_ptr<QVGuildSummary>& summary,
                                                                                     bool isWD) {
    auto menu = create();
    // A null summary becomes an empty one, so the view has an object to read.
    menu->summary_ = summary ? summary : QVGuildSummary::create();
    menu->isWD_ = isWD;
    return menu;
}

void QVJoinGuildDetailsMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    // A menu made by create() alone has no summary yet, and the load request below reads its id.
    if (!summary_) summary_ = QVGuildSummary::create();
    auto self = sharedAs<QVJoinGuildDetailsMenu>();
    // Outlets may be null, so each is tested before it is adopted.
    for (const auto& outlet : {nameLabel, leaderTitleLabel, leaderLabel, membersLabel, powerCaptionLabel, powerLabel, rankLabel, descriptionLabel})
        if (outlet) qvAdoptOutlet(*this, outlet);
    for (const auto& b : {joinButton, messageButton}) {
        if (!b) continue;
        qvAdoptOutlet(*this, b);
        b->setTarget(self);
    }
    // Hidden in both variants, though refreshView() still writes its text.
    if (rankLabel) rankLabel->setHidden(true);
    // This variant sends no request, so it shows just what its summary came with.
    if (isWD_) {
        if (joinButton) joinButton->setHidden(true);
        if (messageButton) messageButton->setHidden(true);
        setText(leaderTitleLabel, localized("World:"));
        setText(powerCaptionLabel, localized("War Points:"));
    } else {
        auto player = QVPlayerCommon::localPlayerCommon();
        // The two buttons differ when data is missing: with no local player the join button shows,
        // while with no properties the message button stays hidden.
        if (joinButton) joinButton->setHidden(player && player->hasGuild());
        auto props = QVSharedGameProperties::sharedInstance();
        if (messageButton) messageButton->setHidden(!(props && props->enableChatWhisper));
        QVLoadGuildByGuildIdCommand::loadGuildByGuildId(self, summary_->guildId);
    }
    // Draws what is known without waiting for the answer. For a menu opened from a chat link that
    // is little more than the guild's name.
    refreshView();
}

void QVJoinGuildDetailsMenu::refreshView() {
    if (!summary_) return;
    // One label serves both variants, and its caption was set to match in viewDidLoad().
    setText(leaderLabel, isWD_ ? summary_->worldId : summary_->leaderName);
    setText(nameLabel, summary_->guildName);
    setText(membersLabel, std::to_string(summary_->memberCount));
    setText(rankLabel, std::to_string(summary_->rank));
    // Power comes first, and war points stand in only when power is not positive: power 0 with war
    // points 1200 shows the 1200. With neither positive, the label's text is left alone.
    if (summary_->power > 0)
        setText(powerLabel, QVUtilsCommon::formattedStringFromResourceAmount(summary_->power, true));
    else if (summary_->warPoints > 0)
        setText(powerLabel, QVUtilsCommon::formattedStringFromResourceAmount(summary_->warPoints, true));
    setText(descriptionLabel, summary_->guildDescription);
    // A whisper needs a known leader who is not the local player. After a chat link the leader is
    // still unknown, so the button stays disabled until the loaded guild brings one.
    if (messageButton)
        messageButton->setEnabled(!summary_->leaderName.empty() && !summary_->leaderId.empty() &&
                                  summary_->leaderId != QVLocalPlayerFacts::localPlayerId());
}

void QVJoinGuildDetailsMenu::didTapRequestToJoinButton() {
    auto props = QVSharedGameProperties::sharedInstance();
    auto player = QVPlayerCommon::localPlayerCommon();
    // With the switch on, a player who still has a default name gets the rename dialog instead. No
    // request is sent and this dialog stays open.
    if (props && props->enableForceNameChange && player && player->isDefaultName()) {
        QVShouldChangeNameDialog::create()->show();
        return;
    }
    QVSendJoinRequestCommand::sendJoinRequestWithDelegate(sharedAs<QVJoinGuildDetailsMenu>(), summary_ ? summary_->guildId : std::string());
}

void QVJoinGuildDetailsMenu::didTapMessageLeaderButton() {
    // Sends nothing itself: the whisper text for the leader is handed to the chat menu, and
    // without a HUD the tap has no effect.
    const std::string text = QVChatManager::formatWhisperMessageForPlayerName(summary_ ? summary_->leaderName : std::string(), std::nullopt);
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(2, text);
}

void QVJoinGuildDetailsMenu::serviceDidFinishLoadGuildByGuildIdWithGuildSummary(const std::shared_ptr<QVGuildSummary>& guild) {
    // A late answer about another guild leaves this one on screen.
    if (!guild || !summary_ || guild->guildId != summary_->guildId) return;
    summary_ = guild;
    refreshView();
}

// Either answer closes the dialog, and the reason for a refusal is not shown here.
void QVJoinGuildDetailsMenu::serviceDidFinishSendJoinRequest() { hide(); }
void QVJoinGuildDetailsMenu::serviceDidFinishSendJoinRequestWithError(const std::string&) { hide(); }
