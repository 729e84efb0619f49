#pragma once
// The client's map dump: the world's header, layer and torus lines, then one line per generated
// hex, so that it can be compared line by line with the server's dump of the same world.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/records/QVWorld.h"
#include "mapdata/QVMapData.h"

// The header, resource layer and torus lines, from the world record's own values.
std::string qvClientMapDumpHeader(const QVWorld& world);

// Writes the header, then the segments holding the hexes from -radius to radius in steps of 100
// (rows outer), each through write; progress runs once per segment. Stops and answers false when
// write does.
bool qvWriteClientMapDump(const QVWorld& world, QVMapData& data, const std::function<bool(std::string_view)>& write,
                          const std::function<void()>& progress = {});

// The segments a dump of the world generates (none for a negative radius), and the most a dump
// takes on: radius 50000. A world beyond that would take days to dump.
int64_t qvClientMapDumpSegmentCount(const QVWorld& world);
inline constexpr int64_t kQVClientMapDumpMaxSegments = int64_t{1001} * 1001;
