/*
 * Builds the dialogs that list, show, manage and dismiss commanders, together with the frame and
 * cell they draw with. The roster takes its commanders from a town or from the local player, sorts
 * them and opens a manage menu for a selected row. That menu registers as a delegate of its
 * commander, redraws on a change and passes the news to its own delegate. Its dismiss button opens
 * a confirmation dialog, which closes both dialogs on success. Controls are described by name so
 * that a configuration can fill them, and the registration at the end publishes the classes and a
 * map menu opener for the roster.
 */
#include "game/menus/QVCommanderMenus.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVCommanderGearMenus.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/menus/QVFusionMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVCommanderDisplay.h"
#include "game/model/QVTown.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewCapture.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/StringUtils.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "game/ui/QVViewHelpers.h"
#include "game/ui/QVTextHelpers.h"

namespace {

using platform::Value;

// The text runs are published beside the labels because adoptParts() joins them to those labels; a
// run is attached to its label instead of being added as a subview.
void describeFrame(platform::ClassInfo& i) {
    using F = QVCommanderInfoFrame;
    XK_PROPERTY(i, F, panel);
    XK_PROPERTY(i, F, commanderImageView);
    XK_PROPERTY(i, F, nameLabel);
    XK_PROPERTY(i, F, levelLabel);
    XK_PROPERTY(i, F, damageLabel);
    XK_PROPERTY(i, F, healthLabel);
    XK_PROPERTY(i, F, leadershipLabel);
    XK_PROPERTY(i, F, trait1Label);
    XK_PROPERTY(i, F, trait2Label);
    XK_PROPERTY(i, F, trait3Label);
    XK_PROPERTY(i, F, infoLabel);
    XK_PROPERTY(i, F, unknownNameLabel);
    XK_PROPERTY(i, F, levelTextRun);
    XK_PROPERTY(i, F, levelAmountTextRun);
    XK_PROPERTY(i, F, damageTextRun);
    XK_PROPERTY(i, F, damageAmountTextRun);
    XK_PROPERTY(i, F, healthTextRun);
    XK_PROPERTY(i, F, healthAmountTextRun);
    XK_PROPERTY(i, F, leadershipTextRun);
    XK_PROPERTY(i, F, leadershipAmountTextRun);
}

void describeQVCommanderInfoMenu(platform::ClassInfo& i) {
    using M = QVCommanderInfoMenu;
    // The property is written by hand because one assignment has to fill two fields.
    // commanderInfoFrame is weak, so configuredFrame holds the strong reference that keeps the
    // frame alive until viewDidLoad() can put it in the view.
    i.addProperty(xk::makeProperty<M, std::shared_ptr<QVCommanderInfoFrame>>(
        "commanderInfoFrame", [](const M& m) { return m.commanderInfoFrame.lock(); },
        [](M& m, std::shared_ptr<QVCommanderInfoFrame> f) {
            m.configuredFrame = f;
            m.commanderInfoFrame = f;
        }));
    qvAddCloneMethod<M>(i);
}

void describeQVCommandersInventoryCell(platform::ClassInfo& i) {
    using C = QVCommandersInventoryCell;
    XK_PROPERTY(i, C, commanderImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, baseLabel);
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, damageLabel);
    XK_PROPERTY(i, C, healthLabel);
    XK_PROPERTY(i, C, leadershipLabel);
    XK_PROPERTY(i, C, trait1Label);
    XK_PROPERTY(i, C, trait2Label);
    XK_PROPERTY(i, C, trait3Label);
    XK_PROPERTY(i, C, infoLabel);
    XK_PROPERTY(i, C, progressBar);
}

void describeInventory(platform::ClassInfo& i) {
    using M = QVCommandersInventoryMenu;
    XK_PROPERTY(i, M, collectionView);
    // The argument arrives as a generic Value and is unwrapped here. A call without arguments acts
    // like a null container, which selects the local player's commanders.
    i.addMethod("initWithCommanderContainer:", [](platform::Object& self, const std::vector<Value>& args) {
        static_cast<M&>(self).initWithCommanderContainer(args.empty() ? nullptr : args[0].object());
        return Value();
    });
    i.addMethod("initWithAllCommanders", platform::bindMethod(&M::initWithAllCommanders));
    // An object that is not an XKDialog casts to null and so counts as no parent.
    i.addMethod("setParentDialog:", [](platform::Object& self, const std::vector<Value>& args) {
        static_cast<M&>(self).setParentDialog(args.empty() ? nullptr : std::dynamic_pointer_cast<XKDialog>(args[0].object()));
        return Value();
    });
    i.addMethod("refreshCommanders:", platform::bindMethod(&M::refreshCommanders));
    i.addMethod("didTapBuyMoreButton:", platform::bindMethod(&M::didTapBuyMoreButton));
    i.addMethod("didTapUpgradeButton:", platform::bindMethod(&M::didTapUpgradeButton));
    i.addMethod("didTapFusionButton:", platform::bindMethod(&M::didTapFusionButton));
    qvAddCloneMethod<M>(i);
}

void describeManage(platform::ClassInfo& i) {
    using M = QVManageCommanderMenu;
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, baseLabel);
    XK_PROPERTY(i, M, commanderImageView);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, stat1Label);
    XK_PROPERTY(i, M, stat2Label);
    XK_PROPERTY(i, M, stat3Label);
    XK_PROPERTY(i, M, remainingFusionsLabel);
    XK_PROPERTY(i, M, maxLevelLabel);
    XK_PROPERTY(i, M, damageLabel);
    XK_PROPERTY(i, M, healthLabel);
    XK_PROPERTY(i, M, leadershipLabel);
    XK_PROPERTY(i, M, expProgressBar);
    XK_PROPERTY(i, M, energyProgressBar);
    XK_PROPERTY(i, M, bonusProgressBar);
    XK_PROPERTY(i, M, dismissButton);
    XK_PROPERTY(i, M, upgradeButton);
    XK_PROPERTY(i, M, fusionButton);
    XK_PROPERTY(i, M, okayButton);
    XK_PROPERTY(i, M, addBonusButton);
    XK_PROPERTY(i, M, shareFacebookButton);
    XK_PROPERTY(i, M, infoButton);
    i.addMethod("didTapDismissButton:", platform::bindMethod(&M::didTapDismissButton));
    i.addMethod("didTapUpgradeButton:", platform::bindMethod(&M::didTapUpgradeButton));
    i.addMethod("didTapFusionButton:", platform::bindMethod(&M::didTapFusionButton));
    i.addMethod("didTapAddExperienceButton:", platform::bindMethod(&M::didTapAddExperienceButton));
    i.addMethod("didTapAddEnergyButton:", platform::bindMethod(&M::didTapAddEnergyButton));
    i.addMethod("didTapAddBonusButton:", platform::bindMethod(&M::didTapAddBonusButton));
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    i.addMethod("didTapShareFacebookButton:", platform::bindMethod(&M::didTapShareFacebookButton));
    qvAddCloneMethod<M>(i);
}

void describeQVCommanderDismissMenu(platform::ClassInfo& i) {
    using M = QVCommanderDismissMenu;
    XK_PROPERTY(i, M, nameLabel);
    i.addMethod("didTapDismissButton:", platform::bindMethod(&M::didTapDismissButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    qvAddCloneMethod<M>(i);
}

// Narrows to 32 bits by clamping, where a plain cast would change the value: 3,000,000,000 becomes
// 2,147,483,647 and not a negative number.
std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// An index past the end gives empty text, so callers can fill a fixed set of labels from a list of
// any length and blank the rest.
std::string traitText(const std::vector<std::string>& traits, std::size_t index) {
    return index < traits.size() ? traits[index] : std::string();
}

std::vector<std::string> traitTexts(const QVCommander& commander) {
    std::vector<std::string> texts;
    // A null trait still adds an empty string. Skipping it would move the later traits up to the
    // wrong labels.
    for (const auto& t : commander.traits()) texts.push_back(t ? t->descriptionString : std::string());
    return texts;
}

// Sets the bar's fill and its text separately. With a zero denominator there is no fraction, so
// the bar keeps its earlier fill while the text is still written, for example "5/0".
void setMeter(const std::shared_ptr<QVProgressBar>& bar, std::int64_t numerator, std::int64_t denominator) {
    if (!bar) return;
    if (const auto f = qvcommanders::meterFraction(numerator, denominator)) bar->setPercent(*f);
    bar->setText(qvcommanders::ratioText(numerator, denominator));
}

// Opens a menu the store issue builds by class name; until then its absence is logged.
void openNamed(const std::string& className, const char* initializer, std::vector<Value> args) {
    auto menu = qvMakeMenuNamed(className);
    if (!menu) return;
    // The initializer is called only if the class describes a method of that name. Without one the
    // menu is still shown, just without the arguments.
    if (initializer && menu->classInfo().findMethod(initializer)) platform::callMethod(*menu, initializer, args);
    menu->show();
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderInfoFrame, XKImageView, describeFrame)
PLATFORM_CLASS_IMPL_WITH(QVCommanderInfoMenu, XKDialog, describeQVCommanderInfoMenu)
PLATFORM_CLASS_IMPL_WITH(QVCommandersInventoryCell, QVCollectionViewCell, describeQVCommandersInventoryCell)
PLATFORM_CLASS_IMPL_WITH(QVCommandersInventoryMenu, QVDialog, describeInventory)
PLATFORM_CLASS_IMPL_WITH(QVManageCommanderMenu, QVDialog, describeManage)
PLATFORM_CLASS_IMPL_WITH(QVCommanderDismissMenu, XKDialog, describeQVCommanderDismissMenu)

// --- helpers -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVCommander>> qvcommanders::sortedRoster(std::vector<std::shared_ptr<QVCommander>> commanders) {
    // Nulls go first because the comparison below works on the commanders themselves. The vector
    // was taken by value, so the caller's list keeps its order and its nulls.
    std::erase(commanders, nullptr);
    // The stable sort leaves commanders that compare equal in their incoming order, so they do not
    // swap rows between refreshes of an unchanged list.
    std::stable_sort(commanders.begin(), commanders.end(), [](const auto& a, const auto& b) { return QVCommander::commanderCompare(a, b) < 0; });
    return commanders;
}

// Each side is clamped on its own before printing, so the text always holds two 32-bit numbers,
// such as "30/120".
std::string qvcommanders::ratioText(std::int64_t numerator, std::int64_t denominator) {
    return std::to_string(saturate(numerator)) + "/" + std::to_string(saturate(denominator));
}

// Returns no value for a zero denominator and leaves the fallback to the caller. The result is not
// limited to 0 through 1: 30 of 120 gives 0.25, and 150 of 100 gives 1.5.
std::optional<float> qvcommanders::meterFraction(std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) return std::nullopt;
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// Counts the steps from the given tier up to the highest tier in the static rows of this commander
// type. If the highest is 5 and the commander is at 2, the answer is 3. No rows means no answer,
// which differs from an answer of 0 at the top tier.
std::optional<std::int32_t> qvcommanders::remainingFusions(std::int32_t commanderType, std::int32_t tier) {
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVCommanderTierStatStaticObject>(
        "where commander_id=" + std::to_string(commanderType));
    if (rows.empty()) return std::nullopt;
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    for (const auto& r : rows)
        if (r) highest = std::max(highest, r->tier);
    // The subtraction is done in 64 bits because the difference of two 32-bit values may not fit
    // in 32; the result is then clamped.
    return saturate(static_cast<std::int64_t>(highest) - tier);
}

// --- commander frame -----------------------------------------------------------------------------

std::shared_ptr<QVCommanderInfoFrame> QVCommanderInfoFrame::create() {
    auto frame = make<QVCommanderInfoFrame>();
    // Without a default configuration the frame is returned bare. The drawing code therefore has
    // to cope with null parts.
    if (auto configuration = frame->defaultConfiguration()) xkSetConfiguration(frame, configuration);
    return frame;
}

void QVCommanderInfoFrame::setCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander) {
    commander_ = std::move(commander);
    redraw();
}

void QVCommanderInfoFrame::awakeFromConfiguration() {
    XKImageView::awakeFromConfiguration();
    // Parts are adopted before drawing so that the amount runs already belong to their labels when
    // redraw() makes those labels lay out again.
    adoptParts();
    redraw();
}

void QVCommanderInfoFrame::layoutSubviews() {
    XKImageView::layoutSubviews();
    // Repeated on layout to pick up parts that were assigned after the configuration was applied.
    // adoptParts() skips whatever is already in place, so running it on each pass adds nothing
    // twice.
    adoptParts();
}

void QVCommanderInfoFrame::adoptParts() {
    // A part that already has a superview stays there, so a configuration may nest it elsewhere.
    // The panel is listed first and is therefore added before the parts that go with it.
    for (const std::shared_ptr<platform::ui::View>& part :
         {std::shared_ptr<platform::ui::View>(panel), std::shared_ptr<platform::ui::View>(commanderImageView),
          std::shared_ptr<platform::ui::View>(nameLabel), std::shared_ptr<platform::ui::View>(unknownNameLabel),
          std::shared_ptr<platform::ui::View>(levelLabel), std::shared_ptr<platform::ui::View>(damageLabel),
          std::shared_ptr<platform::ui::View>(healthLabel), std::shared_ptr<platform::ui::View>(leadershipLabel),
          std::shared_ptr<platform::ui::View>(trait1Label), std::shared_ptr<platform::ui::View>(trait2Label),
          std::shared_ptr<platform::ui::View>(trait3Label), std::shared_ptr<platform::ui::View>(infoLabel)})
        if (part && !part->superview()) addSubview(part);
    // Each stat line reads as its caption run followed by its amount run.
    const auto join = [](const std::shared_ptr<XKLabel>& label, const std::shared_ptr<XKTextRun>& caption,
                         const std::shared_ptr<XKTextRun>& amount) {
        // A label that already has runs is left alone. This keeps repeated calls from appending
        // the caption and amount again, and keeps runs that were set in some other way.
        if (!label || !label->formatRuns().empty()) return;
        if (caption) label->addFormatRun(caption);
        if (amount) label->addFormatRun(amount);
    };
    join(levelLabel, levelTextRun, levelAmountTextRun);
    join(damageLabel, damageTextRun, damageAmountTextRun);
    join(healthLabel, healthTextRun, healthAmountTextRun);
    join(leadershipLabel, leadershipTextRun, leadershipAmountTextRun);
}

// Draws one of three states: no commander, a commander whose identity is unknown, or a known one.
// Each branch sets the visibility of both name labels and of the stat lines, because the frame can
// go from any state to any other and would otherwise keep traces of the last one.
void QVCommanderInfoFrame::redraw() {
    const auto& c = commander_;
    const std::shared_ptr<platform::ui::View> statViews[] = {levelLabel, damageLabel, healthLabel, leadershipLabel};
    const std::shared_ptr<XKTextRun> runs[] = {levelTextRun,  levelAmountTextRun,  damageTextRun,     damageAmountTextRun,
                                               healthTextRun, healthAmountTextRun, leadershipTextRun, leadershipAmountTextRun};
    const auto setRun = [](const std::shared_ptr<XKTextRun>& run, const std::string& text, const std::shared_ptr<const platform::Color>& colour) {
        if (!run) return;
        // A null colour leaves the run's present colour as it is.
        if (colour) run->setFontColor(*colour);
        run->setText(text);
    };
    if (!c) {
        if (commanderImageView) commanderImageView->setImagePath(std::string(kNoCommanderImage));
        setText(nameLabel, kit::translateString("NO COMMANDER"));
        hideView(nameLabel, false);
        hideView(unknownNameLabel, true);
        for (const auto& v : statViews) hideView(v, true);
        // The runs are hidden along with their labels but keep their old text; the other branch
        // shows them again and rewrites the amounts.
        for (const auto& r : runs)
            if (r) r->setHidden(true);
    } else {
        // An unknown commander hides only the name and portrait. Level and stats are decided by
        // their own flags below, so they can still be shown.
        if (c->commanderUnknown()) {
            if (commanderImageView) commanderImageView->setImagePath(std::string(kUnknownCommanderImage));
            hideView(unknownNameLabel, false);
            hideView(nameLabel, true);
        } else {
            if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
            setText(nameLabel, upper(c->name()));
            hideView(nameLabel, false);
            hideView(unknownNameLabel, true);
        }
        for (const auto& v : statViews) hideView(v, false);
        for (const auto& r : runs)
            if (r) r->setHidden(false);
        // A known level reads like "12/40" in yellow; an unknown one shows dashes in red. The
        // colour is set each time because the same run may have carried the other one.
        if (c->levelKnown())
            setRun(levelAmountTextRun, qvcommanders::ratioText(c->currentLevel(), c->maxLevel()),
                   QVColor::yellowPrimaryColor());
        else
            setRun(levelAmountTextRun, "----", QVColor::redTertiaryColor());
        const std::pair<std::shared_ptr<XKTextRun>, std::int32_t> stats[] = {
            {damageAmountTextRun, c->damage()}, {healthAmountTextRun, c->health()}, {leadershipAmountTextRun, c->leadership()}};
        for (const auto& [run, value] : stats) {
            if (c->statsKnown()) setRun(run, std::to_string(value), QVColor::whiteSecondaryColor());
            else setRun(run, "---", QVColor::redTertiaryColor());
        }
    }
    // No commander gives an empty list, so the three trait labels are cleared in that state too.
    const auto traits = c ? c->traitDescriptions() : std::vector<std::string>{};
    setText(trait1Label, traitText(traits, 0));
    setText(trait2Label, traitText(traits, 1));
    setText(trait3Label, traitText(traits, 2));
    setText(infoLabel, std::string());
    // Runs changed in place: the labels lay their text out again.
    for (const auto& label : {levelLabel, damageLabel, healthLabel, leadershipLabel})
        if (label && !label->formatRuns().empty()) label->setFormatRuns(label->formatRuns());
}

// --- commander info menu -------------------------------------------------------------------------

std::shared_ptr<QVCommanderInfoMenu> QVCommanderInfoMenu::initWithCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander) {
    auto menu = create();
    // Only stores the commander. The frame receives it through refreshView() once the view has
    // loaded.
    menu->commander = std::move(commander);
    return menu;
}

void QVCommanderInfoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    targetButtons(*view(), sharedAs<QVCommanderInfoMenu>());
    // A frame that the configuration has already placed inside another view is not moved.
    if (configuredFrame && !configuredFrame->superview()) view()->addSubview(configuredFrame);
    refreshView();
}

void QVCommanderInfoMenu::refreshView() {
    // Locking the weak reference makes this do nothing when no frame was configured or when it is
    // gone.
    if (auto frame = commanderInfoFrame.lock()) frame->setCommander(commander);
}

// --- roster cell ---------------------------------------------------------------------------------

void QVCommandersInventoryCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCommandersInventoryCell>(),
                    {commanderImageView, nameLabel, baseLabel, levelLabel, damageLabel, healthLabel, leadershipLabel, trait1Label,
                     trait2Label, trait3Label, infoLabel, progressBar});
}

std::string QVCommandersInventoryCell::name() const {
    const auto c = commander();
    return c ? c->name() : std::string();
}

void QVCommandersInventoryCell::hideInfoLabel() { hideView(infoLabel, true); }

void QVCommandersInventoryCell::setCommander(const std::shared_ptr<QVCommander>& c) {
    commander_ = c;
    // A null commander is stored, but the controls keep what they showed before.
    if (!c) return;
    if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
    setText(nameLabel, upper(c->name()));
    setText(baseLabel, upper(c->originTownName()));
    setParameters(levelLabel, {Value(c->currentLevel()), Value(c->maxLevel())});
    setParameters(damageLabel, {Value(c->damage())});
    setParameters(healthLabel, {Value(c->health())});
    setParameters(leadershipLabel, {Value(c->leadership())});
    const auto traits = traitTexts(*c);
    setText(trait1Label, traitText(traits, 0));
    setText(trait2Label, traitText(traits, 1));
    setText(trait3Label, traitText(traits, 2));
    // The bar shows energy. A maximum of zero falls back to an empty bar here, since a reused cell
    // would otherwise keep the fill of the commander it showed earlier.
    if (progressBar) progressBar->setPercent(qvcommanders::meterFraction(c->energy(), c->maxEnergy()).value_or(0.0f));
}

// --- roster --------------------------------------------------------------------------------------

QVCommandersInventoryMenu::~QVCommandersInventoryMenu() {
    // The collection view is held by a shared pointer and can outlive this menu, so both of its
    // links back are cut here.
    if (collectionView) {
        collectionView->setDelegate(nullptr);
        collectionView->setDataSource(nullptr);
    }
}

// Chooses the source of the roster. A town gives its own commanders, and null gives those of the
// local player. Call it on a menu already owned by a shared pointer, since it passes itself on as
// a delegate.
void QVCommandersInventoryMenu::initWithCommanderContainer(const std::shared_ptr<platform::Object>& container) {
    commanderContainer = container;
    allCommanders_ = false;
    // The flag keeps a second call with another container from adding the menu to the player's
    // delegates again.
    if (!registered_) {
        registered_ = true;
        if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(sharedAs<QVCommandersInventoryMenu>());
    }
    refreshCommanders();
}

void QVCommandersInventoryMenu::initWithAllCommanders() {
    initWithCommanderContainer(nullptr);
    // Set after the call, because initWithCommanderContainer() resets this flag to false.
    allCommanders_ = true;
}

void QVCommandersInventoryMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    const auto self = sharedAs<QVCommandersInventoryMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {collectionView});
    if (collectionView) {
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    // The title is chosen once, from the container known at this moment, so the container should
    // be set before the view loads.
    const auto town = std::dynamic_pointer_cast<QVTownCommon>(commanderContainer);
    setTitle(town ? kit::localizeDynamicString("%1$s COMMANDERS", {Value(upper(town->displayName()))}) : kit::translateString("COMMANDERS"));
    QVBroadcaster::sharedInstance().addEventListener(&QVCommandersInventoryMenu::onCommandersDownloaded, self,
                                                     QVMsgCommandersDownloadedEvent::kType);
    // An earlier refresh may have filled the lists while there was no view to reload; this one
    // brings the rows on screen.
    refreshCommanders();
}

void QVCommandersInventoryMenu::onCommandersDownloaded(QVEvent&) { refreshCommanders(); }

void QVCommandersInventoryMenu::refreshCommanders() {
    // There are four cases in order: a town, some other container (an empty roster), no container
    // with a local player, and neither (also empty). The second case must come before the player
    // lookup, or an unsuitable container would show the player's commanders.
    if (const auto town = std::dynamic_pointer_cast<QVTownCommon>(commanderContainer))
        unsortedCommanders_ = town->commanders();
    else if (commanderContainer)
        unsortedCommanders_.clear();
    else if (const auto player = QVPlayerCommon::localPlayerCommon())
        unsortedCommanders_ = player->commanders();
    else
        unsortedCommanders_.clear();
    // Row numbers index this sorted list, both when cells are built and when a row is selected, so
    // it has to be replaced before the reload below.
    commanders_ = qvcommanders::sortedRoster(unsortedCommanders_);
    if (collectionView && isViewLoaded()) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCommandersInventoryMenu::cellForItem(platform::ui::CollectionView&,
                                                                                         platform::ui::IndexPath path) {
    // The path is checked against the current list, since a request for a row that no longer
    // exists would read past its end.
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(commanders_.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVCommandersInventoryCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVCommandersInventoryCell>(cell)) {
        c->setCommander(commanders_[static_cast<std::size_t>(path.item)]);
    }
    return cell;
}

void QVCommandersInventoryMenu::selectCommanderAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(commanders_.size())) return;
    // The roster passes itself as the delegate, which lets the manage menu report back when the
    // commander changes.
    QVManageCommanderMenu::initWithCommander(commanders_[static_cast<std::size_t>(index)], sharedAs<QVCommandersInventoryMenu>())->show();
}

void QVCommandersInventoryMenu::show() {
    // The dialog goes on the HUD's menu stack before it is shown; hide() takes it off again, so
    // the two calls belong together.
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    QVDialog::show();
}

void QVCommandersInventoryMenu::hide() {
    auto self = sharedAs<XKDialog>();  // the stack may hold the last reference
    QVHUDStack::sharedInstance()->removeDialog(self);
    QVDialog::hide();
}

void QVCommandersInventoryMenu::didTapBuyMoreButton() {
    // The parent and this menu close before the store opens. After hide() no member is used,
    // because the stack may have held the last reference to this menu.
    if (auto parent = parentDialog()) parent->hide();
    hide();
    openNamed("QVItemStoreMenu", "initWithInitialCategory:", {Value(QVItemStaticObject::stringFromCategory(1))});
}

void QVCommandersInventoryMenu::didTapUpgradeButton() {
    if (auto game = QVGameCommon::sharedInstance()) game->showCommanderUpgradesMenu();
}

void QVCommandersInventoryMenu::didTapFusionButton() {
    if (auto game = QVGameCommon::sharedInstance()) game->showFusionMenu();
}

std::shared_ptr<QVCommandersInventoryMenu> QVCommandersInventoryMenu::debugCloneDialog() const {
    auto clone = create();
    // The flag picks the same initializer the original went through, so the clone's own flag
    // matches and it can be cloned in turn.
    if (allCommanders_)
        clone->initWithAllCommanders();
    else
        clone->initWithCommanderContainer(commanderContainer);
    clone->setParentDialog(parentDialog());
    return clone;
}

// --- manage menu ---------------------------------------------------------------------------------

std::shared_ptr<QVManageCommanderMenu> QVManageCommanderMenu::initWithCommander(const std::shared_ptr<QVCommander>& commander,
                                                                                const std::shared_ptr<platform::Object>& delegate,
                                                                                bool forScreenshot) {
    // The fields are set before any view loads: defaultConfiguration() reads forScreenshot_ to
    // choose the layout, and viewDidLoad() draws from commander_. Registering with the commander
    // is what brings later changes to commanderChanged().
    auto menu = create();
    menu->commander_ = commander;
    menu->delegate_ = delegate;
    menu->forScreenshot_ = forScreenshot;
    if (commander) commander->addDelegate(menu);
    return menu;
}

std::shared_ptr<QVManageCommanderMenu> QVManageCommanderMenu::debugCloneDialog() const {
    return initWithCommander(commander(), delegate_.lock(), forScreenshot_);
}

XKConfigurationPtr QVManageCommanderMenu::defaultConfiguration() const {
    // The screenshot variant uses the same class with another layout, so both go through the same
    // filling code.
    if (forScreenshot_) return XKConfiguration::configurationNamed(kScreenshotConfiguration);
    return QVDialog::defaultConfiguration();
}

void QVManageCommanderMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    const auto self = sharedAs<QVManageCommanderMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self,
                    {nameLabel, baseLabel, commanderImageView, levelLabel, stat1Label, stat2Label, stat3Label, remainingFusionsLabel,
                     maxLevelLabel, damageLabel, healthLabel, leadershipLabel, expProgressBar, energyProgressBar, bonusProgressBar,
                     dismissButton, upgradeButton, fusionButton, okayButton, addBonusButton, shareFacebookButton, infoButton});
    updateView();
}

void QVManageCommanderMenu::updateView() {
    const auto c = commander();
    // Changes can arrive before the view exists. They are dropped here because viewDidLoad() calls
    // this method again.
    if (!c || !isViewLoaded()) return;
    setText(nameLabel, upper(c->name()));
    setParameters(baseLabel, {Value(upper(c->originTownName()))});
    setText(levelLabel, std::to_string(c->currentLevel()));
    setParameters(damageLabel, {Value(c->damage())});
    setParameters(healthLabel, {Value(c->health())});
    setParameters(leadershipLabel, {Value(c->leadership())});
    const auto traits = traitTexts(*c);
    setText(stat1Label, traitText(traits, 0));
    setText(stat2Label, traitText(traits, 1));
    setText(stat3Label, traitText(traits, 2));
    const auto props = QVSharedGameProperties::current();
    // The share button needs the shared game properties to be loaded and to allow it, and it never
    // appears in the picture itself.
    hideView(shareFacebookButton, !(props && props->enableShareBattleReports) || forScreenshot_);

    // A missing tier is looked up as 0 only to keep this call valid; the check below rejects that
    // case before the number is shown.
    const auto remaining = qvcommanders::remainingFusions(c->commanderType(), c->tier() ? c->tier()->tier : 0);
    const auto tier = c->tier();
    // On failure the name, stats and traits above are already written, while the fusion count,
    // maximum level, meters and portrait stay untouched.
    if (!remaining || !tier) {
        QVUtilsCommon::showAlertError("Can't find commander tier");
        return;
    }
    setParameters(remainingFusionsLabel, {Value(*remaining)});
    setParameters(maxLevelLabel, {Value(c->currentLevel()), Value(tier->maxLevel)});
    updateLabels();
    if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
}

void QVManageCommanderMenu::updateLabels() {
    const auto c = commander();
    if (!c) return;
    // A record below its level's experience (none sent) has gained nothing yet, never a debt.
    setMeter(expProgressBar, std::max(0, c->xpSinceLastLevelUp()), c->xpForThisLevel());
    setMeter(energyProgressBar, c->energy(), c->maxEnergy());
    setMeter(bonusProgressBar, c->bonusPoints(), c->maxBonusPoints());
}

// Leaves the menu for viewing only: the four action buttons are hidden and the okay button takes
// their place as the way out.
void QVManageCommanderMenu::disableDismissFusionUpgradeAndAbsorb() {
    hideView(dismissButton, true);
    hideView(upgradeButton, true);
    hideView(fusionButton, true);
    hideView(addBonusButton, true);
    hideView(okayButton, false);
}

void QVManageCommanderMenu::commanderChanged(const std::shared_ptr<QVCommander>& commander) {
    // The record passed in replaces the stored one, so the redraw and later button taps work on
    // the changed commander. The delegate is told last, after this menu is up to date, and is
    // skipped if it has gone.
    commander_ = commander;
    updateView();
    if (auto d = std::dynamic_pointer_cast<QVManageCommanderMenuDelegate>(delegate_.lock())) d->commanderChanged();
}

// A commander deleted meanwhile is gone from the index: its buttons then send nothing.
void QVManageCommanderMenu::didTapDismissButton() {
    const auto c = commander();
    if (!c || !QVCommander::commanderWithId(c->commanderId(), c->playerId())) return;
    auto dismiss = QVCommanderDismissMenu::initWithCommander(c);
    // Knowing its parent lets the confirmation close this menu as well once the dismissal
    // succeeds.
    dismiss->setParent(sharedAs<XKDialog>());
    dismiss->show();
}

void QVManageCommanderMenu::didTapUpgradeButton() {
    hide();
    if (auto game = QVGameCommon::sharedInstance()) game->showCommanderUpgradesMenu();
}

void QVManageCommanderMenu::didTapFusionButton() {
    hide();
    if (auto game = QVGameCommon::sharedInstance()) game->showFusionMenu();
}

void QVManageCommanderMenu::openBoosts(std::int32_t menuType) {
    const auto c = commander();
    if (!c || !QVCommander::commanderWithId(c->commanderId(), c->playerId())) return;
    // The menu is built by class name, and the commander is cast to the base object type so that
    // it can travel in a Value.
    openNamed("QVBoostItemMenu", "initWithMenuType:commander:", {Value(menuType), Value(std::static_pointer_cast<platform::Object>(c))});
}

void QVManageCommanderMenu::didTapShareFacebookButton() {
    auto account = QVSocialNetworkAccount::shared();
    if (!account) return;
    // A tap while logged out only starts the login. Nothing here continues to the post afterwards,
    // so the player has to tap again.
    if (!account->isLoggedIn()) {
        account->login();
        return;
    }
    platform::Dictionary params{{"title_text", Value(kit::translateString("POST COMMANDER TO FACEBOOK"))},
                                {"body_text", Value(kit::translateString("Would you like to post this to your wall?"))},
                                {"yes_text", Value(kit::translateString("OK"))},
                                {"no_text", Value(kit::translateString("CANCEL"))}};
    // This menu is passed to the dialog as its receiver, and confirmed() handles the answer.
    QVGenericConfirmationDialog::createWithParams(std::move(params), sharedAs<QVManageCommanderMenu>())->show();
}

void QVManageCommanderMenu::confirmed(bool yes) {
    const auto c = commander();
    if (!yes || !c) return;
    auto blocking = QVBlockingViewController::blockingViewController();
    blocking->block();
    // The overlay goes down exactly once, whether or not the picture is ever taken.
    struct Unblock {
        std::shared_ptr<QVBlockingViewController> blocking;
        bool done = false;
        void operator()() {
            if (done) return;
            done = true;
            blocking->unblock();
        }
        ~Unblock() { (*this)(); }
    };
    auto unblock = std::make_shared<Unblock>(Unblock{blocking});
    // The picture is taken from a separate copy in the screenshot layout, so the menu on screen is
    // not altered. The copy has no delegate and therefore sends no changes to the roster.
    auto copy = initWithCommander(c, nullptr, true);
    copy->captureImageWithBlock([unblock](platform::ImagePtr image) {
        // The account is fetched again here because the picture arrives later, and the account may
        // be gone by then. A missing picture is logged and nothing is shared.
        auto account = QVSocialNetworkAccount::shared();
        if (!image) platform::logError("commander picture could not be drawn");
        else if (account) account->shareImage(image);
        (*unblock)();
    });
}

void QVManageCommanderMenu::captureImageWithBlock(CaptureBlock block) {
    // The first pass only loads the views; its picture is thrown away.
    qvRenderViewImage(*view());
    // The timer holds a strong reference to the menu. The copy made in confirmed() is a local
    // there, and this reference keeps it alive until the delayed drawing.
    auto self = sharedAs<QVManageCommanderMenu>();
    platform::MainLoop::main().after(kCaptureDelay, [self, block = std::move(block)] { self->delayedCaptureWithBlock(block); });
}

void QVManageCommanderMenu::delayedCaptureWithBlock(const CaptureBlock& block) {
    // An empty block skips the drawing altogether. Otherwise the block receives the result even if
    // it is null, so it has to check for that.
    if (block) block(qvRenderViewImage(*view()));
}

// --- dismissal -----------------------------------------------------------------------------------

std::shared_ptr<QVCommanderDismissMenu> QVCommanderDismissMenu::initWithCommander(const std::shared_ptr<QVCommander>& commander) {
    auto menu = create();
    menu->commander = commander;
    return menu;
}

std::shared_ptr<QVCommanderDismissMenu> QVCommanderDismissMenu::debugCloneDialog() const {
    auto clone = initWithCommander(commander);
    // The parent is carried over, so a dismissal confirmed in the clone closes the same menu.
    clone->setParent(parent_);
    return clone;
}

void QVCommanderDismissMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVCommanderDismissMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {nameLabel});
    setText(nameLabel, commander ? commander->name() : std::string());
}

void QVCommanderDismissMenu::didTapDismissButton() {
    if (!commander) return;
    // Only sends the request, with this dialog as its delegate. The dialog stays open until one of
    // the two answers below arrives.
    QVDismissCommanderCommand::dismissCommanderWithDelegate(sharedAs<QVCommanderDismissMenu>(), commander->commanderId());
}

void QVCommanderDismissMenu::serviceDidFinishDismissCommander() {
    // hide() may drop the last outside reference to this dialog, and parent_ is still read after
    // it, so a local reference keeps the object alive.
    auto self = sharedAs<QVCommanderDismissMenu>();
    hide();
    // Moving the pointer out also empties the member, so the dialog no longer holds its parent
    // after closing it.
    if (auto parent = std::move(parent_)) parent->hide();
}

// On an error only this dialog closes. The manage menu stays open because the commander was not
// dismissed.
void QVCommanderDismissMenu::serviceDidFinishDismissCommanderWithError(const std::string&) { hide(); }

// --- registration --------------------------------------------------------------------------------

void qvRegisterCommanderMenus() {
    static std::once_flag once;
    // The guard covers just the classes of these menus; the calls after it run each time this
    // function is called.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVCommanderInfoFrame::staticClassInfo(), &QVCommanderInfoMenu::staticClassInfo(), &QVCommandersInventoryCell::staticClassInfo(),
              &QVCommandersInventoryMenu::staticClassInfo(), &QVManageCommanderMenu::staticClassInfo(),
              &QVCommanderDismissMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    qvRegisterCommanderGearMenus();
    qvRegisterFusionMenus();
    // The loot cell's registration has a guard of its own, so repeating this call is harmless.
    qvRegisterCommanderLootCell();
    QVMapMenuOpener::registerMenu("QVCommandersInventoryMenu", [](const QVMapMenuRequest& req) {
        auto menu = QVCommandersInventoryMenu::create();
        // The container is set before show() so that the title and rows are right when the view
        // loads. A request without a town opens the local player's roster.
        menu->initWithCommanderContainer(req.town);
        // The request holds the back dialog weakly; if it has already closed, the menu simply gets
        // no parent.
        menu->setParentDialog(req.backDialog.lock());
        menu->show();
    });
}
