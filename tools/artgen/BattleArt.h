#pragma once
// The battle replay's art: per unit type its poses and the Idle, Walk, Attack, AttackWalk and
// Shadow animations for the E, NE and SW directions, the fortification and bunker, projectiles,
// count placards and meters. Unit bodies are neutral with a purple front plate, so the way a stack
// faces shows; the sides show in the placards' flat colours (own blue, enemy red) and projectiles
// in yellow, so a picture tells them apart.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Drawings.h"

namespace artgen {

struct BattleUnit {
    std::string key;         // the unit row's base cache key
    int attacksPerTurn = 1;  // fire events of its attack animations
};

// The replay's fixed pictures by name ("projectile_bullet", "battleAnimUnitBaseYou", ...).
std::optional<Art> battleArtForName(const std::string& name);
// Every fixed name the replay uses.
std::vector<std::string> battleArtNames();

// The poses of the units and buildings, and the objects of "sprite_animations.json".
struct BattleSprites {
    std::vector<Art> pictures;
    nlohmann::json animations = nlohmann::json::object();
    // Where each frame sits in its 256-point layout box: the "frame_offsets" object.
    nlohmann::json frameOffsets = nlohmann::json::object();
};
BattleSprites battleSprites(const std::vector<BattleUnit>& units, const std::vector<std::string>& buildings);

// Adds the animation "<unit>_<direction>_<action>" of `frames` numbered frames
// ("<unit>_<direction>_<action>_0000", ...), packed together in the units atlas.
void addNumberedUnitAnimation(BattleSprites& sprites, const std::string& unit, const std::string& direction,
                              const std::string& action, int frames);

// Unit ids to their attacks per turn, from the bundle's "units.json" (missing or unreadable: none).
std::map<int, int> readAttacksPerTurn(const std::string& unitsJsonPath);

}  // namespace artgen
