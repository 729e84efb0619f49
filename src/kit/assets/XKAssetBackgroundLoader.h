#pragma once
// Downloads a long list of assets (by default every path of the current index) in small batches
// with a pause between them, so a full prefetch leaves room for the downloads screens wait for.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/assets/XKAssetManager.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Reachability.h"

// The list without repeated elements, first occurrences kept in order.
std::vector<std::string> xkArrayByEliminatingDuplicatesMaintainingOrder(const std::vector<std::string>& list);

struct XKAssetBackgroundLoaderSources {
    std::shared_ptr<XKAssetManager> manager;             // default: the default manager
    std::shared_ptr<platform::Reachability> reachability;  // default: the shared stand-in
    std::shared_ptr<platform::MainLoop> loop;            // pauses run here; default: the main loop
    std::uint32_t deviceType = 500;                      // the device model's rank number
};

class XKAssetBackgroundLoader : public platform::Object {
    PLATFORM_CLASS(XKAssetBackgroundLoader)
public:
    using Completion = std::function<void(const std::vector<std::string>& loaded)>;
    using Progress = std::function<void(const std::string& path, std::size_t finished, std::size_t total)>;
    using Prioritization = std::function<std::vector<std::string>(const std::vector<std::string>&)>;

    using Sources = XKAssetBackgroundLoaderSources;

    static std::shared_ptr<XKAssetBackgroundLoader> create(Sources sources = {});
    // Values that are zero (pauses: not above zero) keep their defaults.
    static std::shared_ptr<XKAssetBackgroundLoader> createWithOverrides(std::uint32_t highEndDeviceLimit, std::uint32_t minBatchSize,
                                                                        std::uint32_t maxBatchSize, double timeIntervalOnWifi,
                                                                        double timeIntervalOn3g, Sources sources = {});
    ~XKAssetBackgroundLoader() override;

    void detectDeviceQualityWithDeviceLimit(std::uint32_t limit);
    void handleNetworkChange();
    std::uint32_t currentBatchSize() const;
    double currentTimeIntervalBetweenBatches() const;

    void load(std::optional<std::vector<std::string>> paths, Prioritization prioritization, Completion completion, Progress progress);
    void load(std::optional<std::vector<std::string>> paths, Completion completion, Progress progress) {
        load(std::move(paths), nullptr, std::move(completion), std::move(progress));
    }
    void loadDefault(Prioritization prioritization, Completion completion, Progress progress) {
        load(std::nullopt, std::move(prioritization), std::move(completion), std::move(progress));
    }
    void downloadNextBatch();

    bool isFinished() const { return isFinished_; }
    bool userIsOnWifi() const { return userIsOnWifi_; }
    bool userIsOnHighEndDevice() const { return userIsOnHighEndDevice_; }

    XKAssetBackgroundLoader() = default;

private:
    void init(Sources sources);
    Sources sources_;
    std::uint32_t lowEndDeviceBatchSize_ = 2, highEndDeviceBatchSize_ = 5;
    double wifiTimeBetweenBatches_ = 1.0, edgeTimeBetweenBatches_ = 5.0;
    std::vector<std::string> assetList_;
    std::vector<std::string> returnArray_;
    std::size_t nextBatchLocation_ = 0;
    Progress progressBlock_;
    Completion finalCompletionBlock_;
    bool isFinished_ = false;
    bool userIsOnWifi_ = false;
    bool userIsOnHighEndDevice_ = false;
    std::uint64_t generation_ = 0;  // a new load makes the batches of an earlier one stop
};
