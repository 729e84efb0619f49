#pragma once
// Checks configuration sources before they ship. A member of a registered class given a kind of
// value it can never take (a number where a location or size goes, an object where a number
// goes) raises only when its screen is opened; here it is found for every configuration whose
// class is known: named with "#Class", named like a registered class (up to a '$'), or
// inheriting one from its parent. Nested members follow their declared or "#"-named class.
#include <string>
#include <string_view>
#include <vector>

class XKConfigurationCheck {
public:
    // Adds one file's configurations. Its text must outlive the check.
    void addFile(std::string fileName, std::string_view json);
    // One line per fault, "<file>: configuration <name>, key <path>: <reason>", in file order.
    // Throws XKCodingException for a source that is not well formed.
    std::vector<std::string> faults() const;

private:
    struct Source {
        std::string file;
        std::string_view json;
    };
    std::vector<Source> sources_;
};
