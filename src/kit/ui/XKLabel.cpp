/*
 * Lays out and paints a block of styled text and turns taps on linked runs into actions. Setters
 * only discard stale stages: layoutSubviews rebuilds the attributed string and then the lines, and
 * drawRect paints them, so nothing is drawn until a layout has run. Painting also records where
 * tappable runs landed, and hitTest and touchesBegan rely on those rectangles. The reframing_ flag
 * stops layout from invalidating itself when it resizes the view. The static measuring functions
 * work apart from this state, and the hyperlink run factory is shared by the whole process behind
 * a mutex.
 */
#include "kit/ui/XKLabel.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <mutex>

#include "kit/DynamicStrings.h"
#include "kit/UIDeviceHardware.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKImage.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtils.h"
#include "platform/ui/Text.h"

namespace pui = platform::ui;

namespace {
// A function-local static is built on first use, so a factory can be installed even while other
// static objects are still being initialised.
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
XKHyperlinkRunFactory& factorySlot() {
    static XKHyperlinkRunFactory f;
    return f;
}

std::vector<std::shared_ptr<XKTextRun>> hyperlinkRuns(const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target) {
    XKHyperlinkRunFactory f;
    {
        // The factory is copied under the lock and called after it is released. A factory that
        // calls xkSetHyperlinkRunFactory itself therefore does not deadlock, and a slow one does
        // not block other threads.
        std::lock_guard lock(factoryMutex());
        f = factorySlot();
    }
    if (f) return f(text, target);
    return {XKTextRun::create(text)};
}

void describeLabel(platform::ClassInfo& i) {
    using L = XKLabel;
    i.addProperty(xk::makeProperty<L, std::string>("title", [](const L& l) { return l.title(); },
                                                   [](L& l, std::string t) { l.setTitle(t); }));
    // The translation key is not kept, since setLocalizableTitle stores only the translated text;
    // reading this key therefore gives an empty string.
    i.addProperty(xk::makeProperty<L, std::string>("localizableTitle", [](const L&) { return std::string(); },
                                                   [](L& l, std::string k) { l.setLocalizableTitle(k); }));
    i.addProperty(xk::makeProperty<L, std::shared_ptr<XKFont>>("font", [](const L& l) { return l.font(); },
                                                               [](L& l, std::shared_ptr<XKFont> f) { l.setFont(std::move(f)); }));
    i.addProperty(xk::makeProperty<L, std::optional<platform::Color>>(
        "fontColor", [](const L& l) { return l.fontColor(); }, [](L& l, std::optional<platform::Color> c) { l.setFontColor(c); }));
    i.addProperty(xk::makeProperty<L, std::shared_ptr<XKGradient>>(
        "gradient", [](const L& l) { return l.gradient(); }, [](L& l, std::shared_ptr<XKGradient> g) { l.setGradient(std::move(g)); }));
    i.addProperty(xk::makeProperty<L, float>("maxWidth", [](const L& l) { return l.maxWidth(); }, [](L& l, float w) { l.setMaxWidth(w); }));
    i.addProperty(xk::makeProperty<L, unsigned>("maxLines", [](const L& l) { return l.maxLines(); },
                                                [](L& l, unsigned n) { l.setMaxLines(n); }));
    i.addProperty(xk::makeProperty<L, int>("textAlignment", [](const L& l) { return l.textAlignment(); },
                                           [](L& l, int a) { l.setTextAlignment(a); }));
    i.addProperty(xk::makeProperty<L, float>("lineSpacing", [](const L& l) { return l.lineSpacing(); },
                                             [](L& l, float s) { l.setLineSpacing(s); }));
    XK_PROPERTY(i, L, kerning);
    XK_PROPERTY(i, L, underlineStyle);
    i.addProperty(xk::makeProperty<L, std::shared_ptr<XKFormattedText>>(
        "formattedText", [](const L& l) { return l.formattedText(); },
        [](L& l, std::shared_ptr<XKFormattedText> t) { l.setFormattedText(std::move(t)); }));
    i.addProperty(xk::makeProperty<L, std::vector<std::shared_ptr<XKFormatRun>>>(
        "formatRuns", [](const L& l) { return l.formatRuns(); },
        [](L& l, std::vector<std::shared_ptr<XKFormatRun>> runs) { l.setFormatRuns(runs); }));
    // Read-only keys: a configuration cannot set them.
    i.addProperty(xk::makeProperty<L, std::shared_ptr<XKAttributedStringValue>>(
        "attributedString",
        [](const L& l) {
            // The caller gets a copy, so a later typesetting pass that resets the label's own
            // string does not change the object handed out.
            const auto& string = l.attributedString();
            return string ? std::make_shared<XKAttributedStringValue>(*string) : nullptr;
        },
        nullptr));
    i.addProperty(xk::makeProperty<L, float>("shadowMargin", [](const L& l) { return l.shadowMargin(); }, nullptr));
    i.addProperty(xk::makeProperty<L, std::string>("cacheKey", [](const L& l) { return l.cacheKey(); },
                                                   [](L& l, const std::string& k) { l.setCacheKey(k); }));
    i.addProperty(xk::makeProperty<L, int>("minimumDevice", [](const L& l) { return l.minimumDevice(); },
                                           [](L& l, int d) { l.setMinimumDevice(d); }));
    // A call without arguments is treated as an empty string, which the alignment and underline
    // converters map to 0.
    auto arg = [](const std::vector<platform::Value>& args) { return args.empty() ? std::string() : args[0].stringValue(); };
    i.addMethod("textAlignmentForString:", [arg](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(XKLabel::textAlignmentForString(arg(args)));
    });
    i.addMethod("underlineStyleForString:", [arg](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(XKLabel::underlineStyleForString(arg(args)));
    });
    i.addMethod("minimumDeviceForString:", [arg](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(UIDeviceHardware::deviceTypeForPlatformString(arg(args)));
    });
}

pui::TextStyle styleOf(const XKFont& font) {
    pui::TextStyle style;
    style.font = font.UIFont();
    style.numberOfLines = 0;
    return style;
}

// Without a precision, to_chars writes the shortest text that reads back as the same value, so
// 200.0 gives "200" and 0.5 gives "0.5". It adds no terminating zero, so the end pointer sets the
// length; 32 bytes hold any double in this form.
std::string shortestText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKLabel, XKView, describeLabel)
PLATFORM_CLASS_IMPL(XKHappyLabel, XKLabel)
PLATFORM_CLASS_IMPL(XKAttributedStringValue, platform::Object)

void xkSetHyperlinkRunFactory(XKHyperlinkRunFactory factory) {
    // Calls already in progress keep using their own copy of the old factory. Passing an empty
    // function brings back the single plain run.
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

XKLabel::XKLabel(const Rect& frame) : XKView(frame) {
    setBackgroundColor({0, 0, 0, 0});
    // Glows, shadows and inline images may reach past the frame, so the label does not clip.
    // Interaction is switched on because hitTest refuses every point without it.
    setClipsToBounds(false);
    setUserInteractionEnabled(true);
    setDrawsOwnContent(true);
}

XKLabel::~XKLabel() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// lines() returns a reference, so it needs an empty vector that outlives the call when no lines
// exist.
const std::vector<pui::TextLine>& XKLabel::noLines() {
    static const std::vector<pui::TextLine> none;
    return none;
}

// --- keys ----------------------------------------------------------------------------------------

const std::string& XKLabel::title() const { return title_ ? *title_ : name(); }

void XKLabel::setTitle(const std::optional<std::string>& title) {
    // Setting the same title again keeps the finished layout. A real change also renews the fetch
    // key, because the title is part of it.
    if (title == title_) return;
    title_ = title;
    updateCacheFetchKey();
    setNeedsTypesetting();
}

void XKLabel::setLocalizableTitle(const std::string& key) { setTitle(kit::translateString(key)); }

void XKLabel::setLocalizableTitle(const std::string& key, const std::vector<std::string>& tokens,
                                  const std::vector<std::string>& strings) {
    std::string text = kit::translateString(key);
    // Tokens are replaced one after another, so a later token also matches text put in by an
    // earlier one: with tokens A, B and strings B, x, an A ends up as x. Tokens without a matching
    // string stay in the text.
    for (std::size_t i = 0; i < tokens.size() && i < strings.size(); ++i) text = platform::replaceAll(text, tokens[i], strings[i]);
    setTitle(text);
}

void XKLabel::setFontColor(std::optional<platform::Color> color) {
    fontColor_ = color;
    setNeedsTypesetting();
}

void XKLabel::setGradient(std::shared_ptr<XKGradient> gradient) {
    gradient_ = std::move(gradient);
    setNeedsDisplay();
}

void XKLabel::setMaxWidth(float width) {
    maxWidth_ = width;
    setNeedsTypesetting();
}

void XKLabel::setMaxLines(unsigned lines) {
    maxLines_ = lines;
    setNeedsTypesetting();
}

void XKLabel::setTextAlignment(int alignment) {
    textAlignment_ = alignment;
    setNeedsTypesetting();
}

void XKLabel::setLineSpacing(float spacing) {
    lineSpacing_ = spacing;
    // Spacing affects only where lines are placed, so the attributed string and the typesetter are
    // kept and just the lines are rebuilt.
    setNeedsReframing();
}

void XKLabel::setMinimumDevice(int device) {
    minimumDevice_ = device;
    setNeedsTypesetting();
}

void XKLabel::setFormattedText(std::shared_ptr<XKFormattedText> text) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observation is tied to one formatted text object, so the old one must be unregistered
    // before the pointer is replaced; otherwise its updates would still invalidate this label.
    if (formattedText_) center.removeObserver(this, kXKFormattedTextDidUpdateNotification, formattedText_.get());
    formattedText_ = std::move(text);
    if (!formattedText_) return;
    // The callback holds a weak pointer, so the registration's closure does not keep the label
    // alive. Because shared_from_this is used, the label must already be owned by a shared_ptr,
    // which rules out calling this with a text from a constructor.
    std::weak_ptr<XKLabel> weak = sharedAs<XKLabel>();
    center.addObserver(
        shared_from_this(), kXKFormattedTextDidUpdateNotification,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->setNeedsTypesetting();
        },
        formattedText_);
}

std::vector<std::shared_ptr<XKFormatRun>> XKLabel::formatRuns() const {
    return formattedText_ ? formattedText_->formatRuns() : std::vector<std::shared_ptr<XKFormatRun>>{};
}

void XKLabel::setFormatRuns(const std::vector<std::shared_ptr<XKFormatRun>>& runs) {
    // Without a formatted text the runs are dropped; addFormatRun is the call that creates one on
    // demand.
    if (formattedText_) formattedText_->setFormatRuns(runs);
}

void XKLabel::addFormatRun(const std::shared_ptr<XKFormatRun>& run) {
    if (!formattedText_) setFormattedText(XKFormattedText::create());
    formattedText_->addFormatRun(run);
    setNeedsTypesetting();
}

void XKLabel::removeFormatRuns() {
    setFormattedText(nullptr);
    setNeedsTypesetting();
}

void XKLabel::setAttributedString(pui::AttributedString string) {
    // The string is put in place as if it had been built, so layoutSubviews skips its own build.
    // It lasts until the next setNeedsTypesetting, which discards it and goes back to the
    // formatted text or title. The typesetter belongs to the old string and has to go with it.
    attributed_ = std::move(string);
    typesetter_.reset();
    setNeedsReframing();
}

void XKLabel::setCacheKey(const std::string& key) {
    if (key == cacheKey_) return;
    cacheKey_ = key;
    updateCacheFetchKey();
}

void XKLabel::updateCacheFetchKey() {
    // An empty cache key means no caching, and drawRect tests the same condition.
    if (cacheKey_.empty()) {
        cacheFetchKey_.clear();
        return;
    }
    // A parent that is not an XKView counts as state 0. For cache key "menu", title "Play", state
    // 0, no parent and a 200 by 54 label the result is "menu - Play 0 0 {200, 54}". Font, colour
    // and shadows are not part of it, so labels that share a cache key must look alike in those
    // respects. The key is a snapshot, renewed only by setTitle, setCacheKey and genFetchKey.
    const auto parent = std::dynamic_pointer_cast<const XKView>(superview());
    const Rect b = bounds();
    cacheFetchKey_ = cacheKey_ + " - " + title() + " " + std::to_string(state()) + " " + std::to_string(parent ? parent->state() : 0) +
                     " {" + shortestText(b.width) + ", " + shortestText(b.height) + "}";
}

float XKLabel::shadowMargin() const {
    // The effects overlap around the same glyphs, so the largest margin is enough: margins of 3
    // and 5 give 5, not 8. The inner shadow is not counted.
    float m = 0;
    if (dropShadow) m = std::max(m, dropShadow->margin());
    if (outerGlow) m = std::max(m, outerGlow->margin());
    for (const auto& s : extraShadows)
        if (s) m = std::max(m, s->margin());
    return m;
}

// --- invalidation --------------------------------------------------------------------------------

void XKLabel::setNeedsTypesetting() {
    // While typeset runs it is reading the string and typesetter that this would destroy, so the
    // request is logged and dropped. Otherwise this is the deepest invalidation: it discards the
    // string, the typesetter and, through setNeedsReframing, the lines.
    if (reframing_) {
        platform::logWarning("setNeedsTypesetting called while reframing!");
        return;
    }
    attributed_.reset();
    typesetter_.reset();
    setNeedsReframing();
}

void XKLabel::setNeedsReframing() {
    if (reframing_) {
        platform::logWarning("setNeedsReframing called while reframing!");
        return;
    }
    // Lines, origins and run rectangles describe the same layout and are dropped together. Until
    // the next draw, hitTest finds no runs and the label takes no touches.
    lines_.reset();
    origins_.clear();
    runRects_.clear();
    setNeedsLayout();
}

void XKLabel::frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) {
    XKView::frameOrTransformDidChange(oldSize, transformChanged);
    // typeset changes the size itself, and the flag keeps such a change from throwing away the
    // lines being made.
    if (!reframing_) setNeedsReframing();
}

// --- typesetting ---------------------------------------------------------------------------------

void XKLabel::buildAttributedString(float scale) {
    // The scale goes into the font, so shrinking means building the whole string again. The
    // typesetter is dropped because it was made from the previous string.
    scale_ = scale;
    typesetter_.reset();
    const std::shared_ptr<XKFont> font = font_ ? font_ : XKFont::defaultFont();
    pui::TextAttributes base;
    base.font = font->createFontRefWithScale(scale);
    base.color = fontColor_.value_or(platform::Color{0, 0, 0, 1});
    base.kerning = kerning;
    if (underlineStyle != 0) base.underline = static_cast<pui::UnderlineStyle>(underlineStyle);
    if (gradient_) base.custom[kXKGradientAttributeName] = gradient_;
    // Formatted text wins over the title, with the base attributes passed along for it. An empty
    // title leaves no string at all, so layoutSubviews skips typeset and drawRect has nothing to
    // draw.
    if (formattedText_) attributed_ = formattedText_->attributedString(&base, scale);
    else if (!title().empty()) attributed_ = pui::AttributedString(title(), base);
    else attributed_.reset();
}

void XKLabel::layoutSubviews() {
    XKView::layoutSubviews();
    if (!attributed_) buildAttributedString(1);
    if (!lines_ && attributed_) {
        // The flag covers exactly the typeset call, in which the label may resize itself. The
        // string must exist first, since typeset dereferences it without a check.
        reframing_ = true;
        typeset();
        reframing_ = false;
    }
    setNeedsDisplay();
}

void XKLabel::typeset() {
    if (!typesetter_) typesetter_ = std::make_unique<pui::Typesetter>(*attributed_, 1);
    // A is the width open to text: the shadow margin on both sides and 8 points of padding are
    // taken off. A 200 point label with a margin of 3 leaves 186.
    const double m = shadowMargin();
    const double W = bounds().width;
    const double A = W - 2 * m - 8;
    const std::size_t length = attributed_->string().size();
    auto whole = [&](const pui::Typesetter& ts) { return ts.createLine(0, length); };
    const double N = std::ceil(whole(*typesetter_).width);

    // The widest word.
    double V = 0;
    {
        // Words are measured by the distance between offsets in the unbroken line. A word that
        // ends the text uses N as its end, which is rounded up, so it may come out up to a point
        // too wide but not too narrow.
        const pui::Typesetter& ts = *typesetter_;
        std::size_t i = 0;
        while (i < length) {
            while (i < length && ts.isWhitespaceAt(i)) ++i;
            if (i >= length) break;
            const std::size_t start = i;
            while (i < length && !ts.isWhitespaceAt(i)) ++i;
            const double end = i < length ? ts.offsetOf(0, i) : N;
            V = std::max(V, end - ts.offsetOf(0, start));
        }
    }

    // D is the width the text needs, and A / D later becomes the shrink factor. One line needs its
    // full width N. With no line limit D is at most A, so such text wraps and is never shrunk.
    double D;
    if (maxLines_ == 1) {
        D = std::max(A, N);
    } else if (maxLines_ == 0) {
        D = std::min(A, V);
    } else {
        // Bisects for the narrowest width at which the text takes no more than maxLines_ lines,
        // starting no lower than the widest word so that words stay whole. With A 100, V 80, N 400
        // and two lines allowed, the first try is 250; if that fits, high becomes 250 and the next
        // try is 175. The search stops within 2 points and takes high, the side that fits.
        double low = std::max(A, V), high = N;
        while (high - low > 2) {
            const double mid = (low + high) / 2;
            unsigned count = 0;
            for (std::size_t pos = 0; pos < length && count <= maxLines_;) {
                const std::size_t next = typesetter_->suggestLineBreak(pos, mid);
                // A break position that does not advance would loop forever, so counting stops
                // there.
                if (next <= pos) break;
                pos = next;
                ++count;
            }
            if (count > maxLines_) low = mid;
            else high = mid;
        }
        D = std::ceil(high);
    }

    // A label that sizes itself, or has no width beyond its margins, takes the width the text
    // needs instead of shrinking it. This reverses the sum for A: with margin 3, a one-line text
    // of 240 gives 254. As D is at least A for one line, a label already 200 wide does not get
    // narrower for a text of 120.
    if (sizesToFit() || W <= 2 * m) {
        setSize({static_cast<float>(2 * m + D + 8), static_cast<float>(bounds().height)});
    } else {
        // Only a positive, finite factor below 1 shrinks: no room (A ≤ 0) or no text (D = 0)
        // leaves the text as it is.
        const double ratio = A / D;
        if (std::isfinite(ratio) && ratio > 0 && ratio < 1) {
            buildAttributedString(static_cast<float>(ratio));
            // The rebuild starts from the formatted text or title and may leave no string. lines_
            // then stays unset, and drawRect returns early.
            if (!attributed_) return;
            typesetter_ = std::make_unique<pui::Typesetter>(*attributed_, 1);
        }
    }

    // The bounds are read again because setSize may have changed them. The line width keeps the 8
    // points that A left out, which gives text fitted to A some slack before it wraps.
    const Rect b = bounds();
    const double lineWidth = b.width - 2 * m;
    // Alignment 1 centres and 2 sets the text to the right; any other value, 0 included, sets it
    // to the left.
    const double flush = textAlignment_ == 1 ? 0.5 : textAlignment_ == 2 ? 1.0 : 0.0;
    const std::size_t len = attributed_->string().size();
    std::vector<pui::TextLine> lines;
    origins_.clear();
    textHeight_ = 0;
    for (std::size_t pos = 0; pos < len;) {
        // A single-line label takes the whole string as one line, even if it is wider than the
        // frame.
        const std::size_t end = maxLines_ == 1 ? len : typesetter_->suggestLineBreak(pos, lineWidth);
        if (end <= pos) break;
        pui::TextLine line = typesetter_->createLine(pos, end - pos);
        // The gap comes before each line but the first, and a non-zero lineSpacing_ replaces the
        // font's leading. With ascent 10, descent 3 and leading 2, two lines have baselines at 10
        // and 25 and a height of 28; a spacing of 5 makes that 28 and 31. The origin must be
        // stored before this line's ascent and descent are added.
        if (!lines.empty()) textHeight_ += lineSpacing_ != 0 ? lineSpacing_ : line.leading;
        origins_.push_back({m + line.penOffsetForFlush(flush, lineWidth), textHeight_ + line.ascent});
        textHeight_ += line.ascent + line.descent;
        lines.push_back(std::move(line));
        pos = end;
    }
    lines_ = std::move(lines);

    // The frame only grows: a text height of 28 with margin 3 needs 42, so a 54 point label keeps
    // its height.
    const double H = 2 * m + textHeight_ + 8;
    if (bounds().height < H) setSize({static_cast<float>(bounds().width), static_cast<float>(H)});
}

// --- drawing -------------------------------------------------------------------------------------

void XKLabel::drawGlyphRuns(const pui::TextLine& line, pui::TextCanvas& canvas, double x, double baseline,
                            std::optional<platform::Color> fill, bool gradientsAllowed, XKLabel* label) {
    // In clip mode fills, gradients and underlines are skipped and only the glyphs are passed to
    // the canvas.
    const bool clip = canvas.textDrawingMode() == pui::TextDrawingMode::Clip;
    for (const pui::GlyphRun& run : line.runs) {
        const pui::TextAttributes* a = run.attributes.get();
        // A given fill overrides the run's own colour, and opaque black is the last resort.
        const platform::Color colour = fill ? *fill : (a && a->color ? *a->color : platform::Color{0, 0, 0, 1});
        const double firstX = run.glyphs.empty() ? run.x : run.glyphs.front().x;
        if (label && a) {
            // The rectangle runs from the ascent above the baseline to the descent and leading
            // below it: baseline 40, ascent 10, descent 3 and leading 2 give 30 to 45. The pointer
            // form of any_cast yields null for another type, so a foreign value under this key is
            // ignored.
            if (const std::any* ref = a->value(kXKFormatRunKey)) {
                if (const auto* r = std::any_cast<XKFormatRunRef>(ref))
                    label->runRects_.push_back({r->formatRun, {x + firstX, baseline - run.ascent, run.width, run.ascent + run.descent + run.leading}});
            }
        }
        // Each run gets its own saved state, so its fill and the shadow cleared for its underline
        // do not carry over to the next run.
        canvas.save();
        if (!clip) {
            std::shared_ptr<XKGradient> gradient;
            if (gradientsAllowed && a)
                if (const std::any* g = a->value(kXKGradientAttributeName))
                    if (const auto* p = std::any_cast<std::shared_ptr<XKGradient>>(g)) gradient = *p;
            // A gradient lacking either end colour falls back to the plain colour.
            if (gradient && gradient->startColor && gradient->endColor && canvas.image().scale() > 0) {
                // This call has to come first, as the lines below read the gradient's pattern
                // bounds and phase, which depend on the run's rectangle.
                gradient->gradientPatternWithColor(colour, {{static_cast<float>(x + run.x), static_cast<float>(baseline - run.ascent)},
                                                            {static_cast<float>(run.width), static_cast<float>(run.ascent + run.descent)}});
                const CGRect& pb = gradient->patternBounds;
                pui::BitmapContext cell({pb.size.width, pb.size.height}, canvas.image().scale());
                // Moves the pattern's origin to the corner of the tile bitmap, which is only as
                // large as the pattern bounds.
                cell.translate(-pb.origin.x, -pb.origin.y);
                gradient->drawPatternCell(cell);
                const CGSize phase = gradient->hasCompatibilityPatternPhase && UIDeviceHardware::systemVersion() < 5
                                         ? gradient->compatibilityPatternPhase
                                         : gradient->patternPhase;
                // The phase is given in the flipped text space.
                canvas.setFillPattern({std::make_shared<platform::Image>(cell.takeImage()),
                                       {pb.origin.x, pb.origin.y, pb.size.width, pb.size.height}, phase.width, -phase.height, 1});
            } else {
                canvas.setFillColor(colour);
            }
        }
        canvas.drawGlyphRun(run, x, baseline);
        const int underline = a ? static_cast<int>(a->underline) : 0;
        if (underline != 0 && !clip) {
            // The first line is centred 2 points below the baseline and the second, for style 9
            // only, 5 points below. At baseline 40 a thick line covers 41 to 43. The fill is set
            // again because a gradient pattern may be active, and the shadow is cleared so that
            // the line casts none.
            const double t = underline == 2 ? 2 : 1;
            canvas.setFillColor(colour);
            canvas.clearShadow();
            canvas.fillRect({x + firstX, baseline + 2 - t / 2, run.width, t});
            if (underline == 9) canvas.fillRect({x + firstX, baseline + 5 - t / 2, run.width, t});
        }
        canvas.restore();
    }
}

void XKLabel::renderText(pui::BitmapContext& context, const Rect& R) {
    const double scale = context.scale();
    // Sizes are rounded up to whole pixels so that no edge is lost: 100.3 points at scale 2 is
    // 200.6 and becomes 201 pixels.
    platform::Image text(static_cast<int>(std::ceil(R.width * scale)), static_cast<int>(std::ceil(R.height * scale)),
                         static_cast<float>(scale));
    struct Inline {
        std::shared_ptr<XKImageRun> run;
        Rect rect;
    };
    // Inline pictures are gathered during the text pass and drawn straight into the context
    // afterwards, so they lie above the text layer.
    std::vector<Inline> images;
    {
        pui::TextCanvas canvas(text);
        const bool shadows = UIDeviceHardware::deviceType() >= minimumDevice_;
        for (std::size_t i = 0; i < lines_->size() && i < origins_.size(); ++i) {
            const pui::TextLine& line = (*lines_)[i];
            const double x = std::round(origins_[i].x);
            // Centres the text block vertically, working upward from the bottom, and the next line
            // turns it back to y downward. For a 54 point rectangle at y 0, a text height of 28
            // and an origin of 10, yUp is 31 and the baseline 23, which is the 13 point gap plus
            // 10. Rounding puts baselines on whole points.
            const double yUp = std::round((R.y + R.height - textHeight_) * 0.5 + textHeight_ - origins_[i].y);
            const double baseline = R.height - yUp;
            // Order decides what covers what: drop shadow, extra shadows and outer glow go under
            // the glyphs, the inner shadow over them. Below the minimum device only the inner
            // shadow remains.
            if (shadows) {
                if (dropShadow) dropShadow->drawShadowForLine(line, canvas, x, baseline);
                for (const auto& s : extraShadows)
                    if (s) s->drawShadowForLine(line, canvas, x, baseline);
                if (outerGlow) outerGlow->drawShadowForLine(line, canvas, x, baseline);
            }
            drawGlyphRuns(line, canvas, x, baseline, std::nullopt, true, this);
            if (innerShadow) innerShadow->drawShadowForLine(line, canvas, x, baseline);
            const Rect ib = line.imageBounds();
            double before = 0;
            for (const pui::GlyphRun& run : line.runs) {
                const std::any* v = run.attributes ? run.attributes->value(kXKImageRunAttributeName) : nullptr;
                // The attribute holds a weak pointer, so a run that has since been released simply
                // draws no picture.
                const auto* weak = v ? std::any_cast<std::weak_ptr<XKImageRun>>(v) : nullptr;
                if (auto imageRun = weak ? weak->lock() : nullptr; imageRun && imageRun->image()) {
                    // The run's own width keeps the picture's points, whatever density it was drawn for.
                    const CGSize size = imageRun->image()->size();
                    // The height follows the picture's proportions: a glyph width of 24 with
                    // padding 4 and a 40 by 20 picture gives 20 by 10, moved right by half the
                    // padding, 2 points. A picture of zero width gets height 0 instead of a
                    // division by zero.
                    const double w = imageRun->glyphWidth() - imageRun->glyphPadding();
                    const double h = size.width > 0 ? w * size.height / size.width : 0;
                    const double ix = x + before + imageRun->glyphPadding() / 2 + imageRun->offset.horizontal;
                    // Centred on the line's ink, y downward.
                    const double iy = baseline + ib.y + (ib.height - h) / 2 + imageRun->offset.vertical;
                    images.push_back({imageRun, {ix, iy, w, h}});
                }
                // Every run adds its width, with or without a picture, so the next picture starts
                // at the right place in the line.
                before += run.width;
            }
        }
    }
    context.drawImage(text, R);
    for (const Inline& im : images)
        if (auto picture = im.run->image()->image(); picture && picture->bitmap()) context.drawImage(*picture->bitmap(), im.rect);
}

void XKLabel::drawRect(pui::BitmapContext& context, const Rect& rect) {
    if (!lines_) return;
    // renderText appends rectangles, so the old ones are cleared first or they would pile up with
    // each draw.
    runRects_.clear();
    if (cacheKey_.empty()) {
        renderText(context, rect);
        return;
    }
    auto& cache = XKImageCache::defaultCache();
    std::shared_ptr<XKImage> image = cache.object(cacheFetchKey_);
    if (!image) {
        // The cached image is rendered at origin 0, independent of where this draw is placed, and
        // at the context's own density.
        pui::BitmapContext offscreen({rect.width, rect.height}, context.scale());
        renderText(offscreen, {0, 0, rect.width, rect.height});
        image = XKImage::imageWithPicture(pui::Picture::create(std::make_shared<platform::Image>(offscreen.takeImage())));
        cache.setObject(cacheFetchKey_, image);
    } else {
        // The run rectangles come from a render, which the cached image skips.
        pui::BitmapContext scratch({1, 1}, 1);
        renderText(scratch, {0, 0, rect.width, rect.height});
    }
    if (auto picture = image->image(); picture && picture->bitmap()) context.drawImage(*picture->bitmap(), rect);
}

std::string XKLabel::debugText() const { return attributed_ ? attributed_->string() : "NULL"; }

// --- touches -------------------------------------------------------------------------------------

std::shared_ptr<pui::View> XKLabel::hitTest(Point p) {
    // Only points on a recorded run hit the label; touches elsewhere on the text fall through to
    // other views. Before the first draw there are no rectangles, so nothing hits.
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    for (const XKRunRect& r : runRects_)
        if (pui::rectContains(r.rect, p)) return sharedAs<pui::View>();
    return nullptr;
}

void XKLabel::touchesBegan(const std::vector<platform::Touch>& touches, const platform::TouchEvent&) {
    if (!isEnabled() || touches.empty()) return;
    const Point p = locationOf(touches.front());
    for (const XKRunRect& r : runRects_) {
        if (!pui::rectContains(r.rect, p)) continue;
        // The rectangle is copied because setNeedsTypesetting below clears runRects_, and r would
        // then dangle. For the same reason the loop must end right after that call.
        touchedRun_ = r;
        if (auto run = r.formatRun.lock()) run->setState(1);
        setNeedsTypesetting();
        break;
    }
}

void XKLabel::touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    if (!touchedRun_) return;
    auto run = touchedRun_->formatRun.lock();
    // The touch is cleared before the action runs, so an action that leads back here does not fire
    // twice. The local shared pointer keeps the run alive even if the action replaces the label's
    // text. The action is sent wherever the finger lifts, as the position is not tested.
    touchedRun_.reset();
    if (!run) return;
    run->sendActionToTarget();
    run->setState(0);
}

void XKLabel::touchesCancelled(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    if (!touchedRun_) return;
    // Restores the run's normal state without sending its action.
    if (auto run = touchedRun_->formatRun.lock()) run->setState(0);
    touchedRun_.reset();
}

// --- measuring -----------------------------------------------------------------------------------

int XKLabel::textAlignmentForString(const std::string& s) { return s == "left" ? 0 : s == "center" ? 1 : s == "right" ? 2 : 0; }

int XKLabel::underlineStyleForString(const std::string& s) {
    // These are the numbers drawGlyphRuns tests: 2 draws a thicker line and 9 a second one.
    // Unknown names mean no underline.
    return s == "none" ? 0 : s == "single" ? 1 : s == "thick" ? 2 : s == "double" ? 9 : 0;
}

platform::Size XKLabel::constrainedSizeForMessage(const std::string& message, platform::Size size, const XKFont& font) {
    if (message.empty()) return {0, 0};
    const platform::Size s = pui::measureText(message, styleOf(font), size.width, 1);
    // The result is capped to the given size, so its height alone cannot reveal that a message
    // overflowed.
    return {std::min(s.width, size.width), std::min(s.height, size.height)};
}

bool XKLabel::messageFitsSize(const std::string& message, platform::Size size, const XKFont& font) {
    // Measures with a height of 9999 because the cap would otherwise cut the height to size.height
    // and every message would seem to fit.
    return constrainedSizeForMessage(message, {size.width, 9999}, font).height <= size.height;
}

std::size_t XKLabel::numberOfCharactersInMessage(const std::string& message, platform::Size size, const XKFont& font,
                                                 const std::string& suffix) {
    const std::size_t length = platform::utf16Length(message);
    // The suffix is included even when testing the whole message, so the full length is returned
    // only if both fit together.
    if (messageFitsSize(message + suffix, size, font)) return length;
    return numberOfCharactersInMessage(message, size, font, 0, length, suffix);
}

std::size_t XKLabel::numberOfCharactersInMessage(const std::string& message, platform::Size size, const XKFont& font,
                                                 std::size_t low, std::size_t high, const std::string& suffix) {
    // A count inside a character counts as the whole characters before it.
    auto fits = [&](std::size_t units) {
        return messageFitsSize(message.substr(0, platform::utf8OffsetForUtf16(message, units)) + suffix, size, font);
    };
    while (low < high) {
        // Rounding up makes the search end: with low 3 and high 4, mid is 4, whereas rounding down
        // would try 3 again without end. The starting low is assumed to fit and is returned
        // untested if nothing longer does.
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
    }
    // Moves a count that falls inside a character back to its start: for one letter followed by a
    // character of two units, a count of 2 becomes 1.
    return platform::utf16Length(std::string_view(message).substr(0, platform::utf8OffsetForUtf16(message, low)));
}

platform::Size XKLabel::getTitleSize() const {
    const std::shared_ptr<XKFont> font = font_ ? font_ : XKFont::defaultFont();
    pui::TextStyle style = styleOf(*font);
    style.numberOfLines = 1;
    return pui::measureText(title(), style, INFINITY, 1);
}

double XKLabel::titleWidth() const {
    const std::shared_ptr<XKFont> font = font_ ? font_ : XKFont::defaultFont();
    return constrainedSizeForMessage(title(), {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}, *font).width;
}

void XKLabel::setTitleWithHyperlinks(const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target) {
    // The new runs are made before the old text is removed. removeFormatRuns drops the old
    // formatted text, and the first addFormatRun creates a fresh one; with no runs the label falls
    // back to its title.
    auto runs = hyperlinkRuns(text, target);
    removeFormatRuns();
    for (const auto& run : runs) addFormatRun(run);
}

void XKLabel::setTitleWithHyperlinks(const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target,
                                     platform::Size constrainedTo) {
    auto runs = hyperlinkRuns(text, target);
    removeFormatRuns();
    std::string plain;
    for (const auto& run : runs) {
        plain += run->text();
        addFormatRun(run);
    }
    // The measured width is already capped to constrainedTo, so the label takes that full width
    // and only the height follows the text, up to the given limit.
    const std::shared_ptr<XKFont> font = font_ ? font_ : XKFont::defaultFont();
    const platform::Size measured = constrainedSizeForMessage(plain, constrainedTo, *font);
    setSize({static_cast<float>(std::max(constrainedTo.width, measured.width)), static_cast<float>(measured.height)});
}

std::string XKLabel::getPlainTextFromHyperlinks(const std::string& text) {
    std::string plain;
    for (const auto& run : hyperlinkRuns(text, nullptr))
        if (!run->isTappable()) plain += run->text();
    return plain;
}
