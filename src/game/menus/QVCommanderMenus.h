#pragma once
// The least forms of the commander views: a frame that shows one commander's picture, name and
// level, and the commanders' menu made by name, which for now only names whose commanders it is
// about.
#include <cstdint>
#include <memory>
#include <string>

#include "game/ui/QVDialog.h"
#include "kit/ui/XKView.h"

struct QVCommanderDisplayInterface;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

class QVCommanderInfoFrame : public XKView {
    PLATFORM_CLASS(QVCommanderInfoFrame)
public:
    static std::shared_ptr<QVCommanderInfoFrame> create() { return make<QVCommanderInfoFrame>(); }
    using XKView::XKView;

    // Any commander, own or of an incoming army; null shows an empty frame.
    void setCommander(std::shared_ptr<const QVCommanderDisplayInterface> commander);
    const std::shared_ptr<const QVCommanderDisplayInterface>& commander() const { return commander_; }
    void layoutSubviews() override;

    std::shared_ptr<XKImageView> panel;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel;

private:
    void redraw();
    std::shared_ptr<const QVCommanderDisplayInterface> commander_;
};

class QVCommandersInventoryMenu : public QVDialog {
    PLATFORM_CLASS(QVCommandersInventoryMenu)
public:
    static std::shared_ptr<QVCommandersInventoryMenu> create() { return std::make_shared<QVCommandersInventoryMenu>(); }

    // The commanders of one town (a live town, held weakly), or all the player's.
    void initWithCommanderContainer(const std::shared_ptr<platform::Object>& container);
    void initWithAllCommanders();
    void setParentDialog(const std::shared_ptr<XKDialog>& parent) { parentDialog_ = parent; }
    std::shared_ptr<XKDialog> parentDialog() const { return parentDialog_.lock(); }
    std::shared_ptr<platform::Object> container() const { return container_.lock(); }
    std::shared_ptr<QVCommandersInventoryMenu> debugCloneDialog() const;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<platform::Object> container_;
    std::weak_ptr<XKDialog> parentDialog_;
    bool allCommanders_ = false;
};

void qvRegisterCommanderMenus();
