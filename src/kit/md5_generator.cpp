/*
 * Computes MD5 and SHA-1 digests as hexadecimal text and keeps one process-wide salt for array
 * hashes. The salt is fixed by whichever comes first, setSalt or a getSalt that generates it.
 */
#include "kit/md5_generator.h"

#include <cctype>
#include <mutex>
#include <optional>

#include "platform/Crypto.h"
#include "platform/StringUtils.h"

std::string md5_generator::generate_md5(std::string_view text) {
    // With no zero byte, find answers npos and substr takes the whole text.
    return generate_md5_from_data(text.substr(0, text.find('\0')));
}

std::string md5_generator::generate_md5_from_data(platform::ByteView data) {
    return platform::uppercaseStringGetter(platform::crypto::hex(platform::crypto::md5(data)));
}

namespace {
std::mutex saltMutex;
std::optional<std::string>& saltStorage() {
    static std::optional<std::string> s;
    return s;
}
std::string generateSaltString() {
    static constexpr const char* kTable = "k3Qz8LmP2vXa9RtY";
    static constexpr int kPairs[8] = {3, 11, 6, 0, 14, 9, 5, 12};
    std::string s = "qv-salt-";
    // Each index adds two characters, its own and the one five further on, wrapping at 16: index
    // 14 takes entries 14 and 3.
    for (int p : kPairs) {
        s += kTable[p];
        s += kTable[(p + 5) % 16];
    }
    return s;
}
}  // namespace

std::string md5_generator::generate_sha1(std::string_view text) { return platform::crypto::hex(platform::crypto::sha1(text)); }

std::string md5_generator::getSalt() {
    std::lock_guard lock(saltMutex);
    if (!saltStorage()) saltStorage() = generateSaltString();
    return *saltStorage();
}

void md5_generator::setSalt(std::string salt) {
    std::lock_guard lock(saltMutex);
    // A later call changes nothing, so hashes already made stay reproducible.
    if (!saltStorage()) saltStorage() = std::move(salt);
}

std::string md5_generator::generate_md5_hash_for_array(const std::vector<std::string>& strings) {
    std::string joined;
    for (const auto& s : strings) joined += s;
    return generate_md5(joined + getSalt());
}

