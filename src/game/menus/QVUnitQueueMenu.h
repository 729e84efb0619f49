#pragma once
// A factory's unit queue as a row of slots: the entry in production with its live bar and speed-up,
// every entry with a cancel behind a question, the empty slots and the last one (more slots come
// with an upgrade) leading to the training menu.
#include <cstdint>
#include <memory>
#include <string>

#include "game/model/QVBuildingDelegate.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKCollectionView.h"
#include "platform/Value.h"

class QVBuilding;
class QVButton;
class QVEvent;
class QVGoldWidget;
class QVMsgPreRenderEvent;
class QVProgressBar;
class QVUnitQueue;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

class QVUnitQueueCell : public QVCollectionViewCell, public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVUnitQueueCell)
public:
    static std::shared_ptr<QVUnitQueueCell> create() { return makeConfigured<QVUnitQueueCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // Binds the cell to a slot. The frame listener is added once per cell, however often it is bound.
    void setBuilding(const std::shared_ptr<QVBuilding>& building, std::uint32_t index);
    std::shared_ptr<QVBuilding> building() const { return building_.lock(); }
    std::shared_ptr<QVUnitQueue> unitQueue() const { return unitQueue_.lock(); }
    std::uint32_t queueIndex() const { return queueIndex_; }

    bool isTraining() const;
    bool isWaiting() const;
    bool isLast() const;
    void updateView();
    void updateProgress();
    void update(QVMsgPreRenderEvent& event);
    void didTapSpeedUpButton();
    void didTapCancelButton();
    void confirmed(bool yes) override;
    std::string name() const override { return "QVUnitQueueCell"; }
    // "NAME xN" of the entry.
    std::string entryText() const;

    std::shared_ptr<XKLabel> unitNameLabel, unitStateLabel, emptySlotNumberLabel, emptySlotLabel, increaseSlotsLabel;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<XKImageView> backgroundImage, emptyCellImageView;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVButton> speedupButton, cancelButton;

private:
    std::weak_ptr<QVBuilding> building_;
    std::weak_ptr<QVUnitQueue> unitQueue_;
    std::uint32_t queueIndex_ = 0;
    bool listening_ = false;
};

class QVUnitQueueMenu : public XKDialog,
                        public QVBuildingDialog,
                        public QVBuildingDelegate,
                        public XKCollectionViewDataSource,
                        public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVUnitQueueMenu)
public:
    static std::shared_ptr<QVUnitQueueMenu> create() { return platform::makeObject<QVUnitQueueMenu>(); }
    static std::shared_ptr<QVUnitQueueMenu> createWithBuilding(const std::shared_ptr<QVBuilding>& building);
    ~QVUnitQueueMenu() override;
    void initWithBuilding(const std::shared_ptr<QVBuilding>& building) override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    // The entries rise from the queue's grid.
    void displayFloatingDialog(const platform::Array& entries);
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void onMetadataDownloaded(QVEvent& event);
    void didTapTrainUnitsButton();
    void openTrainingMenu();

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVGoldWidget> goldWidget;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVBuilding> building_;
};

void qvRegisterUnitQueueClasses();
