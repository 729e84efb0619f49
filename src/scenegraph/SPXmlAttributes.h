#pragma once
// Attribute lookups for the expat readers of atlas, index and particle files.
#include <expat.h>

#include <cstdlib>
#include <cstring>

namespace SPXml {
// The attribute's value, or null when the element has none.
inline const char* attribute(const XML_Char** attrs, const char* name) {
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(attrs[i], name) == 0) return attrs[i + 1];
    return nullptr;
}

// The attribute as a float; 0 when missing.
inline float number(const XML_Char** attrs, const char* name) {
    const char* v = attribute(attrs, name);
    return v ? std::strtof(v, nullptr) : 0.0f;
}
}  // namespace SPXml
