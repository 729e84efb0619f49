// The text engine: fonts by name, the typesetter's breaks, metrics and truncation, and the
// canvas' drawing modes, shadows, clips and patterns, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/ui/Text.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Passed as a frame's width or height where that side should set no limit.
constexpr double kInfinite = std::numeric_limits<double>::infinity();

TextAttributes helvetica(double size, const std::string& name = "Helvetica") {
    TextAttributes a;
    a.font = Font::named(name, size);
    return a;
}

// pixelAt packs red into the highest byte and alpha into the lowest, so 0xFF0000FF is opaque red
// and the mask leaves the alpha.
int alphaAt(const Image& image, int x, int y) { return static_cast<int>(image.pixelAt(x, y) & 0xFF); }

// Starts inverted, with left and top huge and right and bottom at -1, so the first pixel found
// sets all four sides through min and max. If none is found, right stays below left and the box
// counts as empty.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
};

// minAlpha decides what counts as ink: 1 takes in the faintest edge pixel, 128 the pixels about
// half covered, and 255 the fully solid ones.
Box inkBox(const Image& image, int minAlpha = 1) {
    Box b;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (alphaAt(image, x, y) >= minAlpha)
                b.left = std::min(b.left, x), b.top = std::min(b.top, y), b.right = std::max(b.right, x),
                b.bottom = std::max(b.bottom, y);
    return b;
}

// One line of text drawn with its baseline at (x, baseline) in the canvas' current state.
void drawText(TextCanvas& canvas, const std::string& text, double size, double x, double baseline) {
    // The typesetter gets the scale of the canvas' image, so both work at the same resolution. The
    // line's end is a byte offset, hence text.size().
    const Typesetter typesetter(AttributedString(text, helvetica(size)), canvas.image().scale());
    canvas.drawLine(typesetter.createLine(0, text.size()), x, baseline);
}

}  // namespace

TEST(TextFonts, NamesMapToDejaVuByWeightAndSlant) {
    struct Case {
        Font font;
        const char* file;
    };
    // The words for weight and slant pick the file. Courier gets the same plain face as Helvetica.
    const Case cases[] = {
        {Font::named("Helvetica", 12), "DejaVuSans.ttf"},
        {Font::named("Helvetica-Bold", 12), "DejaVuSans-Bold.ttf"},
        {Font::named("Helvetica-Oblique", 12), "DejaVuSans-Oblique.ttf"},
        {Font::named("Helvetica-BoldOblique", 12), "DejaVuSans-BoldOblique.ttf"},
        {Font::named("Helvetica-Light", 12), "DejaVuSans-ExtraLight.ttf"},
        {Font::systemFont(12), "DejaVuSans.ttf"},
        {Font::boldSystemFont(12), "DejaVuSans-Bold.ttf"},
        {Font::named("Courier", 12), "DejaVuSans.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.name);
        const std::string path = c.font.filePath();
        // Compares the file name alone, so the directory the fonts are in does not matter. Without
        // a slash, npos + 1 wraps to 0 and the whole path is compared.
        EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file);
        EXPECT_GT(c.font.ascent(), c.font.descent());
        EXPECT_GT(c.font.descent(), 0);
    }

    // Each run of the test asks for a name of its own, since a name is logged once per process.
    static int run = 0;
    const std::string unknown = "NoSuchFace" + std::to_string(++run);
    std::vector<std::string> lines;
    // The sink holds a reference to the local `lines`, so it has to be taken out before the test
    // returns. A later log line would otherwise write to a destroyed vector.
    setLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    Font::named(unknown, 12);
    Font::named(unknown, 20);
    Font::named("Helvetica-Bold", 12);
    setLogSink(nullptr);
    // Two sizes of the unknown name give one line and the known name gives none. It is an ASSERT
    // because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(unknown), std::string::npos);
}

TEST(Typesetter, BreaksAfterWhitespaceBeforeTheOverflowingCharacterAndAtLineFeeds) {
    const Typesetter words(AttributedString("aaa bbb", helvetica(20)));
    const double whole = words.widthOf(0, 7);
    // One point short of the full width the last "b" no longer fits, so the break goes back to
    // byte 4, just after the space at byte 3.
    EXPECT_EQ(words.suggestLineBreak(0, whole - 1), 4u);  // the space stays on the first line
    EXPECT_EQ(words.suggestLineBreak(0, whole + 1), 7u);
    // The result is an offset from the start of the text, not a length: the line from 4 ends at 7.
    EXPECT_EQ(words.suggestLineBreak(4, 1000), 7u);
    const TextLine first = words.createLine(0, 4);
    // The line's width includes the space at its end, while visibleWidth leaves it out and so
    // equals the width of "aaa".
    EXPECT_GT(first.trailingWhitespaceWidth, 0);
    EXPECT_NEAR(first.visibleWidth(), words.widthOf(0, 3), 0.01);
    EXPECT_NEAR(words.offsetOf(0, 4), first.width, 0.01);  // where the second word starts

    const Typesetter word(AttributedString("abcdefgh", helvetica(20)));
    // With no whitespace to go back to, the word itself is broken before the first character that
    // overflows.
    EXPECT_EQ(word.suggestLineBreak(0, word.widthOf(0, 3) + 0.5), 3u);
    // No letter fits into one point. Returning the start offset instead would keep a loop that
    // lays out line after line from advancing.
    EXPECT_EQ(word.suggestLineBreak(0, 1), 1u);  // at least one character

    const Typesetter feeds(AttributedString("ab\ncd", helvetica(20)));
    // The line feed at byte 2 ends the line although there is room for more, and it belongs to the
    // line it ends, so the next one starts at 3.
    EXPECT_EQ(feeds.suggestLineBreak(0, 1000), 3u);
    EXPECT_EQ(feeds.createLine(0, 3).runs[0].glyphs.size(), 2u);  // the line feed draws nothing

    // Two-byte characters are never split.
    const Typesetter accents(AttributedString("\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", helvetica(20)));
    // Each accented letter takes two bytes: three of them fill bytes 0 ... 5, the space is byte 6
    // and the second word starts at 7. The narrow case below must give 2, a whole character, and
    // not 1.
    EXPECT_EQ(accents.suggestLineBreak(0, accents.widthOf(0, 6) + 1), 7u);
    EXPECT_EQ(accents.suggestLineBreak(0, 1), 2u);
}

TEST(Typesetter, LineMetricsFlushOffsetsAndRunAttributes) {
    const Font h20 = Font::named("Helvetica", 20);
    const Typesetter plain(AttributedString("Hello", helvetica(20)));
    const TextLine line = plain.createLine(0, 5);
    EXPECT_NEAR(line.ascent, h20.ascent(), 1e-9);
    EXPECT_NEAR(line.descent, h20.descent(), 1e-9);
    EXPECT_NEAR(line.height(), line.ascent + line.descent + line.leading, 1e-9);
    EXPECT_NEAR(line.ascent, 20 * 1901.0 / 2048, 0.01);  // DejaVu Sans' design ascent
    // Flush 1 pushes the line to the right edge and 0.5 centres it. Both use the visible width, so
    // trailing spaces do not shift the text.
    EXPECT_NEAR(line.penOffsetForFlush(1, 200), 200 - line.visibleWidth(), 1e-9);
    EXPECT_NEAR(line.penOffsetForFlush(0.5, 200), (200 - line.visibleWidth()) / 2, 1e-9);
    // The line is wider than 10, so the free space is negative. The offset stops at 0 and the line
    // does not start left of its box.
    EXPECT_EQ(line.penOffsetForFlush(1, 10), 0);
    const Rect ink = line.imageBounds();
    EXPECT_LT(ink.y, 0);  // above the baseline
    EXPECT_GT(ink.width, line.width * 0.8);

    AttributedString mixed;
    TextAttributes kerned = helvetica(20);
    // Kerning is added after each of the five letters, the last included, so this run must come
    // out 5 * 2 = 10 points wider than the plain "Hello".
    kerned.kerning = 2;
    kerned.underline = UnderlineStyle::Double;
    kerned.custom["XKFormatRunKey"] = 7;
    mixed.append("Hello", kerned);
    TextAttributes image;
    image.inlineImage = InlineImage{30, 40, 5};
    // These three bytes are U+FFFC, the object replacement character, which holds the image's
    // place in the text. It gives a run with the image's width and no glyphs.
    mixed.append("\xEF\xBF\xBC", image);
    mixed.append("big", helvetica(30));
    const Typesetter typesetter(mixed);
    const TextLine three = typesetter.createLine(0, mixed.string().size());
    ASSERT_EQ(three.runs.size(), 3u);
    EXPECT_NEAR(three.runs[0].width, line.width + 5 * 2, 0.01);
    // Custom attributes travel as std::any, and any_cast throws if the stored type is not exactly
    // int.
    EXPECT_EQ(std::any_cast<int>(*three.runs[0].attributes->value("XKFormatRunKey")), 7);
    EXPECT_EQ(three.runs[0].attributes->underline, UnderlineStyle::Double);
    EXPECT_TRUE(three.runs[1].isInlineImage());
    EXPECT_TRUE(three.runs[1].glyphs.empty());
    EXPECT_NEAR(three.runs[1].width, 30, 1e-9);
    EXPECT_NEAR(three.runs[2].x, three.runs[0].width + 30, 1e-9);
    // The line takes the largest ascent and the largest descent among its runs, and they may come
    // from different ones. Here the image's 40 beats the 30-point text's ascent of about 27.8,
    // while the descent is that of the text.
    EXPECT_NEAR(three.ascent, 40, 1e-9);  // the image is the tallest
    EXPECT_NEAR(three.descent, Font::named("Helvetica", 30).descent(), 1e-9);
}

TEST(Typesetter, FramesKeepTheLinesThatFitAndTruncateTheTail) {
    const std::string text = "one two three four five six seven";
    const Typesetter typesetter(AttributedString(text, helvetica(20)));
    // Measured on the first word, but good for every line, since the whole text has one font.
    const double lineHeight = typesetter.createLine(0, 3).height();

    // The 0 is the line limit and means none; with no height limit either, the whole text is laid
    // out.
    const TextFrame all = typesetFrame(typesetter, 90, kInfinite, 0, LineBreakMode::WordWrap);
    ASSERT_GT(all.lines.size(), 3u);
    for (const TextLine& line : all.lines) EXPECT_LE(line.visibleWidth(), 90);
    EXPECT_NEAR(all.baselines[1] - all.baselines[0], lineHeight, 1e-9);

    // Room for two and a half lines keeps two. Text is left over, so the second line is cut and
    // ends in an ellipsis, while the first stays whole.
    const TextFrame two = typesetFrame(typesetter, 90, lineHeight * 2.5, 0, LineBreakMode::TailTruncation);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_FALSE(two.lines[0].truncated);
    EXPECT_TRUE(two.lines[1].truncated);
    EXPECT_LE(two.lines[1].visibleWidth(), 90 + 1e-9);
    // The frame's size is rounded up to whole points, so the expected value needs the same ceil.
    EXPECT_EQ(two.size.height, std::ceil(lineHeight * 2));
    EXPECT_EQ(two.lines[1].runs.back().glyphs.size(), 1u);  // the ellipsis

    // maxLines limits too; a one-line box wider than its text is not truncated.
    EXPECT_EQ(typesetFrame(typesetter, 90, kInfinite, 3, LineBreakMode::WordWrap).lines.size(), 3u);
    const Typesetter shortText(AttributedString("one two", helvetica(20)));
    const TextFrame fits = typesetFrame(shortText, 500, lineHeight, 0, LineBreakMode::TailTruncation);
    ASSERT_EQ(fits.lines.size(), 1u);
    EXPECT_FALSE(fits.lines[0].truncated);
    // The reported width is that of the text, rounded up, and not the 500 points offered.
    EXPECT_EQ(fits.size.width, std::ceil(shortText.widthOf(0, 7)));

    // A box lower than one line still shows one; a single line too wide is cut with an ellipsis.
    const TextFrame low = typesetFrame(typesetter, kInfinite, 3, 0, LineBreakMode::TailTruncation);
    ASSERT_EQ(low.lines.size(), 1u);
    const TextFrame cut = typesetFrame(typesetter, 100, lineHeight, 1, LineBreakMode::TailTruncation);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_TRUE(cut.lines[0].truncated);
    EXPECT_LE(cut.size.width, 100);
    // Text with no characters gives no lines at all, unlike the box that is too low, which still
    // keeps one.
    EXPECT_TRUE(typesetFrame(Typesetter(AttributedString()), 100, 100, 0, LineBreakMode::WordWrap).lines.empty());
}

TEST(TextCanvas, FillsGlyphsInTheFillColourAtTheImageScale) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The image has scale times as many pixels, while the drawing below stays in points.
        // Dividing the ink box by the scale must therefore give the same numbers in both passes.
        Image image(static_cast<int>(100 * scale), static_cast<int>(60 * scale), scale);
        TextCanvas canvas(image);
        canvas.setFillColor(Color{1, 0, 0, 1});
        canvas.translate(10, 0);
        drawText(canvas, "H", 40, 20, 50);
        const Box ink = inkBox(image);
        ASSERT_FALSE(ink.empty());
        // "H" at 40 points: its stems start past x 30 and its top is about 29 points up.
        EXPECT_NEAR(ink.left / scale, 30 + 40 * 201.0 / 2048, 1.0);
        EXPECT_NEAR(ink.top / scale, 50 - 40 * 1493.0 / 2048, 1.0);
        EXPECT_NEAR(ink.bottom / scale, 50, 1.0);
        // Two pixels in from the left edge is inside the stem, past the softened edge pixels, so
        // the fill colour must be exact.
        EXPECT_EQ(image.pixelAt(ink.left + 2, (ink.top + ink.bottom) / 2), 0xFF0000FFu);
    }
}

TEST(TextCanvas, StrokesOutlinesWithRoundOrMiterJoins) {
    // Fill is red and stroke is green, so one pixel tells which of the two painted it. Each call
    // returns a new image with the glyph in the same place.
    auto draw = [](TextDrawingMode mode, double width, LineJoin join) {
        Image image(160, 160);
        TextCanvas canvas(image);
        canvas.setFillColor(Color{1, 0, 0, 1});
        canvas.setStrokeColor(Color{0, 1, 0, 1});
        canvas.setLineWidth(width);
        canvas.setLineJoin(join);
        canvas.setTextDrawingMode(mode);
        drawText(canvas, "I", 120, 40, 130);
        return image;
    };
    const Image fill = draw(TextDrawingMode::Fill, 4, LineJoin::Round);
    // The threshold of 128 puts the box close to the true outline, from which the stroke distances
    // below are measured.
    const Box stem = inkBox(fill, 128);
    const int cx = (stem.left + stem.right) / 2, cy = (stem.top + stem.bottom) / 2;
    // A stroke 4 wide reaches 2 pixels inward from each edge. A stem wider than 8 is sure to leave
    // its centre free, which the next check relies on.
    ASSERT_GT(stem.right - stem.left, 8);

    const Image stroke = draw(TextDrawingMode::Stroke, 4, LineJoin::Round);
    EXPECT_EQ(alphaAt(stroke, cx, cy), 0);  // the inside stays empty
    EXPECT_EQ(stroke.pixelAt(stem.left, cy), 0x00FF00FFu);
    EXPECT_EQ(alphaAt(stroke, stem.left - 1, cy), 255);  // half the width outside the edge
    EXPECT_EQ(alphaAt(stroke, stem.left - 4, cy), 0);

    const Image both = draw(TextDrawingMode::FillStroke, 4, LineJoin::Round);
    EXPECT_EQ(both.pixelAt(cx, cy), 0xFF0000FFu);
    EXPECT_EQ(both.pixelAt(stem.left, cy), 0x00FF00FFu);  // the stroke lies over the fill

    // A corner 7 pixels out on both axes lies inside a mitred corner of radius 8, outside a round one.
    const Image miter = draw(TextDrawingMode::Stroke, 16, LineJoin::Miter);
    const Image round = draw(TextDrawingMode::Stroke, 16, LineJoin::Round);
    // The point is 7 * sqrt(2), about 9.9 pixels, from the corner: beyond the round join's radius
    // of 8, but within the mitred corner, which extends 8 along both axes.
    EXPECT_GT(alphaAt(miter, stem.left - 7, stem.top - 7), 200);
    EXPECT_LT(alphaAt(round, stem.left - 7, stem.top - 7), 20);
    // Beside the straight edge the same 7 pixels are covered, so the empty corner above is due to
    // the join and not to a thinner stroke.
    EXPECT_GT(alphaAt(round, stem.left - 7, cy), 200);
}

TEST(TextCanvas, ShadowsFallAtTheirOffsetAndBlurSpreadsThem) {
    auto draw = [](std::optional<Color> shadow, double blur) {
        Image image(160, 160);
        TextCanvas canvas(image);
        canvas.setFillColor(Color{1, 1, 1, 1});
        canvas.setShadow({20, 10, blur, shadow});
        drawText(canvas, "I", 120, 40, 130);
        return image;
    };
    // Drawn without a shadow and limited to solid pixels, this box gives the place of the glyph
    // itself, which the later images share.
    const Box stem = inkBox(draw(std::nullopt, 0), 255);
    const Image sharp = draw(Color{0, 0, 1, 1}, 0);
    const int cx = (stem.left + stem.right) / 2, cy = (stem.top + stem.bottom) / 2;
    EXPECT_EQ(sharp.pixelAt(cx, cy), 0xFFFFFFFFu);  // the text over its shadow
    // The shift of 20 is more than the stem's width, so this point lies in the shadow and clear of
    // the white text.
    EXPECT_EQ(sharp.pixelAt(cx + 20, cy + 10), 0x0000FFFFu);
    // Four pixels past the right edge of the shifted shadow: empty while the shadow is sharp,
    // reached once it is blurred.
    const int beyond = stem.right + 20 + 4;
    EXPECT_EQ(alphaAt(sharp, beyond, cy + 10), 0);

    const Image blurred = draw(Color{0, 0, 1, 1}, 8);
    const int middle = alphaAt(blurred, cx + 20, cy + 10);
    // Blur takes coverage from the middle and spreads it outward, so the middle gets weaker as the
    // point beyond the edge gains some. The text on top stays sharp.
    EXPECT_LT(middle, 250);
    EXPECT_GT(middle, 150);
    EXPECT_GT(alphaAt(blurred, beyond, cy + 10), 5);
    EXPECT_EQ(blurred.pixelAt(cx, cy), 0xFFFFFFFFu);

    // Cleared, the shadow is gone.
    Image none(160, 160);
    TextCanvas canvas(none);
    canvas.setShadow({20, 10, 0, Color{0, 0, 1, 1}});
    canvas.clearShadow();
    drawText(canvas, "I", 120, 40, 130);
    EXPECT_EQ(alphaAt(none, cx + 20, cy + 10), 0);
}

TEST(TextCanvas, ClipModeLimitsLaterDrawingToTheGlyphsUntilRestored) {
    Image image(160, 160);
    TextCanvas canvas(image);
    // Saved before the clip is set, since restore() is what takes the clip away again.
    canvas.save();
    canvas.setTextDrawingMode(TextDrawingMode::Clip);
    drawText(canvas, "I", 120, 40, 130);
    EXPECT_TRUE(inkBox(image).empty());  // clipping draws nothing
    EXPECT_TRUE(canvas.hasClip());
    canvas.setFillColor(Color{1, 0, 0, 1});
    // The fill covers the whole image, so whatever ink appears has the shape the clip let through.
    canvas.fillRect({0, 0, 160, 160});
    const Box clipped = inkBox(image);
    ASSERT_FALSE(clipped.empty());
    EXPECT_GT(clipped.left, 40);
    EXPECT_LT(clipped.right - clipped.left, 30);
    EXPECT_EQ(alphaAt(image, 5, 5), 0);
    canvas.restore();
    EXPECT_FALSE(canvas.hasClip());
    // The red was set after save(), so it is set again here rather than counted on to outlast the
    // restore.
    canvas.setFillColor(Color{1, 0, 0, 1});
    canvas.fillRect({0, 0, 160, 160});
    EXPECT_EQ(image.pixelAt(5, 5), 0xFF0000FFu);
}

TEST(TextCanvas, PatternFillsAndUnderlines) {
    // The pattern cell is two pixels wide, one red and one green, so even and odd columns show
    // where each repeat starts.
    auto cell = std::make_shared<Image>(2, 1);
    const std::uint8_t stripes[] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::copy(std::begin(stripes), std::end(stripes), cell->pixels().begin());
    Image image(10, 2);
    TextCanvas canvas(image);
    canvas.setFillPattern({cell, {0, 0, 2, 1}, 0, 0, 1});
    canvas.fillRect({0, 0, 10, 1});
    // The phase of 1 moves the pattern by one pixel, so this row starts with green and is the
    // reverse of the row above it.
    canvas.setFillPattern({cell, {0, 0, 2, 1}, 1, 0, 1});
    canvas.fillRect({0, 1, 10, 1});
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(image.pixelAt(x, 0), x % 2 ? 0x00FF00FFu : 0xFF0000FFu) << x;
        EXPECT_EQ(image.pixelAt(x, 1), x % 2 ? 0xFF0000FFu : 0x00FF00FFu) << x;
    }

    struct Case {
        UnderlineStyle style;
        std::vector<int> rows;  // pixel rows below the baseline that it fills
    };
    // Thick fills two neighbouring rows, while Double draws two single rows with rows 3 and 4
    // empty between them.
    for (const Case& c : {Case{UnderlineStyle::Single, {2}}, Case{UnderlineStyle::Thick, {2, 3}},
                          Case{UnderlineStyle::Double, {2, 5}}}) {
        Image lined(120, 60);
        TextCanvas lines(lined);
        TextAttributes a = helvetica(20);
        a.underline = c.style;
        a.color = Color{0, 0, 1, 1};
        // None of these letters goes down far below the baseline, so the ink in the rows checked
        // comes from the underline.
        const Typesetter typesetter(AttributedString("ace", a));
        const TextLine line = typesetter.createLine(0, 3);
        lines.drawLine(line, 10, 30);
        const int mid = static_cast<int>(10 + line.width / 2);
        // Goes one row past the lowest underline and also checks the gaps, so a line that is too
        // thick or misplaced fails as well as a missing one.
        for (int row = 1; row <= 6; ++row) {  // row 0 holds the round letters' overshoot
            const bool drawn = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
            EXPECT_EQ(lined.pixelAt(mid, 30 + row), drawn ? 0x0000FFFFu : 0u) << static_cast<int>(c.style) << " " << row;
        }
    }
}
