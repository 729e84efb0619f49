#include "game/menus/QVOutpostMenus.h"

#include <mutex>

#include "game/mapview/QVMapMenus.h"
#include "kit/ui/XKButton.h"
#include "platform/ClassInfo.h"

namespace {

using platform::Value;

void describeMaxBases(platform::ClassInfo& i) {
    using M = QVBuildOutpostMaxBasesMenu;
    i.addMethod("didTapAttackAnywayButton:", platform::bindMethod(&M::didTapAttackAnywayButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBuildOutpostMaxBasesMenu, QVDialog, describeMaxBases)

std::shared_ptr<QVBuildOutpostMaxBasesMenu> QVBuildOutpostMaxBasesMenu::initWithDelegate(
    const std::shared_ptr<QVBuildOutpostMaxBasesMenuProtocal>& delegate) {
    auto menu = create();
    menu->delegate_ = delegate;
    return menu;
}

void QVBuildOutpostMaxBasesMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    // The two answers are plain configured buttons of the view.
    auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
}

// Hidden first, so the delegate may open the next dialog at once.
void QVBuildOutpostMaxBasesMenu::didTapAttackAnywayButton() {
    const auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    hide();
    if (const auto d = delegate_.lock()) d->maxBaseDialogContinue();
}

void QVBuildOutpostMaxBasesMenu::didTapCancelButton() {
    const auto self = sharedAs<QVBuildOutpostMaxBasesMenu>();
    hide();
    if (const auto d = delegate_.lock()) d->maxBaseDialogCancel();
}

void qvRegisterOutpostMenus() {
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVBuildOutpostMaxBasesMenu::staticClassInfo()); });
    QVMapMenuOpener::registerMenu("QVBuildOutpostMaxBasesMenu", [](const QVMapMenuRequest& req) {
        QVBuildOutpostMaxBasesMenu::initWithDelegate(std::dynamic_pointer_cast<QVBuildOutpostMaxBasesMenuProtocal>(req.delegate.lock()))->show();
    });
}
