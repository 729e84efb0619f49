// A frame of the kit's views: 200 labelled buttons with stretchable pictures on a 1024 x 768
// headless surface (llvmpipe where there is no GPU). The steady frame lays the whole tree out
// again and draws it; the first frame, which typesets the 200 labels, is measured apart.
// Counters: frames per second, GL draw calls, and the layout and GL shares of a frame.
// The list case: a 1,000-row game list (a background picture and two labels per row) scrolled on
// every frame by flings that decelerate on a manual clock of 1/30 s per frame; it counts the cells
// ever made and the time of the layout pass (filling reused rows and typesetting their labels).
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/QVTableView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/MainLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/Touch.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kButtons = 200;

// Seconds on a clock that never runs backwards; only differences between two calls mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One context is made on the first call and shared by the benchmarks of this program. It is null
// when it can't be created, and each benchmark checks for that and skips.
platform::gl::GLContext* context() {
    static auto c = platform::gl::GLContext::createHeadless(kWidth, kHeight);
    return c.get();
}

// A 48 x 24 bordered button picture.
platform::ui::PicturePtr buttonPicture() {
    auto img = std::make_shared<platform::Image>(48, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            // The border is 3 pixels wide: columns 0 to 2 and 45 to 47, rows 0 to 2 and 21 to 23.
            const bool edge = x < 3 || y < 3 || x >= 45 || y >= 21;
            std::uint8_t* p = &img->pixels()[(y * 48 + x) * 4];
            p[0] = edge ? 120 : 30, p[1] = edge ? 220 : 120, p[2] = edge ? 120 : 50, p[3] = 255;
        }
    return platform::ui::Picture::create(img);
}

// The buttons are held both by the view tree and by the caller's vector, so the caller can reach
// them one by one, and has to clear the vector as well as drop the window to free them.
std::shared_ptr<platform::ui::Window> makeScreen(std::vector<std::shared_ptr<XKButton>>& buttons) {
    auto window = platform::ui::Window::create({kWidth, kHeight}, 1);
    auto root = XKView::create();
    root->setFrame({0, 0, kWidth, kHeight});
    window->addSubview(root);
    const auto picture = buttonPicture();
    for (int i = 0; i < kButtons; ++i) {
        auto b = XKButton::create();
        auto image = XKImage::imageWithPicture(picture);
        image->setImageStretch(XKImage::Both);
        b->setSizesToFit(false);
        b->setImage(image);
        // A grid of 10 columns and 20 rows. Button 37 is in column 7 of row 3, at x 716 and y 116;
        // the last one ends at 1018 x 758, so all 200 lie inside the window.
        b->setFrame({static_cast<double>(i % 10) * 102 + 2, static_cast<double>(i / 10) * 38 + 2, 98, 34});
        b->setTitle("Button " + std::to_string(i));
        root->addSubview(b);
        buttons.push_back(b);
    }
    return window;
}

void steadyFrame(benchmark::State& state) {
    auto* ctx = context();
    if (!ctx) {
        state.SkipWithError("no headless GL context");
        return;
    }
    std::vector<std::shared_ptr<XKButton>> buttons;
    auto window = makeScreen(buttons);
    ctx->makeCurrent();
    window->draw(*ctx);  // the first frame typesets every label
    // Waits for the first frame's GL work, which would otherwise run on into the first measured
    // frame.
    glFinish();
    double layout = 0, draw = 0;
    int frames = 0;
    for (auto _ : state) {
        const double t0 = now();
        // Marks each button again on every frame, or the layout pass would find nothing to do
        // after the first.
        for (auto& b : buttons) b->setNeedsLayout();
        window->layoutIfNeeded();
        const double t1 = now();
        glClear(GL_COLOR_BUFFER_BIT);
        window->draw(*ctx);
        // GL may return before it has drawn anything. Waiting here puts the drawing itself, not
        // just its submission, into the draw time.
        glFinish();
        const double t2 = now();
        layout += t1 - t0;
        draw += t2 - t1;
        ++frames;
    }
    // The rate comes from the two sums, not from the benchmark's own clock: 2 ms of layout and 8
    // ms of GL give 100 frames per second.
    const double total = layout + draw;
    state.SetLabel(ctx->rendererString());
    state.counters["fps"] = frames / total;
    state.counters["draw_calls"] = window->lastDrawCalls();
    state.counters["layout_ms"] = 1000 * layout / frames;
    state.counters["gl_ms"] = 1000 * draw / frames;
}

// Labels are typeset when first drawn, so each iteration needs a new screen. Building and freeing
// it are kept out of the timing.
void firstFrame(benchmark::State& state) {
    auto* ctx = context();
    if (!ctx) {
        state.SkipWithError("no headless GL context");
        return;
    }
    double typeset = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<XKButton>> buttons;
        auto window = makeScreen(buttons);
        ctx->makeCurrent();
        state.ResumeTiming();
        const double t0 = now();
        window->draw(*ctx);
        glFinish();
        typeset += now() - t0;
        ++frames;
        state.PauseTiming();
        // Both owners of the buttons let go while the timing is paused. It has to be running again
        // when the loop goes on, since the library stops it itself at the end.
        buttons.clear();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = 1000 * typeset / frames;
}

constexpr int kRows = 1000;

// Serves the table as data source and delegate at once. Cells have one layout and one reuse name,
// so a reused cell only needs its two texts replaced.
class ListRows : public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
public:
    platform::ui::PicturePtr picture = buttonPicture();
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return kRows; }
    std::optional<double> heightForRow(platform::ui::TableView& t, platform::ui::IndexPath) override {
        // The cast is unchecked and holds because the one table given this object is a
        // QVTableView.
        return static_cast<QVTableView&>(t).rowHeight;
    }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& t, platform::ui::IndexPath p) override {
        // An empty reuse queue gives a null cell here, and a new one is made.
        auto cell = std::dynamic_pointer_cast<QVTableViewCell>(t.dequeueReusableCell("row"));
        if (!cell) cell = makeCell(t.bounds().width);
        auto labels = labelsOf(*cell);
        labels.first->setTitle("Row " + std::to_string(p.row()));
        // The amounts vary from row to row, so a reused cell gets new text to typeset: row 30
        // shows 1110 % 1000, or "110 gold".
        labels.second->setTitle(std::to_string(p.row() * 37 % 1000) + " gold");
        return cell;
    }

private:
    std::shared_ptr<QVTableViewCell> makeCell(double width) {
        auto cell = QVTableViewCell::create("row");
        cell->setFrame({0, 0, width, 44});
        auto background = XKImageView::create();
        auto image = XKImage::imageWithPicture(picture);
        image->setImageStretch(XKImage::Both);
        background->setSizesToFit(false);
        background->setImage(image);
        // One point shorter than the 44-point row, which leaves a gap between the backgrounds.
        background->setFrameDirect({0, 0, width, 43});
        cell->insertSubview(background, 0);
        cell->setBackgroundImageView(background);
        // The row label comes first and the gold label second, as labelsOf() expects. On a
        // 1024-point row the second runs from 814 to 1014, so both keep 10 points from the edge.
        for (double x : {10.0, width - 210}) {
            auto label = XKLabel::create();
            label->setSizesToFit(false);
            label->setFrameDirect({x, 8, 200, 28});
            cell->contentView()->addSubview(label);
        }
        return cell;
    }
    // Finds the labels by position, with unchecked casts. The background goes into the cell itself
    // and not the content view, so it does not shift them; a view added to the content view before
    // the labels would.
    static std::pair<XKLabel*, XKLabel*> labelsOf(QVTableViewCell& cell) {
        const auto& views = cell.contentView()->subviews();
        return {static_cast<XKLabel*>(views[0].get()), static_cast<XKLabel*>(views[1].get())};
    }
};

platform::Touch finger(platform::TouchPhase phase, double y) {
    platform::Touch t;
    // The id stays the same from Began to Ended, so the events belong to one finger.
    t.id = 1, t.phase = phase, t.x = 300, t.y = y;
    return t;
}

void scrolledList(benchmark::State& state) {
    auto* ctx = context();
    if (!ctx) {
        state.SkipWithError("no headless GL context");
        return;
    }
    auto clock = std::make_shared<platform::ManualClock>();
    auto loop = std::make_shared<platform::MainLoop>(clock);
    // Set before the window and table exist, so the list's deceleration runs on the manual clock
    // and not on real time.
    platform::MainLoop::setMain(loop);
    {
        // The window, table and rows live in this inner block, so they are gone before the loop is
        // emptied and taken down below.
        auto window = platform::ui::Window::create({kWidth, kHeight}, 1);
        auto table = QVTableView::create();
        table->rowHeight = 44;
        table->setFrame({0, 0, kWidth, kHeight});
        window->addSubview(table);
        auto rows = std::make_shared<ListRows>();
        // Shares ownership with rows, so the one object stays alive for both roles.
        table->setDelegate(std::shared_ptr<platform::ui::TableViewDelegate>(rows, rows.get()));
        table->setDataSource(rows);
        ctx->makeCurrent();
        window->draw(*ctx);
        glFinish();
        auto send = [&](platform::TouchPhase phase, double y) {
            const auto t = finger(phase, y);
            window->handleTouchEvent({{t}, {t}, 0});
        };
        // A fling of 300 points in a tenth of a second, down the list or back up at its end.
        double direction = -1;
        // Picks the direction from where the list stands, within a point of either end. The finger
        // goes from 600 up to 300, or from 150 down to 450, so it stays inside the window.
        auto fling = [&] {
            const double bottom = table->maximumContentOffset().y;
            if (table->contentOffset().y >= bottom - 1) direction = 1;
            if (table->contentOffset().y <= 1) direction = -1;
            double y = direction < 0 ? 600 : 150;
            send(platform::TouchPhase::Began, y);
            for (int i = 0; i < 4; ++i) {
                // The clock has to move between touches, or the drag would take no time and have
                // no speed. 75 points in 0.025 s make 3000 points per second.
                clock->advance(0.025);
                y += direction * 75;
                send(platform::TouchPhase::Moved, y);
            }
            send(platform::TouchPhase::Ended, y);
        };
        double layout = 0, draw = 0;
        int frames = 0;
        for (auto _ : state) {
            const double t0 = now();
            // A new fling starts only when the last has come to rest, so its touches are part of
            // the layout time of that frame.
            if (!table->isDecelerating()) fling();
            clock->advance(1.0 / 30);
            // Runs what the clock's step has made due, which scrolls the list before the layout
            // pass fills the rows that came into view.
            loop->runUntilIdle();
            window->layoutIfNeeded();
            const double t1 = now();
            glClear(GL_COLOR_BUFFER_BIT);
            window->draw(*ctx);
            glFinish();
            const double t2 = now();
            layout += t1 - t0;
            draw += t2 - t1;
            ++frames;
        }
        const double total = layout + draw;
        state.SetLabel(ctx->rendererString());
        state.counters["fps"] = frames / total;
        state.counters["frame_ms"] = 1000 * total / frames;
        // Counted over the whole run. A window of 768 points meets 18 or 19 rows of 44 at a time,
        // so a number far above that would mean that cells are not being reused.
        state.counters["cells_made"] = static_cast<double>(table->cellsSeen());
        state.counters["visible_rows"] = static_cast<double>(table->visibleCells().size());
        state.counters["typeset_layout_ms"] = 1000 * layout / frames;
        state.counters["gl_ms"] = 1000 * draw / frames;
    }
    // Runs what the destroyed views may have left queued, while the loop is still the main one.
    loop->runUntilIdle();
    platform::MainLoop::setMain(nullptr);
}

}  // namespace

BENCHMARK(scrolledList)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(steadyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed number of iterations, because the untimed building of each screen would make a run by
// minimum time much longer than its measured part.
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
