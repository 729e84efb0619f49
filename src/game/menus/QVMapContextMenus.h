#pragma once
// The context menus a tapped hex opens along the bottom of the map: the tile menu for another
// player's building or claimed patch, the build menu for a hex of the player's territory and the
// establish-outpost menu for an open hex. They start army orders and building placements and hand
// them to the menus of other areas through the map menu opener.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/map/QVTile.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKImageView.h"
#include "platform/Value.h"

class QVButton;
class QVTown;
class XKButtonGridView;
class XKDynamicLabel;
class XKLabel;

// The answers of the immunity warning and of the maximum-bases dialog.
class QVBreakingImmunityDialogProtocol {
public:
    virtual ~QVBreakingImmunityDialogProtocol() = default;
    virtual void breakingImmunityDialogContinue() = 0;
    virtual void breakingImmunityDialogCancel() = 0;
};

class QVBuildOutpostMaxBasesMenuProtocal {
public:
    virtual ~QVBuildOutpostMaxBasesMenuProtocal() = default;
    virtual void maxBaseDialogContinue() = 0;
    virtual void maxBaseDialogCancel() = 0;
};

class QVCaptureExtensionPanelDelegate {
public:
    virtual ~QVCaptureExtensionPanelDelegate() = default;
    // The panel's details button, as tapped.
    virtual void didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button) = 0;
};

// A strip with a text and a details button that asks its delegate for the capture's details.
class QVCaptureExtensionPanel : public XKImageView {
    PLATFORM_CLASS(QVCaptureExtensionPanel)
public:
    static std::shared_ptr<QVCaptureExtensionPanel> create() { return make<QVCaptureExtensionPanel>(); }
    using XKImageView::XKImageView;

    // Kept, and shown by the description label once there is one.
    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    std::shared_ptr<QVCaptureExtensionPanelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVCaptureExtensionPanelDelegate>& d) { delegate_ = d; }
    // Hands the button on to the delegate.
    void didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button);
    // Puts the laid-out text and button into the strip and points the button at it.
    void assemble();
    void layoutSubviews() override;

    std::shared_ptr<XKLabel> descriptionLabel;
    std::shared_ptr<QVButton> detailsButton;

private:
    std::string text_;
    std::weak_ptr<QVCaptureExtensionPanelDelegate> delegate_;
};

// The button a tap handler was called with, when it is one of the game's buttons.
std::shared_ptr<QVButton> qvTappedButton(const std::vector<platform::Value>& arguments);

class QVTileContextMenu : public QVContextDialog,
                          public QVBreakingImmunityDialogProtocol,
                          public QVBuildOutpostMaxBasesMenuProtocal,
                          public QVCaptureExtensionPanelDelegate {
    PLATFORM_CLASS(QVTileContextMenu)
public:
    static std::shared_ptr<QVTileContextMenu> initWithTile(const std::shared_ptr<QVTile>& tile);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    const std::shared_ptr<QVTown>& town() const { return town_; }
    QVAttackType attackType() const { return attackType_; }
    bool attemptingToCapture() const { return attemptingToCapture_; }
    bool actionButtonIsReinforce() const { return actionButtonIsReinforce_; }

    void sendArmies(bool capture, bool reinforce);
    void captureCommandCenter();

    void didTapActionButton();
    void didTapCaptureButton();
    void didTapMessageButton();
    void didTapBookmarkButton();
    void didTapViewIncomingButton();
    void didTapSendResourcesButton();
    void didTapUseItemButton();
    void didTapCloseButton();
    void didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button) override;
    void breakingImmunityDialogContinue() override;
    void breakingImmunityDialogCancel() override;
    void maxBaseDialogContinue() override;
    void maxBaseDialogCancel() override;

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> leftInfoLabel, rightInfoLabel;
    std::shared_ptr<XKDynamicLabel> rightLevelLabel;
    std::shared_ptr<QVCaptureExtensionPanel> captureExtensionPanel;
    std::shared_ptr<QVButton> actionButton, captureButton, sendResourcesButton, useItemButton, bookmarkButton, messageButton;

protected:
    void viewDidLoad() override;

private:
    void askBeforeBreakingImmunity(bool capture);
    void addToGrid(const std::shared_ptr<QVButton>& button);
    std::shared_ptr<QVTile> tile_;
    std::shared_ptr<QVTown> town_;
    QVAttackType attackType_ = QVAttackType::None;
    bool attemptingToCapture_ = false;
    bool actionButtonIsReinforce_ = false;
};

class QVBuildContextMenu : public QVContextDialog {
    PLATFORM_CLASS(QVBuildContextMenu)
public:
    static std::shared_ptr<QVBuildContextMenu> initWithTile(const std::shared_ptr<QVTile>& tile);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    void didTapBuildButton();
    void didTapCloseButton();

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> leftInfoLabel;
    std::shared_ptr<XKDynamicLabel> leftLevelLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVTile> tile_;
};

class QVEstablishOutpostMenu : public QVContextDialog, public QVBreakingImmunityDialogProtocol {
    PLATFORM_CLASS(QVEstablishOutpostMenu)
public:
    static constexpr const char* kGridConfiguration = "Establish Outpost Button Grid";
    static constexpr const char* kTeleportGridConfiguration = "Establish Outpost Button Grid With Teleport";

    static std::shared_ptr<QVEstablishOutpostMenu> initWithTile(const std::shared_ptr<QVTile>& tile);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    // The grid's configuration this player gets.
    static std::string gridConfigurationName();

    void buildOutpost();
    void didTapBuildOutpostButton();
    void didTapViewEnemyButton();
    void didTapTeleportOutpostButton();
    void didTapBookmarkButton();
    void didTapCloseButton();
    void breakingImmunityDialogContinue() override;
    void breakingImmunityDialogCancel() override;

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> enemyUnitsLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVTile> tile_;
};
