#pragma once
// Turns pointer and finger input into touch events: touch identity, phases, previous positions,
// tap counts, and a mirrored second finger for pinching with a mouse. Positions are interface
// points (landscape). Events are delivered to the handler on the main loop, in order, each with
// a timestamp of the loop's clock that is later than the one before.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/MainLoop.h"
#include "platform/Touch.h"

namespace platform {

class TouchInput {
public:
    // Two taps count as one multi-tap when the second begins within this many seconds of the
    // first one's end and within kTapRadius points of it.
    static constexpr double kDefaultMultiTapInterval = 0.35;
    // A touch that strays further than this from where it began is no longer a tap.
    static constexpr double kTapRadius = 20.0;

    explicit TouchInput(MainLoop& loop = MainLoop::main());
    ~TouchInput();
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    void setHandler(TouchHandler handler);
    // The interface's size: positions are kept inside it and the mirror turns about its centre.
    void setInterfaceSize(Size size) { size_ = size; }
    Size interfaceSize() const { return size_; }
    void setMultiTapInterval(double seconds) { multiTapInterval_ = seconds > 0 ? seconds : 0; }
    double multiTapInterval() const { return multiTapInterval_; }

    // The pointer is one finger; while the mirror is on, a second finger follows it mirrored
    // about the centre. Turning the mirror on or off mid-drag puts that finger down or lifts it.
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    void setMirror(bool on);
    bool isMirrorOn() const { return mirror_; }

    // Fingers of a touch surface, each known by the source's own key.
    void fingerDown(std::uint64_t key, double x, double y);
    void fingerMove(std::uint64_t key, double x, double y);
    void fingerUp(std::uint64_t key, double x, double y);

    // Cancels every touch that is down (the window lost the input).
    void cancelAll();
    std::size_t activeTouchCount() const { return active_.size(); }

private:
    enum class Source { Pointer, Mirror, Finger };
    using Key = std::pair<Source, std::uint64_t>;
    struct Active {
        Touch touch;
        double startX = 0, startY = 0;
        bool tapLike = true;
    };
    struct RecentTap {
        double time, x, y;
        int count;
    };
    struct Delivery;

    std::pair<double, double> clamp(double x, double y) const;
    std::pair<double, double> mirrored(double x, double y) const;
    void begin(const Key& key, double x, double y, double now, std::vector<Key>& changed);
    void move(const Key& key, double x, double y, std::vector<Key>& changed);
    void finish(const Key& key, TouchPhase phase, double now, std::vector<Key>& changed);
    void emit(const std::vector<Key>& changed, double now);
    double now();

    MainLoop& loop_;
    std::shared_ptr<Delivery> delivery_;
    Size size_;
    double multiTapInterval_ = kDefaultMultiTapInterval;
    bool mirror_ = false;
    double lastTimestamp_ = -std::numeric_limits<double>::infinity();
    std::uint64_t nextId_ = 1;
    std::map<Key, Active> active_;
    std::vector<RecentTap> recentTaps_;
};

}  // namespace platform
