#pragma once
// The log-in announcement of a loot event: its texts, the items it offers, its time left and a
// button that leads to the item store or the gold store.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVEvent;
class QVItemStaticObject;
class QVLootEventPopupStaticObject;
class QVLootEventStaticObject;
class QVTimeWidget;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

namespace qvlootevent {
// The items of a popup's JSON list of ids that have a row, in list order; nothing for anything
// but a list.
std::vector<std::shared_ptr<QVItemStaticObject>> itemsFromJson(const std::string& json);
// The grid's left inset that centres one or two items.
float leftInset(std::size_t itemCount);
// "item_store/<category>/<name>", "gold_store" or anything else.
struct Action {
    enum Kind { None, ItemStore, GoldStore } kind = None;
    std::string category, itemName;
};
Action parseAction(const std::string& action);
}  // namespace qvlootevent

class QVLootEventCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLootEventCell)
public:
    static std::shared_ptr<QVLootEventCell> create() { return makeConfigured<QVLootEventCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    void didTapInfoButton();
    const std::shared_ptr<QVItemStaticObject>& item() const { return item_; }

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<QVButton> infoButton;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVLootEventMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVLootEventMenu)
public:
    static constexpr const char* kPopupName = "loot_event";
    static constexpr const char* kWithCommanders = "Loot Event Menu With Commanders";
    static constexpr const char* kWithItem = "Loot Event Menu With Item";
    // Reads the active loot event and its popup row.
    static std::shared_ptr<QVLootEventMenu> create();
    std::shared_ptr<QVLootEventMenu> debugCloneDialog() const { return create(); }
    ~QVLootEventMenu() override;

    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);
    static std::string eventId();

    XKConfigurationPtr defaultConfiguration() const override;
    void onPreRender(QVEvent& event);
    void didTapOkayButton();

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVLootEventStaticObject> lootEvent;
    std::shared_ptr<QVLootEventPopupStaticObject> popup;
    std::vector<std::shared_ptr<QVItemStaticObject>> items;

    std::shared_ptr<XKImageView> backgroundImageView, gridPanelImageView;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKLabel> infoLabel, subTitleLabel;
    std::shared_ptr<XKAsyncImageView> eventImageView;
    std::shared_ptr<QVButton> confirmButton;

protected:
    void viewDidLoad() override;

private:
    void takeEvent();
    bool taken_ = false;
};

void qvRegisterLootEventMenu();
