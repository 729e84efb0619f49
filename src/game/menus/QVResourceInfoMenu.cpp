/*
 * Shows what a map tile's resource is and its level, and offers to close the dialog or bookmark
 * the tile. The initializer stores the resource and hex coordinates, which viewDidLoad turns into
 * labels and the bookmark handler passes on in a menu request.
 */
#include "game/menus/QVResourceInfoMenu.h"

#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVResourceTypes.h"
#include "game/session/QVGameCommon.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Value;

namespace {
void describeQVResourceInfoMenu(platform::ClassInfo& i) {
    using M = QVResourceInfoMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, resourceInfoLabel);
    XK_PROPERTY(i, M, resourceLevelLabel);
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    i.addMethod("didTapBookmarkButton:", platform::bindMethod(&M::didTapBookmarkButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        // A receiver of another class yields an empty Value instead of a clone.
        auto* d = dynamic_cast<M*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVResourceInfoMenu, QVContextDialog, describeQVResourceInfoMenu)

std::shared_ptr<QVResourceInfoMenu> QVResourceInfoMenu::initWithResource(const QVTileResource& resource, std::int32_t hexX, std::int32_t hexY) {
    // Resource and coordinates are set before the dialog is returned, so they are in place when
    // viewDidLoad reads the resource.
    auto m = create();
    m->resource = resource;
    m->hexX = hexX;
    m->hexY = hexY;
    return m;
}

void QVResourceInfoMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    const auto self = sharedAs<QVResourceInfoMenu>();
    qvAdoptControls(*view(), self, {buttonGrid, resourceInfoLabel, resourceLevelLabel});
    if (buttonGrid) buttonGrid->setTarget(self);
    // Direct subviews only; buttons that already have a target keep it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    if (auto game = QVGameCommon::sharedInstance()) game->hideTownPreview();
    // A tile without a resource has neither name nor level, so both labels are hidden and the text
    // and layout steps are skipped.
    if (resource.type == QVResourceType::None) {
        if (resourceInfoLabel) resourceInfoLabel->setHidden(true);
        if (resourceLevelLabel) resourceLevelLabel->setHidden(true);
        return;
    }
    const auto name = QVResourceTypes::playerFacingResourceNameForType(resource.type);
    // A type without a name gives an empty string in the pattern. The title must be set before its
    // width is measured below.
    if (resourceInfoLabel) resourceInfoLabel->setTitle(kit::localizeDynamicString("%1$s Patch", {Value(name.value_or(std::string()))}));
    if (!resourceLevelLabel) return;
    resourceLevelLabel->setTitleParameter1(Value(resource.level));
    if (!resourceInfoLabel) return;
    // The level stands 5 points after the patch's name, however long it is.
    XKGraphicLocation at = resourceLevelLabel->location();
    // With the name at offset 10 and 80 wide, the level goes to 95. The rest of its location is
    // kept.
    at.offset.horizontal = resourceInfoLabel->location().offset.horizontal + static_cast<float>(resourceInfoLabel->getTitleSize().width) + 5;
    resourceLevelLabel->setLocation(at);
}

void QVResourceInfoMenu::didTapCloseButton() { hideAndDeselectTile(true, true); }

void QVResourceInfoMenu::didTapBookmarkButton() {
    platform::logInfo("Bookmark!");
    QVMapMenuRequest r;
    r.menuClass = "QVCreateBookmarkMenu";
    r.initializer = "initWithHexX:hexY:";
    r.hexX = hexX;
    r.hexY = hexY;
    // The order has to follow the initializer's hexX, hexY.
    r.values = {Value(hexX), Value(hexY)};
    QVMapMenuOpener::open(r);
}
