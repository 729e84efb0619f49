// Text fields: bitmap-font layout on a font the test writes itself, the system-font drawing
// (colour, outline, shadow, truncation), and a field's glyphs on screen under a transformed parent.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "scenegraph/SPBitmapFont.h"
#include "scenegraph/SPCompiledSprite.h"
#include "scenegraph/SPTextField.h"
#include "support/TempDir.h"

namespace {
using sgtest::raised;
using sgtest::writeFile;

// Glyphs 10 x 12 side by side in a white texture: 'a', 'b', 'c' and, when asked, the space.
std::string fontXml(bool withSpace, int page = 0) {
    // A page id other than 0 is used to provoke the refusal of fonts with several pages. The rest
    // of the text stays the same, so the glyph table holds for each variant.
    std::string xml =
        "<?xml version=\"1.0\"?>\n<font>\n"
        "  <info face=\"TestFont\" size=\"12\"/>\n  <common lineHeight=\"12\"/>\n"
        "  <pages><page id=\"" + std::to_string(page) + "\" file=\"testfont.png\"/></pages>\n  <chars>\n";
    // The space is last, so stopping the loop after three entries leaves out just that glyph.
    // Entry i sits at x = i * 10: 'b' (98) is at 10 and the space at 30, which fits the 64 x 16
    // textures.
    const int codes[] = {97, 98, 99, 32};
    for (int i = 0; i < (withSpace ? 4 : 3); ++i)
        xml += "    <char id=\"" + std::to_string(codes[i]) + "\" x=\"" + std::to_string(i * 10) +
               "\" y=\"0\" width=\"10\" height=\"12\" xoffset=\"0\" yoffset=\"0\" xadvance=\"10\"/>\n";
    // The first pair joins two glyphs of the table. The second names code 120, which has no glyph
    // here, so the reader meets a kerning it has nothing to attach to.
    xml += "  </chars>\n  <kernings><kerning first=\"97\" second=\"98\" amount=\"-3\"/>"
           "<kerning first=\"97\" second=\"120\" amount=\"-5\"/></kernings>\n</font>\n";
    return xml;
}

// The pixels are read as tightly packed RGBA rows, so rgba must hold at least width * height * 4
// bytes. A longer buffer is fine: only its first rows are written.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must be set before the writing calls
    // below. The branch then frees both structs, closes the file and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at byte y * width * 4. The cast comes first so that the product is computed in
    // size_t rather than int.
    for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

std::shared_ptr<SPTexture> whiteTexture(float w, float h) {
    return SPTexture::textureWithWidth(w, h, [w, h](SPDrawingContext& c) { c.fillRect({0, 0, w, h}, 0xffffff); });
}

// Each test gets a fresh folder with two fonts, one with a space glyph and one without, and the
// first already loaded as font. Tests that need other files write them into the same folder.
class BitmapFontTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        writeFile(dir / "font.fnt", fontXml(true));
        writeFile(dir / "nospace.fnt", fontXml(false));
        font = SPBitmapFont::fontWithContentsOfFile((dir / "font.fnt").string(), whiteTexture(64, 16));
    }
    void TearDown() override {
        // The registry is static and outlives the test, so the names a test may have registered
        // are removed here. This also runs after tests that registered nothing or removed a name
        // themselves, so unregistering an unknown name has to be harmless.
        for (const char* name : {"TestFont", "Other"}) SPTextField::unregisterBitmapFont(name);
        GLFixture::TearDown();
    }
    // The x of every glyph image, line by line.
    static std::vector<std::vector<float>> glyphXs(const SPCompiledSprite& contents) {
        // The layout is a tree: child 0 of the sprite holds the lines, and each line holds its
        // glyph images. The casts rely on that shape. The x values are relative to their line, so
        // neither alignment nor the scale of the text shows in them.
        std::vector<std::vector<float>> out;
        auto* lines = static_cast<SPDisplayObjectContainer*>(contents.childAtIndex(0).get());
        for (const auto& line : lines->children()) {
            out.emplace_back();
            for (const auto& image : static_cast<SPDisplayObjectContainer*>(line.get())->children())
                out.back().push_back(image->x());
        }
        return out;
    }
    // The reference points into contents and is good only while that sprite lives, so callers keep
    // the sprite in a variable of their own.
    static SPDisplayObjectContainer& linesOf(const SPCompiledSprite& contents) {
        return *static_cast<SPDisplayObjectContainer*>(contents.childAtIndex(0).get());
    }

    qvtest::TempDir dir;
    std::shared_ptr<SPBitmapFont> font;
};

}  // namespace

TEST_F(BitmapFontTest, ReadsTheFileScaledByItsTexture) {
    EXPECT_EQ(font->name(), "TestFont");
    EXPECT_FLOAT_EQ(font->size(), 12);
    EXPECT_FLOAT_EQ(font->lineHeight(), 12);
    ASSERT_TRUE(font->charByID(98));
    EXPECT_FLOAT_EQ(font->charByID(98)->texture()->width(), 10);
    // A kerning is kept on the second character and looked up by the one before it: the pair 97,
    // 98 is asked of 'b' with 'a' as the argument. A pair that is not listed gives 0.
    EXPECT_FLOAT_EQ(font->charByID(98)->kerningToChar(97), -3);
    EXPECT_FLOAT_EQ(font->charByID(98)->kerningToChar(99), 0);
    EXPECT_FALSE(font->charByID(120));  // the kerning for an unknown char is dropped

    // Without a texture the page's file beside the font is loaded, at the scale its name gives.
    std::vector<std::uint8_t> pixels(128 * 32 * 4, 255);
    // The buffer is sized for the larger 128 x 32 image written further down. This 64 x 16 one
    // takes just the first 4096 of its 16384 bytes.
    ASSERT_TRUE(writePng((dir / "testfont.png").string(), 64, 16, pixels));
    const auto own = SPBitmapFont::fontWithContentsOfFile((dir / "font.fnt").string());
    ASSERT_TRUE(own->fontTexture());
    EXPECT_FLOAT_EQ(own->fontTexture()->width(), 64);
    ASSERT_TRUE(writePng((dir / "testfont@2x.png").string(), 128, 32, pixels));
    writeFile(dir / "double.fnt", [] {
        std::string xml = fontXml(true);
        // The 12 is the length of "testfont.png". Only the file name changes; the glyph table
        // keeps its pixel numbers, so any difference in the loaded font comes from the scale.
        return xml.replace(xml.find("testfont.png"), 12, "testfont@2x.png");
    }());
    const auto twice = SPBitmapFont::fontWithContentsOfFile((dir / "double.fnt").string());
    // At scale 2 the file's pixel values are halved: size 12 becomes 6, and an advance or glyph
    // width of 10 becomes 5.
    EXPECT_FLOAT_EQ(twice->size(), 6);
    EXPECT_FLOAT_EQ(twice->charByID(97)->xAdvance(), 5);
    EXPECT_FLOAT_EQ(twice->charByID(98)->texture()->width(), 5);
}

TEST_F(BitmapFontTest, BreaksLinesAtWhitespaceAndDropsWhatDoesNotFit) {
    // A size of -1 means the font's own size and -2 twice that. The field lines holds the expected
    // glyph x values, one inner list for each line, and kerning stands last so that a case can
    // leave it out.
    struct Case {
        const char* what;
        std::string text;
        float width, height, size;
        std::vector<std::vector<float>> lines;
        bool kerning = false;
    };
    // In the first case the second 'b' would end at 60, past 55, so the line goes back to the last
    // space, which stays on it at 30. Without a space the break falls before the glyph that
    // overflows, as at 40 in a box of 35. A height of 30 holds two lines of 12, not three. At
    // twice the size, 110 is 55 in font units. Kerning puts 'b' at 10 - 3 = 7.
    const Case cases[] = {
        {"second word overflows at its second letter", "abc abc", 55, 100, -1, {{0, 10, 20, 30}, {0, 10, 20}}},
        {"a word wider than the box", "abcabc", 35, 100, -1, {{0, 10, 20}, {0, 10, 20}}},
        {"a first character wider than the box", "abc", 5, 100, -1, {}},
        {"more lines than fit", "a\nb\nc\na", 100, 30, -1, {{0}, {0}}},
        {"twice the font's size", "abc abc", 110, 200, -2, {{0, 10, 20, 30}, {0, 10, 20}}},
        {"an unknown character as a space", "a?b", 100, 100, -1, {{0, 10, 20}}},
        {"kerning", "ab", 100, 100, -1, {{0, 7}}, true},
        {"no kerning", "ab", 100, 100, -1, {{0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto contents = font->createDisplayObject(c.width, c.height, c.text, c.size, 0xff0000, 0, 0, false, c.kerning);
        EXPECT_EQ(glyphXs(*contents), c.lines);
        const auto& lines = linesOf(*contents);
        // Only the container of the lines is scaled. Glyph and line positions stay in font units,
        // which is why the doubled case expects the same x values as the first and lines still 12
        // apart.
        EXPECT_FLOAT_EQ(lines.scaleX(), c.size == -2 ? 2 : 1);
        for (std::size_t i = 0; i < lines.numChildren(); ++i) EXPECT_FLOAT_EQ(lines.childAtIndex(i)->y(), 12.0f * i);
    }
    // The glyphs take the colour.
    const auto plain = font->createDisplayObject(100, 100, "ab", -1, 0x00ff00, 0, 0, false, false);
    auto* line = static_cast<SPDisplayObjectContainer*>(linesOf(*plain).childAtIndex(0).get());
    EXPECT_EQ(static_cast<SPQuad*>(line->childAtIndex(0).get())->color(), 0x00ff00u);
}

TEST_F(BitmapFontTest, AFontWithoutASpaceSkipsUnknownCharacters) {
    const auto noSpace = SPBitmapFont::fontWithContentsOfFile((dir / "nospace.fnt").string(), whiteTexture(64, 16));
    // Neither '?' nor the space has a glyph here, and neither leaves a gap: 'a', 'b' and 'c'
    // follow each other at 0, 10 and 20 as if the text were "abc".
    const auto contents = noSpace->createDisplayObject(100, 100, "a?b c", -1, 0, 0, 0, false, false);
    EXPECT_EQ(glyphXs(*contents), (std::vector<std::vector<float>>{{0, 10, 20}}));
}

TEST_F(BitmapFontTest, AlignsLinesAndDrawsTheBorder) {
    struct Case {
        int hAlign, vAlign;
        float size, lineX, linesY;
    };
    // The text is 30 x 12 in font units. Centred in 100 it starts at (100 - 30) / 2 = 35; at the
    // right and bottom it starts at 70 and 38. At twice the size the box is 50 units wide, so the
    // line is at 50 - 30 = 20, while the container's own y is unscaled: (50 - 24) / 2 = 13.
    for (const Case& c : {Case{1, 0, -1, 35, 0}, Case{2, 2, -1, 70, 38}, Case{2, 1, -2, 20, 13}}) {
        // The two alignments are joined into one number for the failure message, such as 21 for
        // hAlign 2 and vAlign 1.
        SCOPED_TRACE(c.hAlign * 10 + c.vAlign);
        const auto contents = font->createDisplayObject(100, 50, "abc", c.size, 0, c.hAlign, c.vAlign, false, false);
        const auto& lines = linesOf(*contents);
        EXPECT_FLOAT_EQ(lines.childAtIndex(0)->x(), c.lineX);
        EXPECT_FLOAT_EQ(lines.y(), c.linesY);
    }
    const auto bordered = font->createDisplayObject(100, 50, "abc", -1, 0x123456, 0, 0, true, false);
    // One child is the container of the lines and the other four are the border's edges. The right
    // edge is 48 high in a box of 50, leaving out the top and bottom rows.
    ASSERT_EQ(bordered->numChildren(), 5u);
    const SPRectangle right = bordered->childAtIndex(4)->bounds();
    EXPECT_FLOAT_EQ(right.x, 99);
    EXPECT_FLOAT_EQ(right.y, 1);
    EXPECT_FLOAT_EQ(right.height, 48);
    EXPECT_EQ(static_cast<SPQuad*>(bordered->childAtIndex(1).get())->color(), 0x123456u);
}

TEST_F(BitmapFontTest, ReportsBadFilesAndUnregisteredFonts) {
    const std::string missing = (dir / "missing.fnt").string();
    EXPECT_EQ(raised([&] { SPBitmapFont::fontWithContentsOfFile(missing); }), "FileNotFound: file not found: " + missing);
    writeFile(dir / "broken.fnt", "<font><info face=\"x\"");
    // The parser's own error code follows this prefix, so only the start of the message is
    // compared: rfind from position 0 returns 0 just when the text begins with the prefix.
    EXPECT_EQ(raised([&] { SPBitmapFont::fontWithContentsOfFile((dir / "broken.fnt").string()); })
                  .rfind("FileInvalid: could not parse bitmap font xml " + (dir / "broken.fnt").string() + ". Error code: ", 0),
              0u);
    writeFile(dir / "pages.fnt", fontXml(true, 1));
    EXPECT_EQ(raised([&] { SPBitmapFont::fontWithContentsOfFile((dir / "pages.fnt").string(), whiteTexture(64, 16)); }),
              "FileInvalid: Bitmap fonts with multiple pages are not supported");

    // Values that are no numbers read as 0, and codes past the range of int are held at its edge.
    writeFile(dir / "odd.fnt", "<font><common lineHeight=\"x\"/><page id=\"0\" file=\"none.png\"/>"
                               "<char id=\"1e30\" x=\"-\" width=\"4\" height=\"4\" xadvance=\"4\"/></font>");
    // The page names an image that is never written, which does no harm because a texture is
    // handed in. The dash given as x counts as 0, so the glyph's region is still valid.
    const auto odd = SPBitmapFont::fontWithContentsOfFile((dir / "odd.fnt").string(), whiteTexture(64, 16));
    EXPECT_FLOAT_EQ(odd->lineHeight(), 0);
    // 2147483520 is the largest float below 2 to the power of 31, since floats of that size are
    // 128 apart. That is the edge a code of 1e30 is held at.
    EXPECT_TRUE(odd->charByID(2147483520));

    // The registry: by the font's own name or a given one; a field keeps the kind of font its
    // name had when set.
    const std::string path = (dir / "font.fnt").string();
    EXPECT_EQ(SPTextField::registerBitmapFontFromFile(path, whiteTexture(64, 16)), "TestFont");
    EXPECT_EQ(SPTextField::registerBitmapFontFromFile(path, whiteTexture(64, 16), "Other"), "Other");
    // Two glyphs of 10 make the text 20 wide and one line makes it 12 high. In a 100 x 50 field
    // the bounds therefore begin at (100 - 20) / 2 = 40 and (50 - 12) / 2 = 19.
    auto field = SPTextField::textFieldWithWidth(100, 50, "ac", "TestFont", -1, 0);
    EXPECT_FALSE(field->isRenderedText());
    const SPRectangle bounds = field->textBounds();
    EXPECT_FLOAT_EQ(bounds.width, 20);
    EXPECT_FLOAT_EQ(bounds.height, 12);
    EXPECT_FLOAT_EQ(bounds.x, 40);  // centred both ways
    EXPECT_FLOAT_EQ(bounds.y, 19);
    SPTextField::unregisterBitmapFont("TestFont");
    EXPECT_FALSE(SPTextField::getRegisteredBitmapFont("TestFont"));
    // Both entries came from the same file but are separate: removing one name leaves the other in
    // place.
    EXPECT_TRUE(SPTextField::getRegisteredBitmapFont("Other"));
    // New text needs a new layout, and that looks the font up by name again. The field remains a
    // bitmap-font field, so the missing name raises an error instead of falling back to a system
    // font.
    field->setText("abc");
    EXPECT_EQ(raised([&] { field->textBounds(); }), "InvalidOperation: bitmap font TestFont not registered!");
}

namespace {
class TextFieldTest : public GLFixture {};

// The field's system-font drawing at scale 1.
platform::Image drawn(const SPTextField& field) { return field.renderedImage(1); }

// Pixels are packed as 0xRRGGBBAA, so the low byte is the opacity and a value of 0 is an untouched
// pixel.
std::uint32_t at(const platform::Image& image, int x, int y) { return image.pixelAt(x, y); }

// The middle of the opaque ink of one colour (0xRRGGBB).
SPPoint inkCentre(const platform::Image& image, std::uint32_t rgb) {
    // Only exact matches count: 0xff0000 is compared as 0xFF0000FF, so half-covered pixels at a
    // glyph's edge are left out of the average. With no match the result is (-1, -1), a point no
    // image contains.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixelAt(x, y) == (rgb << 8 | 0xFF)) sx += x, sy += y, ++n;
    return n ? SPPoint{static_cast<float>(sx / n), static_cast<float>(sy / n)} : SPPoint{-1, -1};
}
}  // namespace

TEST_F(TextFieldTest, DefaultsAndLazyRedraws) {
    auto field = SPTextField::textFieldWithWidth(100, 40, "Hi");
    EXPECT_EQ(field->fontName(), "Helvetica");
    EXPECT_FLOAT_EQ(field->fontSize(), 14);
    EXPECT_EQ(field->color(), 0u);
    EXPECT_EQ(field->hAlign(), SPHAlignCenter);
    EXPECT_EQ(field->vAlign(), SPVAlignCenter);
    EXPECT_TRUE(field->isRenderedText());
    EXPECT_TRUE(field->requiresRedraw());
    EXPECT_FLOAT_EQ(field->width(), 100);

    const SPRectangle centred = field->textBounds();
    // Asking for the bounds does the pending drawing and so clears the flag, which lets the checks
    // below see which setters raise it again.
    EXPECT_FALSE(field->requiresRedraw());
    // Twice the left margin plus the text's width equals the field's width only when both margins
    // are the same. The next check does this for the height.
    EXPECT_NEAR(centred.x * 2 + centred.width, 100, 1e-4);
    EXPECT_NEAR(centred.y * 2 + centred.height, 40, 1e-4);
    field->setText("Hi");
    field->setShadow(true);  // stored, shown at the next drawing
    EXPECT_FALSE(field->requiresRedraw());
    // Setting the size asks for a redraw even when the value is the one it already had, unlike
    // setting the same text again.
    field->setWidth(100);
    EXPECT_TRUE(field->requiresRedraw());

    field->setHAlign(SPHAlignRight);
    const SPRectangle right = field->textBounds();
    EXPECT_GT(right.width, 10);
    EXPECT_FLOAT_EQ(right.x, 100 - right.width);
    EXPECT_FLOAT_EQ(right.width, centred.width);

    // A long text in a one-line box is cut: it stays inside and one line high.
    field->setText("A text far too long for this box to hold on one line");
    field->setWidth(80);
    field->setHeight(20);
    const SPRectangle cut = field->textBounds();
    EXPECT_LE(cut.width, 80);
    // 14 * 2384 / 2048 is about 16.3, rounded up to 17. A box 20 high has room for one such line
    // but not for a second.
    EXPECT_FLOAT_EQ(cut.height, std::ceil(14 * 2384.0 / 2048));

    // A compiled sprite redraws the field before it bakes it.
    auto compiled = SPCompiledSprite::create();
    auto inner = SPTextField::textFieldWithWidth(50, 20, "x");
    // The field is never rendered on its own here, so only compile() can have cleared its flag at
    // the end.
    compiled->addChild(inner);
    stage->addChild(compiled);
    EXPECT_TRUE(inner->requiresRedraw());
    compiled->compile();
    EXPECT_FALSE(inner->requiresRedraw());
}

TEST_F(TextFieldTest, ColourOutlineAndShadowShowInTheDrawing) {
    // The letter is a single upright stem, so the middle of its ink lies inside the stem and
    // serves as a probe point for all the drawings below.
    auto field = SPTextField::textFieldWithWidth(120, 120, "I", "Helvetica", 80, 0xff0000);
    const platform::Image plain = drawn(*field);
    const SPPoint stem = inkCentre(plain, 0xff0000);
    // Without any ink the centre would be -1 and every later probe would be meaningless, so the
    // test stops here.
    ASSERT_GT(stem.x, 0);
    const int cx = static_cast<int>(stem.x), cy = static_cast<int>(stem.y);
    EXPECT_EQ(at(plain, cx, cy), 0xFF0000FFu);

    field->setColor(0x00ff00);
    EXPECT_TRUE(field->requiresRedraw());
    EXPECT_EQ(at(drawn(*field), cx, cy), 0x00FF00FFu);

    // The outline strokes the glyph's edge in its colour, round and about its width.
    field->setOutline(true);
    field->setOutlineColor(0x0000ff);
    field->setOutlineWidth(4);
    const platform::Image outlined = drawn(*field);
    EXPECT_EQ(at(outlined, cx, cy), 0x00FF00FFu);
    int edge = cx;
    while (edge > 0 && at(plain, edge - 1, cy) != 0) --edge;  // the stem's left edge
    // A stroke 4 wide, centred on the edge, reaches about 2 pixels outwards: the pixel next to the
    // stem takes the outline's colour, and the one 4 away stays empty.
    EXPECT_EQ(at(outlined, edge - 1, cy), 0x0000FFFFu);
    EXPECT_EQ(at(outlined, edge - 4, cy), 0u);

    // The shadow falls 10 right and 6 down; blurred, it spreads past where the sharp one ends.
    field->setOutline(false);
    field->setShadow(true);
    field->setShadowColor(0x000080);
    field->setShadowX(10);
    field->setShadowY(6);
    const platform::Image shadowed = drawn(*field);
    EXPECT_EQ(at(shadowed, cx + 10, cy + 6), 0x000080FFu);
    EXPECT_EQ(at(shadowed, cx, cy), 0x00FF00FFu);
    // Walks right from the shadow's middle to its last inked column. The blurred shadow must still
    // have some ink 3 pixels beyond that, and must have lost full opacity in the middle.
    int shadowRight = cx + 10;
    while (at(shadowed, shadowRight + 1, cy + 6) != 0) ++shadowRight;
    field->setShadowBlur(6);
    const platform::Image blurred = drawn(*field);
    EXPECT_GT(at(blurred, shadowRight + 3, cy + 6) & 0xFF, 0u);
    EXPECT_LT(at(blurred, cx + 10, cy + 6) & 0xFF, 255u);

    // Shadow and outline together: the outline casts it, and the glyph's inside casts none.
    field->setOutline(true);
    field->setShadowBlur(0);
    const platform::Image both = drawn(*field);
    // Finds the stem's last inked row. The row below it belongs to the outline alone, so its
    // shadow, moved by (10, 6), must be there, while the spot the stem's middle would cast on
    // stays empty.
    int bottom = cy;
    while (at(plain, cx, bottom + 1) != 0) ++bottom;
    EXPECT_EQ(at(both, cx + 10, bottom + 1 + 6), 0x000080FFu);
    EXPECT_EQ(at(both, cx + 10, cy + 6), 0u);
}

TEST_F(TextFieldTest, GlyphsShowInTheirColourUnderATransformedParent) {
    auto background = SPQuad::create(64, 64, 0x0000ff);
    stage->addChild(background);
    auto parent = SPSprite::create();
    // The steps for the field's centre: (15, 11) doubles to (30, 22), a quarter turn makes that
    // (-22, 30), and adding (40, 10) gives (18, 40).
    parent->setX(40);
    parent->setY(10);
    parent->setRotation(static_cast<float>(M_PI / 2));
    parent->setScaleX(2);
    parent->setScaleY(2);
    stage->addChild(parent);
    // A full block, 7 wide and 10 high at 10 points, centred in a field at (5, 3) of the parent.
    auto field = SPTextField::textFieldWithWidth(20, 16, "\xE2\x96\x88", "Helvetica", 10, 0xff0000);
    field->setX(5);
    field->setY(3);
    parent->addChild(field);
    // This quad is drawn after the field and outside its parent. It lands in its place and colour
    // only if drawing the text leaves no transform, colour or texture behind.
    auto after = SPQuad::create(8, 8, 0x00ff00);
    after->setX(50);
    after->setY(50);
    stage->addChild(after);
    render();
    // The field's centre (15, 11) lands at (18, 40): scaled by 2, turned a quarter, moved.
    EXPECT_EQ(pixel(18, 40), 0xFF0000FFu);
    EXPECT_EQ(pixel(18 + 8, 40), 0xFF0000FFu);  // the block lies on its side: 20 wide, 14 high
    EXPECT_EQ(pixel(18 - 8, 40), 0xFF0000FFu);
    EXPECT_EQ(pixel(18, 40 + 4), 0xFF0000FFu);
    EXPECT_EQ(pixel(18, 40 - 4), 0xFF0000FFu);
    // Scaled and turned, the block reaches 10 to either side and 7 up and down from its centre.
    // The probes at 8 and 4 are inside it; those at 16 and 12 are past its ends and must show the
    // background.
    EXPECT_EQ(pixel(18 + 16, 40), 0x0000FFFFu);
    EXPECT_EQ(pixel(18 - 16, 40), 0x0000FFFFu);
    EXPECT_EQ(pixel(18, 40 + 12), 0x0000FFFFu);
    EXPECT_EQ(pixel(18, 40 - 12), 0x0000FFFFu);
    EXPECT_EQ(pixel(54, 54), 0x00FF00FFu);
    EXPECT_EQ(pixel(5, 5), 0x0000FFFFu);
}
