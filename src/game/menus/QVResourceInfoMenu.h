#pragma once
// The small context dialog of a hex the player cannot act on: its resource patch with the patch's
// level, and a button to bookmark the hex.
#include <cstdint>
#include <memory>

#include "game/map/QVTile.h"
#include "game/ui/QVDialog.h"

class XKButtonGridView;
class XKDynamicLabel;
class XKLabel;

class QVResourceInfoMenu : public QVContextDialog {
    PLATFORM_CLASS(QVResourceInfoMenu)
public:
    static std::shared_ptr<QVResourceInfoMenu> create() { return platform::makeObject<QVResourceInfoMenu>(); }
    static std::shared_ptr<QVResourceInfoMenu> initWithResource(const QVTileResource& resource, std::int32_t hexX, std::int32_t hexY);
    std::shared_ptr<QVResourceInfoMenu> debugCloneDialog() const { return initWithResource(resource, hexX, hexY); }

    void didTapCloseButton();
    // Opens the bookmark dialog for the hex; this menu stays beneath it.
    void didTapBookmarkButton();

    QVTileResource resource;
    std::int32_t hexX = 0, hexY = 0;
    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> resourceInfoLabel;
    std::shared_ptr<XKDynamicLabel> resourceLevelLabel;

protected:
    void viewDidLoad() override;
};
