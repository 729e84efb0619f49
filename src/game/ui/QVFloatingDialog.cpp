/*
 * Turns gains and costs into lists of entries, posts them as overlay events with a sound, and
 * shows them as short texts that rise and fade. The show methods build entries through the
 * standardEntry helpers and dispatch a HUD event; a proxy made from an event then builds one
 * floating text per entry and starts a timer that ends its own life. Each text is laid out,
 * placed, filled and only then animated, since the animation starts from the frame it finds. The
 * proxy's position is set separately by the two update methods, one for a HUD target and one for a
 * map hex. Timings come from the shared game properties.
 */
#include "game/ui/QVFloatingDialog.h"

#include <charconv>
#include <cmath>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/XKCommerceProduct.h"
#include "game/map/QVCamera.h"
#include "game/records/QVResourceTypes.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVOverlayView.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/SceneTime.h"
#include "platform/StringUtils.h"
#include "platform/ui/Animation.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

using platform::ui::Point;

namespace {
void describeQVFloatingDialog(platform::ClassInfo& i) { XK_PROPERTY(i, QVFloatingDialog, dialogLabel); }

// Takes a pointer to member so that one helper can read any of the timing properties; the fallback
// is used when no properties are loaded and is also handed to the value's own conversion.
float property(const platform::Value QVSharedGameProperties::*member, float fallback = 0) {
    auto props = QVSharedGameProperties::current();
    return props ? static_cast<float>(((*props).*member).doubleValue(fallback)) : fallback;
}


// Quantities of 0 and 1, and negative ones, take the singular name; the plural starts at 2.
std::string itemName(const QVItemStaticObject& item, std::int32_t quantity) {
    return quantity < 2 ? item.displayName : item.plural;
}

// Builds a plain text entry (format 0), so the sign and number are already part of the string:
// sign "-" and quantity 3 give "-3 " and the plural name. The number is written out in full, not
// shortened as resource amounts are.
platform::Dictionary itemEntry(const char* sign, const platform::Color& color, const QVItemStaticObject& item, std::int32_t quantity) {
    return {{"format", 0}, {"color", qvFloatingColorValue(color)},
            {"value", sign + std::to_string(quantity) + " " + itemName(item, quantity)}};
}

void post(platform::Array entries, const std::shared_ptr<platform::ui::View>& target, std::int32_t alignment, const char* sound) {
    QVBroadcaster::sharedInstance().dispatchEvent(
        std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, std::move(entries), alignment));
    QVAbstractAudio::playFrameworkFriendlySound(sound);
}

// Null when there is no game; a proxy whose event has no target then centres itself on its parent
// view.
std::shared_ptr<platform::ui::View> overlayLayer() {
    auto game = QVGameCommon::sharedInstance();
    return game ? std::static_pointer_cast<platform::ui::View>(game->overlayView()) : nullptr;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVFloatingDialog, XKView, describeQVFloatingDialog)
PLATFORM_CLASS_IMPL(QVFloatingDialogProxy, XKView)

platform::Value qvFloatingColorValue(const platform::Color& c) {
    return platform::Value(platform::Dictionary{{"red", c.red}, {"green", c.green}, {"blue", c.blue}, {"alpha", c.alpha}});
}

// The inverse of qvFloatingColorValue. A missing or non-numeric channel counts as 0 and a missing
// alpha as 1, so a partial colour is still opaque. A value that is no dictionary gives nullopt,
// and the caller keeps the label's own colour.
std::optional<platform::Color> qvFloatingColorFromValue(const platform::Value& v) {
    if (!v.isDictionary()) return std::nullopt;
    auto part = [&](const char* key, double fallback) {
        const platform::Value* p = v.find(key);
        return p && p->isNumber() ? p->doubleValue() : fallback;
    };
    return platform::Color{part("red", 0), part("green", 0), part("blue", 0), part("alpha", 1)};
}

// --- one floating text ---------------------------------------------------------------------------

std::shared_ptr<QVFloatingDialog> QVFloatingDialog::initWithPosition(Point position, const platform::Value& entry, std::int32_t alignment) {
    auto d = create();
    d->applyString("Floating Dialog");
    // The label comes as a configuration key, not as a subview: without this nothing would show.
    if (d->dialogLabel && !d->dialogLabel->superview()) d->addSubview(d->dialogLabel);
    d->riseRate_ = property(&QVSharedGameProperties::floatingTextRiseRate);
    d->fadeStart_ = property(&QVSharedGameProperties::floatingTextFadeStartTime);
    d->fadeTime_ = property(&QVSharedGameProperties::floatingTextFadeTime);
    d->scaleTime_ = property(&QVSharedGameProperties::floatingTextScaleTime);
    d->startScale_ = property(&QVSharedGameProperties::floatingTextStartScale, 1);
    // The size comes from the configuration applied above, so the frame can be read only after
    // applyString.
    const platform::Rect f = d->frame();
    double x = position.x, y = position.y;
    // Alignments other than 0 also centre the text vertically on the position; 0 puts the top left
    // corner there. For a 200 by 40 frame at (0, 0), alignment 2 gives (-200, -20), 1 gives (-100,
    // -20) and 0 leaves (0, 0).
    if (alignment == 2) x -= f.width, y -= f.height / 2;
    else if (alignment != 0) x -= f.width / 2, y -= f.height / 2;
    d->setFrame({x, y, f.width, f.height});
    if (d->dialogLabel) d->dialogLabel->setTextAlignment(alignment);
    // The order matters: startAnim takes the current frame as the start of the rise, so the frame
    // must be final by then.
    d->fill(entry);
    d->startAnim();
    return d;
}

QVFloatingDialog::~QVFloatingDialog() { fadeTimer_.cancel(); }

// An entry that does not fit its format, such as a number under format 0 or a string under formats
// 1 to 3, leaves the label as the layout made it instead of failing.
void QVFloatingDialog::fill(const platform::Value& entry) {
    if (!dialogLabel || !entry.isDictionary()) return;
    // The fallback of -1 lies outside the accepted formats, so an entry without a usable format is
    // dropped rather than taken for plain text, which is 0.
    const std::int64_t format = entry["format"].intValue(-1);
    const platform::Value& value = entry["value"];
    if (format == 0) {
        if (!value.isString()) return;
        dialogLabel->setTitle(platform::uppercaseStringGetter(value.string()));
        if (auto color = qvFloatingColorFromValue(entry["color"])) dialogLabel->setFontColor(*color);
        return;
    }
    if (format < 1 || format > 3 || !value.isNumber()) return;
    const std::string amount = QVUtilsCommon::formattedStringFromResourceAmount(value.doubleValue(), true);
    std::string text;
    // Formats 1 to 3 fix their colour here; a "color" in the entry is read for format 0 only.
    platform::Color color;
    if (format == 1) text = "-" + amount, color = *QVColor::redSecondaryColor();
    else if (format == 2) text = "+" + amount, color = *QVColor::greenTertiaryColor();
    else text = kit::localizeDynamicString("+%1$s XP", {platform::Value(amount)}), color = *QVColor::greenTertiaryColor();
    // The amount is a styled run, and the icon is added as a second run so that it follows the
    // number on the same label.
    auto run = XKTextRun::create();
    xkApplyString(run, "Floating Dialog Text Run");
    run->setFontColor(color);
    run->setText(text);
    dialogLabel->addFormatRun(run);
    if (const platform::Value& image = entry["image"]; image.isString())
        dialogLabel->addFormatRun(XKImageRun::create(XKImage::initWithName(image.string() + ".png")));
}

void QVFloatingDialog::startAnim() {
    setAlpha(1);
    // The rise lasts through both the wait before the fade and the fade time. Its distance is that
    // duration times the rate, so the linear curve moves the text at riseRate_ throughout: with a
    // start of 1, a fade time of 0.5 and a rate of 20, it climbs 30 points. Smaller y is higher on
    // the screen.
    const double total = static_cast<double>(fadeStart_) + fadeTime_;
    const platform::Rect f = frame();
    platform::ui::Animator::shared().animate(total, 0, platform::ui::kAnimationCurveLinear,
                                             [&] { setFrame({f.x, f.y - total * riseRate_, f.width, f.height}); });
    // The timer holds only a weak reference, so a waiting fade does not keep a removed text alive.
    std::weak_ptr<QVFloatingDialog> weak = sharedAs<QVFloatingDialog>();
    fadeTimer_ = platform::SceneTime::loop().after(fadeStart_, [weak] {
        if (auto self = weak.lock()) self->beginFade();
    });
}

void QVFloatingDialog::beginFade() {
    platform::ui::Animator::shared().animate(property(&QVSharedGameProperties::resourceHarvestFloatingTextFadeTime), 0,
                                             platform::ui::kAnimationCurveEaseInOut, [&] { setAlpha(0); });
}

// --- entries -------------------------------------------------------------------------------------

platform::Array QVFloatingDialog::standardEntryArrayWithFormat(std::int32_t format, const platform::Dictionary& values) {
    platform::Array entries;
    for (const auto& [key, amount] : values) {
        // Experience is no resource with an icon; it is held back and added after the loop, so it
        // comes last whatever the dictionary's order.
        if (key == "xp") continue;
        // The test is on the whole part, so 0.9 counts as nothing and gets no line, and negative
        // amounts are dropped as well. The entry itself keeps the amount as it was given.
        if (static_cast<std::int64_t>(amount.doubleValue()) <= 0) continue;
        if (QVResourceTypes::resourceTypeForName(key) == QVResourceType::None) continue;
        entries.push_back(platform::Value(platform::Dictionary{
            {"format", format}, {"image", QVResourceTypes::resourceIconImageNameFromResourceName(key)}, {"value", amount}}));
    }
    // Experience uses format 3 whatever format was asked for, and it only has to be nonzero after
    // truncation.
    if (const platform::Value* xp = values.find("xp"); xp && static_cast<std::int64_t>(xp->doubleValue()) != 0)
        entries.push_back(platform::Value(
            platform::Dictionary{{"format", 3}, {"color", qvFloatingColorValue(*QVColor::greenTertiaryColor())}, {"value", *xp}}));
    return entries;
}

platform::Dictionary QVFloatingDialog::standardEntryForItem(const QVItemStaticObject& item, std::int32_t quantity) {
    return itemEntry("", *QVColor::greenTertiaryColor(), item, quantity);
}

platform::Dictionary QVFloatingDialog::standardEntryForSpentItem(const QVItemStaticObject& item, std::int32_t quantity) {
    return itemEntry("-", *QVColor::redSecondaryColor(), item, quantity);
}

platform::Dictionary QVFloatingDialog::standardEntryForBoostItem(const QVItemStaticObject& item) {
    return {{"format", 0}, {"color", qvFloatingColorValue(*QVColor::greenTertiaryColor())},
            {"value", item.displayName + " " + kit::translateString("ACTIVATED!")}};
}

// --- posting -------------------------------------------------------------------------------------

void QVFloatingDialog::showLoot(const std::optional<QVFloatingLoot>& loot, const std::optional<platform::Dictionary>& resources,
                                const std::shared_ptr<platform::ui::View>& targetView, std::int32_t alignment) {
    // An empty but present resources dictionary passes this check; only the absence of both
    // arguments stops the post.
    if (!loot && !resources) return;
    platform::Array entries;
    if (loot && loot->item) entries.push_back(platform::Value(standardEntryForItem(*loot->item, loot->quantity)));
    if (resources) {
        // The keys arrive as type numbers in text, while the entry builder expects resource names,
        // so the amounts are first gathered under their names. The item's line has already been
        // added and stays on top.
        platform::Dictionary named;
        for (const auto& [key, amount] : *resources) {
            std::int64_t type = 0;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), type);
            // The whole key must be a number: "12" passes, while "12a" and an empty key are
            // skipped. A type without a name is skipped below in the same way.
            if (ec != std::errc() || end != key.data() + key.size()) continue;
            auto name = QVResourceTypes::resourceNameForType(qvResourceTypeFromWire(static_cast<std::int32_t>(type)));
            if (!name) continue;
            named.set(*name, platform::Value(static_cast<long long>(amount.doubleValue())));
        }
        for (auto& e : standardEntryArrayWithFormat(2, named)) entries.push_back(std::move(e));
    }
    post(std::move(entries), targetView ? targetView : overlayLayer(), alignment, "claim_reward.aifc");
}

void QVFloatingDialog::showPurchase(double gold, const std::vector<std::pair<std::shared_ptr<QVItemStaticObject>, std::int32_t>>& items) {
    // Gold goes through the same filter as other resources, so a product worth less than 1 gold
    // adds no gold line and shows just its items.
    platform::Array entries = standardEntryArrayWithFormat(2, platform::Dictionary{{"gold", gold}});
    for (const auto& [item, quantity] : items)
        if (item) entries.push_back(platform::Value(standardEntryForItem(*item, quantity)));
    post(std::move(entries), overlayLayer(), 1, "purchase_hard_currency.aifc");
}

void QVFloatingDialog::showCommerceProduct(const XKCommerceProduct& product) {
    std::vector<std::pair<std::shared_ptr<QVItemStaticObject>, std::int32_t>> items;
    // The gift object names one item: its first key is the item id, its value the quantity.
    platform::Error error;
    const auto gift = product.guildGiftBundleJson.empty() ? std::nullopt : xkDecodeJsonValue(product.guildGiftBundleJson, &error);
    // A gift that is absent, unreadable or empty leaves the item list empty, and the gold is still
    // shown.
    if (gift && gift->isDictionary() && !gift->dictionary().empty()) {
        const auto& [key, amount] = *gift->dictionary().begin();
        std::int32_t id = 0;
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
        if (ec == std::errc() && end == key.data() + key.size() && amount.isNumber()) {
            const double q = amount.doubleValue();
            // Clamps before the cast, because converting a double outside the int32 range is
            // undefined. 5e9 becomes 2147483647, 2.9 becomes 2, and negative values become 0. NaN
            // fails both comparisons and is caught by q != q, which also gives 0.
            const std::int32_t quantity = q >= 2147483647.0 ? 2147483647 : q <= 0 || q != q ? 0 : static_cast<std::int32_t>(q);
            // An id that matches no item adds nothing, so the list holds no null entries from
            // here.
            if (auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(id)) items.emplace_back(std::move(item), quantity);
        }
    }
    showPurchase(static_cast<double>(product.actualAmount()), items);
}

// --- the proxy -----------------------------------------------------------------------------------

std::shared_ptr<QVFloatingDialogProxy> QVFloatingDialogProxy::initWithHUDEvent(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& event) {
    auto p = create();
    p->applyString(p->defaultConfiguration() ? p->defaultConfiguration()->name() : std::string());
    p->hudEvent_ = event;
    // A null event still yields a proxy, with no texts and centre alignment, that runs its timer
    // like any other.
    p->build(event ? event->entries() : platform::Array{}, event ? event->alignment() : 1);
    return p;
}

std::shared_ptr<QVFloatingDialogProxy> QVFloatingDialogProxy::initWithMapEvent(const std::shared_ptr<QVMsgAddMapFloatingOverlayEvent>& event) {
    auto p = create();
    p->applyString(p->defaultConfiguration() ? p->defaultConfiguration()->name() : std::string());
    p->mapEvent_ = event;
    // The alignment is fixed at 1 here, so texts over a hex are centred on its point.
    p->build(event ? event->entries() : platform::Array{}, 1);
    return p;
}

QVFloatingDialogProxy::~QVFloatingDialogProxy() { timer_.cancel(); }

// Stacks the texts 32 points apart around the proxy's own origin, so whoever places the proxy only
// has to move that origin to the target point. Three entries land at -32, 0 and 32, two at -16 and
// 16, and a single one at 0.
void QVFloatingDialogProxy::build(const platform::Array& entries, std::int32_t alignment) {
    // Kept as a double because the offsets of the upper texts are negative, which the unsigned
    // size type could not hold.
    const double n = static_cast<double>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto d = QVFloatingDialog::initWithPosition({0, 32.0 * static_cast<double>(i) - 32.0 * (n - 1) / 2}, entries[i], alignment);
        dialogs_.push_back(d);
        addSubview(d);
    }
    isFinished_ = false;
    // The proxy holds the timer and the timer knows the proxy only weakly, so the two do not keep
    // each other alive.
    std::weak_ptr<QVFloatingDialogProxy> weak = sharedAs<QVFloatingDialogProxy>();
    timer_ = platform::SceneTime::loop().after(property(&QVSharedGameProperties::resourceHarvestInterval), [weak] {
        if (auto self = weak.lock()) self->timerEventDidComplete();
    });
}

void QVFloatingDialogProxy::timerEventDidComplete() {
    // The parent view may own the last reference, so this one keeps the proxy alive until
    // removeFromSuperview has returned. The flag is set first, so code that runs during the
    // removal already sees a finished proxy.
    auto self = sharedAs<QVFloatingDialogProxy>();
    isFinished_ = true;
    removeFromSuperview();
}

void QVFloatingDialogProxy::updateHUDPosition() {
    const platform::Rect f = frame();
    auto target = hudEvent_ ? hudEvent_->targetView() : nullptr;
    auto parent = superview();
    if (target) {
        const platform::Rect b = target->bounds();
        // The target may sit anywhere in the view tree, so its centre is converted into the
        // parent's coordinates, the space in which the proxy's frame is measured. The point
        // becomes the proxy's origin, not its centre, because build spreads the texts around that
        // origin.
        const Point c = target->convertPoint({b.x + b.width / 2, b.y + b.height / 2}, parent.get());
        setFrame({c.x, c.y, f.width, f.height});
    } else if (parent) {
        // The target is gone: float over the middle of the layer instead.
        const platform::Rect b = parent->bounds();
        setFrame({b.x + b.width / 2, b.y + b.height / 2, f.width, f.height});
    } else {
        setFrame({f.width / 2, f.height / 2, f.width, f.height});
    }
}

Point QVFloatingDialogProxy::worldPointForHex(std::int32_t x, std::int32_t y) {
    // Each row shifts by half a hex, and dividing by 2.0 keeps that half for odd rows. Dividing by
    // 0.02 is the same as multiplying by 50. Hex (2, 3) gives x = 3.5 * 100 = 350 and y = 3 *
    // 0.866 * 50, about 129.9.
    return {(x + y / 2.0) * 100.0, y * 0.8660254037844386 / 0.02};
}

namespace {
// One converter is shared by all proxies; while it is empty, the camera's own conversion applies.
std::function<Point(Point)>& worldToScreenOverride() {
    static std::function<Point(Point)> convert;
    return convert;
}
}  // namespace

void QVFloatingDialogProxy::setWorldToScreenPos(std::function<Point(Point)> convert) { worldToScreenOverride() = std::move(convert); }

Point QVFloatingDialogProxy::worldToScreenPos(Point world) {
    if (const auto& convert = worldToScreenOverride()) return convert(world);
    // The camera at zoom 1: its position (a plane point) lies at the centre of the screen.
    auto game = QVGameCommon::sharedInstance();
    auto camera = game ? game->camera() : nullptr;
    // Without a game or camera there is nothing to measure against, and the world point is
    // returned unchanged.
    if (!camera) return world;
    const auto at = camera->position();
    // The camera's position is in unscaled plane units, so it takes the same factors of 100 and 50
    // as worldPointForHex before the two are subtracted. A camera at (3.5, 2.598) looks straight
    // at hex (2, 3), which then lands at half the screen's width and height.
    return {world.x - at.x * 100.0 + camera->screenWidth() / 2.0, world.y - at.y * 50.0 + camera->screenHeight() / 2.0};
}

void QVFloatingDialogProxy::updateMapPosition() {
    // A proxy made from a HUD event has no hex and is left where it is.
    if (!mapEvent_) return;
    // The result holds for the camera's position at this moment, so the call has to be repeated
    // when the camera moves if the texts are to stay over their hex.
    const Point screen = worldToScreenPos(worldPointForHex(mapEvent_->hexX(), mapEvent_->hexY()));
    const platform::Rect f = frame();
    setFrame({screen.x, screen.y, f.width, f.height});
}
