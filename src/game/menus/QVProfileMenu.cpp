/*
 * Shows the player's profile as a dialog whose tabs are made by class name, one at a time, and
 * swapped into a wrapper view. The menu picks the tab; the tab is initialised first and asked for
 * its view afterwards, so its own start-up must cope with controls that are not there yet. The
 * personal tab reads the local player and refreshes part of itself before each rendered frame, the
 * bases tab feeds a table of towns through reusable cells, and the boosts tab scrolls a panel of
 * active buffs. Controls are null-checked almost throughout, so a layout may leave many of them
 * out.
 */
#include "game/menus/QVProfileMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/model/QVGuild.h"
#include "game/model/QVTown.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/records/QVUserInfo.h"
#include "game/records/QVWorld.h"
#include "game/records/QVWorldBounds.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/ScrollView.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using platform::Value;

// The selector strings keep their trailing colon although the bound methods take no sender; a
// handler is found by this exact text, so renaming a method means keeping its string in step with
// whatever refers to it.
void describeQVProfileMenu(platform::ClassInfo& i) {
    using M = QVProfileMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, personalTabButton);
    XK_PROPERTY(i, M, messagesTabButton);
    XK_PROPERTY(i, M, basesTabButton);
    XK_PROPERTY(i, M, boostsTabButton);
    XK_PROPERTY(i, M, settingsButton);
    i.addMethod("didTapPersonalTabButton:", platform::bindMethod(&M::didTapPersonalTabButton));
    i.addMethod("didTapMessagesTabButton:", platform::bindMethod(&M::didTapMessagesTabButton));
    i.addMethod("didTapBasesTabButton:", platform::bindMethod(&M::didTapBasesTabButton));
    i.addMethod("didTapBoostsTabButton:", platform::bindMethod(&M::didTapBoostsTabButton));
    i.addMethod("didTapSettingsButton:", platform::bindMethod(&M::didTapSettingsButton));
}

void describePersonal(platform::ClassInfo& i) {
    using T = QVProfilePersonalTab;
    XK_PROPERTY(i, T, facebookPanel);
    XK_PROPERTY(i, T, generalPanel);
    XK_PROPERTY(i, T, alliancePanel);
    XK_PROPERTY(i, T, scrollView);
    XK_PROPERTY(i, T, playerNameLabel);
    XK_PROPERTY(i, T, playerImmunityLabel);
    XK_PROPERTY(i, T, allianceNameLabel);
    XK_PROPERTY(i, T, playerLevelLabel);
    XK_PROPERTY(i, T, playerWorldLabel);
    XK_PROPERTY(i, T, facebookBonusLabel);
    XK_PROPERTY(i, T, allianceRankBaseTextRun);
    XK_PROPERTY(i, T, allianceRankValueTextRun);
    XK_PROPERTY(i, T, generalCommandersBaseTextRun);
    XK_PROPERTY(i, T, generalCommandersValueTextRun);
    XK_PROPERTY(i, T, generalTotalUnitValueBaseTextRun);
    XK_PROPERTY(i, T, generalTotalUnitValueValueTextRun);
    XK_PROPERTY(i, T, generalTotalUnitsBaseTextRun);
    XK_PROPERTY(i, T, generalTotalUnitsValueTextRun);
    XK_PROPERTY(i, T, generalTotalBasesBaseTextRun);
    XK_PROPERTY(i, T, generalTotalBasesValueTextRun);
    XK_PROPERTY(i, T, generalAttackPointsBaseTextRun);
    XK_PROPERTY(i, T, generalAttackPointsValueTextRun);
    XK_PROPERTY(i, T, generalFuelProductionBaseTextRun);
    XK_PROPERTY(i, T, generalFuelProductionValueTextRun);
    XK_PROPERTY(i, T, generalFuelConsumptionBaseTextRun);
    XK_PROPERTY(i, T, generalFuelConsumptionValueTextRun);
    XK_PROPERTY(i, T, protectedResourcesBaseTextRun);
    XK_PROPERTY(i, T, protectedResourcesValueTextRun);
    XK_PROPERTY(i, T, oilCap);
    XK_PROPERTY(i, T, oilRate);
    XK_PROPERTY(i, T, uraniumCap);
    XK_PROPERTY(i, T, uraniumRate);
    XK_PROPERTY(i, T, moneyCap);
    XK_PROPERTY(i, T, moneyRate);
    XK_PROPERTY(i, T, ironCap);
    XK_PROPERTY(i, T, ironRate);
    XK_PROPERTY(i, T, titaniumCap);
    XK_PROPERTY(i, T, titaniumRate);
    XK_PROPERTY(i, T, powerCap);
    XK_PROPERTY(i, T, powerRate);
    XK_PROPERTY(i, T, oilProgressBar);
    XK_PROPERTY(i, T, uraniumProgressBar);
    XK_PROPERTY(i, T, moneyProgressBar);
    XK_PROPERTY(i, T, ironProgressBar);
    XK_PROPERTY(i, T, titaniumProgressBar);
    XK_PROPERTY(i, T, powerProgressBar);
    XK_PROPERTY(i, T, oilIcon);
    XK_PROPERTY(i, T, uraniumIcon);
    XK_PROPERTY(i, T, moneyIcon);
    XK_PROPERTY(i, T, ironIcon);
    XK_PROPERTY(i, T, titaniumIcon);
    XK_PROPERTY(i, T, powerIcon);
    XK_PROPERTY(i, T, editButton);
    XK_PROPERTY(i, T, facebookButton);
    XK_PROPERTY(i, T, addOilButton);
    XK_PROPERTY(i, T, addMoneyButton);
    XK_PROPERTY(i, T, addPowerButton);
    XK_PROPERTY(i, T, addTitaniumButton);
    XK_PROPERTY(i, T, addUraniumButton);
    XK_PROPERTY(i, T, addIronButton);
    // The frame goes through the wrapped form of property, unlike its neighbours; placeStatistics
    // uses it as the place of the first row and the size of each row.
    i.addProperty(xk::wrappedProperty("statisticsFrame", &T::statisticsFrame));
    XK_PROPERTY(i, T, statisticsRowHeight);
    i.addMethod("didTapEditButton:", platform::bindMethod(&T::didTapEditButton));
    i.addMethod("didTapFacebookButton:", platform::bindMethod(&T::didTapFacebookButton));
    // The six add buttons share one handler, so the store opens the same way whichever resource
    // was tapped.
    for (const char* name : {"didTapAddOilButton:", "didTapAddMoneyButton:", "didTapAddPowerButton:", "didTapAddTitaniumButton:",
                             "didTapAddUraniumButton:", "didTapAddIronButton:"})
        i.addMethod(name, platform::bindMethod(&T::openStoreMenu));
}

void describeQVProfileBaseCell(platform::ClassInfo& i) {
    using C = QVProfileBaseCell;
    XK_PROPERTY(i, C, baseNameLabel);
    XK_PROPERTY(i, C, baseLocationLabel);
    XK_PROPERTY(i, C, baseStatusLabel);
    XK_PROPERTY(i, C, baseMoraleLabel);
    XK_PROPERTY(i, C, unitsLabel);
    XK_PROPERTY(i, C, unitValueLabel);
    XK_PROPERTY(i, C, commandersLabel);
    XK_PROPERTY(i, C, abandonButton);
    XK_PROPERTY(i, C, goToLocationButton);
    XK_PROPERTY(i, C, addMoraleButton);
    i.addMethod("didTapAbandonButton:", platform::bindMethod(&C::didTapAbandonButton));
    i.addMethod("didTapGoToLocationButton:", platform::bindMethod(&C::didTapGoToLocationButton));
    i.addMethod("didTapAddMoraleButton:", platform::bindMethod(&C::didTapAddMoraleButton));
}

void describeBases(platform::ClassInfo& i) { XK_PROPERTY(i, QVProfileBasesTab, basesTableView); }

void describeBoosts(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVProfileBoostsTab, boostsPanel);
    XK_PROPERTY(i, QVProfileBoostsTab, scrollView);
    XK_PROPERTY(i, QVProfileBoostsTab, yOffset);
}

// Used for counts against a limit, so 3 commanders of 5 read "3/5"; the limit is not checked, and
// 6 of 5 reads "6/5".
std::string ratio(std::int64_t a, std::int64_t b) { return std::to_string(a) + "/" + std::to_string(b); }

// Leaves a run alone when it is missing or already has the text, so a repeated updateView touches
// just the runs that changed.
void setRun(const std::shared_ptr<XKTextRun>& run, const std::string& text) {
    if (run && run->text() != text) run->setText(text);
}

}  // namespace

// QVProfileTab is the common base that selectTab casts to; a class named in the tab table must
// derive from it, or no tab is shown for its index.
PLATFORM_CLASS_IMPL(QVProfileTab, XKViewController)
PLATFORM_CLASS_IMPL_WITH(QVProfileMenu, XKDialog, describeQVProfileMenu)
PLATFORM_CLASS_IMPL_WITH(QVProfilePersonalTab, QVProfileTab, describePersonal)
PLATFORM_CLASS_IMPL_WITH(QVProfileBaseCell, QVTableViewCell, describeQVProfileBaseCell)
PLATFORM_CLASS_IMPL_WITH(QVProfileBasesTab, QVProfileTab, describeBases)
PLATFORM_CLASS_IMPL_WITH(QVProfileBoostsTab, QVProfileTab, describeBoosts)

// --- the menu -------------------------------------------------------------------------------------

std::shared_ptr<QVProfileMenu> QVProfileMenu::initWithInitialCategory(std::int32_t category) {
    // The category is kept as a plain index into the tab table and is not checked here;
    // viewDidLoad passes it to selectTab, which does the range check.
    auto menu = std::make_shared<QVProfileMenu>();
    menu->tabDialogs_ = QVProfileMenu::defaultTabs();
    menu->initialCategory_ = category;
    return menu;
}

void QVProfileMenu::show() {
    // Made by class name the menu has no tab table yet.
    if (tabDialogs_.empty()) tabDialogs_ = QVProfileMenu::defaultTabs();
    // The menu goes onto the HUD's menu stack before it is shown, and hide() takes it off again;
    // the two must stay paired or the stack keeps a menu that is no longer on screen.
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVProfileMenu::hide() {
    // This reference keeps the menu alive while the stack lets go of its own, so that the base
    // hide() below still runs on a living object.
    auto self = sharedAs<XKDialog>();
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
}

void QVProfileMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // The view can be loaded without show() having run first, so the table is filled here too;
    // selectTab below would otherwise ignore every index.
    if (tabDialogs_.empty()) tabDialogs_ = QVProfileMenu::defaultTabs();
    qvAdoptControls(*view(), sharedAs<QVProfileMenu>(),
                    {wrapperView, buttonBar, personalTabButton, messagesTabButton, basesTabButton, boostsTabButton, settingsButton});
    const auto& props = *QVSharedGameProperties::current();
    // Switched-off tabs are hidden, not removed, so the indices of the other tabs still match the
    // tab table.
    if (messagesTabButton) messagesTabButton->setHidden(!props.enableChatWhisper);
    if (boostsTabButton) boostsTabButton->setHidden(!props.enablePlayerBuffs);
    // The bar is given the index for its highlight and the content is chosen by the separate call
    // below; an index outside the table leaves the wrapper without a tab.
    if (buttonBar) buttonBar->setSelectedIndex(initialCategory_);
    selectTab(initialCategory_);
}

void QVProfileMenu::selectTab(std::int32_t index) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number. An ignored index leaves the current tab in place.
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs_.size()) {
        platform::logInfo("---- Change Tab %i ignored: %zu tabs", index, tabDialogs_.size());
        return;
    }
    // A new tab object is made on each selection, even of the tab already shown, so nothing such
    // as a scroll position carries over from the last visit.
    auto tab = std::dynamic_pointer_cast<QVProfileTab>(qvMakeObjectNamed(tabDialogs_[index]));
    // This comes before tab->view() is asked for below, so that the tab has its data and listeners
    // by the time its view is put in the wrapper.
    if (tab) tab->initWithProfileMenu(sharedAs<QVProfileMenu>());
    if (wrapperView) {
        // The old view is taken out even when no new tab could be made; the wrapper then shows
        // nothing and selectedTab_ becomes null.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    selectedTab_ = tab;
    platform::logInfo("---- Change Tab %i %s", index, tab ? tab->className().c_str() : tabDialogs_[index].c_str());
}

void QVProfileMenu::didTapSettingsButton() {
    // Hiding takes the menu off the HUD stack, which may hold the last other reference, so one is
    // kept until this handler is done.
    auto self = sharedAs<QVProfileMenu>();
    hide();
    auto settings = QVSettingsMenu::create();
    // The entries are set before show(); when there is no game instance the settings menu still
    // opens, just without entries from here.
    if (auto game = QVGameCommon::sharedInstance()) settings->setMenuEntries(game->settingsMenuEntries());
    settings->show();
}

// --- personal tab ---------------------------------------------------------------------------------

void QVProfilePersonalTab::initWithProfileMenu(const std::shared_ptr<QVProfileMenu>&) {
    // Subscribes to two events: the pre-render one drives the live figures, and the login one
    // changes the layout. Both handlers may run before the controls exist, which is why the update
    // methods test each control.
    auto self = sharedAs<QVProfilePersonalTab>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVProfilePersonalTab::onPreRender, self, QVMsgPreRenderEvent::kType);
    broadcaster.addEventListener(&QVProfilePersonalTab::onFacebookDidLogin, self, "qvMsgFbLogin");
}

void QVProfilePersonalTab::viewDidLoad() {
    QVProfileTab::viewDidLoad();
    const auto& props = *QVSharedGameProperties::current();
    const auto info = QVUserInfo::sharedInstance();
    // The layout without Facebook is chosen when the feature is off or a reward date is already
    // recorded; with no user info the reward counts as not yet given. This must come before the
    // controls are listed below, so that the list holds the fields as they stand after the change.
    if (!props.enableFacebookConnect || (info && !info->facebookRewardDate.empty()))
        setConfiguration(XKConfiguration::configurationNamed(kWithoutFacebookConfiguration));
    qvAdoptControls(*view(), sharedAs<QVProfilePersonalTab>(),
                    {scrollView, facebookPanel, generalPanel, alliancePanel, playerNameLabel, playerImmunityLabel, allianceNameLabel,
                     playerLevelLabel, playerWorldLabel, facebookBonusLabel, oilCap, oilRate, uraniumCap, uraniumRate, moneyCap,
                     moneyRate, ironCap, ironRate, titaniumCap, titaniumRate, powerCap, powerRate, oilProgressBar, uraniumProgressBar,
                     moneyProgressBar, ironProgressBar, titaniumProgressBar, powerProgressBar, editButton, facebookButton, addOilButton,
                     addMoneyButton, addPowerButton, addTitaniumButton, addUraniumButton, addIronButton, oilIcon, uraniumIcon,
                     moneyIcon, ironIcon, titaniumIcon, powerIcon});
    using R = QVResourceType;
    const std::pair<std::shared_ptr<XKImageView>, R> icons[] = {{oilIcon, R::Oil},   {uraniumIcon, R::Uranium},   {moneyIcon, R::Money},
                                                                {ironIcon, R::Iron}, {titaniumIcon, R::Titanium}, {powerIcon, R::Power}};
    // An icon that already has an image from the layout keeps it; just the empty ones get the
    // standard picture of their resource.
    for (const auto& [icon, type] : icons)
        if (icon && !icon->image()) icon->setImage(QVResourceTypes::resourceIconImage(type));
    placeStatistics();
    if (facebookBonusLabel) facebookBonusLabel->setTitleParameter1(Value(props.facebookConnectGoldReward));
    updateView();
}

void QVProfilePersonalTab::placeStatistics() {
    // Each statistic reads as its caption followed by its value, one row each.
    const std::pair<std::shared_ptr<XKTextRun>, std::shared_ptr<XKTextRun>> rows[] = {
        {allianceRankBaseTextRun, allianceRankValueTextRun},
        {generalCommandersBaseTextRun, generalCommandersValueTextRun},
        {generalTotalUnitValueBaseTextRun, generalTotalUnitValueValueTextRun},
        {generalTotalUnitsBaseTextRun, generalTotalUnitsValueTextRun},
        {generalTotalBasesBaseTextRun, generalTotalBasesValueTextRun},
        {generalAttackPointsBaseTextRun, generalAttackPointsValueTextRun},
        {generalFuelProductionBaseTextRun, generalFuelProductionValueTextRun},
        {generalFuelConsumptionBaseTextRun, generalFuelConsumptionValueTextRun},
        {protectedResourcesBaseTextRun, protectedResourcesValueTextRun}};
    // Without a general panel the rows go straight into the tab's own view, and statisticsFrame is
    // then measured from that view's origin.
    platform::ui::View& into = generalPanel ? static_cast<platform::ui::View&>(*generalPanel) : *view();
    int n = 0;
    for (const auto& [caption, value] : rows) {
        // A row with neither run is skipped before n is advanced, so it leaves no gap.
        if (!caption && !value) continue;
        auto label = XKLabel::create();
        // Sizing to the text is turned off so that the label keeps the row frame given next. With
        // an origin y of 10 and a row height of 20, the first three rows present sit at 10, 30 and
        // 50.
        label->setSizesToFit(false);
        label->setFrame({statisticsFrame.origin.x, statisticsFrame.origin.y + n++ * statisticsRowHeight, statisticsFrame.size.width,
                         statisticsFrame.size.height});
        label->setTextAlignment(0);
        if (caption) label->addFormatRun(caption);
        if (value) label->addFormatRun(value);
        into.addSubview(label);
    }
}

// Fills the whole tab from the local player and does nothing when there is none. The pre-render
// event repeats just the resources and the immunity text, so name, level, guild and statistics
// stay as they are until this is called again.
void QVProfilePersonalTab::updateView() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    if (playerNameLabel) playerNameLabel->setTitle(player->playerName());
    if (playerLevelLabel) playerLevelLabel->setTitleParameter1(Value(player->currentLevel()));
    if (playerWorldLabel) playerWorldLabel->setTitleParameter1(Value(player->worldCommon() ? player->worldCommon()->number : 0));
    updateImmunityLabel();
    const auto& guild = player->guild();
    if (allianceNameLabel) allianceNameLabel->setTitle(player->hasGuild() && guild ? guild->name() : "-");
    // The dash stays unless each step succeeds: the player has a guild, the member record is
    // there, and its rank id finds a static row.
    std::string rank = "-";
    if (player->hasGuild())
        if (auto member = player->guildMember())
            if (auto row = XKStaticObject::lookupObjectById<QVGuildRankStaticObject>(member->definitionRankId))
                rank = capitalized(row->rankTag);
    setRun(allianceRankValueTextRun, rank);
    setRun(generalCommandersValueTextRun, ratio(static_cast<std::int64_t>(player->commanders().size()), player->maxCommanders()));
    setRun(generalTotalUnitValueValueTextRun, QVUtilsCommon::formattedStringFromResourceAmount(player->totalUnitValue()));
    setRun(generalTotalUnitsValueTextRun, QVUtilsCommon::formattedStringFromResourceAmount(player->totalUnits(), true));
    setRun(generalTotalBasesValueTextRun, ratio(player->numberOfTowns(), player->maxBases()));
    setRun(generalAttackPointsValueTextRun, QVUtilsCommon::formattedStringFromResourceAmount(player->totalUnitValueKilled(), true));
    // Type 6 is power, as in the table of updateResources. Production and consumption are shown
    // apart here, whereas the power rate there is the first less the second.
    setRun(generalFuelProductionValueTextRun, formatResourceRate(player->getResourceOutputRate(6)));
    setRun(generalFuelConsumptionValueTextRun, formatResourceRate(player->getUnitsPowerConsumptionRate()));
    updateResources();
    setRun(protectedResourcesValueTextRun,
           XKLocalizedDynamicString("%1$s per Resource",
                                    {Value(QVUtilsCommon::formattedStringFromResourceAmount(player->protectedResourceAmount()))}));
}

// Runs before each rendered frame, so work added here is paid for on every one; the methods called
// write a title only when it differs.
void QVProfilePersonalTab::onPreRender(QVMsgPreRenderEvent&) {
    updateResources();
    updateImmunityLabel();
}

void QVProfilePersonalTab::onFacebookDidLogin(QVEvent&) {
    setConfiguration(XKConfiguration::configurationNamed(kWithoutFacebookConfiguration));
}

// The text is empty when the player is not immune, which clears a label that still shows a time
// once immunity runs out. Seconds are turned into hours first, so 7200 seconds reach the formatter
// as 2.
void QVProfilePersonalTab::updateImmunityLabel() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!playerImmunityLabel || !player) return;
    std::string text;
    if (player->isImmune())
        text = XKLocalizedDynamicString("IMMUNE TIME: %1$s",
                                        {Value(QVUtilsCommon::formattedStringFromHours(player->secondsLeftForImmunity() / 3600))});
    if (playerImmunityLabel->title() != text) playerImmunityLabel->setTitle(text);
}

// Brings cap, hourly rate and fill bar of the six resources up to date, one table row per
// resource; a control missing from the layout is passed over without affecting the others.
void QVProfilePersonalTab::updateResources() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    // The raw pointers are borrowed from the tab's own members and are used only within this call,
    // so the rows must not be kept. The type is the wire number that qvResourceTypeFromWire
    // understands.
    struct Row {
        std::int32_t type;
        XKLabel *cap, *rate;
        QVProgressBar* bar;
    };
    const Row rows[] = {{2, oilCap.get(), oilRate.get(), oilProgressBar.get()},
                        {4, uraniumCap.get(), uraniumRate.get(), uraniumProgressBar.get()},
                        {5, moneyCap.get(), moneyRate.get(), moneyProgressBar.get()},
                        {1, ironCap.get(), ironRate.get(), ironProgressBar.get()},
                        {3, titaniumCap.get(), titaniumRate.get(), titaniumProgressBar.get()},
                        {6, powerCap.get(), powerRate.get(), powerProgressBar.get()}};
    const auto set = [](XKLabel* label, const std::string& text) {
        if (label && label->title() != text) label->setTitle(text);
    };
    for (const auto& row : rows) {
        const float cap = player->getMaxResourceAmount(row.type);
        double rate = player->getResourceOutputRate(row.type);
        // Units draw on power alone among the resources, so only its rate is net and may be
        // negative: an output of 500 with a consumption of 650 shows a rate of -150 per hour.
        if (qvResourceTypeFromWire(row.type) == QVResourceType::Power) rate -= player->getUnitsPowerConsumptionRate();
        // The simulated amount is read anew on each pass, which lets the bar move between updates
        // of the rest of the tab.
        const float amount = player->getSimulatedResourceAmount(row.type);
        set(row.cap, QVUtilsCommon::formattedStringFromResourceAmount(cap));
        set(row.rate, formatResourceRate(rate));
        if (row.bar) {
            row.bar->setPercent(fillFraction(amount, cap));
            const std::string text = QVUtilsCommon::formattedStringFromResourceAmount(amount, true);
            if (row.bar->text() != text) row.bar->setText(text);
        }
    }
}

std::string QVProfilePersonalTab::formatResourceRate(double perHour) {
    return XKLocalizedDynamicString("%1$s/hr", {Value(QVUtilsCommon::formattedStringFromResourceAmount(perHour))});
}

// Dividing by a cap of zero gives infinity, or NaN when the amount is zero as well, and both
// become an empty bar. The result is not held to 1: an amount of 1500 with a cap of 1000 answers
// 1.5.
float QVProfilePersonalTab::fillFraction(float amount, float cap) {
    const float f = amount / cap;
    return std::isfinite(f) ? f : 0.0f;
}

std::string QVProfilePersonalTab::capitalized(const std::string& text) { return platform::capitalizedStringGetter(text); }

void QVProfilePersonalTab::didTapEditButton() {
    // The pointer shares ownership with the tab but points at its QVChangeNameProtocol part;
    // building it from the bare this would start a second owner and delete the tab twice.
    QVChangeNameDialog::initWithDelegate(std::shared_ptr<QVChangeNameProtocol>(sharedAs<QVProfilePersonalTab>(), this))->show();
}

void QVProfilePersonalTab::didTapFacebookButton() {
    // Login is only started here; the layout changes later, when the login event reaches
    // onFacebookDidLogin.
    if (auto account = QVSocialNetworkAccount::shared()) account->login();
}

// The store is made by class name and its initialiser is called by selector, so this code needs no
// store header. If the class lacks the selector, the store still opens, without a category being
// passed.
void QVProfilePersonalTab::openStoreMenu() {
    auto store = qvMakeMenuNamed("QVItemStoreMenu");
    if (!store) return;
    if (store->classInfo().findMethod("initWithInitialCategory:"))
        platform::callMethod(*store, "initWithInitialCategory:", {Value(QVItemStaticObject::stringFromCategory(2))});
    store->show();
}

// --- bases tab ------------------------------------------------------------------------------------

void QVProfileBasesTab::initWithProfileMenu(const std::shared_ptr<QVProfileMenu>&) {
    // Towns are loaded before the table view may exist; loadTowns then just fills the list, and
    // viewDidLoad does the first reload. The tab also registers as a delegate of the player.
    loadTowns();
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(sharedAs<QVProfileBasesTab>());
}

void QVProfileBasesTab::viewDidLoad() {
    QVProfileTab::viewDidLoad();
    auto self = sharedAs<QVProfileBasesTab>();
    // A layout without a table gets a plain one, so the pointer can be used unchecked from here
    // on.
    if (!basesTableView) basesTableView = QVTableView::create();
    qvAdoptControls(*view(), self, {basesTableView});
    // Data source and delegate are two base parts of this same tab; each pointer shares the tab's
    // ownership while pointing at the part the table needs.
    basesTableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    basesTableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    basesTableView->reloadData();
}

// Rebuilds towns_ in the order given by sortTowns. Rows are looked up by position in this list, so
// the table has to be reloaded whenever it changes; with no player the list ends up empty.
void QVProfileBasesTab::loadTowns() {
    auto player = QVPlayerCommon::localPlayerCommon();
    std::vector<std::shared_ptr<QVTownCommon>> all;
    if (player)
        for (const auto& t : player->towns()) all.push_back(t);
    towns_.clear();
    // Entries that are not full QVTown objects are dropped, since the cells need that type.
    for (const auto& t : QVTownCommon::sortTowns(all))
        if (auto town = std::dynamic_pointer_cast<QVTown>(t)) towns_.push_back(town);
    if (basesTableView) basesTableView->reloadData();
}

// Answers the table's own row height when it is positive and otherwise none, leaving the choice to
// the caller.
std::optional<double> QVProfileBasesTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    if (basesTableView && basesTableView->rowHeight > 0) return basesTableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVProfileBasesTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // A cell that scrolled out of view is taken up again when there is one, so setTown has to
    // overwrite what the previous town left behind.
    auto cell = std::dynamic_pointer_cast<QVProfileBaseCell>(table.dequeueReusableCell(QVProfileBaseCell::kIdentifier));
    if (!cell) cell = QVProfileBaseCell::create();
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < towns_.size()) cell->setTown(towns_[path.row()]);
    return cell;
}

// --- base cell ------------------------------------------------------------------------------------

std::shared_ptr<QVProfileBaseCell> QVProfileBaseCell::create() {
    // The configuration is applied before the controls are gathered, because the list below copies
    // the cell's fields as they are at that moment. Reused cells do not pass through here again.
    auto cell = make<QVProfileBaseCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->baseNameLabel, cell->baseLocationLabel, cell->baseStatusLabel, cell->baseMoraleLabel, cell->unitsLabel,
                     cell->unitValueLabel, cell->commandersLabel, cell->abandonButton, cell->goToLocationButton, cell->addMoraleButton});
    return cell;
}

// Exactly half counts as low: 50 of 100 is low, 51 of 100 is not. Zero of zero gives NaN, which
// every comparison would reject, so it is tested for and counted as low.
bool QVProfileBaseCell::isMoraleLow(double morale, double maxMorale) {
    const double f = morale / maxMorale;
    return std::isnan(f) || f <= 0.5;
}

// Each setting is written in both directions, shown or hidden, red or white, because the cell may
// have held another town before. A null town is stored but leaves the labels untouched.
void QVProfileBaseCell::setTown(const std::shared_ptr<QVTown>& town) {
    town_ = town;
    if (!town) return;
    if (baseNameLabel) baseNameLabel->setTitle(platform::uppercaseStringGetter(town->displayName()));
    if (baseLocationLabel) baseLocationLabel->setTitleParameter1(Value(town->friendlyX()), Value(town->friendlyY()));
    if (baseStatusLabel) {
        // Upper-casing first makes the comparison ignore the case of the status; an ordinary town
        // shows no status at all.
        const std::string status = platform::uppercaseStringGetter(town->status());
        baseStatusLabel->setHidden(status == "NORMAL");
        if (status != "NORMAL") baseStatusLabel->setTitleParameter1(Value(status));
    }
    if (baseMoraleLabel) {
        // Both numbers are rounded down for display, but the colour is decided on the exact ones:
        // 50.9 of 100 reads 50 and is still white.
        baseMoraleLabel->setTitleParameter1(Value(static_cast<std::int32_t>(std::floor(town->morale()))),
                                            Value(static_cast<std::int32_t>(std::floor(town->maxMoraleAmount()))));
        baseMoraleLabel->setFontColor(isMoraleLow(town->morale(), town->maxMoraleAmount()) ? platform::Color{1, 0, 0, 1}
                                                                                          : platform::Color{1, 1, 1, 1});
    }
    // A town without reserves shows zero units and zero value.
    const auto reserves = town->reserves();
    if (unitsLabel)
        unitsLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromResourceAmount(reserves ? reserves->unitTotalCount() : 0)));
    if (unitValueLabel)
        unitValueLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromResourceAmount(reserves ? reserves->unitTotalValue() : 0)));
    if (commandersLabel) commandersLabel->setTitleParameter1(Value(static_cast<std::int32_t>(town->commanders().size())));
    // The home town cannot be given up from this list. The flag is set for each town, so a reused
    // cell gets its button back.
    if (abandonButton) abandonButton->setHidden(town->isHometown());
}

// Only asks; the town is given up in confirmed(), once the player has said yes. The cell itself is
// the dialog's delegate, passed as a pointer that shares its ownership.
void QVProfileBaseCell::didTapAbandonButton() {
    if (!town_) return;
    const auto& localize = [](const char* key) { return XKLocalizedDynamicString(key, {}); };
    platform::Dictionary params;
    params.set("title_text", Value(localize("Are you sure you want to abandon?")));
    params.set("body_text", Value(platform::uppercaseStringGetter(town_->displayName())));
    params.set("info_text", Value(localize("All units will be lost but commanders will be sent back to your homebase.")));
    params.set("yes_text", Value(localize("ABANDON")));
    params.set("no_text", Value(localize("CANCEL")));
    QVGenericConfirmationDialog::createWithParams(std::move(params),
                                                  std::shared_ptr<QVGenericConfirmationDialogDelegate>(sharedAs<QVProfileBaseCell>(), this))
        ->show();
}

void QVProfileBaseCell::confirmed(bool yes) {
    if (yes && town_) town_->abandon();
}

void QVProfileBaseCell::didTapGoToLocationButton() {
    if (!town_) return;
    platform::logInfo("Go To Base!");
    // Dismissing the dialogs can release this cell and town_ with it, so the town is held locally
    // for the camera jump that follows.
    const auto town = town_;
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    qvJumpCameraToHex(town->hexX(), town->hexY());
}

void QVProfileBaseCell::didTapAddMoraleButton() {
    auto menu = qvMakeMenuNamed("QVAddMoraleMenu");
    // Without a menu or a town nothing opens. The town is passed as a plain platform::Object, the
    // form in which the selector call takes its arguments.
    if (!menu || !town_) return;
    if (menu->classInfo().findMethod("initWithTown:"))
        platform::callMethod(*menu, "initWithTown:", {Value(std::static_pointer_cast<platform::Object>(town_))});
    menu->show();
}

// --- boosts tab -----------------------------------------------------------------------------------

void QVProfileBoostsTab::viewDidLoad() {
    // Builds the tab around whatever the layout supplied: a missing scroll view is made to fill
    // the tab and to follow its size.
    QVProfileTab::viewDidLoad();
    if (!scrollView) {
        scrollView = platform::ui::ScrollView::create(view()->bounds());
        scrollView->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
    }
    qvAdoptControls(*view(), sharedAs<QVProfileBoostsTab>(), {scrollView});
    // A panel the layout has already placed somewhere stays there; only a loose one is put into
    // the scroll view.
    if (boostsPanel && !boostsPanel->superview()) scrollView->addSubview(boostsPanel);
    auto player = QVPlayerCommon::localPlayerCommon();
    if (boostsPanel && player && player->activeBuffs()) boostsPanel->setBoosts(*player->activeBuffs());
    // The panel's height is read after setBoosts, so any growth there is counted. The width is
    // kept and yOffset is added below: a panel 600 high with an offset of 40 gives 640 to scroll.
    if (scrollView && boostsPanel)
        scrollView->setContentSize({scrollView->contentSize().width, boostsPanel->frame().size().height + yOffset});
}
