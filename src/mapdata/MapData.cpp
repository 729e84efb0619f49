// The deterministic world generator and its data types.
namespace mapdata {
int mapdataLayerVersion() { return 1; }
}  // namespace mapdata
