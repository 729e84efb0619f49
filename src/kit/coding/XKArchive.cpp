/*
 * Reads and writes JSON archives of registered objects, using tables that tie archive member names
 * to class properties. Class descriptors come from loaded JSON or are built on first use, and are
 * then shared through one process-wide table. On input, the stream tokenizes a string, chooses a
 * class from the declared property or from an "_explicitType" member, and hands each member to
 * that class's descriptor, which reads the value and stores it. On output, the same descriptors
 * are walked to write members back under their archive names. Syntax errors are logged and
 * counted, and reading goes on with a substitute value.
 */
#include "kit/coding/XKArchive.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kit/XKDateFormatter.h"
#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

using platform::Value;

namespace {
constexpr std::uint32_t kMaxDepth = XKDecoder::kDefaultMaxDepth;

// Guards the shared table of class descriptors. It is recursive because building one descriptor
// asks for the parent's while the lock is still held. The mutex is allocated once and not deleted,
// so code running during static destruction can still lock it.
std::recursive_mutex& descriptorMutex() {
    static std::recursive_mutex* m = new std::recursive_mutex();
    return *m;
}
}  // namespace

// --- tables ----------------------------------------------------------------------------------

XKCStringPool& XKArchiveDescriptor::sharedStringPool() {
    // Descriptors keep the name pointers this pool hands out, and the tables below are built on
    // it. It is therefore left allocated until the process ends.
    static XKCStringPool* pool = new XKCStringPool();
    return *pool;
}

// Pairs the short type names used in archives with class names. Decoding looks up by short name,
// encoding by class name.
XKCStringBiDictionary& XKArchiveDescriptor::classMap() {
    static XKCStringBiDictionary* map = new XKCStringBiDictionary(&sharedStringPool());
    return *map;
}

XKCStringDictionary<std::shared_ptr<XKArchiveClassDescriptor>>& XKArchiveDescriptor::archiveDescriptors() {
    static auto* table = new XKCStringDictionary<std::shared_ptr<XKArchiveClassDescriptor>>(&sharedStringPool());
    return *table;
}

void XKArchiveDescriptor::loadClassMapData(std::string_view json) {
    XKJsonInputStream stream{std::string(json)};
    stream.decodeCStringBiDictionary(classMap());
}

// Expects one object whose keys are class names and whose values map archive members to
// properties. List a parent before its subclasses: a subclass read first makes the parent's
// descriptor without its JSON entry and copies that, so it misses the member names given to the
// parent later.
void XKArchiveDescriptor::loadArchiveDescriptorData(std::string_view json) {
    XKJsonInputStream stream{std::string(json)};
    std::lock_guard lock(descriptorMutex());
    stream.decodeToken('{');
    // The loop below starts by reading a key, so an empty object has to be caught here.
    if (stream.peekToken() == '}') {
        stream.nextToken();
        return;
    }
    for (;;) {
        // A null result means the class name was empty. Its body has been read by then, so the
        // loop carries on at the following comma or brace.
        if (auto d = XKArchiveClassDescriptor::decodeClassDescriptor(stream)) archiveDescriptors().setValue(d, d->className());
        std::int32_t t = stream.nextToken();
        if (t == ',') continue;
        stream.expectToken('}', t);
        break;
    }
}

// Run this before objects are coded. A class that is used earlier gets a descriptor without its
// JSON names, and subclasses built from that one keep what they copied. A resource that isn't
// found is skipped.
void XKArchiveDescriptor::loadBundleResources() {
    auto& bundle = platform::Bundle::main();
    if (auto map = bundle.contentsOfResource("ArchiveClassMap", "json")) loadClassMapData(*map);
    if (auto descriptors = bundle.contentsOfResource("ArchiveDescriptors", "json")) loadArchiveDescriptorData(*descriptors);
}

// --- property descriptors --------------------------------------------------------------------

std::shared_ptr<XKArchivePropertyDescriptor> XKArchivePropertyDescriptor::make(const platform::ClassInfo* cls,
                                                                               std::string_view propertyName,
                                                                               std::string_view archiveName) {
    // Null means that no mapping is possible: no class, an empty name, or a property that is
    // absent or isn't an XKPropertyDescriptor. Callers skip such entries. The property pointer is
    // borrowed from the class, while both names are interned in the shared pool.
    if (!cls || propertyName.empty()) return nullptr;
    const auto* p = dynamic_cast<const XKPropertyDescriptor*>(cls->findProperty(std::string(propertyName)));
    if (!p) return nullptr;
    auto d = std::make_shared<XKArchivePropertyDescriptor>();
    d->clientClass_ = cls;
    d->propertyName_ = sharedStringPool().addString(propertyName);
    d->archiveName_ = sharedStringPool().addString(archiveName);
    d->property_ = p;
    return d;
}

namespace {
// Members of the three geometry records, by the record's name; 0 for any other member.
int geometryFloatCount(const XKPropertyDescriptor& p) {
    if (p.kind() != XKPropertyDescriptor::Kind::Wrapped) return 0;
    if (p.typeName() == "CGPoint" || p.typeName() == "CGSize") return 2;
    if (p.typeName() == "CGRect") return 4;
    return 0;
}

// Numbers out of a value read ahead: [x,y] or [[x,y],[w,h]]; anything else counts as zero.
void collectFloats(const Value& v, std::vector<float>& out) {
    // Nested arrays are flattened in reading order, so [[1,2],[3,4]] gives 1, 2, 3, 4. A string or
    // null adds nothing, which leaves the list short; setValue then sees the wrong count.
    if (v.isArray()) {
        for (const auto& e : v.array()) collectFloats(e, out);
    } else if (v.isNumber()) {
        out.push_back(static_cast<float>(v.doubleValue()));
    }
}
}  // namespace

// Only an object-valued property fixes a class. For other kinds the result is null, and the caller
// has to choose the class some other way.
const platform::ClassInfo* XKArchivePropertyDescriptor::propertyClass() const {
    return property_->kind() == XKPropertyDescriptor::Kind::Object ? property_->propClass() : nullptr;
}

std::string XKArchivePropertyDescriptor::description() const {
    return (clientClass_ ? clientClass_->name() : std::string("(null)")) + "." + propertyName_ + "(" + archiveName_ + ")";
}

// Stores a value that has already been read, either one met before the object's class was known or
// one that decodeValueForObject built. A custom block replaces the built-in conversion entirely.
void XKArchivePropertyDescriptor::setValue(const Value& value, platform::Object& object) const {
    if (setBlock) {
        setBlock(object, value);
        return;
    }
    if (const int count = geometryFloatCount(*property_)) {
        std::vector<float> floats;
        collectFloats(value, floats);
        // A wrong count clears the whole record instead of filling part of it. A CGRect given
        // [5,6] collects two floats where four are needed, so it becomes four zeros.
        if (floats.size() != static_cast<std::size_t>(count)) floats.assign(static_cast<std::size_t>(count), 0.0f);
        property_->setGeometryFloats(object, floats);
        return;
    }
    const XKPropertyKey key = XKPropertyKey::named(propertyName_);
    switch (property_->kind()) {
        case XKPropertyDescriptor::Kind::Number:
            // Strings, arrays and dictionaries are ignored here and leave the number as it was. A
            // boolean is turned into 1 or 0 first.
            if (value.isNumber() || value.isBool() || value.isNull())
                property_->setNumberValue(object, value.isBool() ? (value.boolValue() ? 1 : 0) : value.doubleValue(), key);
            break;
        case XKPropertyDescriptor::Kind::Object:
            // Dates arrive as JSON strings, so they take the property's string setter; other
            // values are handed over as objects.
            if (value.isString() && property_->propClassName() == "NSDate") property_->setStringValue(object, value.string(), key);
            else property_->setObjectValue(object, value);
            break;
        case XKPropertyDescriptor::Kind::Array: property_->setArrayValue(object, value); break;
        default: break;
    }
}

// Reads the value straight from the stream where the property's kind settles its form, which
// avoids an intermediate Value for numbers and geometry. Everything else is built as a Value and
// passes through setValue. The stream must stand just after the colon.
void XKArchivePropertyDescriptor::decodeValueForObject(platform::Object& object, XKJsonInputStream& stream) const {
    if (decodeBlock) {
        decodeBlock(object, stream);
        return;
    }
    if (property_->kind() == XKPropertyDescriptor::Kind::Number) {
        property_->setNumberValue(object, stream.decodeDouble(), XKPropertyKey::named(propertyName_));
        return;
    }
    if (const int count = geometryFloatCount(*property_)) {
        // CGPoint and CGSize are both written as two numbers, so the point reader serves for
        // either one.
        property_->setGeometryFloats(object, count == 4 ? xkGeometryFloats(stream.decodeCGRect()) : xkGeometryFloats(stream.decodeCGPoint()));
        return;
    }
    Value v = stream.decodeObjectForProperty(this);
    setValue(v, object);
}

// Returns true if a member was written. The caller relies on this to decide whether the next
// member needs a comma, so a path that writes nothing must return false.
bool XKArchivePropertyDescriptor::encodePropertyForObject(const platform::Object& object, XKJsonOutputStream& stream,
                                                          bool isFirstProperty) const {
    // Writes the comma, name and colon. It runs only once a value is known to exist, since a
    // skipped property must not leave a stray comma or a name without a value.
    auto member = [&] {
        if (!isFirstProperty) stream.encodeToken(',');
        stream.encodeKey(archiveName_);
        stream.encodeToken(':');
    };
    if (encodeBlock) {
        member();
        encodeBlock(object, stream);
        return true;
    }
    const XKPropertyDescriptor& p = *property_;
    if (const int count = geometryFloatCount(p)) {
        const auto floats = p.geometryFloatsForOwner(object);
        if (!floats || floats->size() != static_cast<std::size_t>(count)) return false;
        member();
        if (count == 4) {
            CGRect r;
            xkGeometryFromFloats(*floats, r);
            stream.encodeCGRect(r);
        } else {
            CGPoint p;
            xkGeometryFromFloats(*floats, p);
            stream.encodeCGPoint(p);
        }
        return true;
    }
    switch (p.kind()) {
        case XKPropertyDescriptor::Kind::Object:
        case XKPropertyDescriptor::Kind::Array: {
            Value v = p.valueForOwner(object);
            // A null object or array is left out of the archive instead of being written as null.
            if (v.isNull()) return false;
            member();
            stream.encodeObject(v);
            return true;
        }
        case XKPropertyDescriptor::Kind::Number:
            member();
            // The property's type letter picks the writer. The narrower integers go through
            // xk::saturate because a plain cast of an out-of-range double to an integer is
            // undefined in C++.
            switch (p.dataType()) {
                case 'c': case 'i': case 's': case 'l': case 'B':
                    stream.encodeInteger(xk::saturate<std::int32_t>(p.numberValueForOwner(object)));
                    break;
                case 'C': case 'S': case 'I': case 'L':
                    stream.encodeUnsignedInteger(xk::saturate<std::uint32_t>(p.numberValueForOwner(object)));
                    break;
                // 64-bit values have their own getters because a double can't hold them all:
                // 9007199254740993, which is 2^53 + 1, would be rounded to 9007199254740992.
                case 'q': stream.encodeLongLong(p.int64ValueForOwner(object)); break;
                case 'Q': stream.encodeUnsignedLongLong(p.uint64ValueForOwner(object)); break;
                case 'f': stream.encodeFloat(static_cast<float>(p.numberValueForOwner(object))); break;
                default: stream.encodeDouble(p.numberValueForOwner(object)); break;
            }
            return true;
        default: return false;
    }
}

// --- class descriptors -----------------------------------------------------------------------

std::shared_ptr<XKArchiveClassDescriptor> XKArchiveClassDescriptor::archiveClassDescriptorForClass(const platform::ClassInfo* cls) {
    if (!cls) return nullptr;
    std::lock_guard lock(descriptorMutex());
    if (auto existing = archiveDescriptors().valueForKey(cls->name())) return *existing;
    auto d = std::make_shared<XKArchiveClassDescriptor>();
    d->setClassName(cls->name());
    // setClassName looked the class up by name; this puts back the exact class the caller passed,
    // before the properties are resolved against it.
    d->clientClass_ = cls;
    // With no stream, only the parent's mappings are copied. This calls back into
    // archiveClassDescriptorForClass for each ancestor in turn, under the same lock.
    d->decodePropertyDescriptorsFromJsonStream(nullptr);
    archiveDescriptors().setValue(d, cls->name());
    return d;
}

std::shared_ptr<XKArchiveClassDescriptor> XKArchiveClassDescriptor::decodeClassDescriptor(XKJsonInputStream& stream) {
    std::string_view name = stream.decodeKey();
    stream.decodeToken(':');
    auto d = std::make_shared<XKArchiveClassDescriptor>();
    d->setClassName(name);
    d->decodePropertyDescriptorsFromJsonStream(&stream);
    // Checked after the body has been consumed, so that the stream is left at the end of this
    // entry even when the entry is rejected.
    if (name.empty()) return nullptr;
    return d;
}

// An empty or unregistered name leaves no class. The descriptor can still read its JSON body, but
// make then returns null for each entry and nothing is added.
void XKArchiveClassDescriptor::setClassName(std::string_view name) {
    className_ = sharedStringPool().addString(name);
    clientClass_ = name.empty() ? nullptr : platform::ClassRegistry::shared().find(std::string(name));
}

// map_ serves lookups by archive name, and a later entry takes over an earlier one with the same
// name. Because inherited entries are added first, a subclass's own mapping wins.
void XKArchiveClassDescriptor::add(std::shared_ptr<XKArchivePropertyDescriptor> d) {
    std::lock_guard lock(mutex_);
    list_.push_back(d);
    for (auto& [name, existing] : map_) {
        if (std::strcmp(name, d->archiveName()) == 0) {
            existing = d;
            return;
        }
    }
    map_.emplace_back(d->archiveName(), d);
}

// Fills the descriptor from the parent's mappings, then from the stream if there is one. The class
// must be set beforehand, since each entry is resolved against it.
void XKArchiveClassDescriptor::decodePropertyDescriptorsFromJsonStream(XKJsonInputStream* stream) {
    if (clientClass_ && clientClass_->parent()) {
        auto parent = archiveClassDescriptorForClass(clientClass_->parent());
        // The parent's entries are remade rather than shared, so that each property is looked up
        // on this class.
        for (const auto& p : parent->propertyDescriptors())
            if (auto d = XKArchivePropertyDescriptor::make(clientClass_, p->propertyName(), p->archiveName())) add(std::move(d));
    }
    if (!stream) return;
    stream->decodeToken('{');
    if (stream->peekToken() == '}') {
        stream->nextToken();
        return;
    }
    for (;;) {
        std::string member(stream->decodeKey());
        stream->decodeToken(':');
        std::string property(stream->decodeKey());
        // In the JSON the archive member comes first and the property second, while make takes
        // them the other way round. With {"id":"identifier"}, the property is "identifier" and the
        // archive name is "id".
        if (auto d = XKArchivePropertyDescriptor::make(clientClass_, property, member)) add(std::move(d));
        std::int32_t t = stream->nextToken();
        if (t == ',') continue;
        stream->expectToken('}', t);
        break;
    }
}

// Finds the mapping for a member, and if none was declared tries the property named by the
// standardized key. A match is kept under the name as it appeared, so the next lookup finds it in
// map_. It isn't put into list_, which holds only inherited and declared mappings. A failed search
// isn't remembered and is repeated the next time.
const XKArchivePropertyDescriptor* XKArchiveClassDescriptor::propertyDescriptorForKeyName(std::string_view memberName) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, d] : map_)
        if (memberName == name) return d.get();
    auto d = XKArchivePropertyDescriptor::make(clientClass_, xkStandardizedKey(memberName), memberName);
    if (!d) return nullptr;
    map_.emplace_back(d->archiveName(), d);
    return d.get();
}

void XKArchiveClassDescriptor::setTupleValue(const XKKeyValueTuple& tuple, platform::Object& object) {
    if (const auto* d = propertyDescriptorForKeyName(tuple.key)) d->setValue(tuple.value, object);
}

void XKArchiveClassDescriptor::decodeValueForObject(platform::Object& object, XKJsonInputStream& stream) {
    std::string key(stream.decodeKey());
    stream.decodeToken(':');
    if (const auto* d = propertyDescriptorForKeyName(key)) d->decodeValueForObject(object, stream);
    else stream.decodeValue();
}

// --- input stream ----------------------------------------------------------------------------

XKJsonInputStream::XKJsonInputStream(std::string data) : data_(std::move(data)) {
    // Positions are 32-bit, so longer input is dropped and reads as empty. Stopping a little below
    // the 32-bit maximum leaves room for small steps past the end without wrapping to zero.
    if (data_.size() > 0xFFFFFFF0u) data_.clear();
}

std::string XKJsonInputStream::tokenName(std::int32_t token) {
    switch (token) {
        case kTokenEOF: return "EOF";
        case kTokenString: return "string";
        case kTokenNumber: return "number";
        case ',': case ':': case '[': case ']': case '{': case '}': return std::string(1, static_cast<char>(token));
        case kTokenTrue: return "true";
        case kTokenFalse: return "false";
        case kTokenNull: return "null";
        case kTokenBad: return "bad token";
        default: return "unknown token";
    }
}

// Clamps to the end of the data and returns the position actually set, which may be lower than the
// one asked for.
std::uint32_t XKJsonInputStream::seek(std::uint32_t position) {
    position_ = std::min<std::uint32_t>(position, static_cast<std::uint32_t>(data_.size()));
    return position_;
}

std::string XKJsonInputStream::nBytesAfterPosition(std::size_t count, std::uint32_t position) const {
    // std::string::substr throws when the start lies beyond the end, so this case is answered
    // first. A count reaching past the end is simply cut short.
    if (position >= data_.size()) return {};
    return data_.substr(position, count);
}

// Counts and logs the problem without throwing or moving, so each caller must itself step past the
// bad input.
void XKJsonInputStream::decodingError(const std::string& message) {
    ++errorCount_;
    platform::logError("%s : line %u, position %u, looks like %s", message.c_str(), lineNumber_, position_,
                       nBytesAfterPosition(10, position_).c_str());
}

// Digests the bytes from start up to but not including end, followed by the salt. Both bounds are
// clamped, and an end before start counts as an empty range, so that only the salt is digested.
// The result is uppercase hex, two characters for each byte: 10 becomes "0A".
std::string XKJsonInputStream::md5StringWithSalt(std::string_view salt, std::uint32_t start, std::uint32_t end) const {
    start = std::min<std::uint32_t>(start, static_cast<std::uint32_t>(data_.size()));
    end = std::max(start, std::min<std::uint32_t>(end, static_cast<std::uint32_t>(data_.size())));
    std::string input = data_.substr(start, end - start);
    input += salt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(input.data(), input.size(), digest, &n, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", digest[i]);
        out += buf;
    }
    return out;
}

// Where the position ends up depends on the token. Punctuation and keywords are consumed whole, a
// string stops just after its opening quote, and a number has already lost its first character.
// decodeDouble therefore peeks instead of calling this before it parses. At the end of input it
// returns kTokenEOF each time without moving.
std::int32_t XKJsonInputStream::nextToken() {
    const std::uint32_t len = static_cast<std::uint32_t>(data_.size());
    for (;;) {
        if (position_ >= len) return kTokenEOF;
        const char c = data_[position_];
        switch (c) {
            case ' ': case '\t': case '\f': case '\r': ++position_; continue;
            case '\n': ++position_; ++lineNumber_; continue;
            case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                ++position_;
                return kTokenNumber;
            case '"': ++position_; return kTokenString;
            case ',': case ':': case '[': case ']': case '{': case '}': ++position_; return c;
            case 't':
                if (len - position_ >= 4 && data_.compare(position_, 4, "true") == 0) {
                    position_ += 4;
                    return kTokenTrue;
                }
                break;
            case 'n':
                if (len - position_ >= 4 && data_.compare(position_, 4, "null") == 0) {
                    position_ += 4;
                    return kTokenNull;
                }
                break;
            case 'f':
                if (len - position_ >= 5 && data_.compare(position_, 5, "false") == 0) {
                    position_ += 5;
                    return kTokenFalse;
                }
                break;
            default: break;
        }
        char msg[48];
        std::snprintf(msg, sizeof msg, "Unexpected character encountered: %c", c);
        // Reported before stepping on, so that the logged excerpt starts with the offending
        // character.
        decodingError(msg);
        ++position_;  // step over it, so reading always moves on
        return kTokenBad;
    }
}

// Classifies the next token without consuming it. The tests repeat those of nextToken, so a change
// to the accepted characters or keywords must be made in both.
std::int32_t XKJsonInputStream::peekToken() {
    const std::uint32_t pos = position_, line = lineNumber_;
    const std::size_t errors = errorCount_;
    // Peeking reports nothing; the read that follows does.
    std::int32_t t;
    {
        const std::uint32_t len = static_cast<std::uint32_t>(data_.size());
        std::uint32_t p = position_;
        while (p < len && (data_[p] == ' ' || data_[p] == '\t' || data_[p] == '\f' || data_[p] == '\r' || data_[p] == '\n')) ++p;
        if (p >= len) {
            t = kTokenEOF;
        } else {
            const char c = data_[p];
            if (c == '-' || (c >= '0' && c <= '9')) t = kTokenNumber;
            else if (c == '"') t = kTokenString;
            else if (c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}') t = c;
            else if (c == 't' && len - p >= 4 && data_.compare(p, 4, "true") == 0) t = kTokenTrue;
            else if (c == 'n' && len - p >= 4 && data_.compare(p, 4, "null") == 0) t = kTokenNull;
            else if (c == 'f' && len - p >= 5 && data_.compare(p, 5, "false") == 0) t = kTokenFalse;
            else t = kTokenBad;
        }
    }
    position_ = pos;
    lineNumber_ = line;
    errorCount_ = errors;
    return t;
}

std::int32_t XKJsonInputStream::decodeToken(std::int32_t expected) { return expectToken(expected, nextToken()); }

// Logs a mismatch but doesn't put the token back. The found token is returned so that callers such
// as decodeArray can give up when the opening bracket is missing.
std::int32_t XKJsonInputStream::expectToken(std::int32_t expected, std::int32_t found) {
    if (expected != found) decodingError("Expected '" + tokenName(expected) + "', found '" + tokenName(found) + "'");
    return found;
}

// Counts one level of nesting. A caller that gets true must lower depth_ again before it returns
// normally; one that gets false must not, since nothing was added.
bool XKJsonInputStream::enter() {
    if (depth_ >= kMaxDepth) {
        decodingError("Nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        // Jumping to the end unwinds the outer levels too: each of their loops next gets
        // kTokenEOF, which isn't a comma, and stops.
        position_ = static_cast<std::uint32_t>(data_.size());  // nothing more is read
        return false;
    }
    ++depth_;
    return true;
}

// Null and false count as 0 and true as 1. Other values in a number's place are reported, consumed
// and replaced by 0.
double XKJsonInputStream::decodeDouble() {
    switch (peekToken()) {
        case kTokenFalse: case kTokenNull: nextToken(); return 0;
        case kTokenTrue: nextToken(); return 1;
        case kTokenNumber: {
            // Peeking left the position before any whitespace, so this moves up to the first digit
            // or minus sign and keeps the line count right.
            while (position_ < data_.size() && data_[position_] != '-' && (data_[position_] < '0' || data_[position_] > '9')) {
                if (data_[position_] == '\n') ++lineNumber_;
                ++position_;
            }
            double v = 0;
            std::size_t n = xkParseNumber(data_.data() + position_, data_.data() + data_.size(), v);
            // Reached when no number can be parsed, as with a lone minus sign. Stepping over the
            // character keeps the reader moving.
            if (n == 0) {
                decodingError("Expected number, found '" + nBytesAfterPosition(1, position_) + "'");
                ++position_;
                return 0;
            }
            position_ += static_cast<std::uint32_t>(n);
            return v;
        }
        default: {
            decodingError("Expected number, found '" + tokenName(peekToken()) + "'");
            // Consumes the misplaced value, so that a string or a whole array standing here isn't
            // read again as further tokens.
            decodeValue();
            return 0;
        }
    }
}

float XKJsonInputStream::decodeFloat() { return static_cast<float>(decodeDouble()); }
// The integer readers all parse a double first and then convert through xk::saturate, because a
// direct cast of an out-of-range value is undefined.
std::int32_t XKJsonInputStream::decodeInt() { return xk::saturate<std::int32_t>(decodeDouble()); }
std::uint32_t XKJsonInputStream::decodeUnsignedInt() { return xk::saturate<std::uint32_t>(decodeDouble()); }
std::int64_t XKJsonInputStream::decodeLongLong() { return xk::saturate<std::int64_t>(decodeDouble()); }
std::uint64_t XKJsonInputStream::decodeUnsignedLongLong() { return xk::saturate<std::uint64_t>(decodeDouble()); }

CGPoint XKJsonInputStream::decodeCGPoint() {
    CGPoint p;
    decodeToken('[');
    p.x = decodeFloat();
    decodeToken(',');
    p.y = decodeFloat();
    decodeToken(']');
    return p;
}

CGSize XKJsonInputStream::decodeCGSize() {
    const CGPoint p = decodeCGPoint();
    return {p.x, p.y};
}

CGRect XKJsonInputStream::decodeCGRect() {
    CGRect r;
    decodeToken('[');
    r.origin = decodeCGPoint();
    decodeToken(',');
    r.size = decodeCGSize();
    decodeToken(']');
    return r;
}

Value XKJsonInputStream::decodeNumber() { return Value(decodeDouble()); }

Value XKJsonInputStream::decodeNull() {
    decodeToken(kTokenNull);
    return Value();
}

// Returns a view into the stream's own data, valid only while the stream lives. Backslashes have
// no special meaning here: the key ends at the next quote. An empty result can mean an empty key,
// a token that isn't a string, or a missing closing quote.
std::string_view XKJsonInputStream::decodeKey() {
    std::int32_t t = nextToken();
    if (t != kTokenString) {
        decodingError("Expected key, found " + tokenName(t));
        return {};
    }
    const std::uint32_t start = position_;
    while (position_ < data_.size() && data_[position_] != '"') {
        if (data_[position_] == '\n') ++lineNumber_;
        ++position_;
    }
    if (position_ >= data_.size()) {
        decodingError("Expected string termination, found EOF");
        return {};
    }
    std::string_view key(data_.data() + start, position_ - start);
    ++position_;
    return key;
}

// Finds the end of the string, then leaves its content to the shared JSON decoder by wrapping the
// raw text as a one-element array and taking that element. Null gives an empty string, so callers
// that must tell the two apart use decodeString.
std::string XKJsonInputStream::decodeStringWithBuffer() {
    std::int32_t t = nextToken();
    if (t == kTokenNull) return {};
    if (t != kTokenString) {
        decodingError("Expected string, found " + tokenName(t));
        return {};
    }
    // The same text rules as the streaming decoder: escapes, checked UTF-8, pairs of \u escapes.
    std::string quoted = "[\"";
    const std::uint32_t start = position_;
    while (position_ < data_.size() && data_[position_] != '"') {
        // Steps over the character after a backslash, so an escaped quote doesn't end the string.
        // In a\"b the scan goes from the backslash straight to b.
        if (data_[position_] == '\\' && position_ + 1 < data_.size()) ++position_;
        ++position_;
    }
    if (position_ >= data_.size()) {
        decodingError("Unexpected end of input");
        position_ = static_cast<std::uint32_t>(data_.size());
        return {};
    }
    quoted.append(data_, start, position_ - start);
    ++position_;
    quoted += "\"]";
    try {
        XKDecodeOptions options;
        Value v = xkDecodeJsonValue(quoted, options);
        for (std::uint32_t i = start; i < position_; ++i)
            if (data_[i] == '\\' && i + 1 < position_ && data_[i + 1] == 'n') ++lineNumber_;
        return v[0].stringValue();
    } catch (const XKCodingException&) {
        // The closing quote was passed before decoding, so reading can continue after a string
        // with bad escapes or bad UTF-8.
        decodingError("Badly-formed string");
        return {};
    }
}

Value XKJsonInputStream::decodeString() {
    std::int32_t t = peekToken();
    // Null is caught here because decodeStringWithBuffer would turn it into an empty string.
    if (t == kTokenNull) {
        nextToken();
        return Value();
    }
    if (t != kTokenString) {
        decodingError("Expected string, found " + tokenName(t));
        decodeValue();
        return Value();
    }
    return Value(decodeStringWithBuffer());
}

// Reads any value by looking at its first token. The fallback consumes the unexpected token, so a
// caller's loop doesn't meet it again; at the end of input there is nothing to consume, and that
// loop stops on kTokenEOF.
Value XKJsonInputStream::decodeValue() {
    switch (peekToken()) {
        case kTokenTrue: nextToken(); return Value(true);
        case kTokenFalse: nextToken(); return Value(false);
        case kTokenNull: nextToken(); return Value();
        case kTokenString: return decodeString();
        case kTokenNumber: return decodeNumber();
        case '[': return decodeArray();
        case '{': return decodeObject();
        default: {
            std::int32_t t = nextToken();
            decodingError("Unexpected token encountered: " + tokenName(t));
            return Value();
        }
    }
}

// Accepts only an object or an array at the top. Anything else is reported and left unread.
Value XKJsonInputStream::decodeRootObject() {
    std::int32_t t = peekToken();
    if (t == '{') return decodeObject();
    if (t == '[') return decodeArray();
    decodingError("Unexpected token encountered: " + tokenName(t));
    return Value();
}

// With an element class, objects in the array become instances of it, while other elements are
// read as plain values. Without one, every element goes through decodeValue.
Value XKJsonInputStream::decodeArray(const platform::ClassInfo* elementClass) {
    if (decodeToken('[') != '[') return Value();
    if (!enter()) return Value();
    platform::Array out;
    if (peekToken() == ']') {
        nextToken();
    } else {
        for (;;) {
            if (elementClass && peekToken() == '{') {
                nextToken();
                // readObjectBody begins by reading a key, so an empty object must be finished
                // here. It still yields a fresh instance.
                if (peekToken() == '}') {
                    nextToken();
                    out.push_back(Value(elementClass->create()));
                } else {
                    out.push_back(readObjectBody(elementClass, {}, true, false));
                }
            } else {
                out.push_back(decodeValue());
            }
            std::int32_t t = nextToken();
            if (t == ',') continue;
            expectToken(']', t);
            break;
        }
    }
    --depth_;
    return Value(std::move(out));
}

Value XKJsonInputStream::decodeDictionary() {
    if (decodeToken('{') != '{') return Value();
    if (peekToken() == '}') {
        nextToken();
        return Value(platform::Dictionary());
    }
    // No class is passed, so at this level an "_explicitType" member is stored like any other key.
    return readObjectBody(nullptr, {}, true, false);
}

// Reads the rest of an object whose brace is consumed: the members read ahead first, then those
// that follow, into an instance of cls or, without one, a dictionary.
Value XKJsonInputStream::readObjectBody(const platform::ClassInfo* cls, std::vector<XKKeyValueTuple> pending, bool, bool closed) {
    if (!enter()) return Value();
    platform::ObjectPtr object = cls ? cls->create() : nullptr;
    // Taken from the created instance rather than from cls, so the mappings match the object
    // actually being filled.
    std::shared_ptr<XKArchiveClassDescriptor> desc = object ? XKArchiveClassDescriptor::archiveClassDescriptorForClass(&object->classInfo()) : nullptr;
    platform::Dictionary dict;
    for (const auto& tuple : pending) {
        if (desc) desc->setTupleValue(tuple, *object);
        else dict.set(tuple.key, tuple.value);
    }
    if (!closed) {
        for (;;) {
            if (desc) {
                desc->decodeValueForObject(*object, *this);
            } else {
                std::string key(decodeKey());
                decodeToken(':');
                Value v = decodeValue();
                dict.set(std::move(key), std::move(v));
            }
            std::int32_t t = nextToken();
            if (t == ',') continue;
            expectToken('}', t);
            break;
        }
    }
    --depth_;
    return object ? Value(object) : Value(std::move(dict));
}

// Reads a value for a property or, with a null descriptor, an object whose class isn't known in
// advance. A value that doesn't suit the property is consumed and becomes null, which keeps the
// stream in step.
Value XKJsonInputStream::decodeObjectForProperty(const XKArchivePropertyDescriptor* descriptor) {
    std::int32_t t = peekToken();
    if (t == kTokenNull) {
        nextToken();
        return Value();
    }
    if (t != '{') {
        if (!descriptor) {
            decodingError("Expected '{', found '" + tokenName(t) + "'");
            decodeValue();
            return Value();
        }
        // The member's own type reads it: a string, a date, an array, or any value.
        const XKPropertyDescriptor& p = descriptor->property();
        if (p.kind() == XKPropertyDescriptor::Kind::Array) {
            if (t == '[') return decodeArray(p.elementClass());
            decodeValue();
            return Value();
        }
        if (p.propClassName() == "NSString" || p.propClassName() == "NSDate") return decodeString();
        // The property names no class, so it takes whatever value is there.
        if (p.propClassName().empty() && !p.propClass()) return decodeValue();
        decodeValue();
        return Value();
    }
    const platform::ClassInfo* cls = descriptor ? descriptor->propertyClass() : nullptr;
    nextToken();  // '{'
    if (peekToken() == '}') {
        nextToken();
        if (cls) {
            if (auto made = cls->create()) return Value(made);
        }
        return Value(platform::Dictionary());
    }
    // The declared class settles the type, so "_explicitType" isn't consulted on this path.
    if (cls) return readObjectBody(cls, {}, true, false);

    // Members are read ahead until "_explicitType" names the class of the rest. The read-ahead
    // values nest too, so this level counts while they are read; readObjectBody counts it itself.
    if (!enter()) return Value();
    std::vector<XKKeyValueTuple> tuples;
    tuples.reserve(16);
    // Gives back this level before readObjectBody takes it again. If the outer depth is 3, it is 4
    // during the read-ahead, drops to 3 here and returns to 4, so one object isn't counted twice.
    auto body = [&](const platform::ClassInfo* named, bool closed) {
        --depth_;
        return readObjectBody(named, std::move(tuples), true, closed);
    };
    for (;;) {
        std::string key(decodeKey());
        decodeToken(':');
        // Members before this one wait in tuples and the rest are read directly into the object.
        // For {"x":1,"_explicitType":"Point","y":2}, x is held back, the class is looked up, x is
        // set on the new instance, and then y is read from the stream.
        if (key == "_explicitType") {
            std::string shortName(decodeKey());
            const char* mapped = XKArchiveDescriptor::classMap().valueForCStringKey(shortName);
            // A short name missing from the class map is tried as a class name itself. An unknown
            // class, or one that can't create instances, leaves null, and the members end up in a
            // dictionary.
            const platform::ClassInfo* named = platform::ClassRegistry::shared().find(mapped ? std::string(mapped) : shortName);
            if (named && !named->canCreate()) named = nullptr;
            std::int32_t after = nextToken();
            if (after == '}') return body(named, true);  // only the type pair
            expectToken(',', after);
            // Without a comma the object is treated as finished, so no key is sought after a
            // syntax error.
            return body(named, after != ',');
        }
        Value v = decodeValue();
        tuples.push_back({std::move(key), std::move(v)});
        std::int32_t after = nextToken();
        if (after == ',') continue;
        expectToken('}', after);
        // No type was named by the end of the object, so the collected members become a
        // dictionary.
        return body(nullptr, true);
    }
}

void XKJsonInputStream::decodeCStringBiDictionary(XKCStringBiDictionary& into) {
    decodeToken('{');
    if (peekToken() == '}') {
        nextToken();
        return;
    }
    for (;;) {
        std::string key(decodeKey());
        decodeToken(':');
        std::string value(decodeKey());
        // Entries with an empty key are skipped, though both strings have been read and the loop
        // can go on.
        if (!key.empty()) into.setValue(value, key);
        std::int32_t t = nextToken();
        if (t == ',') continue;
        if (t != '}') decodingError("Expected end of object, found " + tokenName(t));
        break;
    }
}

// --- output stream ---------------------------------------------------------------------------

void XKJsonOutputStream::indent() {
    for (int i = 0; i < indentLevel_; ++i) out_ += "    ";
}

// Structural characters must pass through here for pretty printing, since this is where the indent
// level is kept. Opening brackets raise the level before the new line is indented, and closing
// ones lower it first, so that the bracket lines up with its parent. {"a":1} becomes an opening
// brace, then "a" : 1 indented by four spaces, then a closing brace at the margin.
void XKJsonOutputStream::encodeToken(char token) {
    if (!prettyPrint_) {
        out_ += token;
        return;
    }
    switch (token) {
        case ',':
            out_ += ",\n";
            indent();
            break;
        case ':': out_ += " : "; break;
        case '{': case '[':
            out_ += token;
            out_ += '\n';
            ++indentLevel_;
            indent();
            break;
        case '}': case ']':
            out_ += '\n';
            --indentLevel_;
            indent();
            out_ += token;
            break;
        default: out_ += token; break;
    }
}

// The text is written without escaping, as the counterpart of decodeKey, which doesn't interpret
// escapes. Names holding quotes or control characters would not form valid JSON; arbitrary text
// belongs in encodeUnicodeString.
void XKJsonOutputStream::encodeKey(std::string_view key) {
    out_ += '"';
    out_ += key;
    out_ += '"';
}

void XKJsonOutputStream::encodeKeyword(std::string_view word) { out_ += word; }
void XKJsonOutputStream::encodeDouble(double v) { xkjson::appendDouble(out_, v); }
void XKJsonOutputStream::encodeInteger(std::int32_t v) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so the buffer always suffices.
    // std::to_chars adds no terminator, hence the append up to the returned pointer.
    char buf[16];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonOutputStream::encodeUnsignedInteger(std::uint32_t v) {
    char buf[16];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonOutputStream::encodeLongLong(std::int64_t v) {
    // 64-bit values need at most 20 characters, sign included.
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonOutputStream::encodeUnsignedLongLong(std::uint64_t v) {
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonOutputStream::encodeUnicodeString(std::string_view utf8) { xkjson::appendQuotedUTF8(out_, utf8); }

void XKJsonOutputStream::encodeCGPoint(const CGPoint& p) {
    encodeToken('[');
    encodeFloat(p.x);
    encodeToken(',');
    encodeFloat(p.y);
    encodeToken(']');
}

// A size has the same two-number form as a point, and decodeCGSize relies on that when reading.
void XKJsonOutputStream::encodeCGSize(const CGSize& s) { encodeCGPoint({s.width, s.height}); }

void XKJsonOutputStream::encodeCGRect(const CGRect& r) {
    encodeToken('[');
    encodeCGPoint(r.origin);
    encodeToken(',');
    encodeCGSize(r.size);
    encodeToken(']');
}

// Writes any value, recursing into containers and objects. Some kinds don't survive a round trip:
// byte data becomes null, booleans become 1 or 0 and read back as numbers, and dates become ISO
// 8601 strings.
void XKJsonOutputStream::encodeObject(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: case Value::Kind::Bytes: out_ += "null"; return;
        case Value::Kind::Bool: out_ += value.boolValue() ? "1" : "0"; return;
        case Value::Kind::Integer:
            if (auto i = value.as<std::int64_t>()) encodeLongLong(*i);
            else encodeUnsignedLongLong(value.as<std::uint64_t>().value_or(0));
            return;
        case Value::Kind::Double: {
            double d = value.doubleValue();
            // JSON has no notation for infinity or NaN.
            if (!std::isfinite(d)) {
                out_ += "null";
                return;
            }
            char buf[32];
            out_.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);  // the shortest text that reads back
            return;
        }
        case Value::Kind::String: encodeUnicodeString(value.string()); return;
        case Value::Kind::Date:
            encodeUnicodeString(XKDateFormatter::iso8601DateFormatter().stringFromDate(*value.as<platform::Date>()));
            return;
        case Value::Kind::Array: {
            encodeToken('[');
            bool first = true;
            for (const auto& e : value.array()) {
                if (!first) encodeToken(',');
                first = false;
                encodeObject(e);
            }
            encodeToken(']');
            return;
        }
        case Value::Kind::Dictionary: {
            encodeToken('{');
            bool first = true;
            for (const auto& [k, v] : value.dictionary()) {
                if (!first) encodeToken(',');
                first = false;
                // Dictionary keys can hold any text, so they are escaped, unlike the archive names
                // written by encodeKey.
                encodeUnicodeString(k);
                encodeToken(':');
                encodeObject(v);
            }
            encodeToken('}');
            return;
        }
        case Value::Kind::Object: encodeTypedObject(*value.object()); return;
    }
}

// Writes an object with its type first, so that a reader choosing the class by "_explicitType"
// knows it before any other member and needn't hold values back.
void XKJsonOutputStream::encodeTypedObject(const platform::Object& object) {
    encodeToken('{');
    bool first = true;
    // Climbs from the object's own class to the nearest ancestor with a short name. If a subclass
    // has none but its parent does, the parent's name is written; if no class in the chain has
    // one, the type member is left out.
    for (const platform::ClassInfo* c = &object.classInfo(); c; c = c->parent()) {
        if (const char* shortName = XKArchiveDescriptor::classMap().cStringKeyForValue(c->name())) {
            encodeKey("_explicitType");
            encodeToken(':');
            encodeKey(shortName);
            first = false;
            break;
        }
    }
    if (auto desc = XKArchiveClassDescriptor::archiveClassDescriptorForClass(&object.classInfo())) {
        for (const auto& p : desc->propertyDescriptors())
            if (p->encodePropertyForObject(object, *this, first)) first = false;
    }
    encodeToken('}');
}
