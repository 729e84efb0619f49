/*
 * Inverts the bundle's alias file, from a list of aliases per real name to one real name per
 * alias, then logs the table. Bad entries are logged and skipped one by one.
 */
#include "scenegraph/QVAtlasAliasManager.h"

#include <nlohmann/json.hpp>

#include "platform/Bundle.h"
#include "platform/Log.h"

QVAtlasAliasManager& QVAtlasAliasManager::sharedInstance() {
    static QVAtlasAliasManager* instance = [] {
        auto* manager = new QVAtlasAliasManager();
        manager->loadFile("atlas_aliases.json");
        return manager;
    }();
    return *instance;
}

void QVAtlasAliasManager::loadFile(const std::string& fileName) {
    // Cleared before reading, so the early returns below leave an empty table instead of the
    // previous file's.
    aliasDict_.clear();
    auto text = platform::Bundle::main().contentsOfResource(fileName);
    if (!text) return;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        platform::logWarning("Atlas aliases: %s is not a JSON object", fileName.c_str());
        return;
    }
    for (const auto& [target, aliases] : json.items()) {
        if (!aliases.is_array()) {
            platform::logWarning("Atlas aliases: the aliases of %s are not a list; skipped", target.c_str());
            continue;
        }
        // An alias listed twice keeps the last target visited. Objects iterate in key order, so
        // with "a": ["x"] and "b": ["x"], x maps to b.
        for (const auto& alias : aliases) {
            if (alias.is_string())
                aliasDict_[alias.get<std::string>()] = target;
            else
                platform::logWarning("Atlas aliases: an alias of %s is not a string; skipped", target.c_str());
        }
    }
    std::string shown = "Atlas aliases: {";
    for (const auto& [alias, target] : aliasDict_) shown += "\n    " + alias + " = " + target;
    platform::logInfo("%s\n}", shown.c_str());
}
