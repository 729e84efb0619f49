/*
 * Declares the ignore-list dialog and the cell for one of its rows. The dialog is both data source
 * and delegate of its own table, while the cell sends the removal command by itself. Both should
 * be made through create(), which does the setup that the constructors leave out.
 */
#pragma once
// The players whose chat the local player ignores, in the server's order, each with a button that
// asks the server to take it off; the table follows the list the replies carry.
#include <memory>
#include <optional>

#include "game/commands/QVSocialCommands.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVChatIgnoreModel;
class QVEvent;
class XKLabel;

class QVIgnoreListCell : public QVTableViewCell, public QVIgnoreCommandProtocol {
    PLATFORM_CLASS(QVIgnoreListCell)
public:
    static constexpr const char* kIdentifier = "ChatIgnoreCellIdentifier";
    static std::shared_ptr<QVIgnoreListCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setChatIgnoreModel(const std::shared_ptr<QVChatIgnoreModel>& model);
    // Null once the model is gone or when none was set, so callers must test it.
    std::shared_ptr<QVChatIgnoreModel> chatIgnoreModel() const { return chatIgnoreModel_.lock(); }
    void didTapUnignoreButton();
    void refreshView() {}

    std::shared_ptr<XKLabel> playerNameLabel;
    std::shared_ptr<QVButton> unignoreButton;

private:
    // Weak, so that a cell waiting for reuse does not keep alive a player who has left the list.
    std::weak_ptr<QVChatIgnoreModel> chatIgnoreModel_;
};

class QVIgnoreListMenu : public XKDialog, public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVIgnoreListMenu)
public:
    static std::shared_ptr<QVIgnoreListMenu> create();
    // There is no state to copy: a new menu reads the same list from the chat manager.
    std::shared_ptr<QVIgnoreListMenu> debugCloneDialog() const { return create(); }

    void updateView();
    void onChatIgnoreChanged(QVEvent& event);

    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    // Selecting a row does nothing; only the button in it acts.
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath) override {}

    std::shared_ptr<QVTableView> tableView;

protected:
    void viewDidLoad() override;

private:
    void listen();
    // Set by the first listen() and never cleared, which keeps the menu to one subscription.
    bool listening_ = false;
};

void qvRegisterIgnoreListMenu();
