/*
 * Reads a world's number out of its name and turns the server's world record into the generator's
 * definition. The conversion walks the resource layers, then the tori with their rows, and builds
 * a new generator record for each entry that is present. Nothing in the source world is changed.
 */
#include "game/records/QVWorld.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVWorldCommon, XKGameObject)
PLATFORM_CLASS_IMPL(QVWorld, QVWorldCommon)
PLATFORM_CLASS_IMPL(QVResourceLayerModel, platform::Object)
PLATFORM_CLASS_IMPL(QVTorusModel, platform::Object)
PLATFORM_CLASS_IMPL(QVResourceRowModel, platform::Object)

void QVWorldCommon::setName(std::string name) {
    // Parsed before the move below, which may leave the parameter empty.
    number = parseWorldNumber(name);
    XKGameObject::setName(std::move(name));
}

int32_t QVWorldCommon::parseWorldNumber(const std::string& name) {
    const auto blank = name.find(' ');
    // No blank or a second one gives -1, so "World" and "New World 3" have no number. "World " has
    // one blank and an empty second part, which gives 0.
    if (blank == std::string::npos || name.find(' ', blank + 1) != std::string::npos) return -1;
    const std::string second = name.substr(blank + 1);
    // The integer value of the second part: leading digits after an optional sign, 0 without any,
    // held at the 32-bit edges.
    std::size_t i = 0;
    while (i < second.size() && std::isspace(static_cast<unsigned char>(second[i]))) ++i;
    bool negative = false;
    // The sign is consumed only when present; the index then stands on the first possible digit.
    if (i < second.size() && (second[i] == '+' || second[i] == '-')) negative = second[i++] == '-';
    long long value = 0;
    for (; i < second.size() && std::isdigit(static_cast<unsigned char>(second[i])); ++i) {
        value = value * 10 + (second[i] - '0');
        // Stops at 2^31, one above the largest positive result, so that "-2147483648" still comes
        // out exactly. Capping in each round also keeps the next multiplication by ten inside 64
        // bits, however many digits follow.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    // A positive value capped at 2147483648 becomes 2147483647 here, so "World 99999999999" gives
    // that.
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::shared_ptr<QVWorldDefinition> convertWorldToCPlusPlus(const QVWorld& world) {
    auto tori = std::make_shared<QVTorusList>();
    auto layers = std::make_shared<QVResourceLayerList>();
    for (const auto& layer : world.resources) {
        // Null entries are dropped, so positions in the new list can differ from those in the
        // record.
        if (!layer) continue;
        layers->push_back(std::make_shared<QVResourceLayer>(layer->type, layer->level, false, layer->chancePerTile,
                                                            layer->radiusInner, layer->radiusOuter, layer->seed));
    }
    for (const auto& torus : world.torii) {
        if (!torus) continue;
        auto rows = std::make_shared<QVResourceRowList>();
        for (const auto& row : torus->resourceRowsFromServer) {
            if (!row) continue;
            rows->push_back(
                std::make_shared<QVResourceRow>(row->num, row->pctChance, row->numRings, row->resource, row->level));
        }
        tori->push_back(std::make_shared<QVTorus>(torus->innerRadius, torus->outerRadius, torus->numCircles,
                                                  torus->numTowns, torus->oneRingWeight, torus->twoRingWeight,
                                                  torus->maxJitter, torus->isRegularDistribution,
                                                  torus->deterministicResourcePlacement, rows));
    }
    // A world without layers or tori passes empty lists here, not null ones.
    return std::make_shared<QVWorldDefinition>(world.worldId, world.terrainSeed, world.radius,
                                               world.resourceArbitrationSeed, world.originX, world.originY, tori,
                                               layers);
}
