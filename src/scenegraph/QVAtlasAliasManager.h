#pragma once
// Alias texture names: the bundle's "atlas_aliases.json" maps each real texture name to a list of
// aliases; the table maps every alias back to its real name.
#include <map>
#include <string>

class QVAtlasAliasManager {
public:
    // Reads "atlas_aliases.json" on first use.
    static QVAtlasAliasManager& sharedInstance();
    // Replaces the table with the bundle file's contents; a missing or invalid file leaves it empty.
    void loadFile(const std::string& fileName);
    const std::map<std::string, std::string>& aliasDict() const { return aliasDict_; }

private:
    std::map<std::string, std::string> aliasDict_;
};
