#pragma once
// Server records whose lists and ids are checked by type as they are decoded: a list that arrives
// as something else, or a text id that arrives as a number, is noted by its wire name and left at
// its default. Whoever takes the record refuses it by those names instead of showing a silently
// wrong screen (an empty board, a goal with no requirements, another player's side).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVCheckedRecord {
public:
    virtual ~QVCheckedRecord() = default;
    // Wire names of the fields that arrived with the wrong type, in arrival order.
    const std::vector<std::string>& malformedFields() const { return malformed_; }
    bool wellFormed() const { return malformed_.empty(); }
    // Decoding may run off the main thread: the field is kept, and whoever takes the record logs it.
    void noteMalformed(const std::string& field) {
        if (std::find(malformed_.begin(), malformed_.end(), field) == malformed_.end()) malformed_.push_back(field);
    }
    // "a, b" of the malformed fields, for a log line.
    std::string malformedText() const {
        std::string out;
        for (const auto& f : malformed_) out += (out.empty() ? "" : ", ") + f;
        return out;
    }

private:
    std::vector<std::string> malformed_;
};

// The malformed fields of a value holding a checked record; empty for anything else.
inline std::vector<std::string> qvMalformedFieldsOf(const platform::Value& v) {
    if (!v.isObject() || !v.object()) return {};
    const auto* checked = dynamic_cast<const QVCheckedRecord*>(v.object().get());
    return checked ? checked->malformedFields() : std::vector<std::string>{};
}

namespace qvchecked {

// A member taken when the wire value is of its kind (`take` answers it, or nothing); null leaves it
// at its default, anything else is noted under its wire name.
template <class C, class T, class Take>
std::shared_ptr<const XKPropertyDescriptor> checked(std::string name, std::string wire, T C::*field, Take take) {
    return xk::makeProperty<C, platform::Value>(
        std::move(name), [field](const C& c) { return platform::Value(c.*field); },
        [field, wire, take](C& c, platform::Value v) {
            c.*field = T{};
            if (auto taken = take(v)) c.*field = std::move(*taken);
            else if (!v.isNull()) c.noteMalformed(wire);
        });
}

// A list member.
template <class C>
std::shared_ptr<const XKPropertyDescriptor> list(std::string name, std::string wire, platform::Array C::*field) {
    return checked(std::move(name), std::move(wire), field,
                   [](const platform::Value& v) { return v.isArray() ? std::optional<platform::Array>(v.array()) : std::nullopt; });
}

// A text id: a number is not taken for one.
template <class C>
std::shared_ptr<const XKPropertyDescriptor> textId(std::string name, std::string wire, std::string C::*field) {
    return checked(std::move(name), std::move(wire), field,
                   [](const platform::Value& v) { return v.isString() ? std::optional<std::string>(v.string()) : std::nullopt; });
}

}  // namespace qvchecked
