#include "BattleArt.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace artgen {
namespace {

const Color kOwn = Color::rgb(40, 110, 255), kEnemy = Color::rgb(235, 40, 40), kProjectile = Color::rgb(255, 230, 0),
            kBody = Color::rgb(118, 124, 96), kFlash = Color::rgb(255, 150, 30), kWhite = Color::rgb(255, 255, 255),
            kMeterBack = Color::rgb(30, 30, 30), kMeterBar = Color::rgb(80, 220, 90), kStone = Color::rgb(150, 140, 120),
            kFront = Color::rgb(200, 60, 220);

// A unit's picture sits in its 256-point layout box with the front edge facing east, its body
// from y 110 to 150: the count placards of "units.json" stand level with its middle.
constexpr int kUnitW = 96, kUnitH = 64;
constexpr float kUnitX = 80, kUnitY = 96;
constexpr int kBuildingW = 192, kBuildingH = 128;
constexpr float kBuildingX = 160, kBuildingY = 192;

Art picture(const std::string& name, int w, int h, std::function<void(Canvas&)> draw) {
    Art a;
    a.name = name;
    a.layer = Layer::Battle;
    a.width = w, a.height = h;
    a.draw = std::move(draw);
    return a;
}

std::string initialsOf(const std::string& key) {
    std::string out;
    bool start = true;
    for (char ch : key) {
        if (ch == '_') {
            start = true;
        } else if (start) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            start = false;
        }
    }
    return out.substr(0, 3);
}

// Pose 0 and 1 step the body up and down; the firing pose adds a muzzle flash at the front. The
// side view ("E") is mirrored for the defenders, so its poses carry no letters, which would read
// backwards there; the isometric views have a picture for each way and keep the unit's initials.
std::string poseName(const std::string& key, int pose, bool lettered) {
    return "battle_" + key + (lettered ? "_" : "_side_") + (pose == 0 ? "a" : pose == 1 ? "b" : "fire");
}

Art unitPose(const std::string& key, int pose, bool lettered) {
    const std::string text = lettered ? initialsOf(key) : std::string();
    return picture(poseName(key, pose, lettered), kUnitW, kUnitH, [=](Canvas& c) {
        const float lift = pose == 1 ? 3.0f : 0.0f;
        c.fillRect(8, 14 - lift, 70, 40, kBody.shade(0.7f));
        c.fillRect(10, 16 - lift, 66, 36, kBody);
        c.fillRect(62, 16 - lift, 14, 36, kFront);  // a front plate: a turned-back stack shows it on its west side
        c.fillRect(70, 28 - lift, 18, 6, kBody.shade(0.5f));  // the barrel points east
        if (!text.empty()) c.drawText(text, 36 - Canvas::textWidth(text, 2) / 2, 27 - lift, 2, kWhite);
        if (pose == 2) c.fillEllipse(90, 31, 6, 6, kFlash);
    });
}

Art shadow() {
    return picture("battle_shadow", kUnitW, kUnitH, [](Canvas& c) { c.fillSoftEllipse(43, 56, 40, 7, Color::rgb(0, 0, 0, 0.45f)); });
}

}  // namespace

std::vector<std::string> battleArtNames() {
    return {"battleAnimUnitBaseYou", "battleAnimUnitBaseEnemy", "meterbase_wd", "meterbar_wd",
            "projectile_bullet", "projectile_shell", "projectile_rocket", "missile"};
}

std::optional<Art> battleArtForName(const std::string& name) {
    // The count's plate with a tip toward the stack it labels. The own arrow points east, the
    // enemy's west: each stands on the far side of its stack unmirrored (the own on the attackers'
    // left, the enemy's on the defenders' right) and is mirrored on the other side.
    // It keeps its size on screen at every battle zoom: 20 points high, under the 22 points between
    // two stacks of a ten-stack side on the phone.
    const auto arrow = [&](const Color& col, bool west) {
        return picture(name, 60, 20, [col, west](Canvas& c) {
            const auto x = [west](float v) { return west ? 60 - v : v; };
            c.fillPolygon({{x(0), 1}, {x(46), 1}, {x(59), 10}, {x(46), 19}, {x(0), 19}}, col.shade(0.6f));
            c.fillPolygon({{x(1), 2}, {x(45), 2}, {x(57), 10}, {x(45), 18}, {x(1), 18}}, col);
        });
    };
    if (name == "battleAnimUnitBaseYou") return arrow(kOwn, false);
    if (name == "battleAnimUnitBaseEnemy") return arrow(kEnemy, true);
    if (name == "meterbase_wd")
        return picture(name, 152, 40, [](Canvas& c) { c.fillRect(0, 0, 152, 40, kMeterBack); });
    if (name == "meterbar_wd")
        return picture(name, 150, 38, [](Canvas& c) { c.fillRect(0, 0, 150, 38, kMeterBar); });
    if (name == "projectile_bullet")
        return picture(name, 16, 6, [](Canvas& c) { c.fillRect(0, 0, 16, 6, kProjectile); });
    if (name == "projectile_shell")
        return picture(name, 12, 12, [](Canvas& c) { c.fillEllipse(6, 6, 6, 6, kProjectile); });
    if (name == "missile")
        return picture(name, 32, 10, [](Canvas& c) {
            c.fillPolygon({{0, 1}, {24, 1}, {32, 5}, {24, 9}, {0, 9}}, kProjectile);
            c.fillPolygon({{0, 0}, {6, 3}, {6, 7}, {0, 10}}, kFlash);
        });
    if (name == "projectile_rocket")
        return picture(name, 20, 8, [](Canvas& c) { c.fillPolygon({{0, 0}, {14, 0}, {20, 4}, {14, 8}, {0, 8}}, kProjectile); });
    return std::nullopt;
}

BattleSprites battleSprites(const std::vector<BattleUnit>& units, const std::vector<std::string>& buildings) {
    BattleSprites out;
    out.pictures.push_back(shadow());
    nlohmann::json& anims = out.animations;
    const auto animation = [&](const std::string& name, double duration, bool looped, const std::vector<std::string>& frames,
                               const nlohmann::json& events, float x, float y) {
        nlohmann::json a = {{"duration", duration}, {"looped", looped}, {"frames", frames}};
        for (const auto& f : frames) out.frameOffsets[f] = nlohmann::json::array({x, y});
        if (!events.is_null()) a["events"] = events;
        anims[name] = std::move(a);
    };
    for (const BattleUnit& unit : units) {
        for (const bool lettered : {true, false})
            for (int pose = 0; pose < 3; ++pose) out.pictures.push_back(unitPose(unit.key, pose, lettered));
        // The muzzle in the layout box, where the projectiles leave.
        const std::string fireEvent = "fire:" + std::to_string(static_cast<int>(kUnitX) + 90) + "," + std::to_string(static_cast<int>(kUnitY) + 31);
        const int shots = std::max(1, unit.attacksPerTurn);
        for (const char* dir : {"E", "NE", "SW"}) {
            const bool lettered = std::string(dir) != "E";
            const std::string a = poseName(unit.key, 0, lettered), b = poseName(unit.key, 1, lettered), fire = poseName(unit.key, 2, lettered);
            const std::string base = unit.key + "_" + dir + "_";
            animation(base + "Idle", 1.0, true, {a, a, b, a}, nullptr, kUnitX, kUnitY);
            animation(base + "Walk", 0.4, true, {a, b}, nullptr, kUnitX, kUnitY);
            for (const bool walking : {false, true}) {
                std::vector<std::string> frames{walking ? b : a};
                nlohmann::json events = nlohmann::json::array({nullptr});
                for (int s = 0; s < shots; ++s) {
                    frames.push_back(fire);
                    events.push_back(fireEvent);
                    frames.push_back(walking ? (s % 2 ? b : a) : a);
                    events.push_back(nullptr);
                }
                animation(base + (walking ? "AttackWalk" : "Attack"), static_cast<double>(frames.size()) / 10, false, frames, events,
                          kUnitX, kUnitY);
            }
            animation(base + "Shadow", 1.0, true, {"battle_shadow"}, nullptr, kUnitX, kUnitY);
        }
    }
    for (const std::string& building : buildings) {
        const std::string look = "battle_" + building;
        const bool fort = building == "fortification";
        out.pictures.push_back(picture(look, kBuildingW, kBuildingH, [fort](Canvas& c) {
            c.fillRect(8, 24, 176, 96, kStone.shade(0.7f));
            c.fillRect(12, 28, 168, 88, kStone);
            if (fort)
                for (int i = 0; i < 6; ++i) c.fillRect(14 + i * 28.0f, 10, 18, 18, kStone);
            else
                c.fillEllipse(96, 28, 60, 24, kStone.shade(0.85f));
            c.fillRect(76, 80, 40, 36, kStone.shade(0.45f));
        }));
        out.pictures.push_back(picture(look + "_shadow", kBuildingW, kBuildingH,
                                       [](Canvas& c) { c.fillSoftEllipse(96, 118, 92, 12, Color::rgb(0, 0, 0, 0.45f)); }));
        for (const char* dir : {"E", "NE", "SW"}) {
            const std::string base = building + "_" + dir + "_";
            animation(base + "Idle", 1.0, true, {look}, nullptr, kBuildingX, kBuildingY);
            animation(base + "Shadow", 1.0, true, {look + "_shadow"}, nullptr, kBuildingX, kBuildingY);
        }
    }
    return out;
}

void addNumberedUnitAnimation(BattleSprites& sprites, const std::string& unit, const std::string& direction,
                              const std::string& action, int frames) {
    const std::string name = unit + "_" + direction + "_" + action;
    const std::string label = initialsOf(unit);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < frames; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "_%04d", i);
        const std::string frame = name + number;
        Art a = picture(frame, kUnitW, kUnitH, [=](Canvas& c) {
            // A step of the walk, and a muzzle flash on every other frame.
            const float lift = i % 2 ? 3.0f : 0.0f;
            c.fillRect(8, 14 - lift, 70, 40, kBody.shade(0.7f));
            c.fillRect(10, 16 - lift, 66, 36, kBody);
            c.fillRect(62, 16 - lift, 14, 36, kFront);
            c.fillRect(70, 28 - lift, 18, 6, kBody.shade(0.5f));
            c.drawText(label, 36 - Canvas::textWidth(label, 2) / 2, 27 - lift, 2, kWhite);
            if (i % 2) c.fillEllipse(90, 31, 6, 6, kFlash);
        });
        a.layer = Layer::Units;
        a.animation = name;
        sprites.pictures.push_back(std::move(a));
        sprites.frameOffsets[frame] = nlohmann::json::array({kUnitX, kUnitY});
        list.push_back(frame);
    }
    sprites.animations[name] = {{"duration", static_cast<double>(frames) / 10}, {"looped", false}, {"frames", list}};
}

std::map<int, int> readAttacksPerTurn(const std::string& unitsJsonPath) {
    std::map<int, int> out;
    std::ifstream in(unitsJsonPath, std::ios::binary);
    if (!in) return out;
    std::stringstream text;
    text << in.rdbuf();
    const auto data = nlohmann::json::parse(text.str(), nullptr, false);
    if (!data.is_object()) return out;
    for (const auto& [key, entry] : data.items()) {
        if (!entry.is_object() || key.empty() || key.find_first_not_of("0123456789") != std::string::npos || key.size() > 6) continue;
        const auto it = entry.find("attacksPerTurn");
        out[std::stoi(key)] = it != entry.end() && it->is_number_integer() ? it->get<int>() : 0;
    }
    return out;
}

}  // namespace artgen
