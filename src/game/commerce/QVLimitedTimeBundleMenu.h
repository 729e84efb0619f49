#pragma once
// The limited-time bundle offer: the bundle's texts, picture, contents and countdown, bought for
// money through the purchase manager. The bundles of one group (sizes of one offer) are up to three
// tabs. The game queues it once per run when the server's list first names a bundle that runs out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/ui/QVCollectionView.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVBuyButton;
class QVButton;
class QVCommerceBundle;
class QVEvent;
class QVItemStaticObject;
class QVTimeWidget;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

class QVLimitedTimeBundleCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLimitedTimeBundleCell)
public:
    static std::shared_ptr<QVLimitedTimeBundleCell> create() { return makeConfigured<QVLimitedTimeBundleCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t amount);
    // A commander crate opens the commanders it can give, any other item the item crate's contents.
    void didTapItemInfoButton();

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::int32_t amount = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel, amountLabel;
    std::shared_ptr<XKImageView> amountBackground;
    std::shared_ptr<QVButton> itemInfoButton;
    // Where the name goes without the info button, and beside it.
    XKGraphicLocation nameLocation{}, nameLocationOffset{};
};

class QVLimitedTimeBundleMenu : public XKDialog,
                                public RGRustgateManagerDelegate,
                                public QVCommerceProductRequestDelegate,
                                public XKCollectionViewDataSource,
                                public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVLimitedTimeBundleMenu)
public:
    static constexpr const char* kPopupName = "limited_bundle";
    static constexpr const char* kSingleConfiguration = "Limited Time Bundle Single Menu";
    static constexpr const char* kMultiConfiguration = "Limited Time Bundle Multi Menu";
    static constexpr const char* kSubtitleRunConfiguration = "Subtitle Regex Text";
    static constexpr const char* kFirstTabActive = "Limited Time Bundle First Tab Active Image View";
    static constexpr const char* kMiddleTabActive = "Limited Time Bundle Middle Tab Active Image View";
    static constexpr const char* kLastTabActive = "Limited Time Bundle Last Tab Active Image View";
    static std::shared_ptr<QVLimitedTimeBundleMenu> create() { return platform::makeObject<QVLimitedTimeBundleMenu>(); }
    // Listens for the frames, becomes the purchase manager's delegate and takes the bundle's group.
    static std::shared_ptr<QVLimitedTimeBundleMenu> initWithCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle);
    void setCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle);
    std::shared_ptr<QVLimitedTimeBundleMenu> debugCloneDialog() const;
    ~QVLimitedTimeBundleMenu() override;
    XKConfigurationPtr defaultConfiguration() const override;

    // Set by the first dialog of the run and never cleared.
    static bool& limitedTimeBundleMenuShown();
    // The game's own mark: it has asked for the offer once this run (the tests start a new run).
    static bool& offeredByTheGame();
    static bool shouldShowLoginPopup();
    // Shows the dialog for a bundle; without one (the start-up list) nothing.
    static void showPopupWithData(const platform::Value& data);

    void didTapBuyButton();
    void didTapNoThanksButton() { hide(); }
    void didTapFirstTabButton() { selectTab(0); }
    void didTapMiddleTabButton() { selectTab(1); }
    void didTapLastTabButton() { selectTab(2); }
    void selectTab(std::int32_t index);
    void refreshView();
    void updateSubtitleLabel();
    void updateTabs();
    std::string parseTabText(QVCommerceBundle& bundle) const;
    // "$%.02f" of the bundle's current price.
    static std::string usdCostString(QVCommerceBundle& bundle);
    void onPreRender(QVEvent&);

    void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>&) override;
    void onCommerceProductsLoadFailure(const platform::Error&) override;
    void reloadStats() override;
    void rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& transaction) override;
    void rustgateDidFinishRedeemingTransactionError(const std::string& reason) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    std::optional<bool> collectionViewShouldSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override { return false; }

    // The group's bundles by display order; empty for an ungrouped bundle.
    std::vector<std::shared_ptr<QVCommerceBundle>> commerceBundles;
    std::shared_ptr<QVCommerceBundle> selectedCommerceBundle;
    std::int32_t selectedIndex = 0;

    std::shared_ptr<XKLabel> subtitleLabel, descriptionLabel, tabTextLabel;
    std::shared_ptr<QVButton> noThanksButton;
    std::shared_ptr<QVBuyButton> buyButton;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKAsyncImageView> bundleImageView;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKImageView> multiTabPanelImageView;
    std::shared_ptr<QVButton> multiTabFirstButton, multiTabMiddleButton, multiTabLastButton;
    std::shared_ptr<XKLabel> multiTabFirstLabel, multiTabMiddleLabel, multiTabLastLabel;

protected:
    void viewDidLoad() override;

private:
    void adoptOutlets();
    bool setUp_ = false;
    // A product check is out.
    bool checking_ = false;
    // What the last checked tap bought.
    std::shared_ptr<QVCommerceBundle> purchasedCommerceBundle_;
};

void qvRegisterLimitedTimeBundleMenu();
