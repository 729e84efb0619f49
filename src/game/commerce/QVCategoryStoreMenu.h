#pragma once
// What the item store, the inventory and the guild store share: their entries on category tabs over
// one collection view. Each tab button is named "<category> Tab" and sends the action the kit
// derives from that name ("didTapMilitaryTabButton:"); the menu answers that action for every
// category of its list, one handler per name.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/ui/QVCollectionView.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"

namespace qvcategorystore {
// The action a tab button named "<category> Tab" sends: "didTapMilitaryTabButton:".
std::string tabAction(const std::string& category);
// The display name of a category, upper case: a tab's title.
std::string tabTitle(const std::string& category);
// Posts "QVCollectionViewWillBeginDragging" (the show-me pointer hides its arrow while a list scrolls).
void postWillBeginDragging();
}  // namespace qvcategorystore

// Entry: what a list holds; Button: the tab button class (configured by its kConfiguration, with a
// `category`); Cell: the cell class each entry fills.
template <class Entry, class Button, class Cell>
class QVCategoryStoreMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
public:
    using Entries = std::vector<std::shared_ptr<Entry>>;

    ~QVCategoryStoreMenu() override {
        if (collectionView) {
            collectionView->setDataSource(nullptr);
            collectionView->setDelegate(nullptr);
        }
    }

    std::shared_ptr<Button> createCategoryButton(const std::string& category) {
        auto button = Button::create();
        xkApplyString(button, Button::kConfiguration);
        button->setTitle(qvcategorystore::tabTitle(category));
        button->setName(category + " Tab");
        button->category = category;
        button->setTarget(shared_from_this());
        return button;
    }

    // The bar's index of the category (0 for one without a tab), the list reloaded and scrolled to
    // its top.
    void selectCategory(const std::string& category) {
        selectedCategory = category;
        const auto it = indexFromCategory.find(category);
        if (buttonBar) buttonBar->setSelectedIndex(it == indexFromCategory.end() ? 0 : it->second);
        reloadData();
        scrollToItemAtIndex(0, false);
    }

    const Entries& currentItems() const {
        static const Entries none;
        const auto it = itemsPerCategory.find(selectedCategory);
        return it == itemsPerCategory.end() ? none : it->second;
    }

    // The empty text shows exactly when the selected list is empty.
    void reloadData() {
        if (!collectionView || !isViewLoaded()) return;
        collectionView->reloadData();
        if (collectionView->emptyText) collectionView->emptyText->setHidden(!currentItems().empty());
    }

    void scrollToItemAtIndex(std::size_t index, bool animated) {
        if (!collectionView || !isViewLoaded() || currentItems().empty()) return;
        collectionView->scrollToItemAtIndexPath({0, static_cast<int>(std::min(index, currentItems().size() - 1))},
                                                platform::ui::ScrollPosition::None, animated);
    }

    void didTapCategoryButton(const std::shared_ptr<platform::Object>& button) {
        const auto tab = std::dynamic_pointer_cast<Button>(button);
        if (!tab) return;
        platform::logInfo("didTapCategoryButton : %s", tab->category.c_str());
        selectCategory(tab->category);
    }

    void show() override {
        if (onHUDStack()) QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
        XKDialog::show();
    }
    void hide() override {
        auto self = sharedAs<XKDialog>();  // the stack may hold the last reference
        if (onHUDStack()) QVHUDStack::sharedInstance()->removeDialog(self);
        XKDialog::hide();
    }

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(currentItems().size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override {
        if (!collectionView || path.item < 0) return nullptr;
        const auto& items = currentItems();
        if (static_cast<std::size_t>(path.item) >= items.size())
            return collectionView->dequeueReusableCellWithClass(QVEmptyCollectionViewCell::staticClassInfo(), path);
        auto cell = collectionView->dequeueReusableCellWithClass(Cell::staticClassInfo(), path);
        if (auto c = std::dynamic_pointer_cast<Cell>(cell)) fillCell(*c, items[static_cast<std::size_t>(path.item)]);
        return cell;
    }

    std::map<std::string, Entries> itemsPerCategory;
    std::map<std::string, std::int32_t> indexFromCategory;
    std::string selectedCategory, initialCategory;

    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    // The menu's categories, in tab order.
    virtual std::vector<std::string> categories() const = 0;
    virtual void fillCell(Cell& cell, const std::shared_ptr<Entry>& entry) = 0;
    // Pushed on the HUD stack (stack 0, the bottom HUD shown) while open.
    virtual bool onHUDStack() const { return true; }

    // The categories numbered in tab order.
    void numberCategories() {
        indexFromCategory.clear();
        std::int32_t n = 0;
        for (const auto& category : categories()) indexFromCategory[category] = n++;
    }

    // At load: a tab per category on fixed widths 7 points apart, the first category when none was
    // asked for, and the collection view fed by the menu. Selecting is the caller's.
    void loadTabs() {
        const auto names = categories();
        if (buttonBar) {
            buttonBar->removeAllButtons();
            for (const auto& category : names) buttonBar->addButton(createCategoryButton(category));
            buttonBar->setHasFixedButtonWidth(true);
            buttonBar->setButtonMargin(7.0f);
        }
        if (initialCategory.empty() && !names.empty()) initialCategory = names.front();
        if (collectionView) {
            if (collectionView->emptyText && !collectionView->emptyText->superview()) view()->addSubview(collectionView->emptyText);
            auto self = sharedAs<QVCategoryStoreMenu>();
            collectionView->setDataSource(self);
            collectionView->setDelegate(self);
        }
    }
};

// The shared members and methods of such a menu M, by name: its bar and grid, "initWithInitialCategory:"
// (M::setInitialCategory), "selectCategory:", a handler per tab action of the categories, and the
// layout tools' clone.
template <class M>
void qvDescribeCategoryStoreMenu(platform::ClassInfo& i, const std::vector<std::string>& categories) {
    i.addProperty(xk::property<M, std::shared_ptr<XKButtonBar>>("buttonBar", &M::buttonBar));
    i.addProperty(xk::property<M, std::shared_ptr<QVCollectionView>>("collectionView", &M::collectionView));
    const auto stringArg = [](const std::vector<platform::Value>& a) { return !a.empty() && a[0].isString() ? a[0].string() : std::string(); };
    i.addMethod("initWithInitialCategory:", [stringArg](platform::Object& self, const std::vector<platform::Value>& a) -> platform::Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setInitialCategory(stringArg(a));
        return {};
    });
    i.addMethod("selectCategory:", [stringArg](platform::Object& self, const std::vector<platform::Value>& a) -> platform::Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->selectCategory(stringArg(a));
        return {};
    });
    const auto tab = [](platform::Object& self, const std::vector<platform::Value>& a) -> platform::Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->didTapCategoryButton(a.empty() || !a[0].isObject() ? nullptr : a[0].object());
        return {};
    };
    // A later registration of a name leaves the first in place.
    for (const auto& category : categories)
        if (!i.findMethod(qvcategorystore::tabAction(category))) i.addMethod(qvcategorystore::tabAction(category), tab);
    qvAddCloneMethod<M>(i);
}
