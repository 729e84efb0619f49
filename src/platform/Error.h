#pragma once
// An error with a domain, a code and a user-info dictionary.
#include <cstdint>
#include <string>

#include "platform/Value.h"

namespace platform {

struct Error {
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

    std::string domain;
    std::int64_t code = 0;
    Dictionary userInfo;

    Error() = default;
    Error(std::string d, std::int64_t c, Dictionary info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}
    // Convenience: an error whose user info carries a description.
    static Error withDescription(std::string domain, std::int64_t code, std::string description);

    // The user-info description, or "<domain> error <code>".
    std::string localizedDescription() const;
    std::string debugDescription() const;
    bool operator==(const Error& o) const { return domain == o.domain && code == o.code && userInfo == o.userInfo; }
};

}  // namespace platform
