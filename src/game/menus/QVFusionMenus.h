/*
 * Lets the player pick commanders, previews what combining them would give, sends the command and
 * announces the outcome. QVFusionMenu hosts one of the two tabs at a time. A tab opens a picker
 * with itself as delegate and gets the choice back through selectedCommander; the command answers
 * through a serviceDidFinish callback, and closing the result popup calls the tab once more. The
 * arithmetic, ordering and gain texts are free functions in qvfusion that take plain values or
 * lists, so they need no view. Delegates and picked commanders are mostly held weakly, so code has
 * to lock them and allow for null.
 */
#pragma once
// Strengthening commanders with other commanders, on the two tabs of one dialog: merging two of the
// same type into one of the next tier (with a picker per slot and a preview of the result), and
// absorbing any number of other types into one commander for stars (with a preview of the stars,
// stats and traits it gains). One result popup announces either.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/QVCommanderMenus.h"
#include "game/model/QVCommander.h"
#include "game/model/QVCommanderCommands.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"

// Forward declarations are enough here because these classes appear just as shared_ptr members.
// Inline code in this header can't call into them; a source file that does needs their full
// headers.
class QVButton;
class QVProgressBar;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKTextRun;
class XKWrapperView;

// The tag given to the picker comes back with the choice, so one delegate can serve several slots.
struct QVFusionSelectCommanderMenuDelegate {
    virtual ~QVFusionSelectCommanderMenuDelegate() = default;
    virtual void selectedCommander(const std::shared_ptr<QVCommander>& commander, std::int32_t tag) = 0;
};

// Both tabs implement this, which lets one popup class serve merging and absorbing without knowing
// which tab opened it.
struct QVFusionResultPopupDelegate {
    virtual ~QVFusionResultPopupDelegate() = default;
    virtual void didDismissFusionResultPopup() = 0;
};

// Carries no tag, unlike the merge picker's delegate, because the absorb tab has a single
// commander to choose.
struct QVAbsorbSelectCommanderMenuDelegate {
    virtual ~QVAbsorbSelectCommanderMenuDelegate() = default;
    virtual void selectedCommander(const std::shared_ptr<QVCommander>& commander) = 0;
};

namespace qvfusion {
// What the merge preview reads of one commander.
struct FusionSide {
    // The fields are 64 bits wide so that products of two of them are formed without 32-bit
    // overflow. They start at 0, and a side left unfilled adds nothing where its zero is the
    // denominator.
    std::int64_t maxBonusPoints = 0, bonusPoints = 0, level = 0, maxLevel = 0, tierMaxPossibleBonus = 0;
};
// The predicted maximum stars of the merged commander against the next tier's possible maximum.
// Products in 64 bits; a term whose denominator is 0 counts 0; the cut and the rounding saturate.
std::int32_t maxBonusPointsResult(const FusionSide& first, const FusionSide& second, std::int64_t nextTierMaxPossibleBonus);
// The predicted stars for that maximum with the fusion boost scalar.
std::int32_t bonusPointsResult(const FusionSide& first, const FusionSide& second, std::int32_t maxBonusResult, float boostScalar);
// The picker's candidates: those fusable with `other` (or in pairs without it), grouped by type in
// the order the types first come, each group by level (highest first, stable), the groups by their
// first commander's level, maximum level, then name.
std::vector<std::shared_ptr<QVCommander>> fusionCandidates(const std::vector<std::shared_ptr<QVCommander>>& pool,
                                                           const std::shared_ptr<QVCommander>& other);
// The absorber picker's order: level, then maximum level (both highest first), then name.
std::vector<std::shared_ptr<QVCommander>> absorberOrder(std::vector<std::shared_ptr<QVCommander>> commanders);
// The stars the sacrificed commanders give: their values summed in single precision, cut to whole.
std::int32_t totalAbsorptionBonusPoints(const std::vector<std::int32_t>& sacrificedValues);
// The stars held after absorbing: min(b + g, m) in single precision.
float starsAfterAbsorbing(std::int32_t bonusPoints, std::int32_t gained, std::int32_t maxBonusPoints);
// " +%d" of a stat gain, empty when there is none; saturated.
std::string statGainText(std::int64_t now, std::int64_t then);
// " %+d%%" of a trait's percent gain cut toward zero, empty unless above 0.
std::string traitGainText(float now, float then);
}  // namespace qvfusion

class QVFusionResultPopup : public XKDialog {
    PLATFORM_CLASS(QVFusionResultPopup)
public:
    static constexpr const char* kSound = "commander_fusion.aifc";
    static std::shared_ptr<QVFusionResultPopup> create() { return platform::makeObject<QVFusionResultPopup>(); }
    // A static factory in spite of its name: it returns a new popup. The delegate arrives as a
    // shared_ptr but is stored weakly, so the caller has to keep it alive for the dismissal to
    // reach it.
    static std::shared_ptr<QVFusionResultPopup> initWithCommander(const std::shared_ptr<QVCommander>& commander, const std::string& title,
                                                                  const std::shared_ptr<platform::Object>& delegate);
    // Locks both weak references, so the copy gets a null commander or delegate if the original's
    // has expired.
    std::shared_ptr<QVFusionResultPopup> debugCloneDialog() const { return initWithCommander(commander.lock(), titleString, delegate.lock()); }
    void didTapOkButton();

    // Weak, so an open popup doesn't keep the commander alive; lock it and check for null before
    // reading stats.
    std::weak_ptr<QVCommander> commander;
    std::string titleString;
    // Typed as the platform's base object and not as QVFusionResultPopupDelegate, so the interface
    // has to be obtained from it before the call.
    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, damageLabel, healthLabel, leadershipLabel;
    std::shared_ptr<XKLabel> trait1Label, trait2Label, trait3Label;
    std::shared_ptr<QVProgressBar> bonusProgressBar;

protected:
    void viewDidLoad() override;
};

// Acts as data source and delegate of its own grid: the item index of a path is a position in
// commanders, both when a cell is made and when it is tapped.
class QVFusionSelectCommanderMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVFusionSelectCommanderMenu)
public:
    static std::shared_ptr<QVFusionSelectCommanderMenu> create() { return platform::makeObject<QVFusionSelectCommanderMenu>(); }
    // The tag names the slot being filled, and otherCommander is what the opposite slot holds. It
    // may be null when that slot is empty, in which case candidates are those that can be fused in
    // pairs.
    static std::shared_ptr<QVFusionSelectCommanderMenu> initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t tag,
                                                                         const std::shared_ptr<QVCommander>& otherCommander);
    ~QVFusionSelectCommanderMenu() override;
    std::shared_ptr<QVFusionSelectCommanderMenu> debugCloneDialog() const { return initWithDelegate(delegate.lock(), tag, otherCommander.lock()); }

    // Ignores the section and reports the whole list, so the grid has to be laid out as one
    // section. A change to commanders needs a reload, or the grid's paths no longer match the
    // list.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(commanders.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::int32_t tag = 0;
    // Strong references, so the listed commanders stay valid while the picker exists, even if the
    // model drops them.
    std::vector<std::shared_ptr<QVCommander>> commanders;
    // If this expires, lock gives null, which looks the same as a picker opened with the opposite
    // slot empty.
    std::weak_ptr<QVCommander> otherCommander;
    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;
};

// Remembers what the layout gave a set of views, to put it back.
struct QVConfiguredState {
    // Has to run after the views are connected and before code changes them; recorded later, it
    // would take altered values as the layout's own.
    void record(const std::vector<std::shared_ptr<platform::ui::View>>& views);
    // Const, so the entries survive and the same recorded state can be put back again after each
    // reset.
    void restore() const;

private:
    struct Entry {
        // Holds the view strongly, so recorded views live at least as long as this state does.
        std::shared_ptr<platform::ui::View> view;
        bool hidden = false, enabled = true;
        std::string title;
    };
    std::vector<Entry> entries_;
};

// Two slots feed one preview. A slot button opens the picker, selectedCommander stores the choice
// by tag, the fuse button starts the command, and its answer leads to the result popup, whose
// dismissal resets the tab.
class QVMergeTab : public XKViewController,
                   public QVFusionSelectCommanderMenuDelegate,
                   public QVFuseCommandersCommandProtocol,
                   public QVFusionResultPopupDelegate,
                   public QVManageCommanderMenuDelegate {
    PLATFORM_CLASS(QVMergeTab)
public:
    static std::shared_ptr<QVMergeTab> create() { return platform::makeObject<QVMergeTab>(); }

    // Static and fed with everything it needs, so a prediction doesn't depend on the tab's slots
    // or views.
    static std::int32_t maxBonusPointsResultForFusingFirstCommander(const std::shared_ptr<QVCommander>& first,
                                                                    const std::shared_ptr<QVCommander>& second,
                                                                    const std::shared_ptr<QVCommanderTierStatStaticObject>& tierStat);
    // Takes the predicted maximum as an argument, so maxBonusPointsResultForFusingFirstCommander
    // has to be calculated first, from the same pair and tier stat.
    static std::int32_t bonusPointsResultForFusingFirstCommander(const std::shared_ptr<QVCommander>& first,
                                                                 const std::shared_ptr<QVCommander>& second,
                                                                 const std::shared_ptr<QVCommanderTierStatStaticObject>& tierStat,
                                                                 std::int32_t maxBonusResult);

    void selectCommanderWithTag(std::int32_t tag, const std::shared_ptr<QVCommander>& otherCommander);
    // Passes the opposite slot's commander, not its own: filling slot 0 while slot 1 holds a
    // commander limits the list to partners of that one. The second button mirrors this with tag
    // 1.
    void didTapFirstCommanderButton() { selectCommanderWithTag(0, secondCommander.lock()); }
    void didTapSecondCommanderButton() { selectCommanderWithTag(1, firstCommander.lock()); }
    // Tag 0 means the first slot and 1 the second, matching the two button handlers above.
    void selectedCommander(const std::shared_ptr<QVCommander>& commander, std::int32_t tag) override;
    void didTapFuseCommandersButton();
    void didTapResetButton() { reset(); }
    void didTapFirstCommanderInfoButton() { showDetails(firstCommander.lock()); }
    void didTapSecondCommanderInfoButton() { showDetails(secondCommander.lock()); }
    // Reached from the reset button and from the popup's dismissal, so it has to cope with empty,
    // half-filled and full slots, and with commanders that have already expired.
    void reset();
    void serviceDidFinishFuseCommandersWithCommander(const std::shared_ptr<QVCommander>& commander) override;
    void didDismissFusionResultPopup() override { reset(); }
    // Deliberately empty: a change reported by the commander menu leaves the slots and preview as
    // drawn until something else redraws them.
    void commanderChanged() override {}

    // The slots don't own their commanders. An expired pointer and an empty slot both lock to
    // null, so code can't tell them apart and has to treat them alike.
    std::weak_ptr<QVCommander> firstCommander, secondCommander;
    std::shared_ptr<QVButton> resetButton, fuseCommandersButton, firstCommanderButton, secondCommanderButton;
    std::shared_ptr<XKImageView> questionMarkImageView;
    std::shared_ptr<XKAsyncImageView> firstCommanderImageView, secondCommanderImageView, thirdCommanderImageView;
    std::shared_ptr<XKLabel> firstCommanderNameLabel, secondCommanderNameLabel, thirdCommanderNameLabel;
    std::shared_ptr<XKDynamicLabel> firstCommanderLevelLabel, secondCommanderLevelLabel, thirdCommanderLevelLabel;
    std::shared_ptr<XKLabel> firstCommanderInstructionLabel, secondCommanderInstructionLabel;
    std::shared_ptr<QVButton> firstCommanderInfo, secondCommanderInfo;
    std::shared_ptr<XKLabel> firstCommanderBonusLabel, secondCommanderBonusLabel, thirdCommanderBonusLabel;
    std::shared_ptr<XKImageView> firstCommanderBonusImageView, secondCommanderBonusImageView, thirdCommanderBonusImageView;

protected:
    void viewDidLoad() override;

private:
    // The info buttons pass the locked slot straight in, so commander is null when that slot is
    // empty.
    void showDetails(const std::shared_ptr<QVCommander>& commander);
    void drawPreview(const std::shared_ptr<QVCommander>& first, const std::shared_ptr<QVCommander>& second);
    QVConfiguredState configured_;
};

class QVAbsorbCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVAbsorbCell)
public:
    static std::shared_ptr<QVAbsorbCell> create() { return makeConfigured<QVAbsorbCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    // Declaring this override would hide any base overloads of the same name, so the
    // using-declaration above keeps them callable on this class.
    void awakeFromConfiguration() override;

    // Takes the check state together with the commander because a recycled cell still carries the
    // state of the item it showed before.
    void setCommander(const std::shared_ptr<QVCommander>& commander, bool selected);
    void setChecked(bool checked);
    void updateView();

    std::weak_ptr<QVCommander> commander;
    bool isChecked = false;
    std::shared_ptr<XKDynamicLabel> commanderLevelLabel;
    std::shared_ptr<XKLabel> commanderNameLabel;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKImageView> checkedImageView, uncheckedImageView;
};

// Works like the merge picker, but with no tag and no opposite commander to restrict the list.
class QVAbsorbSelectCommanderMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVAbsorbSelectCommanderMenu)
public:
    static std::shared_ptr<QVAbsorbSelectCommanderMenu> create() { return platform::makeObject<QVAbsorbSelectCommanderMenu>(); }
    static std::shared_ptr<QVAbsorbSelectCommanderMenu> initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    ~QVAbsorbSelectCommanderMenu() override;
    std::shared_ptr<QVAbsorbSelectCommanderMenu> debugCloneDialog() const { return initWithDelegate(delegate.lock()); }

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(commanders.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVCommander>> commanders;
    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;
};

// The commander to strengthen comes from initWithCommander or the picker, and the grid offers the
// ones to sacrifice. Their summed stars drive the preview of meter, stats and traits before the
// command is sent.
class QVAbsorbTab : public XKViewController,
                    public XKCollectionViewDataSource,
                    public XKCollectionViewDelegate,
                    public QVAbsorbSelectCommanderMenuDelegate,
                    public QVEnhanceCommanderCommandProtocol,
                    public QVFusionResultPopupDelegate {
    PLATFORM_CLASS(QVAbsorbTab)
public:
    static std::shared_ptr<QVAbsorbTab> create() { return platform::makeObject<QVAbsorbTab>(); }
    static std::shared_ptr<QVAbsorbTab> initWithCommander(const std::shared_ptr<QVCommander>& commander);
    ~QVAbsorbTab() override;

    void selectedCommander(const std::shared_ptr<QVCommander>& commander) override;
    void reset();
    // Single precision, as in qvfusion::totalAbsorptionBonusPoints, holds whole numbers exactly up
    // to 16777216; adding 1 to that gives 16777216 again.
    std::int32_t getTotalAbsorptionBonusPoints() const;
    void updateView();
    void updateStats();
    void clearTraits();
    // The count is an argument so that traits can be drawn for stars the commander doesn't have
    // yet. With 40 held, 25 gained and a maximum of 60, starsAfterAbsorbing gives min(65, 60) =
    // 60.
    void updateTraitsForBonusPoints(std::int32_t bonusPoints);
    void didTapSelectCommanderButton();
    void didTapAbsorbButton();
    void serviceDidFinishEnhanceCommanderWithCommander(const std::shared_ptr<QVCommander>& commander) override;
    void didDismissFusionResultPopup() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(commanders.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::weak_ptr<QVCommander> commander;
    // The first list backs the grid, so index paths refer to it and not to selectedCommanders.
    // Keeping the selection in its own list lets it outlast the cells, which are recycled while
    // scrolling.
    std::vector<std::shared_ptr<QVCommander>> commanders, selectedCommanders;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> commanderNameLabel;
    std::shared_ptr<XKDynamicLabel> commanderLevelLabel;
    std::shared_ptr<QVProgressBar> starMeterProgressBar;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> damageLabel, healthLabel, leadershipLabel;
    // Base value and gain are separate runs so each can change alone. By statGainText, going from
    // 120 to 135 gives " +15", whose leading space parts it from the base; equal values give an
    // empty text.
    std::shared_ptr<XKTextRun> damageBaseTextRun, damageBonusTextRun, healthBaseTextRun, healthBonusTextRun, leadershipBaseTextRun,
        leadershipBonusTextRun;
    std::shared_ptr<XKLabel> trait1Label, trait2Label, trait3Label;
    // By traitGainText, a gain of 7.9 percent reads " +7%", while 0.9 percent is cut to 0 and
    // leaves the bonus text empty.
    std::shared_ptr<XKTextRun> trait1BaseTextRun, trait1BonusTextRun, trait1NameTextRun, trait2BaseTextRun, trait2BonusTextRun,
        trait2NameTextRun, trait3BaseTextRun, trait3BonusTextRun, trait3NameTextRun;
    std::shared_ptr<QVButton> absorbButton;
    std::shared_ptr<XKLabel> tapToEditLabel, tapToAddLabel;

protected:
    void viewDidLoad() override;

private:
    void joinRuns();
    void relayRuns();
};

class QVFusionMenu : public XKDialog {
    PLATFORM_CLASS(QVFusionMenu)
public:
    static std::shared_ptr<QVFusionMenu> create() { return platform::makeObject<QVFusionMenu>(); }
    static std::shared_ptr<QVFusionMenu> initWithInitialCategory(std::int32_t category);
    // Reopens on the category the menu was created with, not on the tab showing now.
    std::shared_ptr<QVFusionMenu> debugCloneDialog() const { return initWithInitialCategory(initialCategory); }

    // The tab buttons pass 0 for merging and 1 for absorbing, the same order as tabDialogs.
    void selectTab(std::int32_t index);
    void didTapMergeTabButton() { selectTab(0); }
    void didTapAbsorbTabButton() { selectTab(1); }

    // Class names as plain strings, which the compiler can't check: renaming a tab class means
    // changing its entry here, and reordering them has to go with the indexes in the button
    // handlers.
    std::vector<std::string> tabDialogs{"QVMergeTab", "QVAbsorbTab"};
    // Owns the visible tab. Pickers and popups refer to it weakly, so once it is replaced and
    // released, their delegate locks to null.
    std::shared_ptr<XKViewController> selectedTab;
    std::int32_t initialCategory = 0;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> mergeTabButton, absorbTabButton;

protected:
    void viewDidLoad() override;
};

// Nothing in this header calls it, so including the header alone registers nothing.
void qvRegisterFusionMenus();
