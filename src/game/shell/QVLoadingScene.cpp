/*
 * Puts a launch picture and a translated text line on screen as native views. The layout is worked
 * out from the short and long sides of the screen, so it comes out the same whichever way round
 * the size is reported. Without a game object or its overlay layer both views are still made, but
 * not shown.
 */
#include "game/shell/QVLoadingScene.h"

#include <algorithm>

#include "game/core/QVLanguageChoice.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVOverlayView.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "services/XKLocalizer.h"

PLATFORM_CLASS_IMPL(QVLoadingScene, QVScene)

namespace {
// Returns null, with a warning in the log, when the file is missing or cannot be read. The caller
// passes that null on to the image view, so a lost picture does not stop the scene.
std::shared_ptr<const platform::Image> launchImage(const std::string& name) {
    auto path = platform::Bundle::main().pathForResource(name, "png");
    if (!path) {
        platform::logWarning("QVLoadingScene: no launch image %s.png in the bundle", name.c_str());
        return nullptr;
    }
    platform::Error error;
    auto image = platform::Image::load(*path, &error);
    if (!image) {
        platform::logWarning("QVLoadingScene: cannot read %s", path->string().c_str());
        return nullptr;
    }
    return std::make_shared<const platform::Image>(std::move(*image));
}
}  // namespace

void QVLoadingScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    const platform::Size screen = XKDeviceUIAdjustment::screenSize();
    const double shortSide = std::min(screen.width, screen.height), longSide = std::max(screen.width, screen.height);

    if (XKDeviceUIAdjustment::isIPad()) {
        launchImageView_ = platform::ui::ImageView::create({0, 0, longSide, shortSide});
        launchImageView_->setImage(launchImage("Default-Landscape"));
    } else {
        launchImageView_ = platform::ui::ImageView::create({0, 0, shortSide, longSide});
        launchImageView_->setImage(launchImage(XKDeviceUIAdjustment::isIPhone5() ? "Default-568h@2x" : "Default"));
        // The portrait launch image turned a quarter into the landscape screen and centred on it.
        const double shift = (longSide - shortSide) * 0.5;
        // On a 320 by 480 screen the shift is 80. The upright view has its centre at (160, 240)
        // and the landscape screen at (240, 160), which is 80 apart on each axis.
        launchImageView_->setTransform(platform::ui::AffineTransform{}.rotated(-1.5707964).translated(shift, shift));
    }
    auto game = QVGameCommon::sharedInstance();
    const std::shared_ptr<QVOverlayView> overlay = game ? game->overlayView() : nullptr;
    if (overlay) overlay->addSubview(launchImageView_);

    // The short side is the height of the landscape screen. Where the adjustment leaves 30
    // unchanged, a height of 320 puts the label's top at 290.
    const double labelTop = shortSide - XKDeviceUIAdjustment::deviceAdjustedWidth(30.0f);
    loadingLabel_ = platform::ui::Label::create({XKDeviceUIAdjustment::deviceAdjustedWidth(10.0f), labelTop, 800.0, 40.0});
    loadingLabel_->setFont(platform::ui::Font::named(kLabelFont, XKDeviceUIAdjustment::deviceAdjustedWidth(18.0f)));
    loadingLabel_->setTextColor({1, 1, 1, 1});
    loadingLabel_->setTextAlignment(platform::ui::TextAlignment::Left);
    loadingLabel_->setText(getLocalizedLoadingDataStringForLocale(qvBestFitLanguage(kOfferedLanguages)));
    if (overlay) overlay->addSubview(loadingLabel_);
}

// The locale is not put back afterwards, so the shared localizer stays switched when this returns.
std::string QVLoadingScene::getLocalizedLoadingDataStringForLocale(const std::string& locale) {
    auto localizer = XKLocalizer::sharedInstance();
    localizer->setLocale(locale);
    return localizer->localizeString("Loading Data...");
}
