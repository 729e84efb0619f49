/*
 * Shows a player's commanders at three depths: a grid with one cell per commander, a detailed
 * screen for a single one, and a compact frame that works from a read-only display interface
 * instead of the full model. The grid menu is data source and delegate of its own collection view,
 * and both gear changes and commanderChanged end in its refreshCommanders. Cells and the detailed
 * screen hold their commander weakly, so commander() on them can return null, while the frame, its
 * small dialog and the dismissal dialog keep theirs alive.
 */
#pragma once
// The commander views: the roster of a town's or all the player's commanders, the full view of one
// commander with its actions (dismissal, gear, fusion, boosts, sharing a picture), the dismissal's
// confirmation, and the compact frame any dialog embeds (with its small dialog), which also shows
// enemy commanders whose level or stats are not known.
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVCommander.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKImageView.h"
#include "platform/ImageTransforms.h"

// Forward declarations are enough here because the members below are shared or weak pointers. A
// source file that calls into one of these types has to include its real header.
struct QVCommanderDisplayInterface;
class QVButton;
class QVEvent;
class QVProgressBar;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;
class XKTextRun;

// Tells whoever opened the detailed screen that something about a commander is different. The call
// carries no commander, so the receiver has to re-read whatever it displays, as the roster does.
struct QVManageCommanderMenuDelegate {
    virtual ~QVManageCommanderMenuDelegate() = default;
    virtual void commanderChanged() = 0;
};

namespace qvcommanders {
// The roster's order: commanderCompare, stable for equal commanders; nulls dropped.
std::vector<std::shared_ptr<QVCommander>> sortedRoster(std::vector<std::shared_ptr<QVCommander>> commanders);
// "%d/%d" of the two, each saturated to 32 bits.
std::string ratioText(std::int64_t numerator, std::int64_t denominator);
// numerator / denominator in single precision; nothing for a zero denominator.
std::optional<float> meterFraction(std::int64_t numerator, std::int64_t denominator);
// The fusions left for a commander type at a tier: the type's highest tier minus that tier;
// nothing when the type has no tier rows.
std::optional<std::int32_t> remainingFusions(std::int32_t commanderType, std::int32_t tier);
}  // namespace qvcommanders

// Holds its commander through a pointer to const, so it can read and display one but never alter
// it. An own commander and one from an incoming army are therefore handled through the same calls.
class QVCommanderInfoFrame : public XKImageView {
    PLATFORM_CLASS(QVCommanderInfoFrame)
public:
    static constexpr const char* kNoCommanderImage = "genericCommander.png";
    static constexpr const char* kUnknownCommanderImage = "genericCommanderUnknown.png";

    // With the frame's own configuration applied.
    static std::shared_ptr<QVCommanderInfoFrame> create();
    using XKImageView::XKImageView;

    // Any commander, own or of an incoming army; null shows an empty frame. Each call redraws all.
    void setCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander);
    // Returns a reference to the member, so a later setCommander changes what the caller sees
    // through it. Copy the pointer to hold on to the present commander.
    const std::shared_ptr<const QVCommanderDisplayInterface>& commander() const { return commander_; }
    using XKImageView::awakeFromConfiguration;
    // The using line above keeps any base overloads of this name callable; without it this
    // override would hide them.
    void awakeFromConfiguration() override;
    void layoutSubviews() override;

    std::shared_ptr<XKImageView> panel;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel, levelLabel, damageLabel, healthLabel, leadershipLabel, trait1Label, trait2Label, trait3Label,
        infoLabel, unknownNameLabel;
    std::shared_ptr<XKTextRun> levelTextRun, levelAmountTextRun, damageTextRun, damageAmountTextRun, healthTextRun, healthAmountTextRun,
        leadershipTextRun, leadershipAmountTextRun;

private:
    void adoptParts();
    void redraw();
    std::shared_ptr<const QVCommanderDisplayInterface> commander_;
};

class QVCommanderInfoMenu : public XKDialog {
    PLATFORM_CLASS(QVCommanderInfoMenu)
public:
    static std::shared_ptr<QVCommanderInfoMenu> create() { return platform::makeObject<QVCommanderInfoMenu>(); }
    static std::shared_ptr<QVCommanderInfoMenu> initWithCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander);
    // The clone shares the same commander object instead of copying it, and starts with a view of
    // its own.
    std::shared_ptr<QVCommanderInfoMenu> debugCloneDialog() const { return initWithCommander(commander); }
    void refreshView();

    std::shared_ptr<const QVCommanderDisplayInterface> commander;
    // Lock before use: this is null before adoption and again once nothing else owns the frame.
    std::weak_ptr<QVCommanderInfoFrame> commanderInfoFrame;
    // Filled by the configuration; held here so the weak field above has an owner until adopted.
    std::shared_ptr<QVCommanderInfoFrame> configuredFrame;

protected:
    void viewDidLoad() override;
};

// One reusable grid tile. Since the same cell can serve different commanders in turn, setCommander
// has to leave nothing from the previous one on show.
class QVCommandersInventoryCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCommandersInventoryCell)
public:
    static std::shared_ptr<QVCommandersInventoryCell> create() { return makeConfigured<QVCommandersInventoryCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setCommander(const std::shared_ptr<QVCommander>& commander);
    // Null when no commander was set or when the last owner has let it go, so callers must test
    // the result.
    std::shared_ptr<QVCommander> commander() const { return commander_.lock(); }
    void hideInfoLabel();
    std::string name() const override;

    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel, baseLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, damageLabel, healthLabel, leadershipLabel;
    std::shared_ptr<XKLabel> trait1Label, trait2Label, trait3Label, infoLabel;
    std::shared_ptr<QVProgressBar> progressBar;

private:
    // Weak, so that a cell kept around for reuse does not keep a removed commander alive.
    std::weak_ptr<QVCommander> commander_;
};

// Works in one of two modes, a single town or the whole player, chosen by which init method is
// called. One object plays the data source, selection, player and manage-delegate roles, so
// changes from outside and taps from inside meet in the same commanders_ list.
class QVCommandersInventoryMenu : public QVDialog,
                                  public XKCollectionViewDataSource,
                                  public XKCollectionViewDelegate,
                                  public QVPlayerCommonDelegate,
                                  public QVManageCommanderMenuDelegate {
    PLATFORM_CLASS(QVCommandersInventoryMenu)
public:
    static std::shared_ptr<QVCommandersInventoryMenu> create() { return platform::makeObject<QVCommandersInventoryMenu>(); }
    ~QVCommandersInventoryMenu() override;

    // The commanders of one town (a live town), or all the player's.
    void initWithCommanderContainer(const std::shared_ptr<platform::Object>& container);
    void initWithAllCommanders();
    // The parent is kept weakly: this dialog does not prolong its life, and parentDialog() gives
    // null once it is gone.
    void setParentDialog(const std::shared_ptr<XKDialog>& parent) { parentDialog_ = parent; }
    std::shared_ptr<XKDialog> parentDialog() const { return parentDialog_.lock(); }
    std::shared_ptr<platform::Object> container() const { return commanderContainer; }
    std::shared_ptr<QVCommandersInventoryMenu> debugCloneDialog() const;

    void show() override;
    void hide() override;
    void refreshCommanders();
    void selectCommanderAtIndex(int index);
    void didTapBuyMoreButton();
    void didTapUpgradeButton();
    void didTapFusionButton();
    const std::vector<std::shared_ptr<QVCommander>>& commanders() const { return commanders_; }

    // The count is read live from commanders_, so the collection view must be reloaded whenever
    // that list changes, or its indexes stop matching the data.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(commanders_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    // The section is ignored and the item number is used directly as an index into commanders_,
    // which holds while the grid has one section.
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectCommanderAtIndex(path.item); }
    void commanderGearChanged() override { refreshCommanders(); }
    void commanderChanged() override { refreshCommanders(); }

    std::shared_ptr<platform::Object> commanderContainer;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;

private:
    void onCommandersDownloaded(QVEvent&);
    // The public accessor, the item count and the selection index refer to commanders_, the second
    // list. Indexes from the grid must not be applied to unsortedCommanders_.
    std::vector<std::shared_ptr<QVCommander>> unsortedCommanders_, commanders_;
    std::weak_ptr<XKDialog> parentDialog_;
    bool allCommanders_ = false;
    bool registered_ = false;
};

// The detailed screen is itself a listener: it hears about its commander through
// QVCommanderDelegate and about the answer to a question through confirmed(). Its own listener is
// the delegate given to initWithCommander.
class QVManageCommanderMenu : public QVDialog, public QVCommanderDelegate, public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVManageCommanderMenu)
public:
    static constexpr const char* kScreenshotConfiguration = "ManageCommanderScreenshot";
    static constexpr double kCaptureDelay = 1.0;
    using CaptureBlock = std::function<void(platform::ImagePtr)>;

    static std::shared_ptr<QVManageCommanderMenu> create() { return platform::makeObject<QVManageCommanderMenu>(); }
    // The delegate arrives as a plain platform object, so it has to be cast to the interface
    // before it can be notified, and may not implement it.
    static std::shared_ptr<QVManageCommanderMenu> initWithCommander(const std::shared_ptr<QVCommander>& commander,
                                                                    const std::shared_ptr<platform::Object>& delegate,
                                                                    bool forScreenshot = false);
    std::shared_ptr<QVManageCommanderMenu> debugCloneDialog() const;
    XKConfigurationPtr defaultConfiguration() const override;

    void updateView();
    void updateLabels();
    void disableDismissFusionUpgradeAndAbsorb();
    void didTapDismissButton();
    void didTapUpgradeButton();
    void didTapFusionButton();
    // The three boost buttons differ in the number passed on: experience 0, energy 1, bonus 2. The
    // army screen's commander list also uses 1 when a commander has run out of energy.
    void didTapAddExperienceButton() { openBoosts(0); }
    void didTapAddEnergyButton() { openBoosts(1); }
    void didTapAddBonusButton() { openBoosts(2); }
    void didTapOkayButton() { hide(); }
    void didTapShareFacebookButton();
    void confirmed(bool yes) override;
    // Not the same callback as commanderChanged() in QVManageCommanderMenuDelegate: this one comes
    // from the model and names the commander, that one goes out to the opener without arguments.
    void commanderChanged(const std::shared_ptr<QVCommander>& commander) override;
    // Deliberately empty: the screen owns no share of the commander, so commander() turns null by
    // itself when the last owner releases it.
    void commanderDeleted(const std::shared_ptr<QVCommander>&) override {}
    // Renders the view now and throws it away, then again after kCaptureDelay on the loop's clock
    // and hands that picture (null when nothing could be drawn) to the block.
    void captureImageWithBlock(CaptureBlock block);

    std::shared_ptr<QVCommander> commander() const { return commander_.lock(); }
    bool forScreenshot() const { return forScreenshot_; }

    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> baseLabel;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> levelLabel, stat1Label, stat2Label, stat3Label;
    std::shared_ptr<XKDynamicLabel> remainingFusionsLabel, maxLevelLabel, damageLabel, healthLabel, leadershipLabel;
    std::shared_ptr<QVProgressBar> expProgressBar, energyProgressBar, bonusProgressBar;
    std::shared_ptr<QVButton> dismissButton, upgradeButton, fusionButton, okayButton, addBonusButton, shareFacebookButton, infoButton;

protected:
    void viewDidLoad() override;

private:
    void openBoosts(std::int32_t menuType);
    // The block runs after the caller has returned, so whatever it captures must still be valid by
    // then.
    void delayedCaptureWithBlock(const CaptureBlock& block);
    std::weak_ptr<QVCommander> commander_;
    std::weak_ptr<platform::Object> delegate_;
    bool forScreenshot_ = false;
};

// Asks before a commander is dismissed and receives the outcome of the command through the two
// service callbacks, one for success and one carrying a reason for failure.
class QVCommanderDismissMenu : public XKDialog, public QVDismissCommanderCommandProtocol {
    PLATFORM_CLASS(QVCommanderDismissMenu)
public:
    static std::shared_ptr<QVCommanderDismissMenu> create() { return platform::makeObject<QVCommanderDismissMenu>(); }
    static std::shared_ptr<QVCommanderDismissMenu> initWithCommander(const std::shared_ptr<QVCommander>& commander);
    void setParent(const std::shared_ptr<XKDialog>& parent) { parent_ = parent; }
    std::shared_ptr<QVCommanderDismissMenu> debugCloneDialog() const;

    void didTapDismissButton();
    void didTapCancelButton() { hide(); }
    void serviceDidFinishDismissCommander() override;
    void serviceDidFinishDismissCommanderWithError(const std::string& reason) override;

    // Owned, so the object stays valid while the command is under way even if the player's list
    // drops it.
    std::shared_ptr<QVCommander> commander;
    std::shared_ptr<XKLabel> nameLabel;

protected:
    void viewDidLoad() override;

private:
    // An owning pointer, unlike the roster's parentDialog_: the parent dialog stays alive for as
    // long as this one refers to it.
    std::shared_ptr<XKDialog> parent_;
};

void qvRegisterCommanderMenus();
