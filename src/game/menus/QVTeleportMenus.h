#pragma once
// Moving an outpost to an open hex: the row of the player's outposts to choose from, then the
// teleport item the hex asks for (owned, or bought with the order), the outpost's buildings drawn
// on the hex, and the order itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/ui/QVDialog.h"
#include "kit/coding/XKGeometryTypes.h"

class QVBuyButton;
class QVButton;
class QVItemStaticObject;
class QVTeleportOutpostPreview;
class QVTile;
class QVTown;
class QVTownSelectButton;
class XKButtonGridView;
class XKDynamicLabel;
class XKLabel;
namespace platform::ui {
class ScrollView;
}

namespace qvteleport {
// Only an outpost of radius 0 or 1 can move.
bool canTeleport(std::int32_t radius);
}  // namespace qvteleport

class QVTeleportOutpostSelectMenu : public QVContextDialog {
    PLATFORM_CLASS(QVTeleportOutpostSelectMenu)
public:
    static std::shared_ptr<QVTeleportOutpostSelectMenu> create() { return platform::makeObject<QVTeleportOutpostSelectMenu>(); }
    static std::shared_ptr<QVTeleportOutpostSelectMenu> initWithTile(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVTeleportOutpostSelectMenu> debugCloneDialog() const { return initWithTile(tile, backDialog); }

    void didTapTownButton(const std::shared_ptr<QVTownSelectButton>& button);
    void didTapBackButton();
    void didTapCloseButton();
    std::vector<std::shared_ptr<QVTownSelectButton>> townButtons() const;

    std::shared_ptr<QVTile> tile;
    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    // Where the row of buttons scrolls, in the dialog view.
    CGRect scrollViewFrame{};

protected:
    void viewDidLoad() override;
};

class QVTeleportOutpostDetailMenu : public QVContextDialog, public QVTeleportOutpostCommandProtocol {
    PLATFORM_CLASS(QVTeleportOutpostDetailMenu)
public:
    static constexpr const char* kHideItemLabelConfiguration = "Teleport Outpost Detail Hide Teleport Item Label";

    static std::shared_ptr<QVTeleportOutpostDetailMenu> create() { return platform::makeObject<QVTeleportOutpostDetailMenu>(); }
    static std::shared_ptr<QVTeleportOutpostDetailMenu> initWithTile(const std::shared_ptr<QVTile>& tile,
                                                                     const std::shared_ptr<QVTown>& teleportingTown,
                                                                     const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVTeleportOutpostDetailMenu> debugCloneDialog() const { return initWithTile(tile, teleportingTown, backDialog); }
    ~QVTeleportOutpostDetailMenu() override;

    void showPreview();
    void hidePreview();
    void didTapBackButton();
    void didTapCloseButton();
    void didTapCancelButton();
    void didTapBuyTeleportButton();
    void didTapUseTeleportButton();
    void serviceDidFinishTeleportOutpost() override;
    void serviceDidFinishTeleportOutpostWithError(const std::string& reason) override;
    // However it goes, the preview goes with it.
    void dialogDidHide(XKDialog& dialog) override;

    // How many of the needed item the player owns: the last inventory entry of that item.
    std::int32_t ownedQuantity() const;

    std::shared_ptr<QVTile> tile;
    std::shared_ptr<QVTown> teleportingTown;
    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::shared_ptr<XKDynamicLabel> teleportBaseLabel, teleportItemLabel;
    std::shared_ptr<XKLabel> buildingInvalidLabel;
    std::shared_ptr<QVBuyButton> buyButton;
    std::shared_ptr<QVButton> useButton;

protected:
    void viewDidLoad() override;

private:
    void teleport();
    // The preview this menu put on the map: another menu's is left alone.
    std::weak_ptr<QVTeleportOutpostPreview> preview_;
};

void qvRegisterTeleportMenus();
