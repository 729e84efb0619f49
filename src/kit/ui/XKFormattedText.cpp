/*
 * Builds one attributed string from an ordered list of text and image runs, and reports when a run
 * changes. A run's setters post a notification through didUpdate; the formatted text that holds
 * the run observes it and posts its own, naming the run. To build the string, each run in turn
 * appends its text with its own copy of the caller's attributes. Notifications and tap attributes
 * rely on shared ownership, so runs and texts should be made through create.
 */
#include "kit/ui/XKFormattedText.h"

#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKShadow.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtils.h"

namespace {
// Unknown names count as no underline. The number is kept as an int in underlineStyle and cast to
// the engine's style when the run is appended.
int underlineForString(const std::string& s) {
    return s == "none" ? 0 : s == "single" ? 1 : s == "thick" ? 2 : s == "double" ? 9 : 0;
}

void describeFormatRun(platform::ClassInfo& i) {
    using R = XKFormatRun;
    i.addProperty(xk::makeProperty<R, std::string>("text", [](const R& r) { return r.text(); },
                                                   [](R& r, std::string t) { r.setText(t); }));
    i.addProperty(xk::makeProperty<R, bool>("hidden", [](const R& r) { return r.hidden(); }, [](R& r, bool h) { r.setHidden(h); }));
    i.addProperty(xk::makeProperty<R, unsigned>("state", [](const R& r) { return r.state(); },
                                                [](R& r, unsigned s) { r.setState(s); }));
    // The two configurations live in the table that setState looks up, under state 0 for normal
    // and 1 for highlighted.
    i.addProperty(xk::makeProperty<R, XKConfigurationPtr>(
        "normalConfiguration", [](const R& r) { return r.configurationForState(0); },
        [](R& r, XKConfigurationPtr c) { r.setConfigurationForState(c, 0); }));
    i.addProperty(xk::makeProperty<R, XKConfigurationPtr>(
        "highlightedConfiguration", [](const R& r) { return r.configurationForState(1); },
        [](R& r, XKConfigurationPtr c) { r.setConfigurationForState(c, 1); }));
    XK_PROPERTY(i, R, selectedConfiguration);
    XK_PROPERTY(i, R, selectable);
}

void describeTextRun(platform::ClassInfo& i) {
    using R = XKTextRun;
    i.addProperty(xk::makeProperty<R, std::shared_ptr<XKFont>>("font", [](const R& r) { return r.font(); },
                                                               [](R& r, std::shared_ptr<XKFont> f) { r.setFont(std::move(f)); }));
    i.addProperty(xk::makeProperty<R, std::optional<platform::Color>>(
        "fontColor", [](const R& r) { return r.fontColor(); }, [](R& r, std::optional<platform::Color> c) { r.setFontColor(c); }));
    XK_PROPERTY(i, R, gradient);
    XK_PROPERTY(i, R, underlineStyle);
    i.addMethod("underlineStyleForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(underlineForString(args.empty() ? std::string() : args[0].stringValue()));
    });
    // Write-only in effect: the key is translated at once and not kept, so reading answers an
    // empty string.
    i.addProperty(xk::makeProperty<R, std::string>("localizableText", [](const R&) { return std::string(); },
                                                   [](R& r, std::string k) { r.setLocalizableText(k); }));
}

void describeImageRun(platform::ClassInfo& i) {
    using R = XKImageRun;
    i.addProperty(xk::makeProperty<R, std::shared_ptr<XKImage>>("image", [](const R& r) { return r.image(); },
                                                                [](R& r, std::shared_ptr<XKImage> m) { r.setImage(std::move(m)); }));
    i.addProperty(xk::makeProperty<R, float>("scale", [](const R& r) { return r.scale(); }, [](R& r, float s) { r.setScale(s); }));
    i.addProperty(xk::makeProperty<R, float>("glyphPadding", [](const R& r) { return r.glyphPadding(); },
                                             [](R& r, float p) { r.setGlyphPadding(p); }));
    i.addProperty(xk::wrappedProperty("offset", &R::offset));
}

void describeFormattedText(platform::ClassInfo& i) {
    using T = XKFormattedText;
    // Configured runs go through addFormatRun, so that they are observed like those added in code.
    i.addProperty(xk::adderProperty("formatRuns", &T::addFormatRun));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKFormatRun, XKObject, describeFormatRun)
PLATFORM_CLASS_IMPL_WITH(XKTextRun, XKFormatRun, describeTextRun)
PLATFORM_CLASS_IMPL_WITH(XKImageRun, XKFormatRun, describeImageRun)
PLATFORM_CLASS_IMPL_WITH(XKFormattedText, XKObject, describeFormattedText)

// --- format runs ---------------------------------------------------------------------------------

void XKFormatRun::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    didUpdate();
}

void XKFormatRun::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    didUpdate();
}

// An equal state is not skipped, so setting it again applies its configuration again. A state
// without a configuration leaves the run with the values it has, but the update is still posted.
void XKFormatRun::setState(unsigned state) {
    state_ = state;
    if (auto c = configurationForState(state)) xkSetConfiguration(shared_from_this(), c);
    didUpdate();
}

XKConfigurationPtr XKFormatRun::configurationForState(unsigned state) const {
    auto it = stateConfigurations_.find(state);
    return it == stateConfigurations_.end() ? nullptr : it->second;
}

// Null removes the entry. Nothing is applied here, so a configuration for the current state takes
// effect at the next setState.
void XKFormatRun::setConfigurationForState(const XKConfigurationPtr& configuration, unsigned state) {
    if (configuration) stateConfigurations_[state] = configuration;
    else stateConfigurations_.erase(state);
}

// Locking the weak reference gives null inside a constructor or for a run no shared_ptr owns,
// where shared_from_this would throw.
void XKFormatRun::didUpdate() {
    // Only a shared run can be observed.
    if (auto self = weak_from_this().lock()) platform::NotificationCenter::defaultCenter().post(kXKFormatRunDidUpdateNotification, self);
}

void XKFormatRun::sendActionToTarget() {
    if (auto t = target.lock()) t->formatRunWasTapped(*this);
}

// The target is told first and so still sees the state the run had during the tap. The run must
// outlive that callback, because its state is set afterwards.
void XKFormatRun::endTap() {
    sendActionToTarget();
    setState(selectable ? 4 : 0);
}

// Works on a copy, so that what one run adds does not reach the runs after it. A tappable run puts
// a reference to itself on its text, which ties a place in the string back to the run.
platform::ui::TextAttributes XKFormatRun::baseAttributes(const platform::ui::TextAttributes* attributes) {
    platform::ui::TextAttributes a = attributes ? *attributes : platform::ui::TextAttributes{};
    if (isTappable()) a.custom[kXKFormatRunKey] = XKFormatRunRef{std::static_pointer_cast<XKFormatRun>(shared_from_this())};
    return a;
}

// The range counts bytes, not characters. Appending "5" to a string holding "Pay " returns {4, 1};
// a hidden or empty run returns {4, 0} and leaves the string alone.
XKTextRange XKFormatRun::appendToAttributedString(platform::ui::AttributedString& string,
                                                   const platform::ui::TextAttributes* attributes, float) {
    const std::size_t at = string.string().size();
    if (hidden_ || text_.empty()) return {at, 0};
    string.append(text_, baseAttributes(attributes));
    return {at, text_.size()};
}

// --- text runs -----------------------------------------------------------------------------------

std::shared_ptr<XKTextRun> XKTextRun::create(const std::string& text, std::optional<platform::Color> color) {
    auto run = create();
    run->setText(text);
    run->fontColor_ = color;
    return run;
}

// Compares the pointers, not name and size: another font object with equal values still posts an
// update, while changing the size of the font already set posts none.
void XKTextRun::setFont(std::shared_ptr<XKFont> font) {
    if (font == font_) return;
    font_ = std::move(font);
    didUpdate();
}

void XKTextRun::setFontColor(std::optional<platform::Color> color) {
    if (color == fontColor_) return;
    fontColor_ = color;
    didUpdate();
}

void XKTextRun::setLocalizableText(const std::string& key) { setText(kit::translateString(key)); }

void XKTextRun::setLocalizableText(const std::string& key, const std::vector<std::string>& tokens,
                                   const std::vector<std::string>& strings) {
    std::string text = kit::translateString(key);
    // Pairs are replaced one after another up to the end of the shorter list, so a later token is
    // also found in text put in by an earlier one. With tokens A, B and strings B, C, "A B"
    // becomes "B B" and then "C C".
    for (std::size_t i = 0; i < tokens.size() && i < strings.size(); ++i) text = platform::replaceAll(text, tokens[i], strings[i]);
    setText(text);
}

XKTextRange XKTextRun::appendToAttributedString(platform::ui::AttributedString& string,
                                                 const platform::ui::TextAttributes* attributes, float scale) {
    const std::size_t at = string.string().size();
    if (hidden() || text().empty()) return {at, 0};
    platform::ui::TextAttributes a = baseAttributes(attributes);
    // A gradient or underline shows only on runs that set their own font or colour.
    if (font_ || fontColor_) {
        // The scale is applied just to the run's own font, for example 24 points at 0.5 gives 12.
        // A run without one takes the font in the passed attributes as it is.
        if (font_) a.font = font_->createFontRefWithScale(scale);
        if (fontColor_) a.color = *fontColor_;
        if (gradient) a.custom[kXKGradientAttributeName] = gradient;
        if (underlineStyle != 0) a.underline = static_cast<platform::ui::UnderlineStyle>(underlineStyle);
    }
    string.append(text(), a);
    return {at, text().size()};
}

// --- image runs ----------------------------------------------------------------------------------

XKImageRun::XKImageRun() { setTextWithoutUpdate(" "); }

XKImageRun::~XKImageRun() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<XKImageRun> XKImageRun::create(std::shared_ptr<XKImage> image) {
    auto run = create();
    run->setImage(std::move(image));
    return run;
}

// The download check runs even when the image is the same, so setting it again picks up a
// replacement download that has begun since. This needs a run owned by a shared_ptr.
void XKImageRun::setImage(std::shared_ptr<XKImage> image) {
    if (image != image_) {
        auto& center = platform::NotificationCenter::defaultCenter();
        // Ends the watch on the old image before it is swapped, or its updates would still be
        // reported as changes of this run.
        center.removeObserver(this, kImageUpdatedNotification);
        image_ = std::move(image);
        didUpdate();
    }
    if (image_ && image_->currentlyDownloadingReplacementImage()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        // Removing first keeps a repeated call from registering twice and posting each update
        // twice.
        center.removeObserver(this, kImageUpdatedNotification);
        // The handler holds the run weakly, so that the registration does not keep the run alive.
        std::weak_ptr<XKImageRun> weak = sharedAs<XKImageRun>();
        center.addObserver(
            shared_from_this(), kImageUpdatedNotification,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->didUpdate();
            },
            image_);
    }
}

void XKImageRun::setScale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    didUpdate();
}

void XKImageRun::setGlyphPadding(float padding) {
    if (padding == glyphPadding_) return;
    glyphPadding_ = padding;
    didUpdate();
}

float XKImageRun::glyphWidth() const {
    if (!image_) return glyphPadding_;
    // A picture drawn for a denser screen (the "@2x" one) counts its pixels: the run takes its points.
    const auto picture = image_->image();
    const float density = picture && picture->scale() > 1 ? static_cast<float>(picture->scale()) : 1.0f;
    // The padding is not scaled. A picture 64 pixels wide at density 2, with run scale 0.5 and
    // padding 4, gives 4 + 64 / 2 * 0.5 = 20.
    return glyphPadding_ + image_->size().width / density * scale_;
}

// The scale is stored directly, since setScale would post a change while the text is being built.
// It is stored before glyphWidth reads it, and even when the run is hidden.
XKTextRange XKImageRun::appendToAttributedString(platform::ui::AttributedString& string,
                                                  const platform::ui::TextAttributes* attributes, float scale) {
    // The image follows the label's typesetting scale, whatever was configured.
    scale_ = scale;
    const std::size_t at = string.string().size();
    if (hidden() || text().empty()) return {at, 0};
    platform::ui::TextAttributes a = baseAttributes(attributes);
    // The constructor gives the run a single space as its text. That one character gets past the
    // empty check and carries the picture's width, ascent and descent in the line.
    a.inlineImage = platform::ui::InlineImage{glyphWidth(), ascender(), descender()};
    // Held weakly, so the string does not own the run; a reader has to lock the pointer and cope
    // with null.
    a.custom[kXKImageRunAttributeName] = std::weak_ptr<XKImageRun>(sharedAs<XKImageRun>());
    string.append(text(), a);
    return {at, text().size()};
}

// --- formatted text ------------------------------------------------------------------------------

XKFormattedText::~XKFormattedText() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Null is ignored. Adding posts no update itself, so whoever adds a run to a text already on show
// must refresh it. Afterwards a change such as setText on the run reaches observers of this text
// through the handler below.
void XKFormattedText::addFormatRun(const std::shared_ptr<XKFormatRun>& run) {
    if (!run) return;
    formatRuns_.push_back(run);
    std::weak_ptr<XKFormattedText> weak = sharedAs<XKFormattedText>();
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), kXKFormatRunDidUpdateNotification,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            platform::NotificationCenter::defaultCenter().post(kXKFormattedTextDidUpdateNotification, self,
                                                               platform::Dictionary{{kXKFormatRunNotificationKey, platform::Value(n.sender)}});
        },
        run);
}

// Runs appear in the order they were added. Building also stores the scale in the image runs, so
// the last scale used here is the one they keep.
platform::ui::AttributedString XKFormattedText::attributedString(const platform::ui::TextAttributes* attributes, float scale) const {
    platform::ui::AttributedString out;
    for (const auto& run : formatRuns_) run->appendToAttributedString(out, attributes, scale);
    return out;
}
