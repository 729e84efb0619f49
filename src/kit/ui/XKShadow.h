#pragma once
// Shadows in a designer's terms (colour, opacity, angle, distance, spread, size) and two-colour
// vertical gradients with an S-shaped interpolation. The label typesetter draws them; here are
// their values, the shadow of a path and the gradient drawn into a bitmap.
#include <memory>
#include <optional>

#include "kit/config/XKObject.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Color.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/TextCanvas.h"

class XKShadow : public XKObject {
    PLATFORM_CLASS(XKShadow)
public:
    static std::shared_ptr<XKShadow> create() { return platform::makeObject<XKShadow>(); }

    std::optional<platform::Color> color;  // none: black
    float opacity = 1.0f;
    float angle = 0;     // degrees: where the light comes from
    float distance = 0;  // points
    float spread = 0;    // 0...1: the solid share of the size
    float size = 0;      // points
    bool shouldFill = true;

    // (−cos a × distance, sin a × distance), computed in double and taken as floats.
    XKOffset offset() const;
    CGSize offsetSize() const;
    float margin() const;
    float strokeWidth() const { return spread * size * 2; }
    float blurRadius() const { return (1 - spread) * size; }
    // The colour (black when none) with the opacity as its alpha.
    platform::Color colorRef() const;
    // Moved by the offset, grown by the size on every side.
    CGRect shadowRectForRect(CGRect r) const;
    // The path's outline stroked strokeWidth wide, and the path filled when shouldFill, in the
    // shadow colour with the blur, moved by the offset.
    virtual void drawShadowForPath(const platform::ui::Path& path, platform::ui::TextCanvas& canvas) const;
    // One typeset line's glyphs, stroked (and filled when shouldFill) in the shadow colour with
    // the blur, moved by the offset; the line's origin at (x, baseline), y downward.
    virtual void drawShadowForLine(const platform::ui::TextLine& line, platform::ui::TextCanvas& canvas, double x,
                                   double baseline) const;
};

class XKInnerShadow : public XKShadow {
    PLATFORM_CLASS(XKInnerShadow)
public:
    static std::shared_ptr<XKInnerShadow> create() { return platform::makeObject<XKInnerShadow>(); }
    XKInnerShadow() { shouldFill = false; }
    // The shadow shows only inside the shape.
    void drawShadowForPath(const platform::ui::Path& path, platform::ui::TextCanvas& canvas) const override;
    // Clipped to the glyphs (moved a point left), so the stroke and its blur show inside them.
    void drawShadowForLine(const platform::ui::TextLine& line, platform::ui::TextCanvas& canvas, double x,
                           double baseline) const override;
};

class XKGradient : public XKObject {
    PLATFORM_CLASS(XKGradient)
public:
    static std::shared_ptr<XKGradient> create() { return platform::makeObject<XKGradient>(); }

    std::optional<platform::Color> startColor, endColor;
    float startOpacity = 1, endOpacity = 1;
    CGSize patternPhase{0, 2};
    CGSize compatibilityPatternPhase{0, 0};
    bool hasCompatibilityPatternPhase = false;
    CGSize patternOutset{1, 1};
    std::optional<platform::Color> backgroundColor;
    CGRect patternBounds{};

    void setCompatibilityPatternPhase(const CGSize& phase) {
        compatibilityPatternPhase = phase;
        hasCompatibilityPatternPhase = true;
    }
    // The interpolation s(t) of the class.
    virtual double interpolate(double t) const;
    // Keeps the colour and the pattern cell (r grown by the outset on each side).
    void gradientPatternWithColor(const platform::Color& color, CGRect r);
    // Top (start) to bottom (end) of the rectangle; without both colours logs and draws nothing.
    bool drawGradientInRect(CGRect r, platform::ui::BitmapContext& context) const;
    // One cell of the pattern: the background, then the gradient over patternBounds.
    void drawPatternCell(platform::ui::BitmapContext& context) const;
};

// Steeper and centred a little above the middle: s(0.5) = 0.88.
class XKThresholdGradient : public XKGradient {
    PLATFORM_CLASS(XKThresholdGradient)
public:
    static std::shared_ptr<XKThresholdGradient> create() { return platform::makeObject<XKThresholdGradient>(); }
    double interpolate(double t) const override;
};
