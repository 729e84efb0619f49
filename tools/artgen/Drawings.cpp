/*
 * Turns picture names and building descriptions into Art records: a name, a layer, a size in
 * points and a function that paints the picture on a Canvas. Building a record paints nothing; the
 * work happens when its draw function is called, so those functions hold copies of what they need.
 * artForName looks in its own table first, then in the HUD table, then among the name patterns,
 * and gives nothing if all three fail. Scattered details come from a generator seeded with a
 * string, so repainting a picture repeats them. The terrain is the exception: it is computed
 * straight into bytes without a Canvas.
 */
#include "Drawings.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <algorithm>
#include <cctype>

namespace artgen {

namespace {

// The map hexagon's box and the heights of its side corners at one and three quarters. A regular
// hexagon 100 wide with a corner on top is 115.47 high; half of that, 57.735, gives the tilted
// view.
constexpr float kHexW = 100, kHexH = 57.735f, kHexQ = 14.43376f, kHexQ3 = 43.30127f;

// A seeded generator of our own so the pictures never depend on the library's.
struct Rng {
    // The whole state, so two generators with the same seed string give the same sequence. Adding,
    // removing or reordering draws changes everything painted after them from that generator.
    std::uint64_t state;
    explicit Rng(const std::string& seed) : state(1469598103934665603ULL) {
        // Hashes the seed byte by byte with xor and multiply. The unsigned overflow wraps and is
        // part of the mixing, here and in next.
        for (unsigned char c : seed) state = (state ^ c) * 1099511628211ULL;
    }
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 24 bits fit a float exactly and give a fraction from 0 up to but not including 1. A
    // raw value of 8388608 is 0.5, so uniform(5, 10) returns 7.5.
    float uniform(float a, float b) { return a + (b - a) * static_cast<float>(next() >> 40) / 16777216.0f; }
};

// The hexagon filling the 100 x 57.735 box whose top-left corner is (x, y).
std::vector<Pt> hexagon(float x, float y, float inset = 0) {
    // Both factors come to 1 - 2 * inset / 100, so the hexagon keeps its proportions. An inset of
    // 16 gives 0.68: 68 points wide and about 39.3 high, which is 16 in from the sides but only
    // about 9.2 from top and bottom.
    const float sx = (kHexW - 2 * inset) / kHexW, sy = (kHexH - 2 * inset * kHexH / kHexW) / kHexH;
    const float cx = x + kHexW / 2, cy = y + kHexH / 2;
    // Clockwise on the screen from the top corner, as y grows downwards.
    const Pt corners[] = {{50, 0}, {100, kHexQ}, {100, kHexQ3}, {50, kHexH}, {0, kHexQ3}, {0, kHexQ}};
    std::vector<Pt> out;
    for (const Pt& p : corners) out.push_back({cx + (p.x - 50) * sx, cy + (p.y - kHexH / 2) * sy});
    return out;
}

// Shared by marks, emblems, shields and props, so changing one recolours them all. kClear has
// alpha 0, which hexMark takes as "do not draw this part".
const Color kPlayer = Color::rgb(40, 110, 240), kAlly = Color::rgb(0, 190, 200), kEnemy = Color::rgb(215, 40, 40),
            kNpc = Color::rgb(230, 160, 30), kWhite = Color::rgb(255, 255, 255), kRock = Color::rgb(128, 128, 132),
            kTree = Color::rgb(34, 125, 45), kAttack = Color::rgb(255, 80, 30), kClear = Color::rgb(0, 0, 0, 0);

Color factionColor(const std::string& faction) {
    if (faction == "player") return kPlayer;
    if (faction == "ally") return kAlly;
    if (faction == "enemy") return kEnemy;
    // Any other name, the empty one included, counts as an NPC.
    return kNpc;
}

Color resourceColor(const std::string& resource) {
    static const std::map<std::string, Color> colours = {
        {"iron", Color::rgb(170, 90, 55)},       {"oil", Color::rgb(35, 35, 40)},
        {"titanium", Color::rgb(175, 180, 215)}, {"uranium", Color::rgb(140, 215, 40)},
        {"money", Color::rgb(60, 170, 70)},      {"power", Color::rgb(250, 210, 40)},
        {"food", Color::rgb(250, 210, 40)},      {"gold", Color::rgb(235, 180, 30)},
    };
    auto it = colours.find(resource);
    // Unknown resources are grey rather than an error, so a patch or icon can still be drawn for
    // them.
    return it == colours.end() ? Color::rgb(150, 150, 150) : it->second;
}

std::string resourceForType(int type) {
    static const char* names[] = {"", "iron", "oil", "titanium", "uranium", "money", "power", "gold"};
    // Types outside 1 to 7 have no resource. The empty name then leads to the grey patch without a
    // letter in drawPatch.
    return type >= 1 && type <= 7 ? names[type] : "";
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Upper-case initials of a key's words ("scout_car" SC), or its first two letters for one word.
std::string initials(const std::string& key) {
    // Collects the first character after the start and after each run of separators, so doubled
    // separators add nothing. An empty key stays empty.
    std::string out;
    bool start = true;
    for (char c : key) {
        if (c == '_' || c == ' ' || c == '-') {
            start = true;
            continue;
        }
        if (start) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = false;
    }
    // One word alone gives a single letter, so the key's second character is added: "tank" becomes
    // "TA".
    if (out.size() == 1 && key.size() > 1) out += static_cast<char>(std::toupper(static_cast<unsigned char>(key[1])));
    // Four words or more are cut to three letters, which at px 2 are 34 points wide and still fit
    // the 40 points of an emblem.
    return out.substr(0, 3);
}

// Soft blob: densest in the middle, fading out at the edge.
void softBlob(Canvas& c, float cx, float cy, float rx, float ry, const Color& color) {
    // Goes through the soft ellipse, so 85 % of the colour's alpha is reached at the very centre
    // and falls off from there.
    c.fillSoftEllipse(cx, cy, rx, ry, color.withAlpha(color.a * 0.85f));
}

// A resource patch on the hex footprint whose box starts at y: blotches and a letter.
void drawPatch(Canvas& c, float y, const std::string& resource, bool letter) {
    const Color col = resourceColor(resource);
    // Seeded by the resource alone: a patch under a building has the same blotches as the
    // free-standing patch of that resource.
    Rng rng("patch" + resource);
    c.fillEllipse(50, y + kHexH / 2, 38, 20, col.shade(0.8f).withAlpha(0.9f));
    // The blotches stay within the width and height of the ground ellipse: at most 26 + 10 = 36 of
    // its 38 sideways and 11 + 6 = 17 of its 20 up or down. Shades on both sides of 1 make some
    // darker and some lighter than the base.
    for (int k = 0; k < 7; ++k)
        c.fillEllipse(50 + rng.uniform(-26, 26), y + kHexH / 2 + rng.uniform(-11, 11), rng.uniform(5, 10),
                      rng.uniform(3, 6), col.shade(rng.uniform(0.6f, 1.4f)));
    // Without the check for an empty name its missing letter would be drawn as the font's box.
    if (letter && !resource.empty())
        c.drawLabel(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(resource[0])))), 50,
                    y + kHexH / 2, 2, kWhite);
}

void drawRockCluster(Canvas& c, Rng& rng, float cx, float cy, float size, int count) {
    for (int k = 0; k < count; ++k) {
        // The centres spread 0.4 times as far up and down as sideways, which lays the cluster flat
        // on the tilted ground. Later rocks cover earlier ones.
        const float x = cx + rng.uniform(-size, size), y = cy + rng.uniform(-size * 0.4f, size * 0.4f);
        const float w = rng.uniform(size * 0.35f, size * 0.6f), h = w * rng.uniform(0.8f, 1.2f);
        const Color base = kRock.shade(rng.uniform(0.85f, 1.1f));
        c.fillPolygon({{x - w, y}, {x - w * 0.5f, y - h}, {x + w * 0.3f, y - h * 1.1f}, {x + w, y - h * 0.2f}, {x + w * 0.8f, y + h * 0.25f},
                       {x - w * 0.7f, y + h * 0.3f}},
                      base);
        // A lighter triangle on the rock's own upper corners, so it reads as the lit side.
        c.fillPolygon({{x - w * 0.5f, y - h}, {x + w * 0.3f, y - h * 1.1f}, {x + w * 0.1f, y - h * 0.3f}}, base.shade(1.35f));
    }
}

void drawTree(Canvas& c, float x, float y, float r) {
    // (x, y) is the foot: the crown reaches 2 * r above it and the trunk 0.3 * r below. The trunk
    // goes first so the crown hides its upper end, then three ellipses go from dark to light
    // towards the upper left.
    c.fillRect(x - r * 0.15f, y - r * 0.3f, r * 0.3f, r * 0.6f, Color::rgb(90, 60, 30));
    c.fillEllipse(x, y - r, r, r, kTree.shade(0.65f));
    c.fillEllipse(x - r * 0.15f, y - r * 1.1f, r * 0.8f, r * 0.8f, kTree);
    c.fillEllipse(x - r * 0.3f, y - r * 1.35f, r * 0.35f, r * 0.3f, kTree.shade(1.3f));
}

void drawTrees(Canvas& c, const std::string& seed, int count, float baseY) {
    Rng rng(seed);
    struct T {
        float x, y, r;
    };
    std::vector<T> trees;
    for (int k = 0; k < count; ++k) {
        // Inside the footprint ellipse of the hex.
        float x, y;
        // Draws points in the square until one falls in the unit circle, which spreads the trees
        // evenly over the ellipse without crowding its middle.
        do {
            x = rng.uniform(-1, 1), y = rng.uniform(-1, 1);
        } while (x * x + y * y > 1);
        // In the 80-point pictures the ellipse's centre is at y = 51.1, so the highest foot is at
        // 35.1. With the largest radius of 12 its crown ends at 11.1, inside the picture.
        trees.push_back({50 + x * 34, baseY + kHexH / 2 + y * 16, rng.uniform(8, 12)});
    }
    // Back to front: a tree further down is nearer to the viewer and has to be painted later. The
    // stable sort keeps the drawn order for equal y, so the result does not hang on the library's
    // sort.
    std::stable_sort(trees.begin(), trees.end(), [](const T& a, const T& b) { return a.y < b.y; });
    for (const T& t : trees) drawTree(c, t.x, t.y, t.r);
}

// Stores the function without calling it. Other fields, such as packClass and animation, keep
// their defaults until the caller sets them.
Art art(const std::string& name, Layer layer, int w, int h, std::function<void(Canvas&)> draw) {
    Art a;
    a.name = name;
    a.layer = layer;
    a.width = w;
    a.height = h;
    a.draw = std::move(draw);
    return a;
}

Art hexMark(const std::string& name, const Color& fill, const Color& edge, float edgeWidth) {
    // 58 is the hexagon's 57.735 rounded up to whole points. The capture by value matters because
    // the function is called after hexMark has returned and its references may be gone.
    return art(name, Layer::Hexes, 100, 58, [=](Canvas& c) {
        // A part with alpha 0 is left out, so one helper serves marks with a fill alone, an edge
        // alone or both. The edge comes second and lies over the rim of the fill.
        if (fill.a > 0) c.fillPolygon(hexagon(0, 0), fill);
        if (edge.a > 0) c.strokePolygon(hexagon(0, 0), edgeWidth, edge);
    });
}

Art emblem(const std::string& name, const Color& colour, const std::string& unitKey) {
    // "unknown" in any case shows a question mark; otherwise it would read "UN" like a real unit.
    const std::string text = lower(unitKey) == "unknown" ? "?" : initials(unitKey);
    return art(name, Layer::Effects, 40, 40, [=](Canvas& c) {
        // The white disc is 2.5 points larger and stays visible as a rim. Text at px 2 is 14 high,
        // so starting at y = 13 centres it on 20.
        c.fillEllipse(20, 20, 19, 19, kWhite);
        c.fillEllipse(20, 20, 16.5f, 16.5f, colour);
        c.drawText(text, 20 - Canvas::textWidth(text, 2) / 2, 13, 2, kWhite);
    });
}

// The HUD's, the map menus' and the placards' pictures: plain shapes in colours distinct from each other, so a screen shot tells
// which control lies where.
std::optional<Art> hudArt(const std::string& name) {
    // Size in points, colour and one of six shapes; a letter the switch below does not know falls
    // to the plate.
    struct Look {
        int w, h;
        Color col;
        char shape;  // r rounded plate, c disc, u up arrow, d down arrow, a right-pointing arrow, l left-pointing arrow
    };
    // Built at the first call and kept. A name listed here wins over the patterns of patternArt,
    // as artForName asks this table first.
    static const std::map<std::string, Look> looks = {
        {"radarBookmark", {8, 8, Color::rgb(250, 220, 40), 'c'}},
        {"radarTown", {10, 10, Color::rgb(60, 220, 90), 'c'}},
        {"radarPosition", {12, 12, Color::rgb(255, 255, 255), 'c'}},
        {"radarBackground", {240, 232, Color::rgb(20, 60, 40, 0.85f), 'c'}},
        {"hudStrip", {400, 36, Color::rgb(30, 30, 36, 0.8f), 'r'}},
        {"hudPlate", {96, 96, Color::rgb(50, 70, 110), 'r'}},
        {"hudChatPlate", {560, 72, Color::rgb(20, 20, 24, 0.7f), 'r'}},
        {"hudBarBack", {160, 16, Color::rgb(40, 40, 40), 'r'}},
        {"hudBarFill", {160, 16, Color::rgb(90, 160, 240), 'r'}},
        {"hudArrowUp", {12, 12, Color::rgb(80, 230, 80), 'u'}},
        {"hudArrowDown", {12, 12, Color::rgb(240, 70, 60), 'd'}},
        {"hudGoalArrow", {40, 30, Color::rgb(255, 200, 0), 'a'}},
        {"hudLimitedGoalArrow", {40, 30, Color::rgb(255, 110, 0), 'a'}},
        {"hudMissionIcon", {64, 64, Color::rgb(210, 180, 60), 'c'}},
        // Experience beside the resources in reward texts.
        {"iconXp", {32, 32, Color::rgb(120, 200, 255), 'c'}},
        {"hudRewardClosed", {80, 80, Color::rgb(140, 90, 40), 'r'}},
        {"hudRewardOpen", {80, 80, Color::rgb(230, 170, 40), 'r'}},
        {"hudRareRewardClosed", {80, 80, Color::rgb(110, 60, 150), 'r'}},
        {"hudRareRewardOpen", {80, 80, Color::rgb(190, 120, 250), 'r'}},
        {"hudEventIcon", {80, 80, Color::rgb(200, 60, 60), 'r'}},
        {"hudTickerPlate", {440, 60, Color::rgb(30, 50, 30, 0.8f), 'r'}},
        {"hudBadge", {36, 36, Color::rgb(220, 30, 30), 'c'}},
        // The map's context menus: the panel, their buttons and the order button.
        {"mapMenuPanel", {96, 96, Color::rgb(24, 70, 64, 0.92f), 'r'}},
        {"mapMenuButton", {64, 64, Color::rgb(70, 90, 120), 'r'}},
        {"mapMenuActionButton", {64, 64, Color::rgb(190, 40, 30), 'r'}},
        // Map placards: one plate per relation, the level disc, the notices and progress plate.
        {"placardPlayer", {120, 36, Color::rgb(40, 110, 210, 0.85f), 'r'}},
        {"placardAlly", {120, 36, Color::rgb(40, 160, 80, 0.85f), 'r'}},
        {"placardEnemy", {120, 36, Color::rgb(200, 50, 40, 0.85f), 'r'}},
        {"placardNpc", {120, 36, Color::rgb(110, 110, 110, 0.85f), 'r'}},
        {"placardLevel", {24, 24, Color::rgb(245, 205, 60), 'c'}},
        {"placardNotice", {72, 24, Color::rgb(230, 170, 40, 0.9f), 'r'}},
        {"placardProgress", {120, 34, Color::rgb(30, 30, 36, 0.85f), 'r'}},
        // The reports menu: result thumbs, the sort buttons' three states, the row plate and the loot slot.
        {"reportsThumbsUp", {44, 44, Color::rgb(40, 200, 70), 'c'}},
        {"reportsThumbsDown", {44, 44, Color::rgb(220, 40, 40), 'c'}},
        {"reportsSortAscending", {24, 24, Color::rgb(250, 220, 40), 'u'}},
        {"reportsSortDescending", {24, 24, Color::rgb(40, 210, 230), 'd'}},
        {"reportsSortOff", {24, 24, Color::rgb(120, 120, 120), 'r'}},
        {"reportsCellPlate", {96, 96, Color::rgb(60, 44, 90), 'r'}},
        {"reportsLootSlot", {48, 48, Color::rgb(150, 110, 50), 'r'}},
        // Battle report details: the loot plate in its two forms and the slot of one thing taken.
        {"reportLootContainer", {64, 64, Color::rgb(40, 90, 110), 'r'}},
        {"reportLootContainerTall", {64, 64, Color::rgb(110, 60, 140), 'r'}},
        {"reportSlot", {32, 16, Color::rgb(200, 160, 50), 'r'}},
        // Own building menus: the action dialogs' plate, a level card's box and the buttons (the
        // demolition's in red).
        {"buildingMenuPanel", {96, 96, Color::rgb(38, 48, 62, 0.95f), 'r'}},
        {"buildingCardBox", {64, 64, Color::rgb(58, 74, 96), 'r'}},
        {"buildingMenuButton", {64, 64, Color::rgb(70, 90, 120), 'r'}},
        {"buildingMenuActionButton", {64, 64, Color::rgb(40, 140, 60), 'r'}},
        {"buildingMenuDangerButton", {64, 64, Color::rgb(176, 46, 38), 'r'}},
        // The speed-up menu: the plate of a line and the gold coin beside a price.
        {"speedupCellPlate", {96, 96, Color::rgb(44, 62, 96), 'r'}},
        {"speedupGoldIcon", {40, 40, Color::rgb(245, 195, 40), 'c'}},
        // The pictures of its two lines that are no item: finishing at once and asking the alliance.
        {"speedupInstant", {72, 72, Color::rgb(250, 120, 30), 'c'}},
        {"speedupGuildHelp", {72, 72, Color::rgb(60, 170, 230), 'c'}},
        // The commander boost menu: the mark beside experience, energy and star points.
        {"boostChevron", {44, 44, Color::rgb(120, 200, 255), 'r'}},
        {"boostEnergyIcon", {44, 44, Color::rgb(110, 230, 90), 'c'}},
        {"boostStarIcon", {44, 44, Color::rgb(250, 210, 60), 'c'}},
        // The army order menus: a base or preset button and the plate of a composition line.
        {"armyMenuButton", {64, 64, Color::rgb(50, 92, 92), 'r'}},
        {"armyMenuCellPlate", {96, 96, Color::rgb(40, 58, 84), 'r'}},
        // The army info dialogs: the commander's plate of an ally's march and of an enemy's.
        {"panelTraveling", {96, 96, Color::rgb(40, 120, 70), 'r'}},
        {"panelEnemyTravel", {96, 96, Color::rgb(150, 46, 40), 'r'}},
        // Unit and research dialogs: the plates of a unit, a queue slot and a technology, the
        // lock of what is not yet open and the mark beside a count.
        {"unitCellPlate", {96, 96, Color::rgb(52, 66, 84), 'r'}},
        {"unitQueueEmptySlot", {96, 96, Color::rgb(34, 40, 50), 'r'}},
        {"researchCellPlate", {96, 96, Color::rgb(46, 70, 78), 'r'}},
        {"unitLock", {80, 80, Color::rgb(200, 70, 50), 'c'}},
        {"unitQtyIcon", {28, 28, Color::rgb(120, 220, 90), 'c'}},
        // The tutorial's pointing arrows in two sizes, its swiping hand and its message box.
        {"tutorialArrowBigLeft", {120, 90, Color::rgb(255, 226, 0), 'l'}},
        {"tutorialArrowBigRight", {120, 90, Color::rgb(255, 226, 0), 'a'}},
        {"tutorialArrowBigUp", {90, 120, Color::rgb(255, 226, 0), 'u'}},
        {"tutorialArrowBigDown", {90, 120, Color::rgb(255, 226, 0), 'd'}},
        {"tutorialArrowSmallLeft", {80, 60, Color::rgb(255, 226, 0), 'l'}},
        {"tutorialArrowSmallRight", {80, 60, Color::rgb(255, 226, 0), 'a'}},
        {"tutorialArrowSmallUp", {60, 80, Color::rgb(255, 226, 0), 'u'}},
        {"tutorialArrowSmallDown", {60, 80, Color::rgb(255, 226, 0), 'd'}},
        {"tutorialHand", {70, 90, Color::rgb(240, 200, 160), 'c'}},
        {"tutorialMessageBox", {96, 96, Color::rgb(88, 24, 112, 0.94f), 'r'}},
    };
    auto it = looks.find(name);
    // No entry is not an error: artForName goes on to the name patterns.
    if (it == looks.end()) return std::nullopt;
    // A copy, which the draw function then carries with it.
    const Look l = it->second;
    return art(name, Layer::File, l.w, l.h, [l](Canvas& c) {
        const float w = static_cast<float>(l.w), h = static_cast<float>(l.h);
        switch (l.shape) {
        // Half a point smaller than the box, so the smoothed edge is not cut off by the border.
        case 'c': c.fillEllipse(w / 2, h / 2, w / 2 - 0.5f, h / 2 - 0.5f, l.col); break;
        case 'u': c.fillPolygon({{w / 2, 0}, {w, h}, {0, h}}, l.col); break;
        case 'd': c.fillPolygon({{0, 0}, {w, 0}, {w / 2, h}}, l.col); break;
        // The head takes 40 % of the width at full height and the shaft the middle third. At 120 x
        // 90 the head ends at x = 48 and the shaft runs from y = 30 to 60. Case 'a' is the mirror
        // image, so the two have to change together.
        case 'l': c.fillPolygon({{w, h / 3}, {w * 0.4f, h / 3}, {w * 0.4f, 0}, {0, h / 2}, {w * 0.4f, h}, {w * 0.4f, h * 2 / 3}, {w, h * 2 / 3}}, l.col); break;
        case 'a': c.fillPolygon({{0, h / 3}, {w * 0.6f, h / 3}, {w * 0.6f, 0}, {w, h / 2}, {w * 0.6f, h}, {w * 0.6f, h * 2 / 3}, {0, h * 2 / 3}}, l.col); break;
        default:
            // A square-cornered plate: a darker one at full size with the real colour 2 points
            // further in, leaving a border. Both layers use the colour's alpha, so at 0.8 the
            // middle ends up at 0.8 + 0.2 * 0.8 = 0.96, denser than the table says.
            c.fillPolygon({{0, 0}, {w, 0}, {w, h}, {0, h}}, l.col.shade(0.6f));
            c.fillPolygon({{2, 2}, {w - 2, 2}, {w - 2, h - 2}, {2, h - 2}}, l.col);
        }
    });
}

std::optional<Art> patternArt(const std::string& name) {
    // "emblem_<faction>_travel_<unit>" and "emblem_<faction>_occupy_<unit>".
    for (const char* faction : {"player", "ally", "enemy"})
        for (const char* kind : {"_travel_", "_occupy_"}) {
            // "emblem_enemy_travel_scout_car" matches the prefix "emblem_enemy_travel_" and leaves
            // "scout_car", a red disc with "SC". A name that ends with the prefix has no unit and
            // is not accepted. Travel and occupy emblems look alike.
            const std::string prefix = std::string("emblem_") + faction + kind;
            if (name.starts_with(prefix) && name.size() > prefix.size())
                return emblem(name, factionColor(faction), name.substr(prefix.size()));
        }
    // "town_attack_<radius>".
    if (name.starts_with("town_attack_") && name.size() > 12 && name.size() < 15 &&
        name.find_first_not_of("0123456789", 12) == std::string::npos) {
        // The length test leaves one or two digits and the search has ruled out other characters,
        // so stoi cannot throw or overflow.
        const int radius = std::stoi(name.substr(12));
        const float s = radius <= 0 ? 2.5f : 2.32f;
        // The picture spans 2 * radius + 1 hexes, scaled down by s. Radius 2 gives 5 * 100 / 2.32
        // = 216 points by 125, and radius 0 gives 40 by 23.
        const int w = static_cast<int>(std::lround((2 * radius + 1) * kHexW / s));
        const int h = static_cast<int>(std::lround(w * kHexH / kHexW));
        return art(name, Layer::Effects, w, h, [=](Canvas& c) {
            for (int k = 0; k < 6; ++k) {
                // In the factor below this comes to 1 - k / 7, so the six hexagons shrink from
                // full size to 2/7 about the same centre.
                const float inset = k * w / 14.0f;
                std::vector<Pt> hex;
                for (const Pt& p : hexagon(0, 0)) hex.push_back({p.x * w / kHexW, p.y * h / kHexH});
                const float cx = w / 2.0f, cy = h / 2.0f, f = 1 - inset / (w / 2.0f);
                for (Pt& p : hex) p = {cx + (p.x - cx) * f, cy + (p.y - cy) * f};
                // The translucent layers add up towards the middle: 0.16 at the rim and 1 -
                // 0.84^6, about 0.65, where all six overlap.
                c.fillPolygon(hex, kAttack.withAlpha(0.16f));
            }
        });
    }
    // "icon<Resource>" and "icon<Resource>Production".
    const bool production = name.size() > 14 && name.compare(name.size() - 10, 10, "Production") == 0;
    // Runs for names of any kind, before the "icon" test, so the start is held within the string
    // to keep substr from throwing; a count that is too large just stops at the end.
    // "iconIronProduction" has 18 characters, so 18 - 4 - 10 = 4 remain from position 4: "iron".
    const std::string resource = lower(name.substr(std::min<std::size_t>(4, name.size()), name.size() - 4 - (production ? 10 : 0)));
    if (name.starts_with("icon") && name.size() > 4 && std::isupper(static_cast<unsigned char>(name[4])) &&
        resource.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos && !resource.empty()) {
        // Any purely alphabetic word after "icon" with a capital first is accepted. One that
        // resourceColor does not know gives a grey disc with its first letter.
        return art(name, Layer::File, 32, 32, [=](Canvas& c) {
            const Color col = resourceColor(resource);
            c.fillEllipse(16, 16, 15, 15, col.shade(0.6f));
            c.fillEllipse(16, 16, 13, 13, col);
            c.drawLabel(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(resource[0])))), 16, 16,
                        2, kWhite);
            // Drawn last and small in the upper right corner, the plus is the one difference from
            // the plain icon.
            if (production) c.drawText("+", 22, 2, 1, kWhite);
        });
    }
    return std::nullopt;
}

// Isometric box standing on the hex centre of a picture whose hex box starts at y.
void drawBlock(Canvas& c, float y, float halfWidth, float height, const Color& col) {
    // 0.577 is the hexagon box's ratio of height to width, so the block's base lies in the same
    // tilted view as the ground. A half width of 26 gives a half depth of 15.
    const float cx = 50, cy = y + kHexH / 2, hd = halfWidth * 0.577f;
    const Pt left{cx - halfWidth, cy}, front{cx, cy + hd}, right{cx + halfWidth, cy}, back{cx, cy - hd};
    auto up = [&](Pt p) { return Pt{p.x, p.y - height}; };
    // Two side walls and the roof are all that can be seen from this view, and they do not
    // overlap, so their order is free. The three shades of one colour make the edges visible; the
    // roof is the lightest.
    c.fillPolygon({left, front, up(front), up(left)}, col.shade(0.7f));
    c.fillPolygon({front, right, up(right), up(front)}, col.shade(0.88f));
    c.fillPolygon({up(left), up(front), up(right), up(back)}, col.shade(1.25f));
}

Color buildingColor(int typeId) {
    static const Color colours[] = {Color::rgb(150, 150, 150), Color::rgb(120, 130, 90),  Color::rgb(110, 140, 190),
                                    Color::rgb(170, 110, 70),  Color::rgb(160, 150, 110), Color::rgb(105, 110, 105),
                                    Color::rgb(200, 200, 205), Color::rgb(140, 100, 80),  Color::rgb(120, 150, 150)};
    // Types outside 0 to 8 take the grey of type 0. A new type needs an entry in the table and a
    // higher limit here.
    return colours[typeId >= 0 && typeId < 9 ? typeId : 0];
}

// Block heights in points for a finished building. drawBuilding scales them down for the other
// states, and buildingAnimation uses them to find the roof.
float buildingHeight(int typeId) { return typeId == 6 ? 44 : typeId == 8 ? 20 : typeId == 5 ? 16 : 26; }

constexpr int kBuildingW = 100, kBuildingH = 100;
// 42.265: the hexagon fills the bottom of the picture and leaves the space above it for the
// building.
constexpr float kBuildingHexY = kBuildingH - kHexH;

// Paints from the ground up: patch, pad, the body for the state, then the label, which so stays
// readable over everything else.
void drawBuilding(Canvas& c, const BuildingLook& look) {
    const float y = kBuildingHexY, cy = y + kHexH / 2;
    if (look.withPatch) drawPatch(c, y, resourceForType(look.resourceType), false);
    // The pad is more transparent over a resource patch, so the patch's colour still shows through
    // it.
    c.fillPolygon(hexagon(0, y, 16), Color::rgb(175, 170, 155, look.withPatch ? 0.6f : 0.9f));
    const Color col = buildingColor(look.typeId);
    const float h = buildingHeight(look.typeId);
    switch (look.state) {
    case BuildingState::Construction: {
        // The block gets a canvas of its own because hatch marks whatever is already drawn; on c
        // the stripes would run over the pad and the patch too. It takes c's scale, as drawCanvas
        // expects.
        Canvas block(c.width(), c.height(), c.scale());
        drawBlock(block, y, 26, h * 0.55f, Color::rgb(190, 160, 110));
        block.hatch(6, 2.5f, Color::rgb(240, 200, 0));
        c.drawCanvas(block, 0, 0);
        // The poles and the beam stand at the finished building's height while the block reaches
        // 0.55 of it, so the unfinished part shows as empty scaffolding.
        for (float x : {26.0f, 50.0f, 74.0f}) c.strokeLine({x, cy + 4}, {x, cy - h - 6}, 1.5f, Color::rgb(110, 80, 40));
        c.strokeLine({24, cy - h}, {76, cy - h}, 1.5f, Color::rgb(110, 80, 40));
        break;
    }
    case BuildingState::Destroyed: {
        // Separate for the same reason as above: darken works on a whole canvas and would blacken
        // the ground as well.
        Canvas block(c.width(), c.height(), c.scale());
        drawBlock(block, y, 26, h * 0.5f, col);
        // Seeded by the label, so buildings with the same label fall into the same rubble. The
        // rocks are painted before darkening and take the burnt look with the block.
        Rng rng("rubble" + look.label);
        drawRockCluster(block, rng, 50, cy + 4, 18, 5);
        block.darken(0.4f);
        c.drawCanvas(block, 0, 0);
        break;
    }
    case BuildingState::Normal:
        drawBlock(c, y, 26, h, col);
        if (look.typeId == 6) {  // the command centre's flag
            // The tallest case and the one that limits the picture's height: with h = 44 the pole
            // starts at 71.1 - 44 - 24 = 3.1, just under the upper border. A higher block would
            // cut the flag.
            c.strokeLine({50, cy - h - 24}, {50, cy - h + 2}, 1.5f, Color::rgb(60, 60, 60));
            c.fillPolygon({{50, cy - h - 24}, {66, cy - h - 19}, {50, cy - h - 14}}, Color::rgb(230, 230, 230));
        } else if (look.typeId == 8) {  // the sensor mast
            // The low block of this type leaves room for a longer mast. Like the flag's pole it
            // ends 2 points below the roof's centre, so no gap shows at its foot.
            c.strokeLine({50, cy - h - 30}, {50, cy - h + 2}, 2, Color::rgb(70, 70, 70));
            c.fillEllipse(50, cy - h - 30, 8, 4, Color::rgb(210, 210, 220));
        } else if (look.typeId == 2) {  // the laboratory's dome
            c.fillEllipse(50, cy - h, 14, 10, Color::rgb(190, 220, 240));
        }
        break;
    }
    c.drawLabel(look.label, 50, kBuildingH - 8, 2, kWhite);
}

}  // namespace

const char* layerAtlasName(Layer layer) {
    switch (layer) {
    case Layer::Hexes: return "map_hexes";
    case Layer::Ground: return "map_ground";
    case Layer::Props: return "map_props";
    case Layer::Effects: return "map_effects";
    case Layer::Battle: return "battle";
    case Layer::Units: return "units";
    // Pictures of this layer belong to no atlas, which the empty name tells the caller.
    case Layer::File: return "";
    }
    return "";
}

namespace {
// Searches for the metal anywhere in the key, gold first, then silver, then bronze. Keys that hold
// none of the three share one violet.
Color leagueMetal(const std::string& key) {
    return key.find("gold") != std::string::npos     ? Color::rgb(240, 200, 40)
           : key.find("silver") != std::string::npos ? Color::rgb(200, 205, 215)
           : key.find("bronze") != std::string::npos ? Color::rgb(195, 120, 55)
                                                     : Color::rgb(120, 90, 200);
}
}  // namespace

Art leagueShieldLargeArt(const std::string& key) {
    const Color metal = leagueMetal(key);
    // The small shield's outline at four times its size, with a dark band across it.
    return art("shield_" + key, Layer::File, 80, 96, [metal](Canvas& c) {
        c.fillPolygon({{4, 4}, {76, 4}, {76, 48}, {40, 92}, {4, 48}}, metal.shade(0.6f));
        c.fillPolygon({{12, 12}, {68, 12}, {68, 44}, {40, 80}, {12, 44}}, metal);
        // The band is darker than the outline and spans the inner shield from side to side. The
        // small shield has none.
        c.fillPolygon({{12, 30}, {68, 30}, {68, 40}, {12, 40}}, metal.shade(0.45f));
    });
}

// The corners are those of leagueShieldLargeArt divided by four, such as (19, 12) for (76, 48), so
// a change to one outline belongs in the other too. The prefixes of the names keep the two sizes
// of one key apart.
Art leagueShieldArt(const std::string& key) {
    const Color metal = leagueMetal(key);
    return art("shieldsmall_" + key, Layer::File, 20, 24, [metal](Canvas& c) {
        c.fillPolygon({{1, 1}, {19, 1}, {19, 12}, {10, 23}, {1, 12}}, metal.shade(0.6f));
        c.fillPolygon({{3, 3}, {17, 3}, {17, 11}, {10, 20}, {3, 11}}, metal);
    });
}

Art lootEventArt(const std::string& key, const std::string& title) {
    // A crate under a night sky, with the event's name across the bottom.
    return art(key, Layer::File, 200, 140, [title](Canvas& c) {
        // Painted back to front: sky, ground, moon, crate, lid and straps, with the label over
        // them.
        c.fillRect(0, 0, 200, 140, Color::rgb(28, 40, 70));
        c.fillRect(0, 96, 200, 44, Color::rgb(52, 70, 52));
        c.fillEllipse(160, 26, 12, 12, Color::rgb(240, 230, 170));
        c.fillPolygon({{60, 44}, {140, 44}, {140, 100}, {60, 100}}, Color::rgb(150, 100, 50));
        c.fillPolygon({{60, 44}, {140, 44}, {130, 34}, {70, 34}}, Color::rgb(180, 130, 70));
        for (float y : {54.0f, 88.0f}) c.fillRect(60, y, 80, 6, Color::rgb(90, 60, 30));
        c.strokePolygon({{60, 44}, {140, 44}, {140, 100}, {60, 100}}, 2, Color::rgb(70, 45, 20));
        std::string upper = title;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Sixteen characters are 190 points wide and their plate 194, which fits the 200 points.
        // Longer titles run out at both sides, since the label is centred and not wrapped.
        c.drawLabel(upper, 100, 120, 2, Color::rgb(255, 230, 120));
    });
}

Art itemIconArt(const std::string& key, const std::string& label) {
    // A plate of a colour of the key's own, with the first letters of the label's words.
    std::uint32_t h = 2166136261u;
    // A 32-bit FNV-1a hash, so a key gets the same colour in each run and on each machine, which
    // std::hash does not promise.
    for (const unsigned char ch : key) h = (h ^ ch) * 16777619u;
    // Three parts of the hash give the channels, each from 60 to 209, so the plate is neither
    // black nor white and the white letters stand out. A hash of 66051 gives 60 + 51, 60 + 108 and
    // 60 + 1: the colour 111, 168, 61.
    const Color plate = Color::rgb(60 + h % 150, 60 + (h >> 8) % 150, 60 + (h >> 16) % 150);
    std::string letters;
    bool start = true;
    for (const char ch : label) {
        // Takes up to three initials, so "Gold Ore Big Box" gives "GOB". Unlike initials, a single
        // word stays at one letter, and an empty label leaves a bare plate.
        if (ch == ' ' || ch == '_' || ch == '-') {
            start = true;
        } else if (start && letters.size() < 3) {
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            start = false;
        }
    }
    return art(key, Layer::File, 64, 64, [plate, letters](Canvas& c) {
        c.fillPolygon({{0, 0}, {64, 0}, {64, 64}, {0, 64}}, plate.shade(0.55f));
        c.fillPolygon({{3, 3}, {61, 3}, {61, 61}, {3, 61}}, plate);
        // Three letters at 4 points per font pixel would be 68 wide and overrun the 64-point
        // plate; at 3 they take 51. Two letters at 4 take 44.
        const float px = letters.size() > 2 ? 3.0f : 4.0f;
        c.drawText(letters, 32 - Canvas::textWidth(letters, px) / 2, 32 - Canvas::textHeight(px) / 2, px, Color::rgb(255, 255, 255));
    });
}

std::optional<Art> artForName(const std::string& name) {
    using D = std::function<void(Canvas&)>;
    // Maps a name to a function that makes its Art, so the table is built once and each call
    // returns a fresh record. The name stands both as the key and inside the entry, and the two
    // have to be kept equal.
    static const std::map<std::string, std::function<Art()>> rules = {
        // Hex marks: grid, loading, out of the world, ownership, selection.
        {"hex_light", [] { return hexMark("hex_light", kClear, kWhite.withAlpha(0.35f), 1); }},
        {"hex_loading", [] { return hexMark("hex_loading", Color::rgb(60, 60, 70, 0.45f), Color::rgb(200, 200, 210, 0.5f), 1.5f); }},
        {"hex_outofbounds", [] { return hexMark("hex_outofbounds", Color::rgb(10, 10, 20, 0.7f), kClear, 0); }},
        {"hex_player", [] { return hexMark("hex_player", kPlayer.withAlpha(0.35f), kPlayer.withAlpha(0.9f), 2.5f); }},
        {"hex_ally", [] { return hexMark("hex_ally", kAlly.withAlpha(0.35f), kAlly.withAlpha(0.9f), 2.5f); }},
        {"hex_enemy", [] { return hexMark("hex_enemy", kEnemy.withAlpha(0.35f), kEnemy.withAlpha(0.9f), 2.5f); }},
        {"hex_npc", [] { return hexMark("hex_npc", kNpc.withAlpha(0.35f), kNpc.withAlpha(0.9f), 2.5f); }},
        {"hex_selected", [] { return hexMark("hex_selected", kWhite.withAlpha(0.15f), Color::rgb(255, 240, 120), 3.5f); }},
        // Props: rocks (grey), trees (green), resource patches with their letter.
        {"rock1_1x1", [] { return art("rock1_1x1", Layer::Props, 100, 64, D([](Canvas& c) { Rng r("rock1_1x1"); drawRockCluster(c, r, 50, 64 - kHexH / 2, 22, 4); })); }},
        {"rock2_1x1", [] { return art("rock2_1x1", Layer::Props, 100, 64, D([](Canvas& c) { Rng r("rock2_1x1"); drawRockCluster(c, r, 50, 64 - kHexH / 2, 24, 6); })); }},
        {"rock1_1x2x1", [] { return art("rock1_1x2x1", Layer::Props, 100, 110, D([](Canvas& c) {
             // A dark silhouette first and lighter facets on the same peaks over it. The small
             // rocks at y = 100 then break up the straight lower edge.
             c.fillPolygon({{4, 100}, {38, 22}, {52, 34}, {66, 10}, {96, 100}}, kRock.shade(0.8f));
             c.fillPolygon({{38, 22}, {52, 34}, {66, 10}, {60, 60}, {44, 52}}, kRock.shade(1.3f));
             Rng r("rock1_1x2x1");
             drawRockCluster(c, r, 50, 100, 24, 4);
         })); }},
        {"rock2_1x2x1", [] { return art("rock2_1x2x1", Layer::Props, 100, 110, D([](Canvas& c) {
             // The same build as the first large rock with other peaks and more rubble; both hang
             // on the order of silhouette, facets, rocks.
             c.fillPolygon({{2, 100}, {30, 30}, {48, 4}, {62, 26}, {78, 20}, {98, 100}}, kRock.shade(0.75f));
             c.fillPolygon({{30, 30}, {48, 4}, {62, 26}, {54, 64}}, kRock.shade(1.3f));
             Rng r("rock2_1x2x1");
             drawRockCluster(c, r, 50, 100, 26, 5);
         })); }},
        {"trees1", [] { return art("trees1", Layer::Props, 100, 80, D([](Canvas& c) { drawTrees(c, "trees1", 9, 80 - kHexH); })); }},
        {"trees2", [] { return art("trees2", Layer::Props, 100, 80, D([](Canvas& c) { drawTrees(c, "trees2", 10, 80 - kHexH); })); }},
        {"trees_sparse1", [] { return art("trees_sparse1", Layer::Props, 100, 80, D([](Canvas& c) { drawTrees(c, "trees_sparse1", 4, 80 - kHexH); })); }},
        {"trees_sparse2", [] { return art("trees_sparse2", Layer::Props, 100, 80, D([](Canvas& c) { drawTrees(c, "trees_sparse2", 3, 80 - kHexH); })); }},
        {"oilpatch", [] { return art("oilpatch", Layer::Props, 100, 58, D([](Canvas& c) { drawPatch(c, 58 - kHexH, "oil", true); })); }},
        {"ironpatch", [] { return art("ironpatch", Layer::Props, 100, 58, D([](Canvas& c) { drawPatch(c, 58 - kHexH, "iron", true); })); }},
        {"titaniumpatch", [] { return art("titaniumpatch", Layer::Props, 100, 58, D([](Canvas& c) { drawPatch(c, 58 - kHexH, "titanium", true); })); }},
        {"uraniumpatch", [] { return art("uraniumpatch", Layer::Props, 100, 58, D([](Canvas& c) { drawPatch(c, 58 - kHexH, "uranium", true); })); }},
        // The prop layer's fallbacks for buildings without pictures of their own.
        {"construction_site", [] { return buildingArt("construction_site", {"NEW", 0, 0, BuildingState::Construction, false}); }},
        {"destroyed_building", [] { return buildingArt("destroyed_building", {"X", 0, 0, BuildingState::Destroyed, false}); }},
        {"not_found", [] {
             Art a = art("not_found", Layer::Props, 100, 100, D([](Canvas& c) {
                 // A glaring magenta that the building colours do not use, so a missing picture is
                 // noticed at once.
                 drawBlock(c, kBuildingHexY, 26, 30, Color::rgb(230, 0, 200));
                 c.drawLabel("?", 50, kBuildingH - 8, 2, kWhite);
             }));
             // The same class as buildingArt gives its pictures.
             a.packClass = 2;
             return a;
         }},
        // Ground detail: grass and dark patches for the brushes, rocks, shrubs and mud.
        {"grass1", [] { return art("grass1", Layer::Ground, 64, 40, D([](Canvas& c) { softBlob(c, 32, 20, 30, 18, Color::rgb(96, 140, 60)); })); }},
        {"grass2", [] { return art("grass2", Layer::Ground, 64, 40, D([](Canvas& c) { softBlob(c, 32, 20, 30, 18, Color::rgb(110, 150, 64)); softBlob(c, 24, 16, 10, 6, Color::rgb(130, 165, 70)); })); }},
        {"grass_sparse1", [] { return art("grass_sparse1", Layer::Ground, 48, 30, D([](Canvas& c) { Rng r("gs1"); for (int k = 0; k < 6; ++k) softBlob(c, r.uniform(10, 38), r.uniform(8, 22), 7, 4, Color::rgb(96, 140, 60)); })); }},
        {"grass_sparse2", [] { return art("grass_sparse2", Layer::Ground, 48, 30, D([](Canvas& c) { Rng r("gs2"); for (int k = 0; k < 5; ++k) softBlob(c, r.uniform(10, 38), r.uniform(8, 22), 8, 5, Color::rgb(110, 150, 64)); })); }},
        {"desert", [] { return art("desert", Layer::Ground, 64, 40, D([](Canvas& c) { softBlob(c, 32, 20, 30, 18, Color::rgb(214, 186, 120)); softBlob(c, 40, 24, 12, 6, Color::rgb(196, 164, 100)); })); }},
        {"darkpatch", [] { return art("darkpatch", Layer::Ground, 64, 40, D([](Canvas& c) { softBlob(c, 32, 20, 30, 18, Color::rgb(95, 75, 50)); })); }},
        {"darkpatch_sparse", [] { return art("darkpatch_sparse", Layer::Ground, 48, 30, D([](Canvas& c) { Rng r("dps"); for (int k = 0; k < 5; ++k) softBlob(c, r.uniform(10, 38), r.uniform(8, 22), 7, 4, Color::rgb(95, 75, 50)); })); }},
        {"rocks1", [] { return art("rocks1", Layer::Ground, 32, 20, D([](Canvas& c) { Rng r("rocks1"); drawRockCluster(c, r, 16, 14, 8, 2); })); }},
        {"rocks2", [] { return art("rocks2", Layer::Ground, 32, 20, D([](Canvas& c) { Rng r("rocks2"); drawRockCluster(c, r, 16, 14, 8, 3); })); }},
        {"rocks3", [] { return art("rocks3", Layer::Ground, 32, 20, D([](Canvas& c) { Rng r("rocks3"); drawRockCluster(c, r, 16, 14, 9, 4); })); }},
        {"shrubs1", [] { return art("shrubs1", Layer::Ground, 32, 24, D([](Canvas& c) { c.fillEllipse(16, 14, 12, 8, kTree.shade(0.7f)); c.fillEllipse(14, 12, 8, 6, kTree.shade(1.1f)); })); }},
        {"shrubs2", [] { return art("shrubs2", Layer::Ground, 32, 24, D([](Canvas& c) { c.fillEllipse(11, 15, 8, 6, kTree.shade(0.75f)); c.fillEllipse(21, 13, 9, 7, kTree); })); }},
        {"shrubs3", [] { return art("shrubs3", Layer::Ground, 32, 24, D([](Canvas& c) { for (float x : {8.0f, 16.0f, 24.0f}) c.fillEllipse(x, 14, 6, 5, kTree.shade(0.9f)); })); }},
        {"mudpatch1", [] { return art("mudpatch1", Layer::Ground, 48, 26, D([](Canvas& c) { softBlob(c, 24, 13, 22, 11, Color::rgb(80, 60, 40)); })); }},
        {"mudpatch2", [] { return art("mudpatch2", Layer::Ground, 48, 26, D([](Canvas& c) { softBlob(c, 20, 12, 16, 9, Color::rgb(80, 60, 40)); softBlob(c, 34, 15, 10, 7, Color::rgb(80, 60, 40)); })); }},
        // Effects: shields, reticle.
        {"shield_player_2", [] { return art("shield_player_2", Layer::Effects, 80, 92, D([](Canvas& c) {
             // The white shape lies beneath as the rim. The ally's and the enemy's shields repeat
             // these corners with another colour, so the three should change together.
             c.fillPolygon({{4, 6}, {76, 6}, {76, 46}, {40, 88}, {4, 46}}, kWhite);
             c.fillPolygon({{10, 12}, {70, 12}, {70, 44}, {40, 80}, {10, 44}}, kPlayer);
         })); }},
        {"shield_ally_2", [] { return art("shield_ally_2", Layer::Effects, 80, 92, D([](Canvas& c) {
             c.fillPolygon({{4, 6}, {76, 6}, {76, 46}, {40, 88}, {4, 46}}, kWhite);
             c.fillPolygon({{10, 12}, {70, 12}, {70, 44}, {40, 80}, {10, 44}}, kAlly);
         })); }},
        {"shield_enemy_2", [] { return art("shield_enemy_2", Layer::Effects, 80, 92, D([](Canvas& c) {
             c.fillPolygon({{4, 6}, {76, 6}, {76, 46}, {40, 88}, {4, 46}}, kWhite);
             c.fillPolygon({{10, 12}, {70, 12}, {70, 44}, {40, 80}, {10, 44}}, kEnemy);
         })); }},
        {"target_reticle", [] { return art("target_reticle", Layer::Effects, 100, 58, D([](Canvas& c) {
             c.fillRing(50, 29, 46, 26, 4, kEnemy);
             // The four ticks start at the picture's edges and cross the ring: the left one runs
             // from 0 to 14 while the ring's band there lies between 4 and 8.
             c.strokeLine({0, 29}, {14, 29}, 3, kEnemy);
             c.strokeLine({86, 29}, {100, 29}, 3, kEnemy);
             c.strokeLine({50, 0}, {50, 9}, 3, kEnemy);
             c.strokeLine({50, 49}, {50, 58}, 3, kEnemy);
         })); }},
        {"target_center", [] { return art("target_center", Layer::Effects, 16, 10, D([](Canvas& c) { c.fillEllipse(8, 5, 7, 4, kEnemy); })); }},
        // The arrow band's texture repeats along the route: a file of its own, power-of-two sized.
        {"armyTravelArrow", [] { return art("armyTravelArrow", Layer::File, 32, 16, D([](Canvas& c) {
             // The last corner at (18, 8) cuts a notch into the tail, which makes a chevron
             // pointing right. The 6 empty points before it and 4 after it keep the repeats apart.
             c.fillPolygon({{6, 2}, {16, 2}, {28, 8}, {16, 14}, {6, 14}, {18, 8}}, kWhite);
         })); }},
    };
    // The order of the three lookups matters. "iconXp" also fits the icon pattern and would come
    // out as a grey disc with an X if patternArt were asked before hudArt.
    if (auto it = rules.find(name); it != rules.end()) return it->second();
    if (auto hud = hudArt(name)) return hud;
    return patternArt(name);
}

Art buildingArt(const std::string& name, const BuildingLook& look) {
    // The look is copied into the function, so the caller's object need not outlive the Art.
    Art a = art(name, Layer::Props, kBuildingW, kBuildingH, [look](Canvas& c) { drawBuilding(c, look); });
    a.packClass = 2;
    return a;
}

Animation buildingAnimation(const std::string& imageName, const BuildingLook& look, bool active) {
    Animation anim;
    // The suffix keeps the two animations of one image apart, and the frames add their number:
    // "<image>_Active_0" to "_3", or "<image>_Idle_0" and "_1".
    anim.name = imageName + (active ? "_Active" : "_Idle");
    anim.duration = active ? 0.8 : 1.6;
    // The centre of a finished building's roof: for a height of 26 it is 71.1 - 26 = 45.1. The
    // lights below are placed by it, so they fit looks in the Normal state; the blocks of the
    // other states are lower.
    const float h = buildingHeight(look.typeId), top = kBuildingHexY + kHexH / 2 - h;
    for (int k = 0; k < (active ? 4 : 2); ++k) {
        // Captures k by value, so each frame remembers its own number after the loop has moved on.
        Art frame = art(anim.name + "_" + std::to_string(k), Layer::Props, kBuildingW, kBuildingH, [=](Canvas& c) {
            // Each frame is a full picture of the building with the light on top, not an overlay.
            drawBuilding(c, look);
            if (active) {
                // A light running round the roof: the building is at work.
                for (int i = 0; i < 4; ++i) {
                    // Quarter turns around the roof: right, front, left, back. The radii 16 and 9
                    // stay within the roof's 26 and 15. Frame k lights lamp k and leaves the other
                    // three dark, so four frames make one round.
                    const float a = static_cast<float>(i) * 3.14159265f / 2;
                    c.fillEllipse(50 + 16 * std::cos(a), top + 9 * std::sin(a), 3, 2,
                                  i == k ? Color::rgb(120, 255, 120) : Color::rgb(40, 80, 40));
                }
            } else {
                // A beacon that slowly blinks.
                c.fillEllipse(64, top + 2, 3, 2.5f, Color::rgb(255, 60, 40, k == 0 ? 0.3f : 1.0f));
            }
        });
        // Ties the frame to its animation by name; still pictures leave this field alone.
        frame.animation = anim.name;
        // Another class than the 2 of the still building pictures.
        frame.packClass = 1;
        anim.frames.push_back(std::move(frame));
    }
    return anim;
}

std::vector<std::uint8_t> terrainPixels(int size, int scale) {
    // Periodic value noise in a few octaves: the texture repeats without a seam.
    const int n = size * scale;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * n * 4);
    // The value of one grid point from a generator seeded with its octave and wrapped coordinates.
    // Adding the period before the second modulo turns -1 into 3 for a period of 4, so negative
    // coordinates would wrap as well.
    auto lattice = [](int period, int x, int y, int octave) {
        Rng rng("terrain" + std::to_string(octave) + "_" + std::to_string(((x % period) + period) % period) + "_" +
                std::to_string(((y % period) + period) % period));
        return rng.uniform(0, 1);
    };
    const int periods[] = {4, 8, 16, 32};
    // The weights add up to 1, so the sum of the octaves stays between 0 and 1 and the colour
    // between base and dark. Coarse octaves weigh most and give the large patches, fine ones the
    // grain.
    const float weights[] = {0.45f, 0.3f, 0.15f, 0.1f};
    // The 16 + 64 + 256 + 1024 = 1360 grid values are computed beforehand, as building a seed
    // string for each pixel would be far slower.
    std::vector<std::vector<float>> grids;
    for (int o = 0; o < 4; ++o) {
        std::vector<float> g(static_cast<std::size_t>(periods[o]) * periods[o]);
        for (int y = 0; y < periods[o]; ++y)
            for (int x = 0; x < periods[o]; ++x) g[static_cast<std::size_t>(y) * periods[o] + x] = lattice(periods[o], x, y, o);
        grids.push_back(std::move(g));
    }
    const Color base = Color::rgb(176, 160, 112), dark = Color::rgb(140, 128, 84);
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            float v = 0;
            for (int o = 0; o < 4; ++o) {
                const int p = periods[o];
                // Pixel centre in grid cells. With n = 256 and p = 4 the last pixel lies at 255.5
                // * 4 / 256 = 3.99, in cell 3, almost at grid point 4.
                const float fx = (px + 0.5f) * p / n, fy = (py + 0.5f) * p / n;
                const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                float tx = fx - x0, ty = fy - y0;
                // Smoothstep flattens the blend at the grid points; with a plain linear one the
                // cell borders would show as creases.
                tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
                // The modulo makes the texture repeat: grid point 4 of a period of 4 is point 0
                // again, so the right edge blends into the values the left edge starts with, and
                // the bottom into the top.
                auto at = [&](int x, int y) { return grids[o][static_cast<std::size_t>(y % p) * p + (x % p)]; };
                // Blends along x on the upper and the lower side of the cell, then between the two
                // along y.
                const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
                const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
                v += weights[o] * (a + (b - a) * ty);
            }
            const Color col = base.mix(dark, v);
            std::uint8_t* d = &out[(static_cast<std::size_t>(py) * n + px) * 4];
            // No clamp is needed, since v keeps the colour between two valid ones. Alpha is full
            // everywhere, so straight and premultiplied colours would be the same here.
            d[0] = static_cast<std::uint8_t>(std::lround(col.r * 255));
            d[1] = static_cast<std::uint8_t>(std::lround(col.g * 255));
            d[2] = static_cast<std::uint8_t>(std::lround(col.b * 255));
            d[3] = 255;
        }
    return out;
}

}  // namespace artgen
