/*
 * Computes animated values on demand and keeps track of when animations end. A view's own property
 * holds the final value at once; presentationValue() lays the running animations over it for the
 * present scene time. Animator keeps the running animations per view and sets one timer for the
 * earliest end, whose tick() removes what is over. Each animation belongs to a transaction group,
 * and a group's completions run from the main loop once it is committed and nothing in it is
 * pending. animate() builds on this by recording old values through willChange() while its closure
 * runs.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/SceneTime.h"

namespace platform::ui {

// --- timing curves -------------------------------------------------------------------------------

std::optional<TimingFunction> TimingFunction::named(std::string_view name) {
    // Names match exactly, case included; an unknown name gives nullopt rather than a default
    // curve.
    if (name == "linear") return linear();
    if (name == "easeIn") return easeIn();
    if (name == "easeOut") return easeOut();
    if (name == "easeInEaseOut") return easeInEaseOut();
    if (name == "default") return defaultCurve();
    return std::nullopt;
}

// Treats t as the curve's x and returns its y. Newton's method finds the curve parameter quickly,
// and bisection takes over when it fails to settle.
double TimingFunction::valueAt(double t) const {
    // Written as a negation so that NaN also ends here and gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // Bezier from (0,0) to (1,1): find s with x(s) = t (x is monotonic for x1, x2 in [0, 1]).
    auto bez = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The derivative of bez with respect to s, which the Newton step divides by.
    auto dbez = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    // Clamping keeps x monotonic, so there is one solution to find. y1 and y2 stay as given, so
    // the result may leave 0 to 1.
    const double cx1 = std::clamp(x1, 0.0, 1.0), cx2 = std::clamp(x2, 0.0, 1.0);
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(s, cx1, cx2) - t;
        if (std::abs(err) < 1e-9) return bez(s, y1, y2);
        const double d = dbez(s, cx1, cx2);
        // On a nearly flat stretch the division would throw s far off, so bisection finishes the
        // job.
        if (std::abs(d) < 1e-9) break;
        s = std::clamp(s - err / d, 0.0, 1.0);
    }
    // The root stays between lo and hi, and each round halves the gap; 60 rounds exhaust the
    // precision of a double.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bez(s, cx1, cx2);
        if (std::abs(x - t) < 1e-10) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bez(s, y1, y2);
}

// --- values --------------------------------------------------------------------------------------

std::optional<AnimatedValue> modelValue(const View& view, std::string_view keyPath) {
    // These five names are the properties that can be animated: addAnimation() refuses others and
    // willChange() skips them. The pair must be kept in step with setModelValue().
    if (keyPath == "position") return AnimatedValue(view.position());
    if (keyPath == "opacity") return AnimatedValue(view.alpha());
    if (keyPath == "transform") return AnimatedValue(view.transform());
    if (keyPath == "hidden") return AnimatedValue(view.isHidden());
    if (keyPath == "anchorPoint") return AnimatedValue(view.anchorPoint());
    return std::nullopt;
}

// A value of the wrong kind for its property, or an unknown property, is ignored without a
// message.
void setModelValue(View& view, std::string_view keyPath, const AnimatedValue& value) {
    if (keyPath == "position" && std::holds_alternative<Point>(value)) view.setPosition(std::get<Point>(value));
    else if (keyPath == "opacity" && std::holds_alternative<double>(value)) view.setAlpha(std::get<double>(value));
    else if (keyPath == "transform" && std::holds_alternative<AffineTransform>(value)) view.setTransform(std::get<AffineTransform>(value));
    else if (keyPath == "hidden" && std::holds_alternative<bool>(value)) view.setHidden(std::get<bool>(value));
    else if (keyPath == "anchorPoint" && std::holds_alternative<Point>(value)) view.setAnchorPoint(std::get<Point>(value));
}

namespace {
constexpr double kDefaultDuration = 0.25;

using Components = std::array<double, 6>;

// The value as numbers to interpolate; 0 components for values that only switch.
int componentsOf(const AnimatedValue& v, Components& out) {
    // The comma expression stores the number and returns the component count. Unused slots are
    // left as they were, so callers pass zeroed arrays.
    if (auto* d = std::get_if<double>(&v)) return out[0] = *d, 1;
    if (auto* p = std::get_if<Point>(&v)) return out[0] = p->x, out[1] = p->y, 2;
    if (auto* t = std::get_if<AffineTransform>(&v)) {
        out = {t->a, t->b, t->c, t->d, t->tx, t->ty};
        return 6;
    }
    return 0;
}

// Only for kinds with components: a bool would fall through to the transform, so
// valueAtLocalTime() returns switching values before it gets here.
AnimatedValue fromComponents(const AnimatedValue& kind, const Components& c) {
    if (std::holds_alternative<double>(kind)) return c[0];
    if (std::holds_alternative<Point>(kind)) return Point{c[0], c[1]};
    return AffineTransform{c[0], c[1], c[2], c[3], c[4], c[5]};
}
}  // namespace

// The unscaled length of all passes; addAnimation() divides it by the speed. A repeatDuration wins
// over repeatCount. A 2 s animation that autoreverses three times lasts 3 * 4 = 12 s, and an
// infinite repeatCount gives an infinite length.
double KeyframeAnimation::activeDuration() const {
    const double d = duration > 0 ? duration : kDefaultDuration;
    const double pass = autoreverses ? 2 * d : d;
    if (repeatDuration > 0) return repeatDuration;
    if (repeatCount > 0) return repeatCount * pass;
    return pass;
}

std::optional<AnimatedValue> KeyframeAnimation::valueAtLocalTime(double t) const {
    if (values.empty()) return std::nullopt;
    const double d = duration > 0 ? duration : kDefaultDuration;
    const double active = activeDuration();
    // Times before the start show the first moment and times after the end the last, which is what
    // the fill options rely on.
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, active);
    // Splits the time into a pass number and a fraction: 5 s into 2 s passes gives u = 2.5, so n =
    // 2 and f = 0.5.
    double u = t / d;
    double n = std::floor(u);
    double f = u - n;
    // The end of a pass shows the pass's last value, not the next pass's first.
    if (t >= active && f == 0 && n > 0) n -= 1, f = 1;
    // Odd passes run backwards. At the end of a 2 s animation that reverses once, t = 4 gives n =
    // 1 and f = 1, turned here into f = 0: it ends on its first value.
    if (autoreverses && std::fmod(n, 2.0) == 1.0) f = 1 - f;
    // The curve shapes a whole pass, not each segment, and comes after the reversal, so the way
    // back retraces the way out.
    if (timing) f = timing->valueAt(f);

    const std::size_t count = values.size();
    if (count == 1) return values[0];
    std::vector<double> times = keyTimes;
    // Key times of the wrong count are dropped for even spacing; three values get 0, 0.5 and 1.
    if (times.size() != count) {
        times.resize(count);
        for (std::size_t i = 0; i < count; ++i) times[i] = double(i) / double(count - 1);
    }
    // A timing curve that leaves the range of key times is held at the first or last value here.
    if (f <= times.front()) return values.front();
    if (f >= times.back()) return values.back();
    // Stops at the last segment at the latest, so i + 1 is a valid index below.
    std::size_t i = 0;
    while (i + 2 < count && f >= times[i + 1]) ++i;
    const double span = times[i + 1] - times[i];
    // Two equal key times make a jump, so the later value is taken instead of dividing by zero.
    const double s = span > 0 ? (f - times[i]) / span : 1;
    Components a{}, b{};
    const int na = componentsOf(values[i], a);
    const int nb = componentsOf(values[i + 1], b);
    // Values that only switch (hidden), or of mixed kinds, hold until the next key time.
    if (na == 0 || na != nb || values[i].index() != values[i + 1].index()) return s >= 1 ? values[i + 1] : values[i];
    Components out{};
    if (!cubic) {
        for (int k = 0; k < na; ++k) out[k] = a[k] + (b[k] - a[k]) * s;
        return fromComponents(values[i], out);
    }
    // Cubic: Hermite segments whose tangents run through the neighbouring values (one-sided at
    // the ends, so two values give a straight line).
    auto tangent = [&](std::size_t j, int k) {
        // The slope between the neighbours on both sides. For values 0, 10, 40 at 0, 0.5, 1 the
        // slopes are 20, 40 and 60.
        const std::size_t lo = j == 0 ? 0 : j - 1, hi = j + 1 >= count ? count - 1 : j + 1;
        Components pl{}, ph{};
        // A neighbour with a different number of components has no usable slope, so the curve is
        // level at that point.
        if (componentsOf(values[lo], pl) != na || componentsOf(values[hi], ph) != na) return 0.0;
        const double dt = times[hi] - times[lo];
        return dt > 0 ? (ph[k] - pl[k]) / dt : 0.0;
    };
    const double s2 = s * s, s3 = s2 * s;
    // The Hermite weights: h00 and h01 blend the values, h10 and h11 the slopes, which are scaled
    // by span because they are per unit of pass time. For 0, 10, 40 at f = 0.25, s is 0.5 and the
    // result is 1.25 + 5 - 2.5 = 3.75.
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    for (int k = 0; k < na; ++k)
        out[k] = h00 * a[k] + h10 * span * tangent(i, k) + h01 * b[k] + h11 * span * tangent(i + 1, k);
    return fromComponents(values[i], out);
}

// --- the animator --------------------------------------------------------------------------------

struct Animator::Group {
    int pending = 0;  // animations and open child transactions not yet ended
    // While false more animations may still join, so a pending count of zero does not yet mean the
    // end.
    bool committed = false;
    // Set when the completions are posted, so they cannot be posted twice.
    bool done = false;
    std::vector<std::function<void()>> completions;
    // A child transaction counts as one pending item here until its own completions have run.
    std::shared_ptr<Group> parent;
};

namespace {
// One animation in progress. begin and end are in scene time with the speed already applied; end
// is infinite for an endless repeat.
struct Running {
    std::string key;
    KeyframeAnimation animation;
    double begin = 0;
    double end = 0;
    std::shared_ptr<Animator::Group> group;
};
struct Entry {
    std::weak_ptr<View> view;
    std::vector<Running> list;  // in the order added
};
}  // namespace

struct Animator::Impl {
    // Keyed by address, which does not keep the view alive; the weak pointer in the entry tells
    // tick() whether it still exists.
    std::unordered_map<const View*, Entry> views;
    std::vector<std::shared_ptr<Group>> open;  // explicit transactions, innermost last
    std::shared_ptr<Group> implicitGroup;
    TimerHandle timer;
    // The end time the timer was last set for, so arm() can leave a matching timer alone.
    double timerAt = std::numeric_limits<double>::infinity();
    // Raised by reset(). Posted closures carry the value they were made with and compare it, so
    // work from before a reset leaves the new state alone.
    std::uint64_t generation = 0;

    std::shared_ptr<Group> current();
    void finishOne(const std::shared_ptr<Group>& group);
    void maybeComplete(const std::shared_ptr<Group>& group);
    void stop(std::vector<Running>& ended, bool finished);
    void arm();
};

struct Animator::Block {
    double duration = 0, delay = 0;
    unsigned options = 0;
    struct Change {
        std::weak_ptr<View> view;
        std::string key;
        // What the view showed before its first change in the block, used as the animation's
        // start.
        AnimatedValue from;
    };
    std::vector<Change> changes;
};

Animator& Animator::shared() {
    // Never deleted, so views destroyed during static destruction can still reach it.
    static Animator* animator = new Animator;
    return *animator;
}

Animator::Animator() : impl_(std::make_unique<Impl>()) {}
Animator::~Animator() = default;

double Animator::mediaTime() { return SceneTime::now(); }

// The group new animations join: the innermost open transaction, or else an implicit one shared by
// everything added in this turn of the loop.
std::shared_ptr<Animator::Group> Animator::Impl::current() {
    if (!open.empty()) return open.back();
    if (!implicitGroup) {
        implicitGroup = std::make_shared<Group>();
        // The implicit transaction ends with this turn of the main loop.
        const std::uint64_t gen = generation;
        MainLoop::main().post([this, gen] {
            if (gen != generation || !implicitGroup) return;
            // Moved out before it is completed, so animations added later start a new implicit
            // group.
            auto g = std::move(implicitGroup);
            implicitGroup.reset();
            g->committed = true;
            maybeComplete(g);
        });
    }
    return implicitGroup;
}

void Animator::Impl::finishOne(const std::shared_ptr<Group>& group) {
    // reset() clears the groups of the animations it stops, so a null group is normal here.
    if (!group) return;
    --group->pending;
    maybeComplete(group);
}

// Called after a commit and after each ending, as either may be the last condition met.
void Animator::Impl::maybeComplete(const std::shared_ptr<Group>& group) {
    if (!group->committed || group->pending > 0 || group->done) return;
    group->done = true;
    // Completions run from the loop, never inside the caller that ended the last animation.
    const std::uint64_t gen = generation;
    MainLoop::main().post([this, group, gen] {
        // Taken out first, so a completion that touches the group cannot disturb the loop.
        auto completions = std::move(group->completions);
        for (auto& c : completions)
            if (c) c();
        // The parent is released only after the child's completions, so an outer completion runs
        // after the inner ones. Completions already posted still run after a reset, but no longer
        // reach the parent.
        if (gen == generation && group->parent) finishOne(group->parent);
    });
}

// The callers have already taken these animations out of the map, so a didStop callback may add or
// remove animations freely. The group is told after the callback, so its completions see what
// didStop changed.
void Animator::Impl::stop(std::vector<Running>& ended, bool finished) {
    for (auto& r : ended) {
        if (r.animation.didStop) {
            auto didStop = std::move(r.animation.didStop);
            didStop(finished);
        }
        finishOne(r.group);
    }
}

void Animator::Impl::arm() {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& [view, entry] : views)
        for (const auto& r : entry.list) next = std::min(next, r.end);
    // Avoids resetting the timer when an added animation ends later than the earliest one.
    if (next == timerAt && timer.isActive()) return;
    timer.cancel();
    timerAt = next;
    // Nothing runs, or only endless repeats do, so there is no end to wait for.
    if (!std::isfinite(next)) return;
    auto& loop = SceneTime::loop();
    const double delay = std::max(0.0, next - loop.clock()->now());
    timer = loop.after(delay, [] { Animator::shared().tick(); });
}

bool Animator::addAnimation(View& view, KeyframeAnimation animation, const std::string& key) {
    if (animation.values.empty() || !modelValue(view, animation.keyPath)) {
        logWarning("Animation '%s' of '%s' refused: no values or not an animatable property", key.c_str(),
                   animation.keyPath.c_str());
        return false;
    }
    // Speed divides the length below, so zero, negative and non-finite values become 1.
    if (!(std::isfinite(animation.speed) && animation.speed > 0)) animation.speed = 1;
    if (!std::isfinite(animation.duration) || animation.duration < 0) animation.duration = 0;
    // Infinity is allowed here, unlike for the durations, and means repeat for ever.
    if (std::isnan(animation.repeatCount) || animation.repeatCount < 0) animation.repeatCount = 0;
    if (!std::isfinite(animation.repeatDuration) || animation.repeatDuration < 0) animation.repeatDuration = 0;
    const double now = mediaTime();
    Running r;
    r.key = key;
    r.begin = animation.beginTime > 0 && std::isfinite(animation.beginTime) ? animation.beginTime : now;
    // Three 2 s passes at speed 2 end 3 s after begin.
    r.end = r.begin + animation.activeDuration() / animation.speed;
    r.animation = std::move(animation);
    r.group = impl_->current();
    // Counted before the replaced animation is ended, so a group holding both does not complete in
    // between.
    ++r.group->pending;

    auto& entry = impl_->views[&view];
    entry.view = view.sharedAs<View>();
    // A view has at most one animation per key; an older one under the same key is cut and its
    // didStop gets false.
    std::vector<Running> replaced;
    for (auto it = entry.list.begin(); it != entry.list.end();) {
        if (it->key == key) replaced.push_back(std::move(*it)), it = entry.list.erase(it);
        else ++it;
    }
    entry.list.push_back(std::move(r));
    view.hasAnimations_ = true;
    impl_->arm();
    // Comes last because the callbacks may change the animator, which by now is in its final
    // state.
    impl_->stop(replaced, false);
    return true;
}

void Animator::removeAnimation(View& view, const std::string& key) {
    auto it = impl_->views.find(&view);
    if (it == impl_->views.end()) return;
    std::vector<Running> removed;
    auto& list = it->second.list;
    for (auto r = list.begin(); r != list.end();) {
        if (r->key == key) removed.push_back(std::move(*r)), r = list.erase(r);
        else ++r;
    }
    // Erasing the entry destroys the list too, so it must not be used after this. hasAnimations_
    // is kept true only while an entry exists.
    if (list.empty()) impl_->views.erase(it), view.hasAnimations_ = false;
    impl_->stop(removed, false);
}

void Animator::removeAllAnimations(View& view) {
    auto it = impl_->views.find(&view);
    if (it == impl_->views.end()) return;
    std::vector<Running> removed = std::move(it->second.list);
    impl_->views.erase(it);
    view.hasAnimations_ = false;
    impl_->stop(removed, false);
}

void Animator::viewDestroyed(const View* view) {
    auto it = impl_->views.find(view);
    if (it == impl_->views.end()) return;
    auto removed = std::make_shared<std::vector<Running>>(std::move(it->second.list));
    // Erased at once, so a new view allocated at the same address does not inherit these
    // animations.
    impl_->views.erase(it);
    // Not from inside the view's destructor: the callbacks may run anything.
    const std::uint64_t gen = impl_->generation;
    MainLoop::main().post([this, removed, gen] {
        if (gen == impl_->generation) impl_->stop(*removed, false);
    });
}

// The pointer leads into the running list and is good only until that view's animations change.
const KeyframeAnimation* Animator::animationForKey(const View& view, const std::string& key) const {
    auto it = impl_->views.find(&view);
    if (it == impl_->views.end()) return nullptr;
    for (const auto& r : it->second.list)
        if (r.key == key) return &r.animation;
    return nullptr;
}

std::vector<std::string> Animator::animationKeys(const View& view) const {
    std::vector<std::string> keys;
    auto it = impl_->views.find(&view);
    if (it != impl_->views.end())
        for (const auto& r : it->second.list) keys.push_back(r.key);
    return keys;
}

std::size_t Animator::animationCount() const {
    std::size_t n = 0;
    for (const auto& [view, entry] : impl_->views) n += entry.list.size();
    return n;
}

// Starts from the view's own value and lets matching animations override it in the order added, so
// the latest one wins.
std::optional<AnimatedValue> Animator::presentationValue(const View& view, std::string_view keyPath) const {
    std::optional<AnimatedValue> value = modelValue(view, keyPath);
    if (!value) return value;
    auto it = impl_->views.find(&view);
    if (it == impl_->views.end()) return value;
    const double now = mediaTime();
    for (const auto& r : it->second.list) {
        const auto& a = r.animation;
        if (a.keyPath != keyPath) continue;
        // A delayed animation shows its first value before it begins only with fillBackwards.
        if (now < r.begin && !a.fillBackwards) continue;
        if (now >= r.end && !a.fillForwards) continue;
        // Elapsed scene time is multiplied by the speed to get the animation's local time. A value
        // of another kind than the property is skipped.
        if (auto v = a.valueAtLocalTime((now - r.begin) * a.speed); v && v->index() == value->index()) value = v;
    }
    return value;
}

// Sorts the running animations into finished ones and ones cut because their view is gone, and
// calls nobody until the map and timer are up to date.
void Animator::tick() {
    const double now = mediaTime();
    std::vector<Running> finished, cut;
    for (auto it = impl_->views.begin(); it != impl_->views.end();) {
        auto view = it->second.view.lock();
        auto& list = it->second.list;
        for (auto r = list.begin(); r != list.end();) {
            if (!view) cut.push_back(std::move(*r)), r = list.erase(r);
            else if (r->end <= now) finished.push_back(std::move(*r)), r = list.erase(r);
            else ++r;
        }
        if (list.empty()) {
            if (view) view->hasAnimations_ = false;
            it = impl_->views.erase(it);
        } else {
            ++it;
        }
    }
    // Cancelled first, so arm() cannot take the timer that is just firing for one still to come.
    impl_->timer.cancel();
    impl_->arm();
    impl_->stop(cut, false);
    impl_->stop(finished, true);
}

// Drops all animations and transactions. didStop callbacks still run with false, but the
// completions of unfinished groups do not.
void Animator::reset() {
    ++impl_->generation;
    std::vector<Running> all;
    for (auto& [view, entry] : impl_->views) {
        if (auto v = entry.view.lock()) v->hasAnimations_ = false;
        for (auto& r : entry.list) all.push_back(std::move(r));
    }
    impl_->views.clear();
    impl_->open.clear();
    impl_->implicitGroup.reset();
    impl_->timer.cancel();
    impl_->timerAt = std::numeric_limits<double>::infinity();
    blocks_.clear();
    // Without a group finishOne() does nothing, which keeps the dropped transactions from
    // completing.
    for (auto& r : all) r.group.reset();
    impl_->stop(all, false);
}

// --- transactions --------------------------------------------------------------------------------

void Animator::beginTransaction() {
    auto g = std::make_shared<Group>();
    // current() makes an implicit group if none is open, so an explicit transaction has a parent
    // to hold back.
    g->parent = impl_->current();
    ++g->parent->pending;
    impl_->open.push_back(std::move(g));
}

void Animator::commitTransaction() {
    if (impl_->open.empty()) {
        logWarning("Animation transaction committed without one begun");
        return;
    }
    auto g = std::move(impl_->open.back());
    impl_->open.pop_back();
    g->committed = true;
    // A transaction with nothing pending completes here, though its completions still wait for the
    // loop.
    impl_->maybeComplete(g);
}

void Animator::addTransactionCompletion(std::function<void()> completion) {
    if (completion) impl_->current()->completions.push_back(std::move(completion));
}

// --- block animations ----------------------------------------------------------------------------

void Animator::willChange(View& view, const char* keyPath) {
    if (blocks_.empty()) return;
    auto& block = *blocks_.back();
    for (const auto& c : block.changes)
        if (c.key == keyPath && c.view.lock().get() == &view) return;
    // The value on show, not the view's own, so a block that interrupts a running animation
    // continues from where the view appears to be.
    auto from = presentationValue(view, keyPath);
    // A view not yet owned by a shared pointer, such as one under construction, cannot be tracked
    // and changes at once.
    if (!from || !view.weak_from_this().lock()) return;
    block.changes.push_back({view.sharedAs<View>(), keyPath, *from});
}

void Animator::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                       std::function<void(bool)> completion) {
    struct Outcome {
        bool finished = true;
    };
    // Shared by the completion and each didStop below; a single cut animation turns the
    // completion's argument to false.
    auto outcome = std::make_shared<Outcome>();
    beginTransaction();
    if (completion)
        addTransactionCompletion([outcome, completion = std::move(completion)] { completion(outcome->finished); });
    auto block = std::make_shared<Block>();
    block->duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    block->delay = std::isfinite(delay) && delay > 0 ? delay : 0;
    block->options = options;
    blocks_.push_back(block);
    if (animations) animations();
    blocks_.erase(std::find(blocks_.begin(), blocks_.end(), block));

    static const TimingFunction curves[] = {TimingFunction::easeInEaseOut(), TimingFunction::easeIn(),
                                            TimingFunction::easeOut(), TimingFunction::linear()};
    const double now = mediaTime();
    for (auto& change : block->changes) {
        auto view = change.view.lock();
        if (!view) continue;
        auto to = modelValue(*view, change.key);
        // Only the final value counts, so a property changed and put back gets no animation.
        if (!to || *to == change.from) continue;
        KeyframeAnimation a;
        a.keyPath = change.key;
        a.values = {change.from, *to};
        a.keyTimes = {0, 1};
        // The curve bits sit from bit 16 up and index the table, so its order must match the
        // option values.
        a.timing = curves[(options & kAnimationCurveMask) >> 16];
        a.duration = block->duration;
        a.beginTime = block->delay > 0 ? now + block->delay : 0;
        // An endless animation never reaches its end, so the block's completion waits until it is
        // removed or replaced.
        a.repeatCount = (options & kAnimationRepeat) ? std::numeric_limits<double>::infinity() : 0;
        a.autoreverses = options & kAnimationAutoreverse;
        // The view already holds the new value, so without this it would show that during the
        // delay and then jump back.
        a.fillBackwards = true;
        a.didStop = [outcome](bool finished) {
            if (!finished) outcome->finished = false;
        };
        // A zero duration changes at once.
        if (block->duration == 0 && block->delay == 0) continue;
        // The property name is the key, so a later block on the same property replaces this
        // animation.
        addAnimation(*view, std::move(a), change.key);
    }
    // If nothing was added, this commit alone lets the completion run.
    commitTransaction();
}

}  // namespace platform::ui
