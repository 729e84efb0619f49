#pragma once
// Floating texts: gains and costs acknowledged with short texts that rise and fade where they
// happened. A feature builds a list of entries and posts it for a HUD view or a hex of the map;
// the overlay controllers make one QVFloatingDialogProxy per event, a column of QVFloatingDialogs
// 32 points apart centred on the proxy, which removes itself when its timer ends.
//
// Entry keys: "format" (0 plain text, 1 spent "-%@" in red, 2 gained "+%@" in green, 3 "+%1$s XP"
// in green), "value" (a string for 0, a number otherwise), "color" (format 0: a colour as made by
// qvFloatingColorValue) and "image" (formats 1-3: a bundle PNG shown after the amount).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/ui/XKView.h"
#include "platform/Color.h"
#include "platform/MainLoop.h"
#include "platform/Value.h"

class XKCommerceProduct;
class XKLabel;
class QVCommerceBundle;
class QVItemStaticObject;

platform::Value qvFloatingColorValue(const platform::Color& color);
std::optional<platform::Color> qvFloatingColorFromValue(const platform::Value& value);

// A loot gain: one item and its quantity.
struct QVFloatingLoot {
    std::shared_ptr<QVItemStaticObject> item;
    std::int32_t quantity = 1;
};

class QVFloatingDialog : public XKView {
    PLATFORM_CLASS(QVFloatingDialog)
public:
    static std::shared_ptr<QVFloatingDialog> create() { return make<QVFloatingDialog>(); }
    // Laid out from "Floating Dialog", placed by the alignment (0 left edge, 1 centre, 2 right
    // edge at the position), filled from the entry, and started.
    static std::shared_ptr<QVFloatingDialog> initWithPosition(platform::ui::Point position, const platform::Value& entry,
                                                              std::int32_t alignment);
    using XKView::XKView;
    ~QVFloatingDialog() override;

    void startAnim();
    void beginFade();

    std::shared_ptr<XKLabel> dialogLabel;
    float textRiseRate() const { return riseRate_; }
    float textFadeStartTime() const { return fadeStart_; }
    float textFadeTime() const { return fadeTime_; }
    float textScaleTime() const { return scaleTime_; }
    float textStartScale() const { return startScale_; }

    // Entries.
    static platform::Array standardEntryArrayWithFormat(std::int32_t format, const platform::Dictionary& values);
    static platform::Dictionary standardEntryForItem(const QVItemStaticObject& item, std::int32_t quantity);
    static platform::Dictionary standardEntryForSpentItem(const QVItemStaticObject& item, std::int32_t quantity);
    static platform::Dictionary standardEntryForBoostItem(const QVItemStaticObject& item);

    // Posting: resources are keyed by resource type number. Nothing is posted (and nothing
    // plays) without loot and resources. The target defaults to the game's overlay layer.
    static void showLoot(const std::optional<QVFloatingLoot>& loot, const std::optional<platform::Dictionary>& resources,
                         const std::shared_ptr<platform::ui::View>& targetView = nullptr, std::int32_t alignment = 1);
    // A bought gold product: its gold, then the first item of its guild gift.
    static void showCommerceProduct(const XKCommerceProduct& product);
    // A bought bundle: its product's gold, then each of its items. Defined beside the bundles
    // (src/game/commerce), which this folder cannot include.
    static void showCommerceBundle(QVCommerceBundle& bundle);

protected:
    // Subclasses rise and fade with timings of their own.
    void setTimings(float riseRate, float fadeStart, float fadeTime, float scaleTime, float startScale) {
        riseRate_ = riseRate, fadeStart_ = fadeStart, fadeTime_ = fadeTime, scaleTime_ = scaleTime, startScale_ = startScale;
    }

private:
    // The gold, then each item row with its quantity, with the purchase sound.
    static void showPurchase(double gold, const std::vector<std::pair<std::shared_ptr<QVItemStaticObject>, std::int32_t>>& items);
    void fill(const platform::Value& entry);
    float riseRate_ = 0, fadeStart_ = 0, fadeTime_ = 0, scaleTime_ = 0, startScale_ = 1;
    platform::TimerHandle fadeTimer_;
};

class QVFloatingDialogProxy : public XKView {
    PLATFORM_CLASS(QVFloatingDialogProxy)
public:
    static std::shared_ptr<QVFloatingDialogProxy> create() { return make<QVFloatingDialogProxy>(); }
    static std::shared_ptr<QVFloatingDialogProxy> initWithHUDEvent(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& event);
    static std::shared_ptr<QVFloatingDialogProxy> initWithMapEvent(const std::shared_ptr<QVMsgAddMapFloatingOverlayEvent>& event);
    using XKView::XKView;
    ~QVFloatingDialogProxy() override;

    void updateHUDPosition();
    void updateMapPosition();
    void timerEventDidComplete();
    bool isFinished() const { return isFinished_; }
    void setIsFinished(bool finished) { isFinished_ = finished; }

    const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& hudEvent() const { return hudEvent_; }
    const std::shared_ptr<QVMsgAddMapFloatingOverlayEvent>& mapEvent() const { return mapEvent_; }
    const std::vector<std::shared_ptr<QVFloatingDialog>>& floatingDialogs() const { return dialogs_; }

    // The map point (x + y / 2, y * sqrt(3) / 2) scaled by (100, 50).
    static platform::ui::Point worldPointForHex(std::int32_t x, std::int32_t y);
    // Turns a world point into a screen point: the map camera's at zoom 1, unless replaced (null
    // restores the camera's).
    static platform::ui::Point worldToScreenPos(platform::ui::Point world);
    static void setWorldToScreenPos(std::function<platform::ui::Point(platform::ui::Point)> convert);

private:
    void build(const platform::Array& entries, std::int32_t alignment);
    std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent> hudEvent_;
    std::shared_ptr<QVMsgAddMapFloatingOverlayEvent> mapEvent_;
    std::vector<std::shared_ptr<QVFloatingDialog>> dialogs_;
    bool isFinished_ = false;
    platform::TimerHandle timer_;
};
