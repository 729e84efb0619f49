#pragma once
// The bridge from the game's world record to the generator: converts the world once, owns the
// generator and makes tile objects for hex rectangles. It also writes the client map dump, and
// QVMapVerifier writes the server's view of the same map for comparison (development aids).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/map/QVTile.h"
#include "game/records/QVWorld.h"
#include "mapdata/QVMapData.h"
#include "platform/Object.h"

class QVStaticMapDataSource : public platform::Object {
    PLATFORM_CLASS(QVStaticMapDataSource)
public:
    static std::shared_ptr<QVStaticMapDataSource> initWithWorld(std::shared_ptr<QVWorld> world);

    const std::shared_ptr<QVWorld>& world() const { return world_; }
    const std::shared_ptr<QVMapData>& data() const { return data_; }

    // Replaces tiles[i * width + j] with a new tile of hex (a + j, b + i), for the inclusive
    // rectangle (a, b)..(c, d). An empty rectangle, or an array too small for it, is left alone.
    void fillOutArrayOfTiles(std::vector<std::shared_ptr<QVTile>>& tiles, QVHexCoord topLeft, QVHexCoord bottomRight);

    // Writes "map_data_client.txt" in Documents.
    void exportMapData();

private:
    std::shared_ptr<QVWorld> world_;
    std::shared_ptr<QVMapData> data_;
};

class QVMapVerifier : public platform::Object, public QVGetAllMapDataCommandProtocol {
    PLATFORM_CLASS(QVMapVerifier)
public:
    static constexpr const char* kFileName = "map_data_server.txt";
    static constexpr std::int32_t kChunk = 100;

    // Starts a verifier for the local player's world; it replaces any earlier one.
    static void start();
    static std::shared_ptr<QVMapVerifier> startWithWorld(std::shared_ptr<QVWorld> world);
    static std::shared_ptr<QVMapVerifier> current();
    static void reset();

    void serviceDidFinishGetAllMapDataWithDict(const platform::Value& reply, const platform::Value& rectangle) override;
    void serviceDidFinishGetAllMapDataWithError(const std::string& reason) override;

    void sendNextRequests();
    void processResponse(const platform::Value& reply, const platform::Value& rectangle);
    void appendStringToFile(const std::string& text);
    void syncFile();

    std::int32_t currentMapChunkX = 0, currentMapChunkY = 0, minMapChunkX = 0, minMapChunkY = 0, maxMapChunkX = 0, maxMapChunkY = 0;
    bool hasSentLastRequest = false;
    std::int32_t outstandingRequests = 0;
    std::string buffer;
    std::shared_ptr<QVWorld> world;

private:
    std::int64_t largestLogged_ = 0;
};
