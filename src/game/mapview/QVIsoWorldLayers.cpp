#include "game/mapview/QVIsoWorld.h"

// Until the hex layers are built, their places in the stack are empty sprites.
std::shared_ptr<SPDisplayObject> qvMakeMapLayer(QVIsoWorld::Layer, float, float) { return nullptr; }
