/*
 * Runs the fusion dialog and its two tabs, one merging two commanders and one feeding ticked
 * commanders to an absorber for bonus points. Either tab opens a picker over the commanders in
 * town and gets the choice back through its delegate; the tab then redraws a preview, sends a
 * command with commander ids, and shows the returned commander in a result popup. The arithmetic
 * and ordering live in free functions in qvfusion, apart from the views. Chosen and displayed
 * commanders are mostly held weakly, so methods lock them first and handle their being gone.
 * Registration of the classes comes last.
 */
#include "game/menus/QVFusionMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"

namespace {

using platform::Value;
using ViewPtr = std::shared_ptr<platform::ui::View>;

// Binds the popup's fields and its OK handler to string names. The handler is listed under a name
// ending in a colon although the member function takes no argument, so renaming the function
// leaves the string, and whatever refers to it, unchanged.
void describeQVFusionResultPopup(platform::ClassInfo& i) {
    using M = QVFusionResultPopup;
    XK_PROPERTY(i, M, commanderImageView);
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, damageLabel);
    XK_PROPERTY(i, M, healthLabel);
    XK_PROPERTY(i, M, leadershipLabel);
    XK_PROPERTY(i, M, trait1Label);
    XK_PROPERTY(i, M, trait2Label);
    XK_PROPERTY(i, M, trait3Label);
    XK_PROPERTY(i, M, bonusProgressBar);
    i.addMethod("didTapOkButton:", platform::bindMethod(&M::didTapOkButton));
    qvAddCloneMethod<M>(i);
}

void describeFusionPicker(platform::ClassInfo& i) {
    using M = QVFusionSelectCommanderMenu;
    XK_PROPERTY(i, M, collectionView);
    qvAddCloneMethod<M>(i);
}

void describeMerge(platform::ClassInfo& i) {
    using M = QVMergeTab;
    XK_PROPERTY(i, M, resetButton);
    XK_PROPERTY(i, M, fuseCommandersButton);
    XK_PROPERTY(i, M, firstCommanderButton);
    XK_PROPERTY(i, M, secondCommanderButton);
    XK_PROPERTY(i, M, questionMarkImageView);
    XK_PROPERTY(i, M, firstCommanderImageView);
    XK_PROPERTY(i, M, secondCommanderImageView);
    XK_PROPERTY(i, M, thirdCommanderImageView);
    XK_PROPERTY(i, M, firstCommanderNameLabel);
    XK_PROPERTY(i, M, secondCommanderNameLabel);
    XK_PROPERTY(i, M, thirdCommanderNameLabel);
    XK_PROPERTY(i, M, firstCommanderLevelLabel);
    XK_PROPERTY(i, M, secondCommanderLevelLabel);
    XK_PROPERTY(i, M, thirdCommanderLevelLabel);
    XK_PROPERTY(i, M, firstCommanderInstructionLabel);
    XK_PROPERTY(i, M, secondCommanderInstructionLabel);
    XK_PROPERTY(i, M, firstCommanderInfo);
    XK_PROPERTY(i, M, secondCommanderInfo);
    XK_PROPERTY(i, M, firstCommanderBonusLabel);
    XK_PROPERTY(i, M, secondCommanderBonusLabel);
    XK_PROPERTY(i, M, thirdCommanderBonusLabel);
    XK_PROPERTY(i, M, firstCommanderBonusImageView);
    XK_PROPERTY(i, M, secondCommanderBonusImageView);
    XK_PROPERTY(i, M, thirdCommanderBonusImageView);
    // These handlers share one signature, no arguments and no result, which is what lets a single
    // table of member pointers hold them. A handler with a different signature needs an addMethod
    // call of its own.
    for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (M::*)()>>{
             {"didTapFirstCommanderButton:", &M::didTapFirstCommanderButton},
             {"didTapSecondCommanderButton:", &M::didTapSecondCommanderButton},
             {"didTapFuseCommandersButton:", &M::didTapFuseCommandersButton},
             {"didTapResetButton:", &M::didTapResetButton},
             {"didTapFirstCommanderInfoButton:", &M::didTapFirstCommanderInfoButton},
             {"didTapSecondCommanderInfoButton:", &M::didTapSecondCommanderInfoButton}})
        i.addMethod(name, platform::bindMethod(fn));
}

void describeAbsorbCell(platform::ClassInfo& i) {
    using C = QVAbsorbCell;
    XK_PROPERTY(i, C, commanderLevelLabel);
    XK_PROPERTY(i, C, commanderNameLabel);
    XK_PROPERTY(i, C, commanderImageView);
    XK_PROPERTY(i, C, checkedImageView);
    XK_PROPERTY(i, C, uncheckedImageView);
}

void describeAbsorbPicker(platform::ClassInfo& i) {
    using M = QVAbsorbSelectCommanderMenu;
    XK_PROPERTY(i, M, collectionView);
    qvAddCloneMethod<M>(i);
}

void describeAbsorb(platform::ClassInfo& i) {
    using T = QVAbsorbTab;
    XK_PROPERTY(i, T, collectionView);
    XK_PROPERTY(i, T, commanderNameLabel);
    XK_PROPERTY(i, T, commanderLevelLabel);
    XK_PROPERTY(i, T, starMeterProgressBar);
    XK_PROPERTY(i, T, commanderImageView);
    XK_PROPERTY(i, T, damageLabel);
    XK_PROPERTY(i, T, healthLabel);
    XK_PROPERTY(i, T, leadershipLabel);
    XK_PROPERTY(i, T, damageBaseTextRun);
    XK_PROPERTY(i, T, damageBonusTextRun);
    XK_PROPERTY(i, T, healthBaseTextRun);
    XK_PROPERTY(i, T, healthBonusTextRun);
    XK_PROPERTY(i, T, leadershipBaseTextRun);
    XK_PROPERTY(i, T, leadershipBonusTextRun);
    XK_PROPERTY(i, T, trait1Label);
    XK_PROPERTY(i, T, trait2Label);
    XK_PROPERTY(i, T, trait3Label);
    XK_PROPERTY(i, T, trait1BaseTextRun);
    XK_PROPERTY(i, T, trait1BonusTextRun);
    XK_PROPERTY(i, T, trait1NameTextRun);
    XK_PROPERTY(i, T, trait2BaseTextRun);
    XK_PROPERTY(i, T, trait2BonusTextRun);
    XK_PROPERTY(i, T, trait2NameTextRun);
    XK_PROPERTY(i, T, trait3BaseTextRun);
    XK_PROPERTY(i, T, trait3BonusTextRun);
    XK_PROPERTY(i, T, trait3NameTextRun);
    XK_PROPERTY(i, T, absorbButton);
    XK_PROPERTY(i, T, tapToEditLabel);
    XK_PROPERTY(i, T, tapToAddLabel);
    i.addMethod("didTapSelectCommanderButton:", platform::bindMethod(&T::didTapSelectCommanderButton));
    i.addMethod("didTapAbsorbButton:", platform::bindMethod(&T::didTapAbsorbButton));
}

void describeQVFusionMenu(platform::ClassInfo& i) {
    using M = QVFusionMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, mergeTabButton);
    XK_PROPERTY(i, M, absorbTabButton);
    i.addMethod("didTapMergeTabButton:", platform::bindMethod(&M::didTapMergeTabButton));
    i.addMethod("didTapAbsorbTabButton:", platform::bindMethod(&M::didTapAbsorbTabButton));
    qvAddCloneMethod<M>(i);
}

// Changes the run but not the label that shows it, so a batch of these calls has to be followed by
// relayRuns before the labels lay out the new text. A null run is ignored.
void setRun(const std::shared_ptr<XKTextRun>& run, const std::string& text) {
    if (run) run->setText(text);
}

// Writes "have/max", such as "30/60". Both numbers are clamped to 32 bits, so an oversized count
// shows the limit instead of wrapping round.
std::string ratio(std::int64_t a, std::int64_t b) {
    return std::to_string(platform::clampToInt32(a)) + "/" + std::to_string(platform::clampToInt32(b));
}

// Reads the roster afresh on each call. With no local player it gives an empty list, so callers
// can loop over the result without a check of their own.
std::vector<std::shared_ptr<QVCommander>> townCommanders() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->getCommandersInTown() : std::vector<std::shared_ptr<QVCommander>>{};
}

// A single-precision sum cut toward zero, held to 32 bits.
std::int32_t cut(float v) { return platform::saturatingInt32(std::trunc(static_cast<double>(v))); }

// ceil(n / 10) × 10 in single precision, saturated.
std::int32_t roundUp10(std::int32_t n) { return QVCommander::roundUpBonusPointsToTen(n); }

// a / b in single precision, 0 for a zero denominator.
float share(std::int64_t a, std::int64_t b) { return b == 0 ? 0.0f : static_cast<float>(a) / static_cast<float>(b); }

// The values are given by position, so their order must match the members of FusionSide. A
// commander without a tier gets a tier cap of 0; if both sides have 0, share returns 0 for the
// star term instead of dividing by zero.
qvfusion::FusionSide sideOf(const QVCommander& c) {
    const auto tier = c.tier();
    return {c.maxBonusPoints(), c.bonusPoints(), c.currentLevel(), c.maxLevel(), tier ? tier->maxPossibleMaxBonusPoints : 0};
}

// Collection views hold their data source and delegate weakly; a picker let go detaches itself.
void detach(const std::shared_ptr<QVCollectionView>& view) {
    // Called from the destructors of both pickers and of the absorb tab, where the view pointer
    // may be null because the dialog was created but its view was not set up.
    if (!view) return;
    view->setDelegate(nullptr);
    view->setDataSource(nullptr);
}

// Shared by both pickers. The sign test comes before the cast because a negative index turned into
// size_t would be a huge number. An index past the list gives null, and a dequeued cell of another
// class is returned without being filled.
std::shared_ptr<platform::ui::CollectionViewCell> rosterCell(const std::shared_ptr<QVCollectionView>& view, platform::ui::IndexPath path,
                                                             const std::vector<std::shared_ptr<QVCommander>>& commanders) {
    if (!view || path.item < 0 || static_cast<std::size_t>(path.item) >= commanders.size()) return nullptr;
    auto cell = view->dequeueReusableCellWithClass(QVCommandersInventoryCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVCommandersInventoryCell>(cell)) {
        c->hideInfoLabel();
        c->setCommander(commanders[static_cast<std::size_t>(path.item)]);
    }
    return cell;
}

// A template because the owner is handed over both as data source and as delegate, and the two
// pickers and the absorb tab are separate types. It does not reload the view; callers do that once
// their list is ready.
template <class Owner>
void setUpGrid(const std::shared_ptr<QVCollectionView>& view, const std::shared_ptr<Owner>& owner) {
    if (!view) return;
    view->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
    view->setDataSource(owner);
    view->setDelegate(owner);
}

}  // namespace

// Each entry ties a class to its base and to the describe function above that lists its names. A
// new class needs such an entry, and its static class info also has to go into the list in
// qvRegisterFusionMenus.
PLATFORM_CLASS_IMPL_WITH(QVFusionResultPopup, XKDialog, describeQVFusionResultPopup)
PLATFORM_CLASS_IMPL_WITH(QVFusionSelectCommanderMenu, XKDialog, describeFusionPicker)
PLATFORM_CLASS_IMPL_WITH(QVMergeTab, XKViewController, describeMerge)
PLATFORM_CLASS_IMPL_WITH(QVAbsorbCell, QVCollectionViewCell, describeAbsorbCell)
PLATFORM_CLASS_IMPL_WITH(QVAbsorbSelectCommanderMenu, XKDialog, describeAbsorbPicker)
PLATFORM_CLASS_IMPL_WITH(QVAbsorbTab, XKViewController, describeAbsorb)
PLATFORM_CLASS_IMPL_WITH(QVFusionMenu, XKDialog, describeQVFusionMenu)

// --- arithmetic ----------------------------------------------------------------------------------

std::int32_t qvfusion::maxBonusPointsResult(const FusionSide& a, const FusionSide& b, std::int64_t nextTierMaxPossibleBonus) {
    // The fused star cap starts from the larger of the two caps and moves toward the next tier's
    // cap. With caps 40 and 50, levels 10 and 20, a top max level of 20, tier cap 50 and next tier
    // cap 80, the steps below give 0.5 for levels and 0.8 for stars, so 50 + 30 × 1.3 × 0.5 =
    // 69.5, cut to 69 and rounded up to 70.
    const std::int64_t maxB = std::max(a.maxBonusPoints, b.maxBonusPoints);
    const std::int64_t maxML = std::max(a.maxLevel, b.maxLevel);
    const std::int64_t maxP = std::max(a.tierMaxPossibleBonus, b.tierMaxPossibleBonus);
    // Product of the levels over the square of the higher max level: 10 × 20 / 400 = 0.5. It
    // reaches 1 when both commanders stand at that higher max level, and one low level drags the
    // whole share down.
    const float levels = share(a.level * b.level, maxML * maxML);
    const float stars = share(a.maxBonusPoints * b.maxBonusPoints, maxP * maxP);
    // Multiplying by 0.5 averages the two shares, so when both are 1 the result lands on the next
    // tier's cap.
    const float sum = static_cast<float>(maxB) + static_cast<float>(nextTierMaxPossibleBonus - maxP) * (levels + stars) * 0.5f;
    // The fraction is dropped before rounding up to ten. A sum of 60.4 becomes 60 and stays 60;
    // rounding it up directly would give 70.
    return roundUp10(cut(sum));
}

// Needs the cap from maxBonusPointsResult first, because the boost is a part of the growth in cap.
// For 20 of 40 and 25 of 50 stars, a new cap of 70 and a scalar of 0.5, held is 500 / 2000 = 0.25,
// so 25 + 0.5 × 0.25 × 20 = 27.5, cut to 27 and rounded up to 30.
std::int32_t qvfusion::bonusPointsResult(const FusionSide& a, const FusionSide& b, std::int32_t maxBonusResult, float boostScalar) {
    const std::int64_t maxB = std::max(a.maxBonusPoints, b.maxBonusPoints);
    // This equals the product of the two fill fractions, so one commander with no stars makes it
    // 0. The result is then the larger star count rounded up to ten. A zero cap on either side
    // also gives 0 through share.
    const float held = share(a.bonusPoints * b.bonusPoints, a.maxBonusPoints * b.maxBonusPoints);
    const float sum = static_cast<float>(std::max(a.bonusPoints, b.bonusPoints)) +
                      boostScalar * held * static_cast<float>(static_cast<std::int64_t>(maxBonusResult) - maxB);
    return roundUp10(cut(sum));
}

// Keeps commanders of one type together and puts the type with the strongest member first. With
// type A at levels 5 and 30 and type B at level 20, the order is A30, A5, B20, not the plain level
// order A30, B20, A5.
std::vector<std::shared_ptr<QVCommander>> qvfusion::fusionCandidates(const std::vector<std::shared_ptr<QVCommander>>& pool,
                                                                     const std::shared_ptr<QVCommander>& other) {
    std::vector<std::vector<std::shared_ptr<QVCommander>>> groups;
    std::map<std::int32_t, std::size_t> groupOfType;
    for (const auto& c : QVCommander::findCommandersForFusion(pool, other)) {
        if (!c) continue;
        // The map stores the index the new group is about to get, so groups.size() has to be read
        // before emplace_back. For a type already seen, emplace changes nothing and returns the
        // earlier index.
        const auto [it, added] = groupOfType.emplace(c->commanderType(), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(c);
    }
    // Members are sorted before the groups because the group comparison below takes front() as the
    // strongest member. A group is created just before its first commander is pushed, so front()
    // has an element to return.
    for (auto& g : groups)
        std::stable_sort(g.begin(), g.end(), [](const auto& x, const auto& y) { return x->currentLevel() > y->currentLevel(); });
    // Ties on level go to the higher max level and then to the name. The stable sort leaves groups
    // that tie on all three in the order their types were first met.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& gx, const auto& gy) {
        const auto& x = gx.front();
        const auto& y = gy.front();
        if (x->currentLevel() != y->currentLevel()) return x->currentLevel() > y->currentLevel();
        if (x->maxLevel() != y->maxLevel()) return x->maxLevel() > y->maxLevel();
        return x->name() < y->name();
    });
    std::vector<std::shared_ptr<QVCommander>> out;
    for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// One flat list, without the grouping by type that fusionCandidates does: level first, then max
// level, then name. Level 30 of 40 comes before level 30 of 30.
std::vector<std::shared_ptr<QVCommander>> qvfusion::absorberOrder(std::vector<std::shared_ptr<QVCommander>> commanders) {
    // Nulls have to go before the sort, since the comparison dereferences both sides. The list is
    // taken by value, so the caller's copy keeps its order.
    std::erase(commanders, nullptr);
    std::stable_sort(commanders.begin(), commanders.end(), [](const auto& x, const auto& y) {
        if (x->currentLevel() != y->currentLevel()) return x->currentLevel() > y->currentLevel();
        if (x->maxLevel() != y->maxLevel()) return x->maxLevel() > y->maxLevel();
        return x->name() < y->name();
    });
    return commanders;
}

// Adds in single precision, so a large total cannot overflow an integer on the way; cut then holds
// the result to 32 bits. An empty list gives 0.
std::int32_t qvfusion::totalAbsorptionBonusPoints(const std::vector<std::int32_t>& sacrificedValues) {
    float sum = 0;
    for (const std::int32_t v : sacrificedValues) sum += static_cast<float>(v);
    return cut(sum);
}

// Converts before adding, which avoids integer overflow, and caps the result at the maximum: 30 +
// 50 with a maximum of 60 gives 60, so the surplus 20 has no effect.
float qvfusion::starsAfterAbsorbing(std::int32_t bonusPoints, std::int32_t gained, std::int32_t maxBonusPoints) {
    return std::min(static_cast<float>(bonusPoints) + static_cast<float>(gained), static_cast<float>(maxBonusPoints));
}

// The leading space separates the gain from the base run, which sits directly before it in the
// same label. Going from 100 to 112 gives " +12", and no change gives an empty string so that
// nothing trails the base figure.
std::string qvfusion::statGainText(std::int64_t now, std::int64_t then) {
    if (then == now) return {};
    return " +" + std::to_string(platform::clampToInt32(then - now));
}

// The difference is cut to a whole number before it is tested, so 10.0 to 12.7 reads " +2%" and a
// gain below one point shows nothing. A drop also gives an empty string.
std::string qvfusion::traitGainText(float now, float then) {
    const std::int32_t d = cut(then - now);
    if (d <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, " %+d%%", d);
    return text;
}

// --- result popup --------------------------------------------------------------------------------

std::shared_ptr<QVFusionResultPopup> QVFusionResultPopup::initWithCommander(const std::shared_ptr<QVCommander>& commander,
                                                                            const std::string& title,
                                                                            const std::shared_ptr<platform::Object>& delegate) {
    // The commander and the delegate are held weakly, so something else must still own the
    // commander when the view loads. The fields are filled in before show(), because viewDidLoad
    // reads them.
    auto popup = create();
    popup->commander = commander;
    popup->titleString = title;
    popup->delegate = delegate;
    return popup;
}

// The sound and title come before the commander is locked, so they happen even when it is gone. In
// that case the method stops early and the labels keep what the layout gave them.
void QVFusionResultPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVFusionResultPopup>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self,
                    {commanderImageView, nameLabel, levelLabel, damageLabel, healthLabel, leadershipLabel, trait1Label, trait2Label,
                     trait3Label, bonusProgressBar});
    QVAbstractAudio::playFrameworkFriendlySound(kSound);
    if (auto title = titleLabel()) title->setTitle(titleString);
    const auto c = commander.lock();
    if (!c) return;
    if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
    setText(nameLabel, upper(c->name()));
    setParameters(levelLabel, {Value(c->currentLevel()), Value(c->maxLevel())});
    setParameters(damageLabel, {Value(c->damage())});
    setParameters(healthLabel, {Value(c->health())});
    setParameters(leadershipLabel, {Value(c->leadership())});
    if (bonusProgressBar) {
        // With a cap of 0 the bar's fill is left as it was, because there is no meaningful
        // fraction, while the text still reads "0/0" when the commander has no stars.
        if (c->maxBonusPoints() > 0) bonusProgressBar->setPercent(share(c->bonusPoints(), c->maxBonusPoints()));
        bonusProgressBar->setText(ratio(c->bonusPoints(), c->maxBonusPoints()));
    }
    const auto traits = c->traits();
    const std::shared_ptr<XKLabel> labels[] = {trait1Label, trait2Label, trait3Label};
    // There are three labels however many traits exist: further traits are not shown, and a
    // missing or null one writes an empty string over the layout's text.
    for (std::size_t t = 0; t < 3; ++t)
        setText(labels[t], t < traits.size() && traits[t] ? traits[t]->descriptionString : std::string());
}

void QVFusionResultPopup::didTapOkButton() {
    auto self = sharedAs<QVFusionResultPopup>();  // hiding may drop the last reference
    hide();
    // Runs after hide(), so the delegate reacts once the popup has been told to close; the absorb
    // tab clears itself at this point. A delegate that is gone or of another type is skipped.
    if (auto d = std::dynamic_pointer_cast<QVFusionResultPopupDelegate>(delegate.lock())) d->didDismissFusionResultPopup();
}

// --- merge picker --------------------------------------------------------------------------------

std::shared_ptr<QVFusionSelectCommanderMenu> QVFusionSelectCommanderMenu::initWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                          std::int32_t tag,
                                                                                          const std::shared_ptr<QVCommander>& other) {
    // The candidates are computed once here, so the list does not follow later changes to the
    // roster. The tag is not interpreted by the picker; it goes back with the choice to tell the
    // merge tab which slot to fill.
    auto menu = create();
    menu->delegate = delegate;
    menu->tag = tag;
    menu->otherCommander = other;
    menu->commanders = qvfusion::fusionCandidates(townCommanders(), other);
    return menu;
}

QVFusionSelectCommanderMenu::~QVFusionSelectCommanderMenu() { detach(collectionView); }

// The grid gets its data source before reloadData, since a reload without one would have nothing
// to show. The commanders themselves were already listed in initWithDelegate.
void QVFusionSelectCommanderMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVFusionSelectCommanderMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {collectionView});
    setUpGrid(collectionView, self);
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVFusionSelectCommanderMenu::cellForItem(platform::ui::CollectionView&,
                                                                                           platform::ui::IndexPath path) {
    return rosterCell(collectionView, path, commanders);
}

// The delegate is told before the picker hides. The local strong reference keeps this object and
// its commanders list alive through hide(), which may drop the last other reference.
void QVFusionSelectCommanderMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= commanders.size()) return;
    auto self = sharedAs<QVFusionSelectCommanderMenu>();
    if (auto d = std::dynamic_pointer_cast<QVFusionSelectCommanderMenuDelegate>(delegate.lock()))
        d->selectedCommander(commanders[static_cast<std::size_t>(path.item)], tag);
    hide();
}

// --- merge tab -----------------------------------------------------------------------------------

void QVConfiguredState::record(const std::vector<ViewPtr>& views) {
    // Starting empty means a second recording replaces the first instead of adding to it. Hidden
    // state, label title and button enabled state are stored, but not images, which is why
    // QVMergeTab::reset clears the image paths itself.
    entries_.clear();
    for (const auto& v : views) {
        if (!v) continue;
        // Enabled starts as true for views that are not buttons; restore applies that value to
        // buttons alone, so the default does not reach other views.
        Entry e{v, v->isHidden(), true, {}};
        if (auto label = std::dynamic_pointer_cast<XKLabel>(v)) e.title = label->title();
        if (auto b = std::dynamic_pointer_cast<XKButton>(v)) e.enabled = b->isEnabled();
        entries_.push_back(std::move(e));
    }
}

// Entries hold the views by strong pointer, so no lock is needed here. Calling this before record
// does nothing, as there are no entries.
void QVConfiguredState::restore() const {
    for (const auto& e : entries_) {
        e.view->setHidden(e.hidden);
        if (auto label = std::dynamic_pointer_cast<XKLabel>(e.view)) label->setTitle(e.title);
        if (auto b = std::dynamic_pointer_cast<XKButton>(e.view)) b->setEnabled(e.enabled);
    }
}

// Takes the tier entry that the fused commander would reach, as drawPreview looks it up, not the
// tier of either input. If either commander is missing the result is 0.
std::int32_t QVMergeTab::maxBonusPointsResultForFusingFirstCommander(const std::shared_ptr<QVCommander>& first,
                                                                     const std::shared_ptr<QVCommander>& second,
                                                                     const std::shared_ptr<QVCommanderTierStatStaticObject>& tierStat) {
    if (!first || !second) return 0;
    return qvfusion::maxBonusPointsResult(sideOf(*first), sideOf(*second), tierStat ? tierStat->maxPossibleMaxBonusPoints : 0);
}

// maxBonusResult should be the value from the method above for the same pair. The boost scalar is
// read from the shared properties at call time; without them it is 0, which leaves the larger star
// count rounded up to ten.
std::int32_t QVMergeTab::bonusPointsResultForFusingFirstCommander(const std::shared_ptr<QVCommander>& first,
                                                                  const std::shared_ptr<QVCommander>& second,
                                                                  const std::shared_ptr<QVCommanderTierStatStaticObject>&,
                                                                  std::int32_t maxBonusResult) {
    if (!first || !second) return 0;
    const auto props = QVSharedGameProperties::current();
    return qvfusion::bonusPointsResult(sideOf(*first), sideOf(*second), maxBonusResult,
                                       props ? props->commanderFusionBonusPointBoostScalar : 0.0f);
}

void QVMergeTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVMergeTab>();
    targetButtons(*view(), self);
    // This list decides what a reset can undo. A view that selectedCommander or drawPreview
    // changes must be in it for its hidden state, title or enabled state to return. The snapshot
    // has to be taken before a commander is drawn, or a filled slot would be recorded as the empty
    // tab.
    const std::vector<ViewPtr> parts = {
        firstCommanderButton,        secondCommanderButton,        firstCommanderImageView,      secondCommanderImageView,
        thirdCommanderImageView,     questionMarkImageView,        firstCommanderNameLabel,      secondCommanderNameLabel,
        thirdCommanderNameLabel,     firstCommanderLevelLabel,     secondCommanderLevelLabel,    thirdCommanderLevelLabel,
        firstCommanderInstructionLabel, secondCommanderInstructionLabel, firstCommanderInfo,     secondCommanderInfo,
        firstCommanderBonusLabel,    secondCommanderBonusLabel,    thirdCommanderBonusLabel,     firstCommanderBonusImageView,
        secondCommanderBonusImageView, thirdCommanderBonusImageView, resetButton,                fuseCommandersButton};
    for (const auto& p : parts)
        if (p) qvAdoptControls(*view(), self, {p});
    // What the layout gives is the empty tab; a reset puts it back.
    configured_.record(parts);
}

// Runs the same filter the picker will use, so the player gets an error popup instead of an empty
// grid. The reset button appears as soon as the picker opens, even if it is closed without a
// choice.
void QVMergeTab::selectCommanderWithTag(std::int32_t tag, const std::shared_ptr<QVCommander>& otherCommander) {
    if (qvfusion::fusionCandidates(townCommanders(), otherCommander).empty()) {
        QVErrorPopup::createWithErrorString("NO_MATCHING_COMMANDERS_FOR_FUSION")->show();
        return;
    }
    QVFusionSelectCommanderMenu::initWithDelegate(sharedAs<QVMergeTab>(), tag, otherCommander)->show();
    setShown(resetButton, true);
}

// Tag 1 fills the second slot and other tags fill the first. Everything after that works on the
// references picked for that slot, so a new per-slot view needs its own line in this group to be
// filled for both sides.
void QVMergeTab::selectedCommander(const std::shared_ptr<QVCommander>& c, std::int32_t tag) {
    if (!c) return;
    const bool second = tag == 1;
    (second ? secondCommander : firstCommander) = c;
    const auto& image = second ? secondCommanderImageView : firstCommanderImageView;
    const auto& name = second ? secondCommanderNameLabel : firstCommanderNameLabel;
    const auto& level = second ? secondCommanderLevelLabel : firstCommanderLevelLabel;
    const auto& bonus = second ? secondCommanderBonusLabel : firstCommanderBonusLabel;
    const auto& star = second ? secondCommanderBonusImageView : firstCommanderBonusImageView;
    const auto& hint = second ? secondCommanderInstructionLabel : firstCommanderInstructionLabel;
    const auto& info = second ? secondCommanderInfo : firstCommanderInfo;
    if (image) image->setImagePath(c->imagePath());
    setText(name, upper(c->name()));
    setParameters(level, {Value(c->currentLevel()), Value(c->maxLevel())});
    // A commander with no star cap hides both the ratio and the star image. The same test runs on
    // a later choice, so replacing it with one that has stars brings them back.
    const bool stars = c->maxBonusPoints() > 0;
    if (stars) setText(bonus, ratio(c->bonusPoints(), c->maxBonusPoints()));
    setShown(bonus, stars);
    setShown(star, stars);
    setText(hint, kit::translateString("TAP TO EDIT"));
    setShown(name, true);
    setShown(info, true);
    // The slots are weak, so both are locked at the moment of use. The preview is drawn when both
    // are alive, which also covers replacing one commander after the pair was complete.
    const auto a = firstCommander.lock(), b = secondCommander.lock();
    if (a && b) drawPreview(a, b);
}

// Enabling the fuse button happens here, so it stays as the layout had it until both slots are
// filled.
void QVMergeTab::drawPreview(const std::shared_ptr<QVCommander>& first, const std::shared_ptr<QVCommander>& second) {
    if (fuseCommandersButton) fuseCommandersButton->setEnabled(true);
    const auto& c = second;  // both slots hold the same type
    if (thirdCommanderImageView) thirdCommanderImageView->setImagePath(c->imagePath());
    setText(thirdCommanderNameLabel, upper(c->name()));
    if (questionMarkImageView) questionMarkImageView->setImage(XKImage::initWithName("questionMarkLit.png"));
    const auto tierOf = [](const QVCommander& x) { return x.tier() ? x.tier()->tier : 0; };
    // The fused tier is one above the higher input tier: tiers 2 and 3 look up tier 4, and a
    // commander without a tier counts as 0. The addition is done in 64 bits and then clamped, so
    // the largest tier number cannot overflow.
    const auto next = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(
        first->commanderType(), platform::clampToInt32(static_cast<std::int64_t>(std::max(tierOf(*first), tierOf(*second))) + 1));
    // Stars are shown in the preview when both commanders have a star cap; otherwise the ratio and
    // star image are hidden, which also covers a pair drawn earlier.
    const bool stars = first->maxBonusPoints() > 0 && second->maxBonusPoints() > 0;
    if (stars) {
        // The cap comes first because the star count is worked out from it.
        const std::int32_t m = maxBonusPointsResultForFusingFirstCommander(first, second, next);
        const std::int32_t b = bonusPointsResultForFusingFirstCommander(first, second, next, m);
        setText(thirdCommanderBonusLabel, ratio(b, m));
    }
    setShown(thirdCommanderBonusLabel, stars);
    setShown(thirdCommanderBonusImageView, stars);
    // The result keeps the higher current level and takes the next tier's max level: levels 12 and
    // 20 with a next max of 60 are passed as 20 and 60. Without an entry for that tier the second
    // number is 0.
    setParameters(thirdCommanderLevelLabel,
                  {Value(std::max(first->currentLevel(), second->currentLevel())), Value(next ? next->maxLevel : 0)});
    setShown(thirdCommanderNameLabel, true);
}

void QVMergeTab::didTapFuseCommandersButton() {
    const auto a = firstCommander.lock(), b = secondCommander.lock();
    // Both slots must still hold a live commander: a half-empty merge sends nothing.
    if (!a || !b) return;
    // The order of the ids follows the slots, first then second. The tab gives itself as delegate,
    // and the commander passed to serviceDidFinishFuseCommandersWithCommander is what the popup
    // shows.
    QVFuseCommandersCommand::fuseCommandersWithDelegate(sharedAs<QVMergeTab>(), a->commanderId(), b->commanderId());
}

void QVMergeTab::serviceDidFinishFuseCommandersWithCommander(const std::shared_ptr<QVCommander>& commander) {
    QVFusionResultPopup::initWithCommander(commander, kit::translateString("MERGE SUCCESSFUL!"), sharedAs<QVMergeTab>())->show();
}

// Brings back the recorded empty tab and then empties the slots. The level labels are cleared
// after restore(), because restore() writes their layout titles back and would undo an earlier
// clearing.
void QVMergeTab::reset() {
    for (const auto& image : {firstCommanderImageView, secondCommanderImageView, thirdCommanderImageView})
        if (image) image->setImagePath(std::nullopt);
    configured_.restore();
    firstCommander.reset();
    secondCommander.reset();
    for (const auto& level : {firstCommanderLevelLabel, secondCommanderLevelLabel, thirdCommanderLevelLabel}) setText(level, std::string());
}

// A null commander, such as one from an empty slot, opens nothing.
void QVMergeTab::showDetails(const std::shared_ptr<QVCommander>& commander) {
    if (!commander) return;
    auto menu = QVManageCommanderMenu::initWithCommander(commander, sharedAs<QVMergeTab>());
    menu->show();
    menu->disableDismissFusionUpgradeAndAbsorb();
}

// --- absorb cell ---------------------------------------------------------------------------------

void QVAbsorbCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVAbsorbCell>(),
                    {commanderImageView, commanderNameLabel, commanderLevelLabel, uncheckedImageView, checkedImageView});
}

// Cells are dequeued for reuse, so the commander and the tick are both replaced on every call.
// Setting one without the other would leave the previous row's state on screen.
void QVAbsorbCell::setCommander(const std::shared_ptr<QVCommander>& c, bool selected) {
    commander = c;
    isChecked = selected;
    updateView();
}

// If the commander is gone, the picture and labels keep their earlier content, but the tick is
// still redrawn from isChecked.
void QVAbsorbCell::updateView() {
    if (const auto c = commander.lock()) {
        if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
        setText(commanderNameLabel, upper(c->name()));
        setParameters(commanderLevelLabel, {Value(c->currentLevel()), Value(c->maxLevel())});
    }
    setChecked(isChecked);
}

// The state is stored even when the images are missing. The two images are opposites, so both must
// exist before either is switched; exactly one of them is then unhidden.
void QVAbsorbCell::setChecked(bool checked) {
    isChecked = checked;
    if (!checkedImageView || !uncheckedImageView) return;
    checkedImageView->setHidden(!checked);
    uncheckedImageView->setHidden(checked);
}

// --- absorber picker -----------------------------------------------------------------------------

std::shared_ptr<QVAbsorbSelectCommanderMenu> QVAbsorbSelectCommanderMenu::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Takes the whole town roster, with no filter by type, because the choice of absorber comes
    // first. The tab itself later leaves out commanders that this one cannot be fed.
    auto menu = create();
    menu->delegate = delegate;
    menu->commanders = qvfusion::absorberOrder(townCommanders());
    return menu;
}

QVAbsorbSelectCommanderMenu::~QVAbsorbSelectCommanderMenu() { detach(collectionView); }

void QVAbsorbSelectCommanderMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVAbsorbSelectCommanderMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {collectionView});
    setUpGrid(collectionView, self);
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVAbsorbSelectCommanderMenu::cellForItem(platform::ui::CollectionView&,
                                                                                           platform::ui::IndexPath path) {
    return rosterCell(collectionView, path, commanders);
}

// Works in the same order as the merge picker: bounds check, strong reference, delegate, then
// hide. No tag is passed, as the absorb tab has a single slot to fill.
void QVAbsorbSelectCommanderMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= commanders.size()) return;
    auto self = sharedAs<QVAbsorbSelectCommanderMenu>();
    if (auto d = std::dynamic_pointer_cast<QVAbsorbSelectCommanderMenuDelegate>(delegate.lock()))
        d->selectedCommander(commanders[static_cast<std::size_t>(path.item)]);
    hide();
}

// --- absorb tab ----------------------------------------------------------------------------------

std::shared_ptr<QVAbsorbTab> QVAbsorbTab::initWithCommander(const std::shared_ptr<QVCommander>& commander) {
    // Stores the absorber without drawing it; viewDidLoad ends with updateView, which shows it or
    // the empty state if the weak reference no longer holds.
    auto tab = create();
    tab->commander = commander;
    return tab;
}

QVAbsorbTab::~QVAbsorbTab() { detach(collectionView); }

// The order matters: joinRuns attaches the runs before updateView writes to them, since relayRuns
// skips labels that have none. The grid is connected before updateView reloads it.
void QVAbsorbTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVAbsorbTab>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self,
                    {commanderImageView, commanderNameLabel, commanderLevelLabel, starMeterProgressBar, damageLabel, healthLabel,
                     leadershipLabel, trait1Label, trait2Label, trait3Label, collectionView, absorbButton, tapToEditLabel, tapToAddLabel});
    joinRuns();
    setUpGrid(collectionView, self);
    updateView();
}

// Each stat line reads base then bonus; each trait line base, bonus, then name.
void QVAbsorbTab::joinRuns() {
    const auto join = [](const std::shared_ptr<XKLabel>& label, std::initializer_list<std::shared_ptr<XKTextRun>> runs) {
        // A label that already has runs is left alone, so runs supplied by the layout are not
        // added twice.
        if (!label || !label->formatRuns().empty()) return;
        for (const auto& r : runs)
            if (r) label->addFormatRun(r);
    };
    join(damageLabel, {damageBaseTextRun, damageBonusTextRun});
    join(healthLabel, {healthBaseTextRun, healthBonusTextRun});
    join(leadershipLabel, {leadershipBaseTextRun, leadershipBonusTextRun});
    join(trait1Label, {trait1BaseTextRun, trait1BonusTextRun, trait1NameTextRun});
    join(trait2Label, {trait2BaseTextRun, trait2BonusTextRun, trait2NameTextRun});
    join(trait3Label, {trait3BaseTextRun, trait3BonusTextRun, trait3NameTextRun});
}

// Runs changed in place: their labels lay the text out again.
void QVAbsorbTab::relayRuns() {
    // Labels without runs are skipped, so a label holding plain text is not handed an empty run
    // list.
    for (const auto& label : {damageLabel, healthLabel, leadershipLabel, trait1Label, trait2Label, trait3Label})
        if (label && !label->formatRuns().empty()) label->setFormatRuns(label->formatRuns());
}

// The ticks were made for the former absorber and could include the new one or others of its type,
// so they are dropped before redrawing.
void QVAbsorbTab::selectedCommander(const std::shared_ptr<QVCommander>& c) {
    commander = c;
    selectedCommanders.clear();
    updateView();
}

// Clears data and draws nothing, so the caller follows it with updateView. The commanders list
// must be emptied here because updateView rebuilds it when there is an absorber but does not touch
// it when there is none.
void QVAbsorbTab::reset() {
    commander.reset();
    commanders.clear();
    selectedCommanders.clear();
}

// The total depends on what each ticked commander is worth when given up, from
// bonusPointsWhenSacrificed, and not on the stars it holds.
std::int32_t QVAbsorbTab::getTotalAbsorptionBonusPoints() const {
    std::vector<std::int32_t> values;
    for (const auto& c : selectedCommanders)
        if (c) values.push_back(c->bonusPointsWhenSacrificed());
    return qvfusion::totalAbsorptionBonusPoints(values);
}

// Redraws the whole tab from commander and selectedCommanders, so code that changes either calls
// this afterwards. It returns at once while the view is not loaded; viewDidLoad calls it again
// later.
void QVAbsorbTab::updateView() {
    if (!isViewLoaded()) return;
    if (const auto c = commander.lock()) {
        setShown(tapToEditLabel, true);
        setShown(tapToAddLabel, false);
        if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
        setText(commanderNameLabel, upper(c->name()));
        setParameters(commanderLevelLabel, {Value(c->currentLevel()), Value(c->maxLevel())});
        // The list offers commanders of types other than the absorber's. It is rebuilt before
        // reloadData, because cellForItem and the tap handler use the row number as an index into
        // it.
        commanders.clear();
        for (const auto& other : townCommanders())
            if (other && other != c && other->commanderType() != c->commanderType()) commanders.push_back(other);
    } else {
        setShown(tapToAddLabel, true);
        setShown(tapToEditLabel, false);
        if (commanderImageView) commanderImageView->setImagePath(std::nullopt);
        setText(commanderLevelLabel, std::string());
        setText(commanderNameLabel, std::string());
    }
    if (collectionView) collectionView->reloadData();
    updateStats();
    // The button follows the ticks alone. didTapAbsorbButton checks for a live absorber as well
    // before it sends anything.
    if (absorbButton) absorbButton->setEnabled(!selectedCommanders.empty());
}

// Shows the absorber's figures now and after absorbing. With 30 of 60 stars and ticked commanders
// worth 12, a is 42, the main bar stands at 0.5, the secondary at 0.7 and the text reads "42/60".
// With 50 ticked instead, a stops at 60 and the secondary bar is full.
void QVAbsorbTab::updateStats() {
    const auto c = commander.lock();
    const std::int32_t b = c ? c->bonusPoints() : 0;
    const std::int32_t m = c ? c->maxBonusPoints() : 0;
    const std::int32_t g = getTotalAbsorptionBonusPoints();
    const float a = qvfusion::starsAfterAbsorbing(b, g, m);
    const bool ticked = !selectedCommanders.empty();
    if (starMeterProgressBar) {
        starMeterProgressBar->setPercent(m == 0 ? 0.0f : share(b, m));
        // The secondary bar is 0 while nothing is ticked; otherwise it would repeat the current
        // stars as if they were a gain. A cap of 0 also gives 0 and avoids the division.
        starMeterProgressBar->setSecondaryPercent(m == 0 || !ticked ? 0.0f : a / static_cast<float>(m));
    }
    // The stat and trait lookups take whole points, so the star count is cut to an integer held to
    // 32 bits.
    const std::int32_t k = platform::saturatingInt32(std::trunc(static_cast<double>(a)));
    if (c) {
        char text[96];
        std::snprintf(text, sizeof text, "%.0f/%.0f", static_cast<double>(a), static_cast<double>(m));
        if (starMeterProgressBar) starMeterProgressBar->setText(text);
        setRun(damageBaseTextRun, kit::localizeDynamicString("Damage: %1$d", {Value(c->damage())}));
        setRun(leadershipBaseTextRun, kit::localizeDynamicString("Leadership: %1$d", {Value(c->leadership())}));
        setRun(healthBaseTextRun, kit::localizeDynamicString("Health : %1$d", {Value(c->health())}));
        // Each bonus run holds the difference between the stat today and the stat at k points.
        // With nothing ticked it is emptied, so a gain from an earlier tick does not stay behind.
        setRun(damageBonusTextRun, ticked ? qvfusion::statGainText(c->damage(), c->damageForBonusPoints(k)) : std::string());
        setRun(healthBonusTextRun, ticked ? qvfusion::statGainText(c->health(), c->healthForBonusPoints(k)) : std::string());
        setRun(leadershipBonusTextRun, ticked ? qvfusion::statGainText(c->leadership(), c->leadershipForBonusPoints(k)) : std::string());
    } else {
        if (starMeterProgressBar) starMeterProgressBar->setText(std::string());
        for (const auto& r : {damageBaseTextRun, damageBonusTextRun, healthBaseTextRun, healthBonusTextRun, leadershipBaseTextRun,
                              leadershipBonusTextRun})
            setRun(r, std::string());
    }
    // updateTraitsForBonusPoints writes just the slots it fills and returns early without an
    // absorber, so old text has to be cleared first. relayRuns comes last, once the runs have
    // their final text.
    clearTraits();
    updateTraitsForBonusPoints(k);
    relayRuns();
}

void QVAbsorbTab::clearTraits() {
    for (const auto& r : {trait1BaseTextRun, trait1BonusTextRun, trait1NameTextRun, trait2BaseTextRun, trait2BonusTextRun, trait2NameTextRun,
                          trait3BaseTextRun, trait3BonusTextRun, trait3NameTextRun})
        setRun(r, std::string());
}

// Slots follow the absorber's own trait order; traits the new stars unlock take the slots after.
void QVAbsorbTab::updateTraitsForBonusPoints(std::int32_t bonusPoints) {
    // With trait A now and A, B and C at the new star count, slot 1 shows A with its gain, and
    // slots 2 and 3 show B and C. If three traits are already held, newly unlocked ones have no
    // slot and are not shown.
    const auto c = commander.lock();
    if (!c) return;
    const auto now = c->traits();
    const auto then = c->traitsForBonusPoints(bonusPoints);
    // Traits are matched by key rather than by pointer, because the two lists come from separate
    // calls and need not share objects.
    const auto find = [](const std::vector<std::shared_ptr<QVCommanderTrait>>& list, const std::string& key) -> std::shared_ptr<QVCommanderTrait> {
        for (const auto& t : list)
            if (t && t->key == key) return t;
        return nullptr;
    };
    const std::shared_ptr<XKTextRun> base[] = {trait1BaseTextRun, trait2BaseTextRun, trait3BaseTextRun};
    const std::shared_ptr<XKTextRun> bonus[] = {trait1BonusTextRun, trait2BonusTextRun, trait3BonusTextRun};
    std::size_t slot = 0;
    for (const auto& t : now) {
        // slot is counted apart from the loop, so a null trait does not leave an empty line
        // between two others.
        if (!t || slot >= 3) continue;
        setRun(base[slot], t->descriptionString);
        const auto later = find(then, t->key);
        // A boost going from 5 to 8 reads " +3%". A trait that is not found in the later list gets
        // an empty bonus.
        setRun(bonus[slot], later ? qvfusion::traitGainText(t->percentBoost, later->percentBoost) : std::string());
        ++slot;
    }
    for (const auto& t : then) {
        // Traits already held were written by the first loop and are skipped. A new one goes into
        // the bonus run with its base run left empty, so its whole description appears as part of
        // the gain.
        if (!t || slot >= 3 || find(now, t->key)) continue;
        setRun(bonus[slot], t->descriptionString);
        ++slot;
    }
}

// The tick is looked up in selectedCommanders by pointer each time, so that list, and not the
// reused cell, decides what is ticked.
std::shared_ptr<platform::ui::CollectionViewCell> QVAbsorbTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= commanders.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVAbsorbCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVAbsorbCell>(cell)) {
        const auto& commanderAt = commanders[static_cast<std::size_t>(path.item)];
        c->setCommander(commanderAt, std::find(selectedCommanders.begin(), selectedCommanders.end(), commanderAt) != selectedCommanders.end());
    }
    return cell;
}

// A tap toggles: a ticked commander is removed, another is appended. Redrawing through updateView
// then refreshes the ticks, the projected figures and the absorb button together.
void QVAbsorbTab::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= commanders.size()) return;
    const auto c = commanders[static_cast<std::size_t>(path.item)];
    if (const auto it = std::find(selectedCommanders.begin(), selectedCommanders.end(), c); it != selectedCommanders.end())
        selectedCommanders.erase(it);
    else
        selectedCommanders.push_back(c);
    updateView();
}

// The picker hands its choice to selectedCommander on this tab, which drops the current ticks.
// Closing it without a choice leaves the tab as it was.
void QVAbsorbTab::didTapSelectCommanderButton() {
    platform::logInfo("Select commander!");
    QVAbsorbSelectCommanderMenu::initWithDelegate(sharedAs<QVAbsorbTab>())->show();
}

// Checks both conditions itself instead of relying on the button, since the weakly held absorber
// may have gone after the button was enabled.
void QVAbsorbTab::didTapAbsorbButton() {
    const auto c = commander.lock();
    if (!c || selectedCommanders.empty()) return;
    platform::Array ids;
    for (const auto& s : selectedCommanders)
        if (s) ids.push_back(Value(s->commanderId()));
    QVEnhanceCommanderCommand::enhanceCommanderWithDelegate(sharedAs<QVAbsorbTab>(), c->commanderId(), ids);
}

// Passing the tab as delegate is what leads to didDismissFusionResultPopup, where the tab is
// emptied. Until the popup is closed the old absorber and ticks remain.
void QVAbsorbTab::serviceDidFinishEnhanceCommanderWithCommander(const std::shared_ptr<QVCommander>& enhanced) {
    QVFusionResultPopup::initWithCommander(enhanced, kit::translateString("ABSORB SUCCESSFUL!"), sharedAs<QVAbsorbTab>())->show();
}

// The data is cleared before drawing, so updateView takes its branch for no absorber and the grid
// reloads empty.
void QVAbsorbTab::didDismissFusionResultPopup() {
    reset();
    updateView();
}

// --- fusion menu ---------------------------------------------------------------------------------

std::shared_ptr<QVFusionMenu> QVFusionMenu::initWithInitialCategory(std::int32_t category) {
    // The category is kept until viewDidLoad, where it serves as the index of the first tab.
    auto menu = create();
    menu->initialCategory = category;
    return menu;
}

void QVFusionMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVFusionMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {wrapperView, buttonBar, mergeTabButton, absorbTabButton});
    if (buttonBar) {
        // Buttons are added when the bar has none, so a bar already filled by the layout does not
        // get them twice. The bar index also picks the entry in tabDialogs, so the button order,
        // merge then absorb, has to match that list.
        if (buttonBar->buttons().empty())
            for (const auto& b : {mergeTabButton, absorbTabButton})
                if (b) buttonBar->addButton(b);
        buttonBar->setSelectedIndex(initialCategory);
    }
    selectTab(initialCategory);
}

// Builds a new tab object on each call, so choices made in a tab are lost on switching away or
// selecting it again. An index out of range, or a name that does not yield a view controller,
// leaves the current tab in place.
void QVFusionMenu::selectTab(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs.size()) return;
    auto tab = std::dynamic_pointer_cast<XKViewController>(qvMakeObjectNamed(tabDialogs[static_cast<std::size_t>(index)]));
    if (!tab) return;
    if (buttonBar) buttonBar->setSelectedIndex(index);
    if (wrapperView) {
        // The old view leaves the hierarchy before the new one is set, and while selectedTab still
        // refers to the old tab. selectedTab is replaced after that, so the former controller is
        // not released through it while its view is being taken down.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        wrapperView->setWrappedView(tab->view());
    }
    selectedTab = tab;
    platform::logInfo("---- Change Tab %i %s", index, tab->classInfo().name().c_str());
}

// May be called repeatedly and from several threads: std::call_once runs the registration once,
// and other callers arriving meanwhile wait for it to finish.
void qvRegisterFusionMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVFusionResultPopup::staticClassInfo(), &QVFusionSelectCommanderMenu::staticClassInfo(), &QVMergeTab::staticClassInfo(),
              &QVAbsorbCell::staticClassInfo(), &QVAbsorbSelectCommanderMenu::staticClassInfo(), &QVAbsorbTab::staticClassInfo(),
              &QVFusionMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
