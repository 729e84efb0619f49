#include "game/menus/QVCommanderMenus.h"

#include <mutex>

#include "game/mapview/QVMapMenus.h"
#include "game/model/QVCommanderDisplay.h"
#include "game/model/QVTown.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

namespace {

using platform::Value;

void describeFrame(platform::ClassInfo& i) {
    using F = QVCommanderInfoFrame;
    XK_PROPERTY(i, F, panel);
    XK_PROPERTY(i, F, commanderImageView);
    XK_PROPERTY(i, F, nameLabel);
    XK_PROPERTY(i, F, levelLabel);
}

void describeInventory(platform::ClassInfo& i) {
    using M = QVCommandersInventoryMenu;
    i.addMethod("initWithCommanderContainer:", [](platform::Object& self, const std::vector<Value>& args) {
        static_cast<M&>(self).initWithCommanderContainer(args.empty() ? nullptr : args[0].object());
        return Value();
    });
    i.addMethod("initWithAllCommanders", platform::bindMethod(&M::initWithAllCommanders));
    i.addMethod("setParentDialog:", [](platform::Object& self, const std::vector<Value>& args) {
        static_cast<M&>(self).setParentDialog(args.empty() ? nullptr : std::dynamic_pointer_cast<XKDialog>(args[0].object()));
        return Value();
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderInfoFrame, XKView, describeFrame)
PLATFORM_CLASS_IMPL_WITH(QVCommandersInventoryMenu, QVDialog, describeInventory)

// --- commander frame -----------------------------------------------------------------------------

void QVCommanderInfoFrame::setCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander) {
    commander_ = std::move(commander);
    redraw();
}

void QVCommanderInfoFrame::layoutSubviews() {
    XKView::layoutSubviews();
    for (const std::shared_ptr<platform::ui::View>& part :
         {std::shared_ptr<platform::ui::View>(panel), std::shared_ptr<platform::ui::View>(commanderImageView),
          std::shared_ptr<platform::ui::View>(nameLabel), std::shared_ptr<platform::ui::View>(levelLabel)})
        if (part && !part->superview()) addSubview(part);
    redraw();
}

void QVCommanderInfoFrame::redraw() {
    const auto& c = commander_;
    if (commanderImageView) commanderImageView->setImagePath(c ? std::optional<std::string>(c->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(c ? c->name() : std::string());
    if (levelLabel) {
        // A level the record does not tell is left out.
        const bool known = c && c->levelKnown();
        levelLabel->setHidden(!known);
        if (known) levelLabel->setTitleParameter1(Value(c->currentLevel()));
    }
}

// --- commanders menu -----------------------------------------------------------------------------

void QVCommandersInventoryMenu::initWithCommanderContainer(const std::shared_ptr<platform::Object>& container) {
    container_ = container;
    allCommanders_ = false;
}

void QVCommandersInventoryMenu::initWithAllCommanders() {
    container_.reset();
    allCommanders_ = true;
}

void QVCommandersInventoryMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    const auto town = std::dynamic_pointer_cast<QVTownCommon>(container());
    setTitle(town && !allCommanders_ ? kit::localizeDynamicString("%1$s COMMANDERS", {Value(town->displayName())})
                                     : kit::translateString("COMMANDERS"));
}

std::shared_ptr<QVCommandersInventoryMenu> QVCommandersInventoryMenu::debugCloneDialog() const {
    auto clone = create();
    if (allCommanders_)
        clone->initWithAllCommanders();
    else
        clone->initWithCommanderContainer(container());
    return clone;
}

void qvRegisterCommanderMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVCommanderInfoFrame::staticClassInfo(), &QVCommandersInventoryMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    QVMapMenuOpener::registerMenu("QVCommandersInventoryMenu", [](const QVMapMenuRequest& req) {
        auto menu = QVCommandersInventoryMenu::create();
        menu->initWithCommanderContainer(req.town);
        menu->setParentDialog(req.backDialog.lock());
        menu->show();
    });
}
