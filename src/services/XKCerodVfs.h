#pragma once
// The compressed-encrypted read-only form of the game-data database, read through a file layer
// of the engine named "cerod". A name ":cerod:<pass phrase>:<path>" opens <path> in that form;
// every other name goes to the engine's own layer.
//
// File layout (integers big-endian): page size P (4 bytes, a power of two 512..65536), page count
// N (4 bytes), N + 1 page offsets of W bytes each (W is 5 when P x N >= 2^32, else 4), then the
// stored pages. A stored page is the zlib stream of its P bytes, XORed (when the pass phrase is
// not empty) with the AES-128 output-feedback key stream that starts from the block
// [page number LE32][low 32 bits of its start offset LE32][8 zero bytes].
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteView.h"
#include "platform/Value.h"

namespace xkcerod {

inline constexpr std::string_view kPrefix = ":cerod:";
// The most stored bytes one page may take.
inline constexpr std::size_t kWorkAreaSize = 70000;

// Installs the layer as the engine's default, in front of the platform layer. Idempotent.
void registerVfs();

// Splits a compressed-encrypted name; false for any other name.
bool parseName(std::string_view name, std::string_view& passPhrase, std::string_view& realPath);
// The engine name for a file and a pass phrase.
std::string nameFor(const std::string& passPhrase, const std::string& path);

// The AES-128 key of a pass phrase (repeated to 16 bytes, longer ones folded onto the first 16).
std::array<std::uint8_t, 16> deriveKey(std::string_view passPhrase);
// Width of the offset table entries for a page size and count.
int offsetWidth(std::uint32_t pageSize, std::uint32_t pageCount);

// Writes the form from pages: page(i) gives the P bytes of page i, or nothing for a page of
// zeros. Empty with a reason in `error` when a page cannot be stored.
using PageSource = std::function<std::optional<platform::ByteView>(std::uint32_t index)>;
std::optional<platform::Bytes> encodePages(std::uint32_t pageSize, std::uint32_t pageCount, const PageSource& page,
                                           std::string_view passPhrase, std::string* error = nullptr);
// Writes the form from the bytes of a plain database (the page size is read from its header).
std::optional<platform::Bytes> encodeDatabase(platform::ByteView database, std::string_view passPhrase,
                                              std::string* error = nullptr);

}  // namespace xkcerod
