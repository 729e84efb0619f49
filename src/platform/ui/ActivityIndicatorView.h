#pragma once
// The spinning wheel shown while something is under way: twelve spokes whose brightest one turns
// once a second of scene time.
#include <memory>

#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
    PLATFORM_CLASS(ActivityIndicatorView)
public:
    static constexpr int kSpokes = 12;

    static std::shared_ptr<ActivityIndicatorView> create(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return color_; }
    void setColor(const Color& color) { color_ = color; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // True by default: a stopped indicator shows nothing.
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides) { hidesWhenStopped_ = hides; }

    // The spoke drawn brightest now (0 points up, counting clockwise).
    int leadingSpoke() const;

    void drawContent(Renderer& renderer, double alpha) override;

private:
    ActivityIndicatorStyle style_;
    Color color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double startTime_ = 0;
};

}  // namespace platform::ui
