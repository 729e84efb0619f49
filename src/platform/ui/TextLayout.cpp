/*
 * Measures, breaks and shapes attributed text. A Typesetter shapes its text once when built and
 * keeps the advances in tables indexed by byte. Breaking, widths, offsets and the cut for an
 * ellipsis read those tables, while createLine shapes its piece again to get the glyphs to draw.
 * typesetFrame drives the rest: it asks where a line ends, builds that line, stacks it under the
 * one before and has the last one cut when tail truncation is asked for. Shaping works in pixels
 * at point size times scale, and its results are turned back into points.
 */
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/TextFaces.h"

namespace platform::ui {

namespace {
// Slack in points: advances are added up in floating point, and without it a word that fits
// exactly could be pushed to the next line by rounding.
constexpr double kEpsilon = 1e-6;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

bool isLineFeed(char c) { return c == '\n' || c == '\r'; }
bool isWhitespace(char c) { return c == ' ' || c == '\t' || isLineFeed(c); }
// UTF-8 continuation bytes have 10 as their top bits: of the bytes C3 A9 the first masks to C0 and
// starts a character, the second masks to 80 and does not.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

struct Shaped {
    std::vector<Glyph> glyphs;
    double width = 0;
};

// Shapes text[start, end) with the rest of `text` as context; positions from `x`, in points.
Shaped shape(const std::string& text, std::size_t start, std::size_t end, const Font& font, double kerning,
             double scale, double x) {
    Shaped out;
    // A size that is zero, negative or not finite gives no glyphs and width 0, as do a missing
    // face and an empty range below, so callers have no error to handle.
    if (!(std::isfinite(font.pointSize) && font.pointSize > 0)) return out;
    const detail::Face* face = detail::FontLibrary::shared().face(font.filePath(), font.pointSize * scale);
    if (!face || end <= start) return out;
    // Positions come in 64ths of a pixel at the face's pixel size. An advance of 1280 on a 40
    // pixel face at 20 points is 1280 / (64 * 40) * 20 = 10 points.
    const double toPoints = 1.0 / (64.0 * face->pixels) * font.pointSize;
    hb_buffer_t* buffer = hb_buffer_create();
    // Handing over the whole text with an offset makes each cluster a byte offset into the whole
    // text, not into the piece; measureClusters indexes its tables with it directly.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(end - start));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    out.glyphs.reserve(count);
    double pen = x;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t cluster = infos[i].cluster;
        // A line feed gets no glyph, advance or kerning, so it adds nothing to a line's width.
        // measureClusters has to mark it as a character itself for the same reason.
        if (cluster < text.size() && isLineFeed(text[cluster])) continue;
        // HarfBuzz counts y upward and a line counts it downward, hence the minus sign.
        out.glyphs.push_back({infos[i].codepoint, pen + positions[i].x_offset * toPoints,
                              -positions[i].y_offset * toPoints, cluster});
        // Kerning follows the last glyph too, so the next run starts that much further right.
        pen += positions[i].x_advance * toPoints + kerning;
    }
    hb_buffer_destroy(buffer);
    out.width = pen - x;
    return out;
}

void takeMetrics(GlyphRun& run) {
    if (run.attributes && run.attributes->inlineImage) {
        run.ascent = run.attributes->inlineImage->ascent;
        run.descent = run.attributes->inlineImage->descent;
        run.leading = 0;
        return;
    }
    run.ascent = run.font.ascent();
    run.descent = run.font.descent();
    run.leading = run.font.leading();
}
}  // namespace

// Empty text makes no run, and append keeps to the same rule, so no run has length 0. The size is
// read from text_ because the parameter has already been moved from.
AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
    if (!text_.empty()) runs_.push_back({0, text_.size(), std::move(attributes)});
}

void AttributedString::append(std::string_view text, const TextAttributes& attributes) {
    if (text.empty()) return;
    // The start is the text's length before the append, so the run has to be recorded first. This
    // keeps the runs sorted and without gaps, as the search in runAt needs.
    runs_.push_back({text_.size(), text.size(), attributes});
    text_.append(text);
}

const AttributedRun* AttributedString::runAt(std::size_t index) const {
    // Finds the first run that starts after the index and steps back one. With runs at 0 (length
    // 5) and 5 (length 3), index 5 gives the second run and index 8 gives null.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](std::size_t i, const AttributedRun& r) { return i < r.start; });
    if (it == runs_.begin()) return nullptr;
    --it;
    return index < it->start + it->length ? &*it : nullptr;
}

double TextLine::penOffsetForFlush(double flush, double flushWidth) const {
    // A visible width of 60 centred in 100 starts at (100 - 60) * 0.5 = 20. An infinite flush
    // width gives infinity, or NaN when flush is 0, and both end as 0.
    const double offset = (flushWidth - visibleWidth()) * flush;
    return std::isfinite(offset) && offset > 0 ? offset : 0;
}

Rect TextLine::imageBounds() const {
    // The box starts inside out, so the first rectangle added sets all four sides; if it is still
    // inside out at the end, nothing had ink and the result is an empty rectangle.
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    auto add = [&](double l, double t, double r, double b) {
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    };
    for (const GlyphRun& run : runs) {
        if (run.isInlineImage()) {
            add(run.x, -run.ascent, run.x + run.width, run.descent);
            continue;
        }
        const detail::Face* face =
            detail::FontLibrary::shared().face(run.font.filePath(), run.font.pointSize * run.scale);
        if (!face) continue;
        const double toPoints = run.font.pointSize / (64.0 * face->pixels);
        for (const Glyph& g : run.glyphs) {
            if (FT_Load_Glyph(face->face, g.index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
            const FT_Glyph_Metrics& m = face->face->glyph->metrics;
            // A space has no ink and would otherwise stretch the box to its pen position.
            if (m.width == 0 || m.height == 0) continue;
            const double l = g.x + m.horiBearingX * toPoints, t = g.y - m.horiBearingY * toPoints;
            add(l, t, l + m.width * toPoints, t + m.height * toPoints);
        }
    }
    if (left > right) return {};
    return {left, top, right - left, bottom - top};
}

// A scale that is not finite and positive becomes 1. The attributes are copied into shared
// pointers, in the order of the runs, so that lines can hold them after the typesetter is gone.
Typesetter::Typesetter(AttributedString string, double scale)
    : string_(std::make_shared<const AttributedString>(std::move(string))),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1) {
    for (const AttributedRun& run : string_->runs()) attributes_.push_back(std::make_shared<TextAttributes>(run.attributes));
    measureClusters();
}

// Fills both tables. A ligature puts its whole advance on its first byte and leaves the other
// bytes unmarked, so no break or cut can fall inside it.
void Typesetter::measureClusters() {
    const std::string& text = string_->string();
    advance_.assign(text.size(), 0);
    clusterStart_.assign(text.size(), 0);
    const auto& runs = string_->runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const AttributedRun& run = runs[r];
        const TextAttributes& a = *attributes_[r];
        const std::size_t end = run.start + run.length;
        if (a.inlineImage) {
            for (std::size_t i = run.start; i < end; ++i)
                if (startsCharacter(text[i])) clusterStart_[i] = 1, advance_[i] = a.inlineImage->width + a.kerning;
        } else {
            const Font font = a.effectiveFont();
            const Shaped shaped = shape(text, run.start, end, font, a.kerning, scale_, 0);
            for (std::size_t g = 0; g < shaped.glyphs.size(); ++g) {
                const std::size_t c = shaped.glyphs[g].cluster;
                // A glyph's advance is the distance to the next glyph, or to the end of the run
                // for the last one: glyphs at 0 and 7 in a run 15 wide get 7 and 8. Several glyphs
                // of one cluster add up.
                const double next = g + 1 < shaped.glyphs.size() ? shaped.glyphs[g + 1].x : shaped.width;
                // Offsets of marks and the like are folded into the pen positions' differences.
                if (c >= run.start && c < end) clusterStart_[c] = 1, advance_[c] += next - shaped.glyphs[g].x;
            }
            for (std::size_t i = run.start; i < end; ++i)
                if (isLineFeed(text[i])) clusterStart_[i] = 1;
        }
        // Shaping may have returned nothing, for want of a face; the run still needs one marked
        // character at its start.
        if (run.length > 0) clusterStart_[run.start] = 1;
    }
}

bool Typesetter::isWhitespaceAt(std::size_t index) const {
    const std::string& text = string_->string();
    return index < text.size() && isWhitespace(text[index]);
}

// Walks the marked characters, adding advances and remembering the place after the latest
// whitespace. With letters 10 wide, a space of 5 and width 30, "ab cd" reaches 25 after the space,
// c would make 35, and the break is at 3. The result is greater than `start` unless the text has
// run out, which is what lets typesetFrame's loop end.
std::size_t Typesetter::suggestLineBreak(std::size_t start, double width) const {
    const std::string& text = string_->string();
    const std::size_t n = text.size();
    if (start >= n) return n;
    double used = 0;
    std::size_t lastBreak = std::string::npos;
    for (std::size_t i = start; i < n; ++i) {
        if (!clusterStart_[i]) continue;
        const char c = text[i];
        if (c == '\n') return i + 1;
        if (isWhitespace(c)) {
            used += advance_[i];
            lastBreak = i + 1;
            continue;
        }
        // The test i > start lets the first character through however narrow the box is, so a line
        // is never empty.
        if (i > start && used + advance_[i] > width + kEpsilon) return lastBreak != std::string::npos ? lastBreak : i;
        used += advance_[i];
    }
    return n;
}

double Typesetter::widthOf(std::size_t start, std::size_t end) const {
    const std::string& text = string_->string();
    end = std::min(end, text.size());
    double width = 0, trailing = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (!clusterStart_[i]) continue;
        width += advance_[i];
        // Whitespace collects here and is dropped when a visible character follows, so only the
        // whitespace at the very end is taken off. Advances 10, 5, 10, 5 for "a b " give 30 - 5 =
        // 25.
        trailing = isWhitespace(text[i]) ? trailing + advance_[i] : 0;
    }
    return width - trailing;
}

double Typesetter::offsetOf(std::size_t lineStart, std::size_t index) const {
    index = std::min(index, advance_.size());
    double offset = 0;
    for (std::size_t i = lineStart; i < index; ++i) offset += clusterStart_[i] ? advance_[i] : 0;
    return offset;
}

GlyphRun Typesetter::shapeRun(const AttributedRun& run, std::size_t start, std::size_t end, double x) const {
    GlyphRun g;
    g.start = start;
    g.length = end - start;
    // The index comes from the run's address, so `run` must be an element of string_'s own vector
    // and not a copy.
    g.attributes = attributes_[static_cast<std::size_t>(&run - string_->runs().data())];
    g.font = g.attributes->effectiveFont();
    g.scale = scale_;
    g.x = x;
    if (g.attributes->inlineImage) {
        for (std::size_t i = start; i < end; ++i) g.width += clusterStart_[i] ? advance_[i] : 0;
    } else {
        // Shaped from x, so the glyph positions are already relative to the line and not to the
        // run.
        Shaped shaped = shape(string_->string(), start, end, g.font, g.attributes->kerning, scale_, x);
        g.glyphs = std::move(shaped.glyphs);
        g.width = shaped.width;
    }
    takeMetrics(g);
    return g;
}

TextLine Typesetter::createLine(std::size_t start, std::size_t length) const {
    const std::string& text = string_->string();
    start = std::min(start, text.size());
    // The length is limited before it is added, so a huge length means "to the end of the text"
    // and cannot wrap around.
    const std::size_t end = start + std::min(length, text.size() - start);
    TextLine line;
    line.start = start;
    line.length = end - start;
    double x = 0;
    for (const AttributedRun& run : string_->runs()) {
        const std::size_t a = std::max(start, run.start), b = std::min(end, run.start + run.length);
        if (a >= b) continue;
        line.runs.push_back(shapeRun(run, a, b, x));
        x += line.runs.back().width;
    }
    line.width = x;
    for (const GlyphRun& run : line.runs) {
        // Each metric takes its own maximum, so the ascent may come from one run and the descent
        // from another.
        line.ascent = std::max(line.ascent, run.ascent);
        line.descent = std::max(line.descent, run.descent);
        line.leading = std::max(line.leading, run.leading);
    }
    if (line.runs.empty()) {
        // An empty line takes the height of the font around it.
        const AttributedRun* around = string_->runAt(start > 0 ? start - 1 : 0);
        const Font font = around ? around->attributes.effectiveFont() : Font::systemFont(12);
        line.ascent = font.ascent(), line.descent = font.descent(), line.leading = font.leading();
    }
    for (std::size_t i = end; i > start && isWhitespace(text[i - 1]); --i) line.trailingWhitespaceWidth += advance_[i - 1];
    return line;
}

TextLine Typesetter::createTruncatedLine(const TextLine& line, double width, std::size_t textEnd) const {
    const std::string& text = string_->string();
    const std::size_t lineEnd = line.start + line.length;
    textEnd = std::min(textEnd, text.size());
    bool more = false;
    // Only text that can be seen asks for an ellipsis; spaces and line feeds left over do not.
    for (std::size_t i = lineEnd; i < textEnd && !more; ++i) more = !isWhitespace(text[i]);
    if (!more && line.visibleWidth() <= width + kEpsilon) return line;

    // The ellipsis takes the attributes of the last character kept.
    std::size_t last = lineEnd;
    while (last > line.start && isWhitespace(text[last - 1])) --last;
    const AttributedRun* source = string_->runAt(last > line.start ? last - 1 : line.start);
    auto attributes = std::make_shared<TextAttributes>(source ? source->attributes : TextAttributes{});
    // A line may end in a picture; the ellipsis keeps that character's other attributes but must
    // be drawn as glyphs.
    attributes->inlineImage.reset();
    const Font font = attributes->effectiveFont();
    const double ellipsis = shape(kEllipsis, 0, 3, font, attributes->kerning, scale_, 0).width;

    std::size_t end = line.start;
    double used = 0;
    for (std::size_t i = line.start; i < lineEnd; ++i) {
        if (!clusterStart_[i]) continue;
        // Room for the ellipsis is set aside at each step. With characters of 15, an ellipsis of
        // 10 and width 50, two are kept (40) because a third would need 55. If not even one fits,
        // the ellipsis stands alone, even where it is wider than the box.
        if (used + advance_[i] + ellipsis > width + kEpsilon) break;
        used += advance_[i];
        end = i + 1;
        while (end < lineEnd && !clusterStart_[end]) ++end;
    }
    while (end > line.start && isWhitespace(text[end - 1])) --end;

    // The kept piece is shaped afresh, so its width can differ a little from `used`; the ellipsis
    // is placed at the real width.
    TextLine cut = createLine(line.start, end - line.start);
    GlyphRun token;
    token.start = end;
    token.attributes = attributes;
    token.font = font;
    token.scale = scale_;
    token.x = cut.width;
    Shaped shaped = shape(kEllipsis, 0, 3, font, attributes->kerning, scale_, cut.width);
    token.glyphs = std::move(shaped.glyphs);
    for (Glyph& g : token.glyphs) g.cluster = end;  // it stands for the characters cut off
    token.width = shaped.width;
    takeMetrics(token);
    cut.ascent = std::max(cut.ascent, token.ascent);
    cut.descent = std::max(cut.descent, token.descent);
    cut.leading = std::max(cut.leading, token.leading);
    cut.width += token.width;
    // The line now ends in the ellipsis, so its visible width has to be its full width.
    cut.trailingWhitespaceWidth = 0;
    cut.length = textEnd - line.start;
    cut.runs.push_back(std::move(token));
    cut.truncated = true;
    return cut;
}

TextFrame typesetFrame(const Typesetter& typesetter, double width, double height, int maxLines,
                       LineBreakMode mode) {
    TextFrame frame;
    const std::size_t n = typesetter.attributedString().string().size();
    std::size_t pos = 0;
    double top = 0;
    while (pos < n) {
        // The limit is tested before a line is built, and 0 or less means none. Empty text never
        // enters the loop and gives no lines and a zero size.
        if (maxLines > 0 && frame.lines.size() == static_cast<std::size_t>(maxLines)) break;
        const std::size_t end = typesetter.suggestLineBreak(pos, width);
        TextLine line = typesetter.createLine(pos, end - pos);
        if (!frame.lines.empty() && top + line.height() > height + kEpsilon) break;
        frame.baselines.push_back(top + line.ascent);
        top += line.height();
        frame.lines.push_back(std::move(line));
        pos = end;
    }
    if (mode == LineBreakMode::TailTruncation && !frame.lines.empty()) {
        TextLine& last = frame.lines.back();
        // The ellipsis may raise the ascent, so the baseline is worked out again from the same
        // top: baseline 32 with ascent 12 has its top at 20, and a new ascent of 15 moves the
        // baseline to 35.
        const double lineTop = frame.baselines.back() - last.ascent;
        last = typesetter.createTruncatedLine(last, width, n);
        frame.baselines.back() = lineTop + last.ascent;
    }
    double used = 0;
    for (const TextLine& line : frame.lines) used = std::max(used, line.visibleWidth());
    double total = 0;
    for (const TextLine& line : frame.lines) total += line.height();
    // Taking the slack off first keeps a sum such as 40.0000001 at 40 instead of 41.
    frame.size = {std::max(0.0, std::ceil(used - kEpsilon)), std::max(0.0, std::ceil(total - kEpsilon))};
    return frame;
}

}  // namespace platform::ui
