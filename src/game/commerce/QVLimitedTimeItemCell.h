#pragma once
// One reward item of a limited-time offer: its picture, name, amount and the chain step that gives
// it, with the crate's contents behind the info button.
#include <cstdint>
#include <memory>

#include "game/ui/QVCollectionView.h"

class QVButton;
class QVItemStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

class QVLimitedTimeItemCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLimitedTimeItemCell)
public:
    static constexpr const char* kWithDescription = "Limited Time Item Cell With Description";
    static constexpr const char* kWithoutDescription = "Limited Time Item Cell Without Description";
    static std::shared_ptr<QVLimitedTimeItemCell> create();
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t amount, std::int32_t chainStep);
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    // A crate's contents: the commanders' or the items' information dialog.
    void didTapInfoButton();

    std::int32_t amount = 0, chainStep = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel, amountLabel, descriptionLabel;
    std::shared_ptr<XKImageView> amountBackground;
    std::shared_ptr<XKDynamicLabel> missionLabel;
    std::shared_ptr<QVButton> infoButton;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

void qvRegisterLimitedTimeItemCell();
