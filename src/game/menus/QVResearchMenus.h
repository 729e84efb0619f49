/*
 * Ties two dialogs and a list cell to a lab and passes the work between them through callbacks.
 * createWithBuilding makes a menu and binds its lab, which then stays the same. The choice menu
 * serves as data source and delegate of its collection view and turns a selected item into a start
 * request. The queue menu hears from the lab, the speed-up dialog, the confirmation dialog and the
 * cancel command through the interfaces it implements.
 */
#pragma once
// The research lab's two dialogs: the choice of what to research (what can start now, what needs a
// higher lab and what waits on another technology), and the research running, with its countdown,
// cancel and speed-up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVBuildingCommands.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/model/QVBuildingDelegate.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKCollectionView.h"

class QVBuilding;
class QVButton;
class QVMsgPreRenderEvent;
class QVProgressBar;
class QVTechStaticObject;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

// Shows one technology as seen by one lab. Cells are reused, so new content goes in through
// setResearchLab; updateView changes nothing until both the lab and the technology are set.
class QVChooseResearchCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVChooseResearchCell)
public:
    static std::shared_ptr<QVChooseResearchCell> create() { return makeConfigured<QVChooseResearchCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setResearchLab(const std::shared_ptr<QVBuilding>& lab, const std::shared_ptr<QVTechStaticObject>& tech);
    const std::shared_ptr<QVTechStaticObject>& techStaticObject() const { return tech_; }
    void updateView();

    std::shared_ptr<XKImageView> backgroundImage, techTimeImageView, techCostImageView, lockImageView;
    std::shared_ptr<XKLabel> techNameLabel, techDescriptionLabel, techTimeLabel, techCostLabel, requirementsLabel, tapToLabel;
    std::shared_ptr<XKAsyncImageView> techImageView;

private:
    std::shared_ptr<QVBuilding> lab_;
    std::shared_ptr<QVTechStaticObject> tech_;
};

class QVChooseResearchMenu : public XKDialog,
                             public QVBuildingDialog,
                             public QVStartResearchCommandProtocol,
                             public XKCollectionViewDataSource,
                             public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVChooseResearchMenu)
public:
    static std::shared_ptr<QVChooseResearchMenu> create() { return platform::makeObject<QVChooseResearchMenu>(); }
    // A nonzero techId is scrolled to when the view loads, provided it is listed; 0 means no
    // scroll.
    static std::shared_ptr<QVChooseResearchMenu> createWithBuilding(const std::shared_ptr<QVBuilding>& lab, std::int32_t techId = 0);
    ~QVChooseResearchMenu() override;
    // The list is built here, once.
    void initWithBuilding(const std::shared_ptr<QVBuilding>& lab) override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    // The technologies a lab may work on or towards, each once, by display order (ties keep the
    // order they were found in).
    static std::vector<std::shared_ptr<QVTechStaticObject>> techListForLab(const QVBuilding& lab);

    const std::shared_ptr<QVBuilding>& researchLab() const { return lab_; }
    const std::vector<std::shared_ptr<QVTechStaticObject>>& techList() const { return techList_; }
    std::int32_t scrollToTechId() const { return scrollToTechId_; }
    const std::shared_ptr<QVTechStaticObject>& researchedTechStaticObject() const { return researched_; }

    void updateResourceLabels();
    void update(QVMsgPreRenderEvent& event);
    // Whether the technology is listed; when it is, its cell goes to the left edge.
    bool scrollToTechId(std::int32_t techId, bool animated, bool delayed);
    // Takes a position in techList(), not a technology id.
    void selectTechAtIndex(int index);
    void displayFloatingDialog();
    void serviceDidFinishStartResearch() override;
    // A failed start changes nothing here: the menu stays open, so the player can choose again.
    void serviceDidFinishStartResearchWithError(const std::string&) override {}

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(techList_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectTechAtIndex(path.item); }

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> moneyLabel;
    std::shared_ptr<XKView> centerOfDialog;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVBuilding> lab_;
    // Not changed after initWithBuilding, because item numbers in the collection view are
    // positions in it; a change would need a reloadData to keep cells and taps in step.
    std::vector<std::shared_ptr<QVTechStaticObject>> techList_;
    // The technology whose start was last requested, set before the answer comes back; null until
    // a ready one is tapped.
    std::shared_ptr<QVTechStaticObject> researched_;
    std::int32_t scrollToTechId_ = 0;
};

// Follows the research running in one lab. A cancel takes three steps: didTapCancelButton asks,
// confirmed(true) sends the command, and serviceDidFinishCancelResearch closes the menu.
class QVViewResearchQueueMenu : public XKDialog,
                                public QVBuildingDialog,
                                public QVBuildingDelegate,
                                public QVSpeedupDelegate,
                                public QVCancelResearchCommandProtocol,
                                public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVViewResearchQueueMenu)
public:
    static std::shared_ptr<QVViewResearchQueueMenu> create() { return platform::makeObject<QVViewResearchQueueMenu>(); }
    static std::shared_ptr<QVViewResearchQueueMenu> createWithBuilding(const std::shared_ptr<QVBuilding>& lab);
    void initWithBuilding(const std::shared_ptr<QVBuilding>& lab) override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVBuilding>& researchLab() const { return lab_; }
    void updateView();
    // Redraws the countdown bar and its text alone, so it can run on the pre-render event;
    // updateView calls it as part of a full redraw.
    void updateTimeRemaining();
    void update(QVMsgPreRenderEvent& event);
    void didTapCancelButton();
    void confirmed(bool yes) override;
    void didTapSpeedUpButton();
    void speedupCompleted() override;
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;
    void serviceDidFinishCancelResearch() override;

    std::shared_ptr<XKAsyncImageView> techImageView;
    std::shared_ptr<XKLabel> nameLabel, descriptionLabel, timerLabel;
    std::shared_ptr<QVProgressBar> countdownProgressBar;
    std::shared_ptr<QVButton> cancelButton, speedupButton;

protected:
    void viewDidLoad() override;

private:
    // Null in a menu made by create() alone, which is why the methods test it before use.
    std::shared_ptr<QVBuilding> lab_;
};

// Needed before these classes are looked up in the class registry; calling it again has no effect.
void qvRegisterResearchMenuClasses();
