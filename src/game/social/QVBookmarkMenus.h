/*
 * Declares the views that read bookmarks from QVBookmarks and send changes back to it. Controls
 * held in public fields are filled from configuration through the properties described in the
 * source file, so the code treats them as possibly null. Where set-up needs a shared_ptr to the
 * object, it is done in create(), so instances should come from there and not from a constructor.
 * The edit list owns its table, and its cells answer through a small protocol that they hold
 * weakly.
 */
#pragma once
// The screens over the bookmarks: the lower-bar panel of every bookmark as a button that moves the
// camera there, the dialog that names and saves one hex, and the list that renames and deletes.
// Every change goes to the server; what they show changes with its replies.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/social/QVBookmarks.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class QVEvent;
class QVTextField;
class XKButtonGridView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
namespace platform::ui {
class ScrollView;
}

// Holds its own reference to the bookmark, so a tap still has a place to go after the list has
// changed.
class QVBookmarkSelectButton : public QVButton {
    PLATFORM_CLASS(QVBookmarkSelectButton)
public:
    static std::shared_ptr<QVBookmarkSelectButton> create() { return make<QVBookmarkSelectButton>(); }
    // Laid out from the class's configuration.
    static std::shared_ptr<QVBookmarkSelectButton> initWithBookmark(const std::shared_ptr<QVBookmark>& bookmark);
    using QVButton::QVButton;
    void awakeFromConfiguration() override;
    void layoutSubviews() override;

    const std::shared_ptr<QVBookmark>& bookmark() const { return bookmark_; }
    std::shared_ptr<XKLabel> nameLabel, locationLabel;

private:
    std::shared_ptr<QVBookmark> bookmark_;
};

// Shows the bookmarks as they were when the grid was first filled; a new panel is needed to see
// later ones. It tells the HUD when its view has loaded and when it is destroyed.
class QVBookmarksMenu : public QVEmptyLowerBarPanel {
    PLATFORM_CLASS(QVBookmarksMenu)
public:
    // Added to the width of each button when the scroll content is measured.
    static constexpr float kButtonSpacing = 10;
    // Uploads what the old archive holds (once per run) and closes with the context dialogs.
    static std::shared_ptr<QVBookmarksMenu> create();
    // A new panel filled from the current list, not a copy of this one's buttons.
    std::shared_ptr<QVBookmarksMenu> debugCloneDialog() const { return create(); }
    ~QVBookmarksMenu() override;
    bool wantsDarkBackground() const override { return false; }

    // Does nothing without a grid, or once the grid has been filled.
    void loadBookmarks();
    void didTapBookmarkButton(const std::shared_ptr<QVBookmarkSelectButton>& button);
    void didTapEditButton();
    void didTapGoToLocationButton();
    void onDismissContextDialogs(QVEvent&);
    std::vector<std::shared_ptr<QVBookmarkSelectButton>> bookmarkButtons() const;

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    // Used when viewDidLoad builds the scroll view; a later change does not move it.
    CGRect scrollViewFrame{};
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVButton> editButton;

protected:
    void viewDidLoad() override;

private:
    // Turns true with the first loadBookmarks that finds a grid, and never back.
    bool filled_ = false;
};

class QVCreateBookmarkMenu : public XKDialog, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVCreateBookmarkMenu)
public:
    // Applied while typing, by textFieldShouldChangeCharacters.
    static constexpr std::size_t kMaxNameLength = 25;
    // Leaves the hex at 0,0; initWithHexX is the way to a dialog for a real place.
    static std::shared_ptr<QVCreateBookmarkMenu> create() { return platform::makeObject<QVCreateBookmarkMenu>(); }
    static std::shared_ptr<QVCreateBookmarkMenu> initWithHexX(std::int32_t hexX, std::int32_t hexY);
    std::shared_ptr<QVCreateBookmarkMenu> debugCloneDialog() const { return initWithHexX(hexX, hexY); }
    const platform::ClassInfo& viewClass() const override;

    void didTapSetBookmarkButton();
    void didTapCancelButton();
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    // The hex that is saved, and the one a debug clone is opened for.
    std::int32_t hexX = 0, hexY = 0;
    // The same hex in the player's coordinates, used for the info text and the suggested name
    // only.
    std::int32_t friendlyX = 0, friendlyY = 0;
    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<XKDynamicLabel> infoLabel;
    std::shared_ptr<QVButton> setButton, cancelButton;

protected:
    void viewDidLoad() override;
};

class QVEditBookmarkCell;

// Lets a cell tell the list that a rename has begun or ended. The calls need not come in pairs: a
// cell stopped by reset() sends no end.
class QVEditBookmarkCellProtocol {
public:
    virtual ~QVEditBookmarkCellProtocol() = default;
    virtual void didBeginEditCell(QVEditBookmarkCell& cell) = 0;
    virtual void didEndEditCell(QVEditBookmarkCell& cell) = 0;
};

// One row with two states: at rest it shows name and location, during a rename a text field in
// their place. Return saves the typed name; an edit ended in another way leaves the bookmark as it
// was.
class QVEditBookmarkCell : public XKTableViewCell, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVEditBookmarkCell)
public:
    static constexpr const char* kIdentifier = "EditBookmarkCell";
    static std::shared_ptr<QVEditBookmarkCell> create();
    using XKTableViewCell::XKTableViewCell;

    void setBookmark(const std::shared_ptr<QVBookmark>& bookmark, std::uint32_t index);
    const std::shared_ptr<QVBookmark>& bookmark() const { return bookmark_; }
    // The row the cell was last filled for. Cells are reused, so it changes as the table scrolls.
    std::uint32_t index() const { return index_; }
    bool isEditing() const { return editing_; }
    void refresh();
    // Stops editing without telling the delegate.
    void reset();
    void didTapRenameButton();
    void didTapDeleteButton();
    bool keyboardToolbarEnabled() const { return keyboardToolbarEnabled_; }
    void setKeyboardToolbarEnabled(bool on);

    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    std::shared_ptr<XKImageView> backgroundImageView;
    std::shared_ptr<XKLabel> locationLabel, nameLabel;
    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<QVButton> deleteButton, renameButton;
    // A default that the configuration may override; it equals the create dialog's limit.
    std::uint32_t nameMaxLength = 25;
    CGRect keyboardToolbarRect{};
    // Weak, as the dialog holds the table that shows the cells and a strong pointer back could
    // keep them all alive.
    std::weak_ptr<QVEditBookmarkCellProtocol> delegate;

private:
    std::shared_ptr<QVBookmark> bookmark_;
    std::uint32_t index_ = 0;
    // Cleared before the end of an edit is handled, so that refresh() shows the resting state.
    bool editing_ = false;
    bool keyboardToolbarEnabled_ = false;
};

// Serves as data source and delegate of its own table, listens to the bookmark list and the
// keyboard, and follows the cell being renamed. The links made in create() and viewDidLoad are
// undone in the destructor where a pointer could be left behind.
class QVEditBookmarksMenu : public XKDialog,
                            public QVBookmarksDelegate,
                            public QVEditBookmarkCellProtocol,
                            public QVKeyboardObserverProtocol,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVEditBookmarksMenu)
public:
    static std::shared_ptr<QVEditBookmarksMenu> create();
    std::shared_ptr<QVEditBookmarksMenu> debugCloneDialog() const { return create(); }
    ~QVEditBookmarksMenu() override;

    const std::vector<std::shared_ptr<QVBookmark>>& bookmarks() const { return bookmarks_; }
    void didTapCloseButton();
    // The list passed in is not used; the dialog asks QVBookmarks again.
    void bookmarksChanged(const std::vector<std::shared_ptr<QVBookmark>>&) override;
    void didBeginEditCell(QVEditBookmarkCell& cell) override;
    void didEndEditCell(QVEditBookmarkCell& cell) override;
    void keyboardWillGoUp(const platform::Notification&) override;
    void keyboardDidGoUp(const platform::Notification&) override;
    void keyboardWillGoDown(const platform::Notification&) override;
    void keyboardDidGoDown(const platform::Notification&) override;
    bool touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) override;
    void findAndResignFirstResponder();

    // Counts the dialog's own copy, so a change to bookmarks_ has to be followed by a reload.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(bookmarks_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    std::shared_ptr<QVTableView> tableView;
    bool keyboardToolbarEnabled = false;
    // Replaces the table's insets while the keyboard is up; it is not added to them.
    UIEdgeInsets edgeInsetsWithKeyboard{};

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVBookmark>> bookmarks_;
    // Weak, so that the dialog does not keep alive a cell the table has let go.
    std::weak_ptr<QVEditBookmarkCell> editing_;
    // Set when a rename begins, used once the keyboard is up, and cleared when the keyboard is
    // down or a row is selected.
    std::optional<platform::ui::IndexPath> scrollTarget_;
    bool tableMoved_ = false;
    // The table's insets from before the keyboard came up; meaningful only once tableMoved_ is
    // true.
    UIEdgeInsets savedInsets_{};
};

// Registers the bookmark menus with the class registry and the map's menu opener, and gives the
// radar the bookmarks.
void qvRegisterBookmarkMenus();
