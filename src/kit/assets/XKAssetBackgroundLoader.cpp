/*
 * Works through a list of asset paths batch by batch, handing each batch to the asset manager and
 * pausing before the next. load() builds the list once the asset map arrives and starts
 * downloadNextBatch(), which calls itself again through the loop until the list is used up. Device
 * rank picks the batch size and the connection picks the pause. Callbacks hold only weak pointers
 * and carry the generation number they started with, so they do nothing once the loader is gone or
 * a newer load has begun.
 */
#include "kit/assets/XKAssetBackgroundLoader.h"

#include <set>

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

PLATFORM_CLASS_IMPL(XKAssetBackgroundLoader, platform::Object)

std::vector<std::string> xkArrayByEliminatingDuplicatesMaintainingOrder(const std::vector<std::string>& list) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    // insert() reports true only for a path not seen before, so a, b, a gives a, b.
    for (const auto& item : list)
        if (seen.insert(item).second) out.push_back(item);
    return out;
}

// Setup is a second step because shared_from_this() works only once a shared pointer owns the
// object, which is not yet so in the constructor.
std::shared_ptr<XKAssetBackgroundLoader> XKAssetBackgroundLoader::create(Sources sources) {
    auto loader = std::make_shared<XKAssetBackgroundLoader>();
    loader->init(std::move(sources));
    return loader;
}

// The overrides must follow create(), whose init() fills the same fields from the settings. A
// limit of zero also means the settings' value. The closing network check makes the first pause
// fit the present connection instead of waiting for a change.
std::shared_ptr<XKAssetBackgroundLoader> XKAssetBackgroundLoader::createWithOverrides(std::uint32_t limit, std::uint32_t minBatchSize,
                                                                                     std::uint32_t maxBatchSize, double onWifi, double on3g,
                                                                                     Sources sources) {
    auto loader = create(std::move(sources));
    if (minBatchSize) loader->lowEndDeviceBatchSize_ = minBatchSize;
    if (maxBatchSize) loader->highEndDeviceBatchSize_ = maxBatchSize;
    if (onWifi > 0) loader->wifiTimeBetweenBatches_ = onWifi;
    if (on3g > 0) loader->edgeTimeBetweenBatches_ = on3g;
    loader->detectDeviceQualityWithDeviceLimit(limit);
    loader->handleNetworkChange();
    return loader;
}

void XKAssetBackgroundLoader::init(Sources sources) {
    if (!sources.manager) sources.manager = XKAssetManager::defaultAssetManager();
    if (!sources.reachability) sources.reachability = platform::Reachability::shared();
    if (!sources.loop) sources.loop = platform::MainLoop::mainShared();
    sources_ = std::move(sources);
    // A weak pointer keeps the observer's callback from holding the loader alive.
    std::weak_ptr<XKAssetBackgroundLoader> weak = std::static_pointer_cast<XKAssetBackgroundLoader>(shared_from_this());
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::Reachability::kChangedNotification, [weak, loop = sources_.loop](const platform::Notification&) {
            // The flag is updated from the loop rather than inside the notification; the loader
            // may be gone by then, hence the second look at the weak pointer.
            loop->post([weak] {
                if (auto self = weak.lock()) self->handleNetworkChange();
            });
        });
    const XKAssetSettings& settings = sources_.manager->settings();
    lowEndDeviceBatchSize_ = settings.backgroundLoaderMinBatchSize();
    highEndDeviceBatchSize_ = settings.backgroundLoaderMaxBatchSize();
    wifiTimeBetweenBatches_ = settings.timeIntervalBetweenBatchesOnWifi();
    edgeTimeBetweenBatches_ = settings.timeIntervalBetweenBatchesOn3GEdge();
}

XKAssetBackgroundLoader::~XKAssetBackgroundLoader() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// The rank must be above the limit: with a limit of 10, rank 10 is low-end and rank 11 is
// high-end.
void XKAssetBackgroundLoader::detectDeviceQualityWithDeviceLimit(std::uint32_t limit) {
    if (limit == 0) limit = sources_.manager->settings().highEndDeviceLimit();
    userIsOnHighEndDevice_ = sources_.deviceType > limit;
}

// Whatever is not wifi, including no connection, gets the longer-by-default pause meant for 3G.
void XKAssetBackgroundLoader::handleNetworkChange() {
    userIsOnWifi_ = sources_.reachability->connectionKind() == platform::Reachability::kWifi;
}

std::uint32_t XKAssetBackgroundLoader::currentBatchSize() const {
    // A batch of zero would never move on.
    return std::max<std::uint32_t>(1, userIsOnHighEndDevice_ ? highEndDeviceBatchSize_ : lowEndDeviceBatchSize_);
}

double XKAssetBackgroundLoader::currentTimeIntervalBetweenBatches() const {
    return userIsOnWifi_ ? wifiTimeBetweenBatches_ : edgeTimeBetweenBatches_;
}

void XKAssetBackgroundLoader::load(std::optional<std::vector<std::string>> paths, Prioritization prioritization, Completion completion,
                                   Progress progress) {
    std::weak_ptr<XKAssetBackgroundLoader> weak = std::static_pointer_cast<XKAssetBackgroundLoader>(shared_from_this());
    // The map is requested even when paths are given, and the loader's state changes only in the
    // callback, so an earlier load keeps running until then.
    sources_.manager->getAssetMap([weak, paths = std::move(paths), prioritization = std::move(prioritization), completion = std::move(completion),
                                   progress = std::move(progress)](const std::shared_ptr<XKAssetMap>& map) {
        auto self = weak.lock();
        if (!self) return;
        // An absent list means the whole index, while a list that is present but empty loads
        // nothing and completes at once. A missing map also leaves the list empty.
        std::vector<std::string> list = paths ? *paths : (map ? map->allPathsInAssetIndex() : std::vector<std::string>{});
        if (prioritization) list = prioritization(list);
        // Duplicates go after prioritization, so a path that step repeats is still fetched once,
        // at its first place.
        self->assetList_ = xkArrayByEliminatingDuplicatesMaintainingOrder(list);
        self->nextBatchLocation_ = 0;
        self->progressBlock_ = progress;
        self->finalCompletionBlock_ = completion;
        self->returnArray_.clear();
        self->isFinished_ = false;
        // Must be raised before the first batch starts, because the batch captures this number to
        // recognise its own load.
        ++self->generation_;
        self->downloadNextBatch();
    });
}

void XKAssetBackgroundLoader::downloadNextBatch() {
    if (assetList_.empty() || nextBatchLocation_ >= assetList_.size()) {
        // An empty list ends here, so the completion is called even when there was nothing to
        // download.
        isFinished_ = true;
        if (finalCompletionBlock_) finalCompletionBlock_(returnArray_);
        return;
    }
    const std::size_t size = currentBatchSize();
    const std::size_t count = assetList_.size();
    // With 7 paths and a size of 5, the first batch covers 0 to 4 and is not the last; at position
    // 5, 5 + 5 reaches past 7, so the end is cut to 7 and the batch holds two paths.
    const bool last = nextBatchLocation_ + size >= count;
    const std::size_t end = last ? count : nextBatchLocation_ + size;
    std::vector<std::string> batch(assetList_.begin() + static_cast<std::ptrdiff_t>(nextBatchLocation_),
                                   assetList_.begin() + static_cast<std::ptrdiff_t>(end));
    std::weak_ptr<XKAssetBackgroundLoader> weak = std::static_pointer_cast<XKAssetBackgroundLoader>(shared_from_this());
    const std::uint64_t generation = generation_;
    const std::size_t base = nextBatchLocation_;
    sources_.manager->updateAssetsForPaths(
        batch,
        [weak, generation, last](const std::vector<std::string>& succeeded, const std::vector<std::string>&) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            // Only the paths that succeeded are collected. Failed ones are neither retried nor
            // reported here, and they do not stop the later batches.
            self->returnArray_.insert(self->returnArray_.end(), succeeded.begin(), succeeded.end());
            if (last) {
                self->isFinished_ = true;
                self->assetList_.clear();
                if (self->finalCompletionBlock_) self->finalCompletionBlock_(self->returnArray_);
                return;
            }
            // The pause starts when a batch has finished, so batches of one load do not overlap
            // however slow a download is.
            self->sources_.loop->after(self->currentTimeIntervalBetweenBatches(), [weak, generation] {
                auto s = weak.lock();
                // Checked again because a new load may have started during the pause.
                if (!s || s->generation_ != generation) return;
                s->nextBatchLocation_ += s->currentBatchSize();
                s->downloadNextBatch();
            });
        },
        [weak, generation, base](const std::string& path, std::size_t finished, std::size_t) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->progressBlock_) return;
            // The manager counts within the batch, so the batch's start is added: the first path
            // finished in a batch starting at 5 is reported as 6 of the whole list.
            self->progressBlock_(path, finished + base, self->assetList_.size());
        });
}
