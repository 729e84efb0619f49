#pragma once
// Offered after a crate or resource pack was bought: how many the player holds, and a button that
// opens one (a crate in its own dialog, a resource pack here, counting down until the last).
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVItemCommands.h"
#include "kit/ui/XKDialog.h"

class QVItem;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

class QVOpenNowMenu : public XKDialog, public QVOpenResourcePackCommandProtocol {
    PLATFORM_CLASS(QVOpenNowMenu)
public:
    static std::shared_ptr<QVOpenNowMenu> create() { return platform::makeObject<QVOpenNowMenu>(); }
    static std::shared_ptr<QVOpenNowMenu> initWithItem(const std::shared_ptr<QVItem>& item);
    std::shared_ptr<QVOpenNowMenu> debugCloneDialog() const { return initWithItem(item); }

    void updateView();
    void didTapOpenButton();
    bool waitingForResponse() const { return waiting_; }
    void serviceDidFinishOpenResourcePack() override;
    void serviceDidFinishOpenResourcePackWithError(const std::string& reason) override;

    std::shared_ptr<QVItem> item;
    // The dialog's own count: it does not follow later inventory changes.
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel;
    std::shared_ptr<XKDynamicLabel> numOwnedLabel;

protected:
    void viewDidLoad() override;

private:
    bool waiting_ = false;
};

void qvRegisterOpenNowMenu();
