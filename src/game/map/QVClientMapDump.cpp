/*
 * Writes a generated world as text through a caller's write function: a header built from the
 * world record, then blocks of hexes taken from the map data. The header goes out first as one
 * string; after it a single buffer is reused for block after block, so the whole map is not held
 * here at once. A failed write or a stop request ends the dump with false.
 */
#include "game/map/QVClientMapDump.h"

#include <cstdio>

#include "platform/StopRequest.h"

std::string qvClientMapDumpHeader(const QVWorld& world) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%d\n%d\n%d\n", world.radius, world.terrainSeed, world.resourceArbitrationSeed);
    out += line;
    for (const auto& layer : world.resources) {
        if (!layer) continue;
        std::snprintf(line, sizeof line, "%.2f,%d,%.1f,%.1f,%d,%c\n", static_cast<double>(layer->chancePerTile),
                      layer->level, static_cast<double>(layer->radiusInner), static_cast<double>(layer->radiusOuter),
                      layer->seed, qv_resource_type_char(layer->type));
        out += line;
    }
    for (const auto& torus : world.torii) {
        if (!torus) continue;
        // A double's "%.1f" text can be hundreds of characters long.
        int n = std::snprintf(nullptr, 0, "%d,%d,%d,%d,%d,%d,%d,%.1f,%.1f\n", torus->numCircles, torus->oneRingWeight,
                              torus->twoRingWeight, torus->maxJitter, torus->isRegularDistribution ? 1 : 0,
                              torus->deterministicResourcePlacement ? 1 : 0, torus->numTowns, torus->innerRadius,
                              torus->outerRadius);
        std::string s(static_cast<size_t>(n), '\0');
        // The size passed is one more than the text because snprintf also writes a terminating
        // zero, which lands on the string's own terminator. Format and arguments must match the
        // measuring call above, or the text is cut or padded.
        std::snprintf(s.data(), s.size() + 1, "%d,%d,%d,%d,%d,%d,%d,%.1f,%.1f\n", torus->numCircles,
                      torus->oneRingWeight, torus->twoRingWeight, torus->maxJitter,
                      torus->isRegularDistribution ? 1 : 0, torus->deterministicResourcePlacement ? 1 : 0,
                      torus->numTowns, torus->innerRadius, torus->outerRadius);
        out += s;
    }
    return out;
}

int64_t qvClientMapDumpSegmentCount(const QVWorld& world) {
    // Without this test a radius of -10 would count one block, since -20 / 100 truncates to 0.
    if (world.radius < 0) return 0;
    // Steps start at -radius, so radius 120 gives 240 / 100 + 1 = 3 per side: -120, -20 and 80.
    const int64_t perSide = int64_t{2} * world.radius / 100 + 1;
    return perSide * perSide;
}

bool qvWriteClientMapDump(const QVWorld& world, QVMapData& data, const std::function<bool(std::string_view)>& write,
                          const std::function<void()>& progress) {
    if (!write(qvClientMapDumpHeader(world))) return false;
    // 64-bit steps: a radius near the 32-bit limit must not wrap the loop.
    const int64_t radius = world.radius;
    std::string buffer;
    for (int64_t y = -radius; y <= radius; y += 100) {
        for (int64_t x = -radius; x <= radius; x += 100) {
            buffer.clear();
            data.dumpSegment(static_cast<int32_t>(x), static_cast<int32_t>(y), buffer);
            // A segment cut short by a stop request is not the world's: the dump ends unwritten.
            if (platform::stopRequested() || !write(buffer)) return false;
            if (progress) progress();
        }
    }
    return true;
}
