// The kit label: typesetting (shrink, grow, lines), drawing glyphs and inline images, tappable
// runs, formatted text updates, the marked-up and dynamic labels, and the placeholder routine.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/DynamicStrings.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImage.h"
#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/ui/BitmapContext.h"

using namespace kittest;
using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

// Fixture for the label tests in this file. The string lookup is shared by the whole process, so a
// test that installs one must not leave it to the next.
class XKLabelTest : public KitTest {
protected:
    void TearDown() override {
        // Dropping the lookup here rather than at the end of a test also covers a test that stops
        // early at a failed ASSERT.
        kit::setStringLookup(nullptr);
        KitTest::TearDown();
    }
};

// The label laid out under a parent, as a layout pass would.
std::shared_ptr<XKLabel> laidOut(std::shared_ptr<XKLabel> label, const Rect& frame) {
    // The frame comes first because typesetting works from the width it finds. Layout may then
    // change the frame itself, growing the height or, with sizes-to-fit, the width, so tests read
    // frame() afterwards instead of trusting the rectangle they passed in.
    label->setFrameDirect(frame);
    label->layoutIfNeeded();
    return label;
}

// Non-transparent pixels of the label's drawing inside the rectangle (points).
int inkIn(XKLabel& label, const Rect& r, double scale = 2) {
    // The label is drawn whole, at its own size, and the rectangle merely selects which pixels are
    // counted. The canvas is made from the bounds after layout, so a label that has grown is not
    // cut off.
    const Rect b = label.bounds();
    platform::ui::BitmapContext context({b.width, b.height}, scale);
    label.drawRect(context, {0, 0, b.width, b.height});
    const platform::Image& image = context.image();
    int ink = 0;
    // Points become pixels by the scale: at scale 2 the rectangle {0, 130, 200, 40} covers rows
    // 260 to 339 and columns 0 to 399. Pixels outside the image are skipped, so a rectangle larger
    // than the label is harmless. The byte tested is the fourth of four, the alpha.
    for (int y = static_cast<int>(r.y * scale); y < static_cast<int>((r.y + r.height) * scale); ++y)
        for (int x = static_cast<int>(r.x * scale); x < static_cast<int>((r.x + r.width) * scale); ++x)
            if (x >= 0 && y >= 0 && x < image.pixelWidth() && y < image.pixelHeight() && image.pixels()[(static_cast<std::size_t>(y) * image.pixelWidth() + x) * 4 + 3] > 0) ++ink;
    return ink;
}

// Writes the attribute runs as bracketed pieces, such as "[Red][plain]", so one comparison checks
// both the text and where the attributes change.
std::string runsOf(const platform::ui::AttributedString& s) {
    std::string out;
    for (const auto& run : s.runs()) out += "[" + s.string().substr(run.start, run.length) + "]";
    return out;
}

// Stands in for the receiver of taps and keeps the texts of the tapped runs in order, so a run
// that fires twice would show up as two entries.
class Target : public XKFormatRunTarget {
public:
    void formatRunWasTapped(XKFormatRun& run) override { taps.push_back(run.text()); }
    std::vector<std::string> taps;
};

}  // namespace

// Each case passes its key through the lookup first. A key the lookup doesn't know becomes the
// format itself, which lets most rows write their format directly as the key.
TEST_F(XKLabelTest, PlaceholdersAreFilledByNumberOnly) {
    kit::setStringLookup([](const std::string& key) -> std::optional<std::string> {
        if (key == "PATCH") return std::string("%1$s Patch Level %2$d");
        if (key == "REVERSED") return std::string("Level %2$d of %1$s");
        return std::nullopt;
    });
    struct Case {
        const char* key;
        std::vector<Value> values;
        const char* expected;
    };
    // The rows fix the corner cases. "%%1$s" gives "x" because the doubled sign collapses first
    // and leaves a placeholder to fill. "%10$s" is read as number ten, not as number one followed
    // by a zero. A null value fills in as nothing, while a missing value leaves its placeholder
    // standing. The letter after the number doesn't convert: 2.5 under "%1$d" stays "2.5".
    const Case cases[] = {
        {"PATCH", {Value("Iron"), Value(3)}, "Iron Patch Level 3"},
        {"REVERSED", {Value("Iron"), Value(3)}, "Level 3 of Iron"},
        {"100%% sure", {}, "100% sure"},
        {"[%1$s]", {Value()}, "[]"},
        {"%1$s and %2$s", {Value("A")}, "A and %2$s"},
        {"%@ %f %d %1$d", {Value(7)}, "%@ %f %d 7"},
        {"%%1$s", {Value("x")}, "x"},
        {"%1$s%10$s", {Value("a")}, "a%10$s"},
        {"%1$d km", {Value(2.5)}, "2.5 km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(XKDynamicLabel::localizeDynamicString(c.key, c.values), c.expected);
    }
    // Only the parameters before the first missing one count.
    EXPECT_EQ(XKLocalizedDynamicString("%1$s-%2$s-%3$s", {Value("A"), std::nullopt, Value("C")}), "A-%2$s-%3$s");

    auto label = XKDynamicLabel::create();
    // The label holds the key, not the finished text. Reading title() after the parameters are set
    // shows that the lookup and the filling both took place.
    label->dynamicTitle = "PATCH";
    label->setTitleParameter1(Value("Iron"), Value(3));
    EXPECT_EQ(label->title(), "Iron Patch Level 3");
}

TEST_F(XKLabelTest, MarkupBecomesColouredAndImageRuns) {
    auto label = XKMarkedupLabel::create();
    label->setFontColor(Color{0, 0, 1, 1});
    label->setTitle(R"(<font color="#FF0000">Red</font>plain)");
    auto runs = label->formatRuns();
    // The markup is split around its tag into the text before it, the text within and the text
    // after. The title starts with a tag, so the first piece is empty but still counts as a run.
    // It has no colour, whereas the text after the tag takes the label's font colour.
    ASSERT_EQ(runs.size(), 3u);
    auto* first = dynamic_cast<XKTextRun*>(runs[0].get());
    auto* red = dynamic_cast<XKTextRun*>(runs[1].get());
    auto* plain = dynamic_cast<XKTextRun*>(runs[2].get());
    ASSERT_TRUE(first && red && plain);
    EXPECT_EQ(first->text(), "");
    EXPECT_FALSE(first->fontColor());
    EXPECT_EQ(red->text(), "Red");
    EXPECT_EQ(red->fontColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(plain->text(), "plain");
    EXPECT_EQ(plain->fontColor(), (Color{0, 0, 1, 1}));

    laidOut(label, {0, 0, 300, 40});
    ASSERT_TRUE(label->attributedString());
    // The empty first run adds no characters, so it leaves no trace in the attributed string, and
    // index 0 below is the red run.
    EXPECT_EQ(runsOf(*label->attributedString()), "[Red][plain]");
    EXPECT_EQ(label->attributedString()->runs()[0].attributes.color, (Color{1, 0, 0, 1}));

    label->setTitle(R"(a <img src="gold.png"/> b)");
    // The local list is a copy made before the title changed, so it has to be fetched again.
    runs = label->formatRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]->text(), "a ");
    ASSERT_TRUE(dynamic_cast<XKImageRun*>(runs[1].get()));
    EXPECT_EQ(runs[2]->text(), " b");

    // A tag without its value neither fails nor hides the rest.
    label->setTitle("x<img src/>y<font color/>z");
    // Joins the text runs and skips any image run, so the check holds however many runs the
    // incomplete tags produce.
    std::string text;
    for (const auto& r : label->formatRuns()) text += dynamic_cast<XKTextRun*>(r.get()) ? r->text() : "";
    EXPECT_EQ(text, "xyz");

    label->setTitle("just text");
    // A title without tags makes no runs at all. It also shows that the runs of the previous title
    // are cleared away.
    EXPECT_TRUE(label->formatRuns().empty());
    EXPECT_EQ(label->title(), "just text");
}

TEST_F(XKLabelTest, FormattedLabelPrefersTheLocalizableFormat) {
    auto label = XKFormattedLabel::create();
    // The two formats use different placeholders: the plain one fills "%@" in order, the
    // localizable one fills by number. With both set, "x localized" can only come from the second,
    // and the plain format is used when it stands alone.
    label->setTitleFormat("%@ plain");
    label->setLocalizableTitleFormat("%1$s localized");
    label->setTitleFormatArgs(std::vector<Value>{Value("x")});
    EXPECT_EQ(label->title(), "x localized");
    auto plain = XKFormattedLabel::create();
    plain->setTitleFormat("%@ plain");
    plain->setTitleFormatArgs(std::vector<Value>{Value("y")});
    EXPECT_EQ(plain->title(), "y plain");
}

TEST_F(XKLabelTest, SingleLineTextShrinksOrWidensToFit) {
    const std::string text = "A rather long caption for a small label";
    auto label = XKLabel::create();
    label->setTitle(text);
    laidOut(label, {0, 0, 800, 40});
    ASSERT_EQ(label->lines().size(), 1u);
    // The wide label gives the unscaled width that the other labels are measured against, rounded
    // up to a whole point.
    const double natural = std::ceil(label->lines()[0].width);
    // The narrow label has 100 points for its text, so the caption must be wider than that or
    // nothing would need shrinking.
    ASSERT_GT(natural, 100);
    EXPECT_FLOAT_EQ(label->typesettingScale(), 1);

    auto narrow = XKLabel::create();
    narrow->setTitle(text);
    laidOut(narrow, {0, 0, 108, 40});
    // Of the 108 points, 8 go to margins, which leaves 100. If the natural width were 400, the
    // scale would be 100 / 400 = 0.25. The frame keeps its width, as the glyphs give way and not
    // the label.
    EXPECT_NEAR(narrow->typesettingScale(), 100 / natural, 1e-6);
    EXPECT_EQ(narrow->frame().width, 108);

    auto fitting = XKLabel::create();
    fitting->setTitle(text);
    // With this flag the label gives way instead: the text stays at scale 1 and the frame widens
    // to the natural width plus the same 8 points.
    fitting->setSizesToFit(true);
    laidOut(fitting, {0, 0, 108, 40});
    EXPECT_FLOAT_EQ(fitting->typesettingScale(), 1);
    EXPECT_EQ(fitting->frame().width, static_cast<float>(natural + 8));

    // No room at all (available width ≤ 0): the text is not scaled by a negative factor.
    auto tiny = XKLabel::create();
    tiny->setTitle(text);
    // Five points less the 8 of margin leave -3, and dividing that by the natural width would give
    // a negative scale.
    laidOut(tiny, {0, 0, 5, 40});
    EXPECT_FLOAT_EQ(tiny->typesettingScale(), 1);
    EXPECT_EQ(tiny->frame().width, 5);
}

TEST_F(XKLabelTest, WrappedTextGrowsTheHeightAndNeverShrinks) {
    auto label = XKLabel::create();
    // Zero means no limit on the number of lines. The text then wraps at the width and the height
    // follows it, from 20 up to the text's height plus 8 points of margin, with the scale left at
    // 1.
    label->setMaxLines(0);
    label->setTitle("one two three four five six seven eight nine ten eleven twelve");
    laidOut(label, {0, 0, 120, 20});
    ASSERT_GT(label->lines().size(), 2u);
    EXPECT_FLOAT_EQ(label->typesettingScale(), 1);
    EXPECT_NEAR(label->frame().height, label->textHeight() + 8, 1e-3);

    auto tall = XKLabel::create();
    tall->setTitle("short");
    // Growth goes one way: a frame higher than its text keeps its height. In 300 points the middle
    // is at 150, which lies inside the band from 130 to 170 checked below.
    laidOut(tall, {0, 0, 200, 300});
    EXPECT_EQ(tall->frame().height, 300);
    // Centred vertically: ink near the middle, none at the top.
    EXPECT_GT(inkIn(*tall, {0, 130, 200, 40}), 0);
    EXPECT_EQ(inkIn(*tall, {0, 0, 200, 100}), 0);

    // A line spacing replaces the leading between lines.
    auto spaced = XKLabel::create();
    spaced->setMaxLines(0);
    spaced->setLineSpacing(10);
    spaced->setTitle("one\ntwo");
    laidOut(spaced, {0, 0, 200, 20});
    ASSERT_EQ(spaced->lineOrigins().size(), 2u);
    const auto& l0 = spaced->lines()[0];
    // Origins lie on the baselines, so the distance between two of them is the first line's
    // descent, the 10 points of spacing and the second line's ascent.
    EXPECT_NEAR(spaced->lineOrigins()[1].y - spaced->lineOrigins()[0].y, l0.descent + 10 + spaced->lines()[1].ascent, 1e-6);
}

TEST_F(XKLabelTest, TwoLineLabelFindsTheNarrowestWidth) {
    auto label = XKLabel::create();
    label->setMaxLines(2);
    label->setTitle("alpha beta gamma delta epsilon zeta eta theta");
    laidOut(label, {0, 0, 100, 40});
    // The text is shrunk so that two lines of the found width fit into the 92 points available.
    EXPECT_LT(label->typesettingScale(), 1);
    // Spread over two lines, the text needs about half the shrinking that one line would. The
    // lower bound therefore catches a label that was scaled as if it had a single line.
    EXPECT_GT(label->typesettingScale(), 0.3);
}

TEST_F(XKLabelTest, UntitledLabelShowsItsNameAndDrawsGlyphsInsideItsFrame) {
    auto label = XKLabel::create();
    label->setName("Caption");
    laidOut(label, {0, 0, 200, 54});
    ASSERT_TRUE(label->attributedString());
    // With no title and no runs, the label's name serves as its text and is drawn like one.
    EXPECT_EQ(label->debugText(), "Caption");
    EXPECT_GT(inkIn(*label, {0, 0, 200, 54}), 50);

    auto empty = XKLabel::create();
    laidOut(empty, {0, 0, 200, 54});
    // Without even a name, the debug text reads "NULL", but that word is not drawn: the ink count
    // is zero and the frame keeps its height.
    EXPECT_EQ(empty->debugText(), "NULL");
    EXPECT_EQ(inkIn(*empty, {0, 0, 200, 54}), 0);
    EXPECT_EQ(empty->frame().height, 54);
}

TEST_F(XKLabelTest, TappableRunsAreRecordedAndTriggerOnce) {
    auto target = std::make_shared<Target>();
    auto label = XKLabel::create();
    auto plain = XKTextRun::create("Visit ");
    auto link = XKTextRun::create("here", Color{0, 0, 1, 1});
    // A target is what makes a run tappable. The first run has none, so a single rectangle is
    // expected although two runs are drawn.
    link->target = target;
    label->addFormatRun(plain);
    label->addFormatRun(link);
    laidOut(label, {20, 10, 200, 54});
    // Called for the drawing, not for its count: the run rectangles are read after the label has
    // been drawn.
    inkIn(*label, {0, 0, 200, 54});
    ASSERT_EQ(label->runRects().size(), 1u);
    const Rect r = label->runRects()[0].rect;
    EXPECT_GT(r.x, 60);  // after "Visit "
    EXPECT_GT(r.width, 20);
    EXPECT_EQ(label->hitTest({r.x + r.width / 2, r.y + r.height / 2}), label);
    // Away from a tappable run the label doesn't claim the point, although it lies inside its
    // bounds. A touch there can go on to whatever is behind.
    EXPECT_EQ(label->hitTest({5, 5}), nullptr);
    label->setHidden(true);
    EXPECT_EQ(label->hitTest({r.x + r.width / 2, r.y + r.height / 2}), nullptr);
    label->setHidden(false);

    platform::Touch down;
    // The run rectangles are in the label's own coordinates, while the touch is given in those
    // around it. The label's origin of (20, 10) is therefore added: a run centred at x = 90 is
    // touched at x = 110.
    down.x = 20 + r.x + r.width / 2;
    down.y = 10 + r.y + r.height / 2;
    label->touchesBegan({down}, {});
    // The run is marked as pressed between the start and the end of the touch, and the mark is
    // taken back once the tap has been reported.
    EXPECT_EQ(link->state(), 1u);
    platform::Touch up = down;
    up.x = 0;  // ending elsewhere still triggers it
    label->touchesEnded({up}, {});
    EXPECT_EQ(target->taps, std::vector<std::string>{"here"});
    EXPECT_EQ(link->state(), 0u);
}

TEST_F(XKLabelTest, RunUpdatesRetypesetOnlyForAddedRuns) {
    auto label = XKLabel::create();
    auto hidden = XKTextRun::create("Hidden");
    // A hidden run stays in the list but gives no text. Showing it later is a change to a run that
    // was added singly, and the label notices that by itself at the next layout.
    hidden->setHidden(true);
    label->addFormatRun(XKTextRun::create("Shown "));
    label->addFormatRun(hidden);
    laidOut(label, {0, 0, 300, 54});
    EXPECT_EQ(label->debugText(), "Shown ");
    hidden->setHidden(false);
    label->layoutIfNeeded();
    EXPECT_EQ(label->debugText(), "Shown Hidden");

    // Runs given as a whole list are not observed.
    auto quiet = XKTextRun::create("Quiet");
    // The list replaces both earlier runs. Typesetting is then requested by hand, which makes
    // "Quiet" the text to compare against.
    label->setFormatRuns({quiet});
    label->setNeedsTypesetting();
    label->layoutIfNeeded();
    EXPECT_EQ(label->debugText(), "Quiet");
    // The label hears nothing of this change, so the layout that follows keeps the old text. Code
    // that hands over a whole list can't rely on edits to its runs showing up.
    quiet->setText("Changed");
    label->layoutIfNeeded();
    EXPECT_EQ(label->debugText(), "Quiet");
}

TEST_F(XKLabelTest, ImageRunsTakeTheTypesettingScaleAndRoom) {
    auto run = XKImageRun::create();
    run->setScale(3);
    platform::ui::AttributedString s;
    // The image takes up one character in the string, hence the range {0, 1}. The scale passed in
    // replaces the one set before and is not multiplied with it: the run ends at 0.5, not at 1.5.
    EXPECT_EQ(run->appendToAttributedString(s, nullptr, 0.5f), (XKTextRange{0, 1}));
    EXPECT_FLOAT_EQ(run->scale(), 0.5f);
    ASSERT_TRUE(s.runs()[0].attributes.inlineImage);
    EXPECT_FLOAT_EQ(static_cast<float>(s.runs()[0].attributes.inlineImage->width), 6);

    // A gradient without a font or colour does not reach the text.
    auto text = XKTextRun::create("g");
    text->gradient = XKGradient::create();
    platform::ui::AttributedString t;
    text->appendToAttributedString(t);
    EXPECT_EQ(t.runs()[0].attributes.value(kXKGradientAttributeName), nullptr);
    text->setFontColor(Color{1, 1, 1, 1});
    // Appending adds to the end of a string, so a fresh one is needed for index 0 to be the run
    // that now has a colour.
    platform::ui::AttributedString u;
    text->appendToAttributedString(u);
    EXPECT_NE(u.runs()[0].attributes.value(kXKGradientAttributeName), nullptr);
}

TEST_F(XKLabelTest, CharacterCountsAreUtf16AndKeepCharactersWhole) {
    const XKFont font("Helvetica", 20);
    // Each face is two UTF-16 units.
    const std::string faces = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    EXPECT_EQ(XKLabel::numberOfCharactersInMessage(faces, {1000, 100}, font, ""), 8u);
    for (double width : {30.0, 45.0, 60.0}) {
        // Twelve faces make 24 units, more than these widths can hold. An even result shows that
        // the cut fell between two faces and not inside a pair.
        const std::size_t n = XKLabel::numberOfCharactersInMessage(faces + faces + faces, {width, 25}, font, "");
        EXPECT_EQ(n % 2, 0u) << width;
        EXPECT_LT(n, 24u);
    }
    EXPECT_EQ(XKLabel::numberOfCharactersInMessage("abc", {0, 0}, font, "..."), 0u);
    // The text has 24 characters and is too long for this box, so the count must end before 24. An
    // ellipsis is passed as well, and some text must still remain beside it.
    const std::size_t some = XKLabel::numberOfCharactersInMessage("word word word word word", {80, 25}, font, "...");
    EXPECT_GT(some, 0u);
    EXPECT_LT(some, 24u);
}

TEST_F(XKLabelTest, ConvertersAndCacheKey) {
    EXPECT_EQ(XKLabel::textAlignmentForString("right"), 2);
    // Words the converters don't know, such as "middle" here and "wavy" below, give 0 and not an
    // error.
    EXPECT_EQ(XKLabel::textAlignmentForString("middle"), 0);
    EXPECT_EQ(XKLabel::underlineStyleForString("double"), 9);
    EXPECT_EQ(XKLabel::underlineStyleForString("wavy"), 0);
    auto label = XKLabel::create({0, 0, 100, 30});
    label->setTitle("Gold");
    label->setCacheKey("price");
    // The title and the size are part of the fetch key besides the name that was set. Two labels
    // that share a cache key but differ in text or size therefore don't pick up each other's
    // image.
    EXPECT_EQ(label->cacheFetchKey(), "price - Gold 0 0 {100, 30}");
}

TEST_F(XKLabelTest, ConfigurationsMakeLabels) {
    configurations(R"({"Caption": {"title": "From config", "textAlignment": "right",
                       "maxLines": 0, "font": {"name": "Helvetica-Bold", "pointSize": 30}}})");
    auto label = initWithConfigurationNamed<XKLabel>("Caption");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->title(), "From config");
    // The configuration spells the alignment as a word, and the property ends up with the same
    // number the converter gives for "right".
    EXPECT_EQ(label->textAlignment(), 2);
    EXPECT_EQ(label->maxLines(), 0u);
    ASSERT_TRUE(label->font());
    EXPECT_EQ(label->font()->pointSize(), 30);
    // Configurations name classes as strings, so a label class can be built from one only if the
    // registry finds it under exactly this name.
    for (const char* name : {"XKLabel", "XKHappyLabel", "XKDynamicLabel", "XKMarkedupLabel", "XKFormattedLabel", "XKFont",
                             "XKTextRun", "XKImageRun", "XKFormattedText"})
        EXPECT_TRUE(platform::ClassRegistry::shared().find(name)) << name;
}

TEST_F(XKLabelTest, RunsAndTheReadOnlyMarginAndStringAreKeys) {
    // Both entries list runs, but the first also has a "formattedText" key, even if an empty one.
    // That is what gives its runs a place to be kept.
    configurations(R"({"Runs": {"formattedText": {}, "formatRuns": [{"_explicitType": "XKTextRun", "text": "Iron "},
                                                                    {"_explicitType": "XKTextRun", "text": "Patch"}],
                                "dropShadow": {"size": 3}, "outerGlow": {"size": 6}},
                       "NoText": {"formatRuns": [{"_explicitType": "XKTextRun", "text": "lost"}]}})");
    auto label = initWithConfigurationNamed<XKLabel>("Runs");
    ASSERT_TRUE(label);
    std::string text;
    for (const auto& run : label->formatRuns()) text += run->text();
    EXPECT_EQ(text, "Iron Patch");
    auto* descriptor = XKClassDescriptor::classDescriptorForClass(&label->classInfo());
    // Looks a property up by name, as a configuration would, and insists that it is read-only. A
    // missing property is recorded as a failure and answered with a null value, so the test goes
    // on without following a null pointer.
    auto key = [&](const char* name) {
        const XKPropertyDescriptor* p = descriptor->propertyDescriptorForKeyName(name);
        EXPECT_TRUE(p && p->isReadOnly()) << name;
        return p ? p->valueForOwner(*label) : Value();
    };
    // The margin has to hold the larger of the two effects, the glow of 6 and the shadow of 3.
    // They are not added up to 9.
    EXPECT_DOUBLE_EQ(key("shadowMargin").doubleValue(), 6.0);
    EXPECT_TRUE(key("attributedString").isNull()) << "nothing built yet";
    // The string is built by layout, so the same key is null before this step and filled after it.
    laidOut(label, {0, 0, 300, 60});
    auto built = key("attributedString").as<std::shared_ptr<XKAttributedStringValue>>();
    ASSERT_TRUE(built && *built);
    EXPECT_EQ((*built)->string.string(), "Iron Patch");
    // Without a formatted text the runs have nowhere to go.
    auto bare = initWithConfigurationNamed<XKLabel>("NoText");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->formatRuns().empty());
}

namespace {
platform::Image shadowOf(const platform::ui::Path& path, const XKShadow& shadow) {
    platform::Image image(120, 120, 2);
    platform::ui::TextCanvas canvas(image);
    shadow.drawShadowForPath(path, canvas);
    return image;
}

// Takes points and turns them into pixels by the image's scale: at scale 2, y = 19.5 is row 39.
// Coordinates aren't checked against the image, so callers must stay inside it.
int alphaAt(const platform::Image& image, double x, double y) {
    const double s = image.scale();
    return image.pixels()[(static_cast<std::size_t>(y * s) * image.pixelWidth() + static_cast<std::size_t>(x * s)) * 4 + 3];
}
}  // namespace

TEST_F(XKLabelTest, PathShadowsStrokeBlurAndClipOnTheTextCanvas) {
    platform::ui::Path square;
    square.addRect({20, 20, 20, 20});
    XKShadow glow;
    glow.color = Color{1, 0, 0, 1};
    glow.size = 4;
    glow.spread = 0.5f;  // a 4-point stroke, a 2-point blur
    glow.shouldFill = false;
    const platform::Image image = shadowOf(square, glow);
    // The stroke is 4 points wide and centred on the square's edge at y = 20, so it covers 18 to
    // 22. The sample at 19.5 is well within it, while 16.5 lies 1.5 points beyond its outer side,
    // still inside the 2-point blur, and therefore comes out partly transparent.
    EXPECT_EQ(alphaAt(image, 30, 19.5), 255);  // on the outline
    EXPECT_EQ(alphaAt(image, 30, 30), 0);      // not filled
    const int blurred = alphaAt(image, 30, 16.5);
    EXPECT_GT(blurred, 0);  // the blur reaches past the stroke
    EXPECT_LT(blurred, 255);
    EXPECT_EQ(alphaAt(image, 30, 5), 0);

    // Filled, moved by the offset (angle 90: down).
    XKShadow drop;
    drop.angle = 90;
    // The square reaches from y = 20 to 40, and 10 points lower it reaches from 30 to 50. So 45 is
    // covered and 25, inside the original square, is not.
    drop.distance = 10;
    const platform::Image moved = shadowOf(square, drop);
    EXPECT_EQ(alphaAt(moved, 30, 45), 255);
    EXPECT_EQ(alphaAt(moved, 30, 25), 0);

    // The inner form shows only inside the shape.
    XKInnerShadow inner;
    inner.size = 4;
    inner.spread = 0.5f;
    const platform::Image inside = shadowOf(square, inner);
    // The three samples lie just inside the top edge, just outside it and in the centre. The
    // second is near enough to be painted were there no clipping, and the third is too far from
    // the edge.
    EXPECT_GT(alphaAt(inside, 30, 20.5), 0);
    EXPECT_EQ(alphaAt(inside, 30, 18.5), 0);
    EXPECT_EQ(alphaAt(inside, 30, 30), 0);
}

TEST_F(XKLabelTest, LabelShadowsGlowsAndUnderlinesAreDrawnAroundTheGlyphs) {
    auto plain = XKLabel::create();
    plain->setTitle("Ill");
    plain->setTextAlignment(0);
    laidOut(plain, {0, 0, 200, 60});
    auto shadowed = XKLabel::create();
    shadowed->setTitle("Ill");
    shadowed->setTextAlignment(0);
    auto drop = XKShadow::create();
    drop->angle = 90;
    drop->distance = 20;
    shadowed->setDropShadow(drop);
    laidOut(shadowed, {0, 0, 200, 60});
    // The shadow's margin moves the text in; the shadow itself lies 20 points lower.
    EXPECT_GT(shadowed->frame().height, 60);
    const double ink = inkIn(*plain, {0, 0, 200, 60});
    // The shadow repeats the glyphs 20 points lower, where they overlap little with the text
    // itself. Well over the plain label's ink must result.
    EXPECT_GT(inkIn(*shadowed, {0, 0, 200, shadowed->frame().height}), ink * 1.5);

    // A device below the label's minimum draws no shadows.
    shadowed->setMinimumDevice(std::numeric_limits<int>::max());
    shadowed->layoutIfNeeded();
    // The bound of 1.2 leaves room for small differences in placement, yet lies clearly under the
    // 1.5 that a drawn shadow exceeds.
    EXPECT_LT(inkIn(*shadowed, {0, 0, 200, shadowed->frame().height}), ink * 1.2);

    auto underlined = XKLabel::create();
    underlined->setTitle("Ill");
    underlined->underlineStyle = 1;
    laidOut(underlined, {0, 0, 200, 60});
    EXPECT_GT(inkIn(*underlined, {0, 0, 200, 60}), ink);
}

TEST_F(XKLabelTest, LabelsWithOneCacheKeyShareOneRenderedImage) {
    // The cache is shared by the process. An image left from elsewhere would let the test pass
    // without the first label storing anything, and the same call at the end keeps this test's
    // image from later ones.
    XKImageCache::defaultCache().dumpCachedObjects();
    auto a = XKLabel::create({0, 0, 120, 40});
    auto b = XKLabel::create({0, 0, 120, 40});
    for (const auto& l : {a, b}) {
        l->setTitle("Shared");
        l->setCacheKey("sharedLabel");
        laidOut(l, {0, 0, 120, 40});
    }
    EXPECT_EQ(a->cacheFetchKey(), b->cacheFetchKey());
    EXPECT_GT(inkIn(*a, {0, 0, 120, 40}), 0);
    const auto cached = XKImageCache::defaultCache().object(a->cacheFetchKey());
    ASSERT_TRUE(cached);
    EXPECT_GT(inkIn(*b, {0, 0, 120, 40}), 0);
    // Both drawings leave ink, but the cache must still hold the very object the first one stored.
    // A different object would mean that the second label had rendered the image anew.
    EXPECT_EQ(XKImageCache::defaultCache().object(b->cacheFetchKey()), cached);
    XKImageCache::defaultCache().dumpCachedObjects();
}

TEST_F(XKLabelTest, FontsAndTheirDefaults) {
    EXPECT_EQ(XKFont().pointSize(), 18);
    EXPECT_EQ(XKFont().name(), "Helvetica");
    // The shared default font is 24 points, a freshly constructed one 18. They are separate
    // defaults and easy to mix up.
    const auto shared = XKFont::defaultFont();
    EXPECT_EQ(shared->pointSize(), 24);
    // Changing the default name affects fonts constructed from now on. The shared font already
    // exists and keeps its name. The setting is global, so it is put back a few lines further
    // down.
    XKFont::setDefaultFontName("Helvetica-Bold");
    EXPECT_EQ(XKFont().name(), "Helvetica-Bold");
    EXPECT_EQ(XKFont::defaultFont(), shared);
    EXPECT_EQ(XKFont::defaultFont()->name(), "Helvetica");
    XKFont::setDefaultFontName("Helvetica");
    XKFont f("Helvetica", 10);
    // The scaled reference is 10 * 0.5 = 5 points. After the change of size below, the unscaled
    // one must follow to 12 and not return a value kept from before.
    EXPECT_EQ(f.createFontRefWithScale(0.5f).pointSize, 5);
    f.setPointSize(12);
    EXPECT_EQ(f.fontRef().pointSize, 12);

    // Setting only the font waits for the next typesetting.
    auto label = XKLabel::create();
    label->setTitle("Text");
    laidOut(label, {0, 0, 600, 60});
    label->setFont(XKFont::create("Helvetica", 40));
    // Reframing places the text again but doesn't typeset it, so the old size of 24 survives this
    // layout. The new title below does cause typesetting, and that is when the 40 points arrive.
    label->setNeedsReframing();
    label->layoutIfNeeded();
    EXPECT_EQ(label->attributedString()->runs()[0].attributes.font->pointSize, 24);
    label->setTitle("Text again");
    label->layoutIfNeeded();
    EXPECT_EQ(label->attributedString()->runs()[0].attributes.font->pointSize, 40);
}

TEST_F(XKLabelTest, HyperlinkTitlesComeFromTheInstalledRunFactory) {
    // A stand-in for the social layer: "[word]" is a link carrying the target.
    xkSetHyperlinkRunFactory([](const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target) {
        std::vector<std::shared_ptr<XKTextRun>> runs;
        std::size_t at = 0;
        while (at < text.size()) {
            // For "Join [Iron Wolves] today" the brackets are found at 5 and 17. That gives "Join
            // ", then the 11 characters from 6 as the link, and the search goes on at 18. An
            // opening bracket without a closing one makes the rest plain text.
            const std::size_t open = text.find('[', at), close = open == std::string::npos ? open : text.find(']', open);
            if (close == std::string::npos) {
                runs.push_back(XKTextRun::create(text.substr(at)));
                break;
            }
            if (open > at) runs.push_back(XKTextRun::create(text.substr(at, open - at)));
            auto link = XKTextRun::create(text.substr(open + 1, close - open - 1));
            link->target = target;
            runs.push_back(link);
            at = close + 1;
        }
        return runs;
    });
    auto target = std::make_shared<Target>();
    auto label = XKLabel::create();
    // This run must be gone afterwards: the three runs expected below are those of the new title
    // alone.
    label->addFormatRun(XKTextRun::create("old"));
    label->setTitleWithHyperlinks("Join [Iron Wolves] today", target, {300, 100});
    const auto runs = label->formatRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->text(), "Iron Wolves");
    EXPECT_TRUE(runs[1]->isTappable());
    EXPECT_FALSE(runs[0]->isTappable());
    // The size passed in sets the width and an upper limit for the height. The label keeps all 300
    // points across but takes just the height its text needs.
    EXPECT_EQ(label->frame().width, 300);
    EXPECT_GT(label->frame().height, 0);
    EXPECT_LT(label->frame().height, 100);
    // Made without a target, the links read as their plain text.
    EXPECT_EQ(XKLabel::getPlainTextFromHyperlinks("Join [Iron Wolves] today"), "Join Iron Wolves today");
    // The factory is global, so it must be removed before the next test. Without one the text has
    // no links to resolve and comes back unchanged, brackets included.
    xkSetHyperlinkRunFactory(nullptr);
    EXPECT_EQ(XKLabel::getPlainTextFromHyperlinks("Join [Iron Wolves] today"), "Join [Iron Wolves] today");
}
