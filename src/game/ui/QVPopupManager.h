#pragma once
// The popup manager as the shell uses it: the start-up popup list and popups queued at run time,
// by class name. Which popups want to show, their order and their screens arrive with the UI kit.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVPopupManager : public platform::Object {
    PLATFORM_CLASS(QVPopupManager)
public:
    static std::shared_ptr<QVPopupManager> sharedInstance();

    void showPopupsOnStartup(std::vector<std::string> popupClasses);
    // Queues a popup unless the same class and data are queued already.
    void showPopup(const std::string& popupClass, const platform::Value& data = {});

    const std::vector<std::string>& startupPopups() const { return startup_; }
    const std::vector<std::pair<std::string, platform::Value>>& queued() const { return queued_; }
    void reset();

private:
    std::vector<std::string> startup_;
    std::vector<std::pair<std::string, platform::Value>> queued_;
};
