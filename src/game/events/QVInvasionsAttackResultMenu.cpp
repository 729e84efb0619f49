/*
 * Shows how one invasion wave ended. A popup request carries the two ids and the outcome; the
 * function registered at the end unpacks them and the factory stores them in a new menu. The
 * stored outcome then picks the configuration and decides whether the body text is composed. Both
 * steps read the fields, so these have to be set before the view loads.
 */
#include "game/events/QVInvasionsAttackResultMenu.h"

#include <mutex>

#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKLocalizer.h"

namespace {
using platform::Value;

void describeResultMenu(platform::ClassInfo& i) {
    using M = QVInvasionsAttackResultMenu;
    XK_PROPERTY(i, M, headerLabel);
    XK_PROPERTY(i, M, bodyLabel);
    XK_PROPERTY(i, M, okayButton);
    // The handler goes by two selectors, with and without the colon, and both reach the same
    // method.
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    i.addMethod("didTapOkayButton", platform::bindMethod(&M::didTapOkayButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInvasionsAttackResultMenu, QVDialog, describeResultMenu)

std::shared_ptr<QVInvasionsAttackResultMenu> QVInvasionsAttackResultMenu::initWithInvasionId(std::int32_t invasionId, std::int32_t waveId,
                                                                                             bool victory) {
    auto menu = create();
    menu->invasionId_ = invasionId;
    menu->waveId_ = waveId;
    menu->victory_ = victory;
    return menu;
}

XKConfigurationPtr QVInvasionsAttackResultMenu::defaultConfiguration() const {
    // The outcome picks the layout; if no configuration of that name is found, the base dialog's
    // default is used instead.
    if (auto c = XKConfiguration::configurationNamed(victory_ ? kWonConfiguration : kLostConfiguration)) return c;
    return QVDialog::defaultConfiguration();
}

void QVInvasionsAttackResultMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(headerLabel),
                                                         std::shared_ptr<platform::ui::View>(bodyLabel),
                                                         std::shared_ptr<platform::ui::View>(okayButton)})
        qvAdoptOutlet(*this, v);
    // A won wave keeps the body text of its configuration. The lost text is the one that needs the
    // two numbers filled in.
    if (victory_ || !bodyLabel) return;
    // The ordinals go in as text whatever the placeholders' letters say.
    const auto* localizer = XKLocalizer::sharedInstance().get();
    // Without a localizer the plain digits stand in, so wave 2 goes into the sentence as "2"
    // instead of as an ordinal.
    const std::string wave = localizer ? localizer->ordinalNumberFormat(waveId_) : std::to_string(waveId_);
    const std::string invasion = localizer ? localizer->ordinalNumberFormat(invasionId_) : std::to_string(invasionId_);
    bodyLabel->setTitle(XKDynamicLabel::localizeDynamicString(kLostBody, {Value(wave), Value(invasion)}));
}

void QVInvasionsAttackResultMenu::didTapOkayButton() {
    // Holds a reference until the method returns, because hide() may let go of the last other one.
    auto self = sharedAs<QVInvasionsAttackResultMenu>();
    hide();
}

std::shared_ptr<QVInvasionsAttackResultMenu> QVInvasionsAttackResultMenu::debugCloneDialog() const {
    // The copy is a new menu with the same two ids and outcome; it is returned without being
    // shown.
    return initWithInvasionId(invasionId_, waveId_, victory_);
}

void qvRegisterEventMenus() {
    // The guard covers the class registration; the popup registration below it runs on each call.
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVInvasionsAttackResultMenu::staticClassInfo()); });
    QVPopupManager::registerPopupClass({"QVInvasionsAttackResultMenu", "QVInvasionsAttackResultMenu",
                                        [](const Value& data) {
                                            const auto id = data["invasionId"].as<std::int32_t>();
                                            const auto wave = data["waveId"].as<std::int32_t>();
                                            // The ids are tested for presence, not for value: an
                                            // id of 0 still opens the dialog, while a missing one
                                            // is logged and nothing is shown.
                                            if (!id || !wave) {
                                                platform::logWarning("QVInvasionsAttackResultMenu: no invasion or wave in %s",
                                                                     data.debugDescription().c_str());
                                                return;
                                            }
                                            QVInvasionsAttackResultMenu::initWithInvasionId(*id, *wave, data["victory"].boolValue())->show();
                                        },
                                        nullptr, nullptr});
}
