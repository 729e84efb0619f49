// The game's own classes, one folder per area.
namespace game {
int gameLayerVersion() { return 1; }
}  // namespace game
