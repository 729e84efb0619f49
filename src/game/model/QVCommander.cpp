#include "game/model/QVCommander.h"

#include <map>
#include <utility>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVCommander, platform::Object)

namespace {
// Touched on the main thread only, as every live game object.
using Key = std::pair<std::int32_t, std::string>;
std::map<Key, std::weak_ptr<QVCommander>>& liveCommanders() {
    static std::map<Key, std::weak_ptr<QVCommander>> index;
    return index;
}
}  // namespace

std::shared_ptr<QVCommander> QVCommander::commanderWithId(std::int32_t commanderId, const std::string& playerId) {
    auto& index = liveCommanders();
    auto it = index.find({commanderId, playerId});
    if (it == index.end()) return nullptr;
    auto live = it->second.lock();
    if (!live) index.erase(it);
    return live;
}

std::shared_ptr<QVCommander> QVCommander::updateCommanderFromModel(const std::shared_ptr<QVCommanderModel>& model) {
    if (!model) return nullptr;
    if (auto live = commanderWithId(model->commanderId, model->playerId)) {
        live->model_ = model;
        return live;
    }
    auto& index = liveCommanders();
    std::erase_if(index, [](const auto& entry) { return entry.second.expired(); });
    auto created = std::make_shared<QVCommander>();
    created->model_ = model;
    index[{model->commanderId, model->playerId}] = created;
    return created;
}

void QVCommander::cleanup() { liveCommanders().clear(); }
