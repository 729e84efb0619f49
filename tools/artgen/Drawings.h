#pragma once
// The drawing rules: which picture each image name gets, its size in points and the atlas layer
// it is packed into.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Canvas.h"

namespace artgen {

// Where a picture goes: an atlas of a layer, or a file of its own.
enum class Layer { Hexes, Ground, Props, Effects, Battle, Units, File };
const char* layerAtlasName(Layer layer);

struct Art {
    std::string name;
    Layer layer = Layer::Props;
    int width = 0, height = 0;  // points
    std::function<void(Canvas&)> draw;
    // Frames of one animation share an atlas: the animation's name, empty for a still picture.
    std::string animation;
    // Packing order inside a layer: lower first, so the pictures drawn most often share the
    // layer's first atlas (terrain props, then animation frames, then building stills).
    int packClass = 0;
};

// The rule for a name of the manifest (hex marks, props, ground detail, effects, emblems,
// resource icons, the arrow); none when no rule draws that name.
std::optional<Art> artForName(const std::string& name);

// The small league shield of a league's cache key, a picture of its own (the content server
// serves it as "images/Event/shieldsmall_<key>.png").
Art leagueShieldArt(const std::string& key);
// The large league shield the event dialogs show ("images/Event/shield_<key>.png").
Art leagueShieldLargeArt(const std::string& key);
// The loot event's announcement picture, named by the event's key.
Art lootEventArt(const std::string& key, const std::string& title);

// The picture of an item, tech, unit or commander in the stores and menus (the content server
// serves it as "images/<Folder>/<key>.png"): a plate with the label's initials.
Art itemIconArt(const std::string& key, const std::string& label);

// A building picture of one of the six image keys of a building row.
enum class BuildingState { Normal, Construction, Destroyed };
struct BuildingLook {
    std::string label;     // type and level, "CC 1"
    int typeId = 0;        // building type: picks the colour and the roof
    int resourceType = 0;  // patch drawn under it when withPatch (0: a plain patch)
    BuildingState state = BuildingState::Normal;
    bool withPatch = false;
};
Art buildingArt(const std::string& name, const BuildingLook& look);
// The frames of the idle and the active animation of a building picture.
struct Animation {
    std::string name;
    double duration = 1;
    std::vector<Art> frames;
};
Animation buildingAnimation(const std::string& imageName, const BuildingLook& look, bool active);

// The repeating ground texture, `size` points square, as straight RGBA at `scale`.
std::vector<std::uint8_t> terrainPixels(int size, int scale);

}  // namespace artgen
