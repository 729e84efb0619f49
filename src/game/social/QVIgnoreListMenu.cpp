/*
 * Lists the ignored players in a table that keeps no copy of the list: row count and rows are read
 * from QVChatManager each time the table asks. A tap on a row's button sends the removal command
 * and changes nothing on screen. When the change event is broadcast, the menu reloads the table,
 * which then asks for its rows again. Cells are recycled, so each one is given its model anew
 * before it is shown.
 */
#include "game/social/QVIgnoreListMenu.h"

#include <mutex>

#include "game/menus/QVMenuSupport.h"
#include "game/session/QVChatManager.h"
#include "game/ui/QVButton.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

void describeQVIgnoreListCell(platform::ClassInfo& i) {
    using C = QVIgnoreListCell;
    XK_PROPERTY(i, C, playerNameLabel);
    XK_PROPERTY(i, C, unignoreButton);
    i.addMethod("didTapUnignoreButton:", platform::bindMethod(&C::didTapUnignoreButton));
}

void describeQVIgnoreListMenu(platform::ClassInfo& i) {
    using M = QVIgnoreListMenu;
    XK_PROPERTY(i, M, tableView);
    // A receiver of another class fails the cast and gets an empty Value back.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<platform::Value>&) -> platform::Value {
        auto* d = dynamic_cast<M*>(&self);
        return d ? platform::Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : platform::Value();
    });
}

// The result is a reference, so the empty fallback must be static to outlive the call.
const std::vector<std::shared_ptr<QVChatIgnoreModel>>& ignoreList() {
    static const std::vector<std::shared_ptr<QVChatIgnoreModel>> none;
    auto manager = QVChatManager::sharedInstance();
    return manager ? manager->ignoreList() : none;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVIgnoreListCell, QVTableViewCell, describeQVIgnoreListCell)
PLATFORM_CLASS_IMPL_WITH(QVIgnoreListMenu, XKDialog, describeQVIgnoreListMenu)

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVIgnoreListCell> QVIgnoreListCell::create() {
    // The identifier given here is the one cellForRow() dequeues by; the two must agree for cells
    // to be reused.
    auto cell = make<QVIgnoreListCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // Nothing here creates the label or the button, so the configuration is applied first and
    // whatever outlets it fills are there to be adopted.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->playerNameLabel, cell->unignoreButton});
    return cell;
}

void QVIgnoreListCell::setChatIgnoreModel(const std::shared_ptr<QVChatIgnoreModel>& model) {
    chatIgnoreModel_ = model;
    // A null model blanks the name, so a recycled cell does not keep the previous player's.
    if (playerNameLabel) playerNameLabel->setTitle(model ? model->targetPlayerName : std::string());
}

void QVIgnoreListCell::didTapUnignoreButton() {
    // The row goes when the reply's list arrives, not before.
    if (auto model = chatIgnoreModel()) QVIgnoreCommand::removeWithDelegate(nullptr, model->targetPlayerId);
}

// --- menu -----------------------------------------------------------------------------------------

std::shared_ptr<QVIgnoreListMenu> QVIgnoreListMenu::create() {
    // Listening needs a shared pointer to the menu, which does not exist yet inside a constructor,
    // so it starts once make_shared has returned.
    auto m = std::make_shared<QVIgnoreListMenu>();
    m->listen();
    return m;
}

void QVIgnoreListMenu::listen() {
    // Both create() and viewDidLoad() call this, so a menu made without create() still listens,
    // and none subscribes twice.
    if (listening_) return;
    listening_ = true;
    QVBroadcaster::sharedInstance().addEventListener(&QVIgnoreListMenu::onChatIgnoreChanged, sharedAs<QVIgnoreListMenu>(),
                                                     kQVMsgChatIgnoreChanged);
}

void QVIgnoreListMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVIgnoreListMenu>();
    listen();
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self, {tableView});
    // These pointers share ownership with self but point at the interface part of the same object.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    updateView();
}

void QVIgnoreListMenu::updateView() {
    if (tableView) tableView->reloadData();
}

void QVIgnoreListMenu::onChatIgnoreChanged(QVEvent&) { updateView(); }

int QVIgnoreListMenu::numberOfRowsInSection(platform::ui::TableView&, int) { return static_cast<int>(ignoreList().size()); }

std::optional<double> QVIgnoreListMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    // Only a positive row height counts; otherwise no height is given from here.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVIgnoreListMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVIgnoreListCell>(table.dequeueReusableCell(QVIgnoreListCell::kIdentifier));
    if (!cell) cell = QVIgnoreListCell::create();
    const auto& list = ignoreList();
    // The list is read live and may be shorter than when the rows were counted. A row past its end
    // gets a null model and shows no name.
    cell->setChatIgnoreModel(path.row() >= 0 && static_cast<std::size_t>(path.row()) < list.size() ? list[path.row()] : nullptr);
    return cell;
}

void qvRegisterIgnoreListMenu() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVIgnoreListMenu::staticClassInfo());
        r.registerClass(QVIgnoreListCell::staticClassInfo());
    });
}
