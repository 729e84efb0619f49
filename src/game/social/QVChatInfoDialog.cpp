/*
 * Drives the card of one chat participant from request to labels. setUp stores who it is, marks
 * the numbers unknown and, if the feature is on and the id is not empty, asks the server with the
 * card as delegate. It has to run before the view loads, because viewDidLoad uses its decision to
 * keep the labels covered or show them at once. Either reply uncovers them; a usable one goes
 * through takePlayerInfo into the fields, and refreshLabels turns the fields into text and button
 * visibility.
 */
#include "game/social/QVChatInfoDialog.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSupportMenus.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVChatManager.h"
#include "game/ui/QVButton.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

using platform::Value;

namespace {

// A whole number from the server, saturated to 32 bits; null when it is none.
std::optional<std::int32_t> saturatedInt(const Value* v) {
    if (!v || !v->isNumber()) return std::nullopt;
    const double d = v->doubleValue();
    if (std::isnan(d)) return std::nullopt;
    // Integers are compared as 64-bit values, without a detour through double: 3000000000 becomes
    // 2147483647.
    if (v->isInteger()) {
        const std::int64_t i = v->intValue();
        if (i > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        if (i < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(i);
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // Fractions are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. The clamp must come before
    // the cast, since casting a double outside the target's range is undefined; infinities end at
    // the limits.
    return static_cast<std::int32_t>(std::clamp(std::trunc(d), lo, hi));
}

void describeQVChatInfoDialog(platform::ClassInfo& i) {
    using D = QVChatInfoDialog;
    XK_PROPERTY(i, D, nameLabel);
    XK_PROPERTY(i, D, levelLabel);
    XK_PROPERTY(i, D, powerLabel);
    XK_PROPERTY(i, D, allianceLabel);
    XK_PROPERTY(i, D, townsLabel);
    XK_PROPERTY(i, D, blockButton);
    XK_PROPERTY(i, D, whisperButton);
    XK_PROPERTY(i, D, reportButton);
    XK_PROPERTY(i, D, blockingView);
    // Actions are looked up by these strings, so each has to match the name its caller uses, colon
    // included.
    i.addMethod("didTapWhisperButton:", platform::bindMethod(&D::didTapWhisperButton));
    i.addMethod("didTapBlockButton:", platform::bindMethod(&D::didTapBlockButton));
    i.addMethod("didTapReportButton:", platform::bindMethod(&D::didTapReportButton));
    i.addMethod("didTapViewAllianceButton:", platform::bindMethod(&D::didTapViewAllianceButton));
    i.addMethod("initWithPlayerId:playerName:reportEmailString:", [](platform::Object& self, const std::vector<Value>& a) {
        auto* d = dynamic_cast<D*>(&self);
        if (!d) return Value();
        // An argument that is missing or no string yields null. For the id and name that turns
        // into empty text, but the report stays null, which refreshLabels tells apart from an
        // empty one.
        const auto text = [&](std::size_t n) { return a.size() > n && a[n].isString() ? std::optional<std::string>(a[n].string()) : std::nullopt; };
        d->setUp(text(0).value_or(""), text(1).value_or(""), text(2));
        return Value(d->shared_from_this());
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<D*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

// Sets only the label's first title parameter, not the title itself.
void fill(const std::shared_ptr<XKDynamicLabel>& label, const std::string& text) {
    if (label) label->setTitleParameter1(Value(text));
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVChatInfoDialog, QVDialog, describeQVChatInfoDialog)

std::shared_ptr<QVChatInfoDialog> QVChatInfoDialog::initWithPlayerId(const std::string& playerId, const std::string& playerName,
                                                                     const std::optional<std::string>& reportEmailString) {
    auto d = create();
    d->setUp(playerId, playerName, reportEmailString);
    return d;
}

void QVChatInfoDialog::setUp(const std::string& id, const std::string& name, const std::optional<std::string>& report) {
    playerId = id;
    playerName = name;
    reportEmailString = report;
    // -1 means not known and is drawn as a dash; real values are kept at zero or above by
    // takePlayerInfo.
    level = -1;
    power = -1.0;
    numberOfTowns = -1;
    auto props = QVSharedGameProperties::sharedInstance();
    if (props && props->enableChatInfo && !playerId.empty()) {
        chatInfoDisabled = false;
        QVGetChatInfoCommand::getChatInfoWithDelegate(sharedAs<QVChatInfoDialog>(), Value(platform::Dictionary{{"player_id", Value(playerId)}}));
    } else {
        // No request was sent, so no reply will come to lift the blocking view; this flag makes
        // viewDidLoad do it.
        chatInfoDisabled = true;
    }
}

void QVChatInfoDialog::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVChatInfoDialog>();
    qvAdoptControls(*view(), self, {nameLabel, levelLabel, powerLabel, allianceLabel, townsLabel, blockButton, whisperButton, reportButton});
    showLabels(false);
    // Fills in the name and the dashes while the labels are hidden, so there is text in them when
    // they are uncovered.
    refreshLabels();
    if (chatInfoDisabled) hideBlockingViewAndShowLabels();
}

void QVChatInfoDialog::showLabels(bool shown) {
    for (const auto& l : {levelLabel, powerLabel, allianceLabel, townsLabel})
        if (l) l->setHidden(!shown);
    // Handled apart from the loop because it is another label type, and a braced list needs one
    // common type.
    if (nameLabel) nameLabel->setHidden(!shown);
}

void QVChatInfoDialog::hideBlockingViewAndShowLabels() {
    if (blockingView) blockingView->setHidden(true);
    showLabels(true);
}

void QVChatInfoDialog::refreshLabels() {
    if (nameLabel) nameLabel->setTitle(playerName);
    // A level of 0 is drawn as "0"; only the unknown -1 becomes "-".
    fill(levelLabel, level < 0 ? "-" : std::to_string(level));
    fill(powerLabel, power < 0 ? "-" : QVUtilsCommon::formattedStringFromResourceAmount(power, true));
    fill(allianceLabel, guildName ? *guildName : "-");
    fill(townsLabel, numberOfTowns < 0 ? "-" : std::to_string(numberOfTowns));
    const bool own = isSenderEqualToPlayer();
    // Tests whether a report was given at all; an empty report still counts as one. Without any,
    // ignoring is hidden along with reporting.
    const bool noReport = !reportEmailString;
    if (blockButton) blockButton->setHidden(own || noReport);
    if (reportButton) reportButton->setHidden(own || noReport);
    if (whisperButton) whisperButton->setHidden(whisperDisabled());
}

bool QVChatInfoDialog::isSenderEqualToPlayer() const { return playerId == QVPlayerCommon::localPlayerId(); }

bool QVChatInfoDialog::whisperDisabled() const {
    auto props = QVSharedGameProperties::sharedInstance();
    // Missing game properties count as whispering switched off.
    return !(props && props->enableChatWhisper) || isSenderEqualToPlayer();
}

void QVChatInfoDialog::takePlayerInfo(const Value& info) {
    if (!info.isDictionary()) return;
    const auto& d = info.dictionary();
    // Every field is taken on its own, and a missing or mistyped one keeps its value. A negative
    // level is raised to 0, so that -5 from the server is not mistaken for the unknown mark.
    if (auto l = saturatedInt(d.find("level"))) level = std::max<std::int32_t>(*l, 0);
    if (const Value* p = d.find("stats_total_unit_value_killed"); p && p->isNumber()) {
        // The upper bound below lies just under 2^53, up to which a double holds every whole
        // number. Infinity is clamped to it as well.
        const double v = p->doubleValue();
        // Shown floored and grouped: keep it where that stays exact.
        if (!std::isnan(v)) power = std::clamp(v, 0.0, 9.0e15);
    }
    if (auto t = saturatedInt(d.find("stats_number_of_towns"))) numberOfTowns = std::max<std::int32_t>(*t, 0);
    // An empty name clears the alliance and shows a dash, while an absent one leaves it alone.
    if (const Value* g = d.find("guild_name"); g && g->isString()) guildName = g->string().empty() ? std::nullopt : std::optional(g->string());
}

void QVChatInfoDialog::serviceDidFinishGetChatInfo(const Value& reply) {
    // Comes before the reply is examined, so a malformed one still uncovers the card.
    hideBlockingViewAndShowLabels();
    const Value* info = reply.isDictionary() ? reply.dictionary().find("player_info_response") : nullptr;
    if (!info) return;
    takePlayerInfo(*info);
    // Before the view is loaded the fields are enough, as viewDidLoad refreshes the labels itself.
    if (isViewLoaded()) refreshLabels();
}

void QVChatInfoDialog::serviceDidFinishGetChatInfoWithError(const std::string&) { hideBlockingViewAndShowLabels(); }

void QVChatInfoDialog::didTapWhisperButton() {
    const std::string text = QVChatManager::formatWhisperMessageForPlayerName(playerName, std::nullopt);
    auto self = sharedAs<QVChatInfoDialog>();  // the HUD dismisses every dialog first
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(2, text);
    hide();
}

void QVChatInfoDialog::didTapBlockButton() {
    // The card passes itself as the delegate, and the answer comes back through confirmed.
    QVGenericConfirmationDialog::createWithParams(
        {{"title_text", Value(kit::translateString("Are you sure you want to ignore?"))},
         {"body_text", Value(playerName)},
         {"yes_text", Value(kit::translateString("YES"))},
         {"no_text", Value(kit::translateString("NO"))}},
        std::static_pointer_cast<QVGenericConfirmationDialogDelegate>(sharedAs<QVChatInfoDialog>()))
        ->show();
}

void QVChatInfoDialog::confirmed(bool yes) {
    // The card stays open after a yes until serviceDidFinishIgnore closes it; a no changes
    // nothing.
    if (yes) QVIgnoreCommand::addWithDelegate(sharedAs<QVChatInfoDialog>(), playerId);
}

void QVChatInfoDialog::serviceDidFinishIgnore(const Value&) { hide(); }

void QVChatInfoDialog::didTapReportButton() {
    auto support = QVContactSupportDialog::create();
    // The button is hidden without a report, but the method can also be called by name, hence the
    // empty fallback.
    support->setMetadataString(reportEmailString.value_or(""));
    support->setSubject(kReportSubject);
    support->show();
}

void qvRegisterChatInfoDialog() {
    static std::once_flag once;
    // Repeated calls are harmless, so qvRegisterChatScreens need not track whether this has run.
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVChatInfoDialog::staticClassInfo()); });
}
