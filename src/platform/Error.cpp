/*
 * Stores a description in an error's user info under the key that localizedDescription() looks up
 * first; without one, domain "net" and code 3 read as "net error 3".
 */
#include "platform/Error.h"

namespace platform {

Error Error::withDescription(std::string domain, std::int64_t code, std::string description) {
    Dictionary info;
    info.set(kLocalizedDescriptionKey, std::move(description));
    return Error(std::move(domain), code, std::move(info));
}

std::string Error::localizedDescription() const {
    if (auto d = userInfo.get<std::string>(kLocalizedDescriptionKey)) return *d;
    return domain + " error " + std::to_string(code);
}

std::string Error::debugDescription() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " UserInfo=" + Value(userInfo).debugDescription();
}

}  // namespace platform
