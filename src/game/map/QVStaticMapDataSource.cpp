/*
 * Turns generator output into tile objects, and writes two text dumps of the map, the client's and
 * the server's. The data source converts the world record once and answers each rectangle from
 * that one generator. The verifier walks a square grid of 100-hex chunks in batches of up to five
 * requests. Each successful reply becomes lines in a shared buffer, and the one that brings the
 * outstanding count to zero starts the next batch. Once the grid is used up, that same step
 * announces the end and writes out what is left in the buffer.
 */
#include "game/map/QVStaticMapDataSource.h"

#include <cmath>

#include <fmt/format.h>

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVClientMapDump.h"
#include "game/model/QVPlayer.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVStaticMapDataSource, platform::Object)
PLATFORM_CLASS_IMPL(QVMapVerifier, platform::Object)

std::shared_ptr<QVStaticMapDataSource> QVStaticMapDataSource::initWithWorld(std::shared_ptr<QVWorld> world) {
    auto s = std::make_shared<QVStaticMapDataSource>();
    // A null world is replaced, so the conversion below always has a record to read. The generator
    // keeps the definition built at this moment: later edits to the record don't reach it, while
    // new tiles still test their bounds against the record itself.
    s->world_ = world ? std::move(world) : QVWorld::create();
    s->data_ = std::make_shared<QVMapData>(convertWorldToCPlusPlus(*s->world_));
    return s;
}

void QVStaticMapDataSource::fillOutArrayOfTiles(std::vector<std::shared_ptr<QVTile>>& tiles, QVHexCoord a, QVHexCoord c) {
    // Both corners are inclusive, hence the + 1. The subtraction is done in 64 bits so that
    // corners far apart can't overflow it.
    const std::int64_t width = std::int64_t{c.x} - a.x + 1, height = std::int64_t{c.y} - a.y + 1;
    if (width < 1 || height < 1 || width * height > static_cast<std::int64_t>(tiles.size())) return;
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    const auto rect = data_->tilesInRectangle(a.x, a.y, w, h);
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            // Row by row: for (3, 5)..(4, 7) the width is 2, so i = 1, j = 1 gives index 3, which
            // is hex (4, 6).
            const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + static_cast<std::size_t>(j);
            // A null or short generator result still yields a tile for each hex, made from default
            // tile data.
            const QVTileData r = rect && k < rect->records.size() ? rect->records[k] : QVTileData{};
            tiles[k] = QVTile::initWithHexX(a.x + j, a.y + i, r.terrain, {qvResourceTypeFromWire(r.resourceType), r.resourceLevel, r.limited != 0}, world_.get());
        }
    }
}

void QVStaticMapDataSource::exportMapData() {
    static constexpr const char* kName = "map_data_client.txt";
    // Must come before the dump, which reaches the file in pieces that are appended one after
    // another.
    QVUtils::writeString("", kName);
    qvWriteClientMapDump(
        *world_, *data_,
        [](std::string_view text) {
            QVUtils::appendString(std::string(text), kName);
            return true;
        },
        [] { platform::logInfo("."); });
}

// --- the server's dump ------------------------------------------------------------------------------

namespace {
// Keeps the running verifier alive, because start() drops the pointer that startWithWorld returns.
std::shared_ptr<QVMapVerifier> gVerifier;

std::string hexLine(std::int32_t x, std::int32_t y, char letter, std::int64_t level, int buildable, int inside) {
    return fmt::format("{},{},{},{},{},{}\n", x, y, letter, level, buildable, inside);
}
}  // namespace

void QVMapVerifier::start() {
    auto player = QVPlayer::localPlayer();
    startWithWorld(player ? player->world() : nullptr);
}

std::shared_ptr<QVMapVerifier> QVMapVerifier::startWithWorld(std::shared_ptr<QVWorld> world) {
    auto v = std::make_shared<QVMapVerifier>();
    v->world = world ? std::move(world) : QVWorld::create();
    // Rounds up so that the grid reaches the edge: a radius of 250 gives 3, so chunks run from -3
    // to 3 on both axes, 49 requests in all.
    const auto chunks = static_cast<std::int32_t>(std::ceil(static_cast<float>(v->world->radius) / 100.0f));
    v->minMapChunkX = v->minMapChunkY = -chunks;
    v->maxMapChunkX = v->maxMapChunkY = chunks;
    v->currentMapChunkX = v->minMapChunkX;
    v->currentMapChunkY = v->minMapChunkY;
    gVerifier = v;
    QVUtils::writeString(qvClientMapDumpHeader(*v->world), kFileName);
    v->sendNextRequests();
    return v;
}

std::shared_ptr<QVMapVerifier> QVMapVerifier::current() { return gVerifier; }
void QVMapVerifier::reset() { gVerifier.reset(); }

void QVMapVerifier::sendNextRequests() {
    if (hasSentLastRequest) {
        QVUtilsCommon::showAlertError("Success.  All done.");
        // The remainder may be too short for appendStringToFile to have written it by itself.
        syncFile();
        return;
    }
    for (int i = 0; i < 5 && !hasSentLastRequest; ++i) {
        ++outstandingRequests;
        QVGetAllMapDataCommand::getAllMapDataWithDelegate(shared_from_this(), currentMapChunkX * kChunk, currentMapChunkY * kChunk, kChunk,
                                                          kChunk);
        // The cursor goes along a row, then to the next row. Stepping past the last row sets the
        // flag and ends the loop early, so a grid of 49 chunks finishes with a batch of four.
        if (++currentMapChunkX > maxMapChunkX) {
            currentMapChunkX = minMapChunkX;
            if (++currentMapChunkY > maxMapChunkY) hasSentLastRequest = true;
        }
    }
}

void QVMapVerifier::serviceDidFinishGetAllMapDataWithDict(const platform::Value& reply, const platform::Value& rectangle) {
    // Done before the count drops, so that the last reply's lines are already in the buffer when
    // sendNextRequests flushes it.
    processResponse(reply, rectangle);
    const std::int64_t width = std::int64_t{maxMapChunkX} - minMapChunkX + 1;
    // Counts the chunks asked for so far, from the cursor. With chunks -3..3, the first batch
    // leaves the cursor at (2, -3): 2 + 0 * 7 + 3 = 5 of 49. Replies of one batch see the same
    // number, so it is logged once.
    const std::int64_t requested = std::int64_t{currentMapChunkX} + (std::int64_t{currentMapChunkY} - minMapChunkY) * width - minMapChunkX;
    const std::int64_t total = (std::int64_t{maxMapChunkY} - minMapChunkY + 1) * width;
    if (requested > largestLogged_) {
        largestLogged_ = requested;
        platform::logInfo("%s", fmt::format("Getting server map data.  {}/{}", requested, total).c_str());
    }
    if (--outstandingRequests <= 0) {
        outstandingRequests = 0;
        sendNextRequests();
    }
}

void QVMapVerifier::serviceDidFinishGetAllMapDataWithError(const std::string& reason) {
    QVUtilsCommon::showAlertError(fmt::format("Map verification error: {}", reason));
}

void QVMapVerifier::processResponse(const platform::Value& reply, const platform::Value& rectangle) {
    const auto hexX = static_cast<std::int32_t>(rectangle[0].intValue()), hexY = static_cast<std::int32_t>(rectangle[1].intValue());
    const std::int32_t x0 = hexX / kChunk * kChunk, y0 = hexY / kChunk * kChunk;
    const float natural = world->radiusNaturalWorldCoords();
    // One flag per hex of the chunk, indexed by ly * kChunk + lx, to find the hexes the reply
    // leaves out.
    std::vector<bool> seen(static_cast<std::size_t>(kChunk * kChunk), false);
    const platform::Value* hexes = reply.find("hexes");
    if (!hexes || !hexes->isArray()) platform::logInfo("Map verification: a reply without \"hexes\"");
    if (hexes && hexes->isArray()) {
        for (const auto& h : hexes->array()) {
            const platform::Value *vx = h.find("x"), *vy = h.find("y");
            if (!vx || !vy || !vx->isNumber() || !vy->isNumber()) {
                platform::logInfo("Map verification: a hex without \"x\" or \"y\"");
                continue;
            }
            const auto x = static_cast<std::int32_t>(vx->intValue()), y = static_cast<std::int32_t>(vy->intValue());
            const std::int64_t rid = h["rid"].intValue(), t = h["t"].intValue();
            const char letter = rid == 2 ? 'o' : rid == 1 ? 'i' : '0';
            // Written before the range test, so a hex outside the chunk still gets its line; it
            // raises the alert but marks nothing as seen.
            appendStringToFile(hexLine(x, y, letter, h["rl"].intValue(), t != 3 ? 1 : 0, qv_hex_distance(0, 0, x, y) < natural ? 1 : 0));
            const std::int64_t lx = std::int64_t{x} - x0, ly = std::int64_t{y} - y0;
            if (lx < 0 || ly < 0 || lx >= kChunk || ly >= kChunk) {
                QVUtilsCommon::showAlertError("Out of range error");
                continue;
            }
            seen[static_cast<std::size_t>(ly * kChunk + lx)] = true;
        }
    }
    // Hexes the reply didn't list get a default line: letter 0, level 0, buildable. Thus each hex
    // of the chunk appears in the file, though these lines come after the listed ones and not in
    // hex order.
    for (std::int32_t ly = 0; ly < kChunk; ++ly) {
        for (std::int32_t lx = 0; lx < kChunk; ++lx) {
            if (seen[static_cast<std::size_t>(ly * kChunk + lx)]) continue;
            const std::int32_t x = x0 + lx, y = y0 + ly;
            appendStringToFile(fmt::format("{},{},0,0,1,{}\n", x, y, qv_hex_distance(0, 0, x, y) < natural ? 1 : 0));
        }
    }
}

void QVMapVerifier::appendStringToFile(const std::string& text) {
    // Sets the room aside once; the buffer is written out only when it grows past 10000
    // characters, which keeps file appends few.
    if (buffer.capacity() < 10000) buffer.reserve(10000);
    buffer += text;
    if (buffer.size() > 10000) syncFile();
}

void QVMapVerifier::syncFile() {
    QVUtils::appendString(buffer, kFileName);
    buffer.clear();
}
