/*
 * Collects pasted configuration text line by line and applies it to the running game.
 * executeCommand is a two-state machine driven by loadingConfig_: waiting for a name, or gathering
 * lines until "DONE" passes them to loadConfigs.
 */
#include "kit/devtools/XKConfigServer.h"

#include <exception>
#include <vector>

#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"

std::shared_ptr<XKConfigServer> XKConfigServer::create(int port, std::shared_ptr<platform::MainLoop> loop) {
    auto s = std::make_shared<XKConfigServer>();
    // The server takes a weak reference to its delegate, so the object must already be owned by a
    // shared_ptr; a constructor could not do this.
    s->server_ = std::make_unique<SimpleTcpServer>(std::weak_ptr<SimpleTcpServerDelegate>(s), port, std::move(loop));
    return s;
}

std::optional<std::string> XKConfigServer::executeCommand(const std::string& line) {
    if (!loadingConfig_) {
        loadingConfig_ = true;
        aggregatedConfig_.clear();
        return std::string(kLinePrompt);
    }
    if (line == "DONE") {
        loadingConfig_ = false;
        std::string text = std::move(aggregatedConfig_);
        aggregatedConfig_.clear();
        loadConfigs(text);
        return std::string(kNamePrompt);
    }
    // The extra 1 counts the line break added below.
    if (aggregatedConfig_.size() + line.size() + 1 > kMaxConfigBytes) {
        loadingConfig_ = false;
        aggregatedConfig_.clear();
        return "Configuration too long\n" + std::string(kNamePrompt);
    }
    // Kept on their own lines, so that a "//" comment ends with its line.
    if (!aggregatedConfig_.empty()) aggregatedConfig_ += '\n';
    aggregatedConfig_ += line;
    return std::string(kLinePrompt);
}

std::string XKConfigServer::replyForRefusedLine(const std::string& reason) {
    // A refused line leaves the state as it was, so the prompt for that state is repeated.
    return reason + "\n" + (loadingConfig_ ? kLinePrompt : kNamePrompt);
}

void XKConfigServer::loadConfigs(const std::string& text) {
    auto index = XKConfigurationIndex::sharedIndex();
    try {
        // Thrown inside the try so that a missing index ends in the same alert as bad JSON.
        if (!index) throw std::runtime_error("no configuration index");
        index->loadConfigurationsFromData(text);
    } catch (const std::exception& e) {
        platform::logInfo("Json Parse Error: %s", e.what());
        platform::ui::AlertView::create("Json Parse Error", e.what(), {}, "Ok")->show();
        return;
    }
    auto manager = XKDialogManager::sharedDialogManager();
    // An own copy, so showing and hiding dialogs cannot disturb the loop.
    const std::vector<std::shared_ptr<XKDialog>> open = manager->activeDialogs();
    for (const auto& dialog : open) {
        if (!dialog->classInfo().respondsTo("debugCloneDialog")) continue;
        const auto made = platform::callMethod(*dialog, "debugCloneDialog");
        auto clone = made && made->isObject() ? std::dynamic_pointer_cast<XKDialog>(made->object()) : nullptr;
        if (!clone) continue;
        // The clone is placed relative to the old dialog, so that one must still be shown; it is
        // hidden afterwards.
        clone->showBehind(dialog);
        dialog->hide();
    }
    platform::NotificationCenter::defaultCenter().post(kConfigurationsUpdatedNotification);
}
