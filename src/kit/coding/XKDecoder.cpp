/*
 * Reads JSON text into delegates without building a tree of its own: the tokenizer walks the bytes
 * and each value found is reported to the delegate on top of a stack. An object or array asks the
 * delegate around it for a new one, pushes that while its members are read, then pops it and hands
 * it back to the one around it. Position, line number, the one-token cache and the current
 * delegate are shared by the parse methods, so code that moves the position by hand must also drop
 * a cached token. Syntax errors are thrown with file and line. Delegates that ask to be awakened
 * are called once the whole text has been read.
 */
#include "kit/coding/XKDecoder.h"

#include <array>
#include <typeinfo>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKJsonText.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"

// --- delegate defaults -----------------------------------------------------------------------

XKDelegatePtr XKDecoderDelegate::decoderWillOpenRootObject(XKDecoder& d) { return d.currentDelegate(); }
// Hands back the decoder's current delegate, so a root array puts the same delegate on the stack a
// second time. After the matching pop it is still current and can receive didCloseRootArray.
XKDelegatePtr XKDecoderDelegate::decoderWillOpenRootArray(XKDecoder& d) { return d.currentDelegate(); }
// The default lookup is the shared class map, the same one parseExplicitType uses when no delegate
// is current; an override lets a delegate resolve type names its own way.
std::string_view XKDecoderDelegate::nameForExplicitTypeName(std::string_view name) {
    return XKClassDescriptor::sharedClassNameForEncodedClassName(name);
}

// --- XKDecoder -------------------------------------------------------------------------------

XKDecoder::XKDecoder(std::string_view data, XKDelegatePtr rootDelegate)
    : data_(data), bytes_(data.data()), byteLength_(static_cast<std::uint32_t>(data.size())) {
    // The view is not copied, so the caller's bytes must outlive the decoder. Positions are
    // 32-bit, and the 16 bytes kept free below the limit leave room for small steps past the end,
    // such as the one nextToken takes before it clamps.
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - 16) {
        data_ = {};
        bytes_ = nullptr;
        byteLength_ = 0;  // too large to address: decodes as no data
    }
    if (rootDelegate) {
        // root_ keeps its own reference because the stack entry may be popped, and decode()
        // returns root_ at the end. It is copied before the pointer is moved into the stack.
        root_ = rootDelegate;
        pushDelegate(std::move(rootDelegate));
    }
}

XKDecoder::XKDecoder(std::string&& data, XKDelegatePtr rootDelegate) : XKDecoder(std::string_view(), std::move(rootDelegate)) {
    // The pointers are taken after the move, from owned_ itself: a short string can keep its
    // characters inside the string object, so an address taken from the argument would not
    // survive.
    owned_ = std::move(data);
    data_ = owned_;
    bytes_ = owned_.data();
    byteLength_ = owned_.size() > std::numeric_limits<std::uint32_t>::max() - 16 ? 0 : static_cast<std::uint32_t>(owned_.size());
}

XKDecoder::~XKDecoder() = default;

// A file that cannot be opened gives an empty string, the same as an empty file. A decoder built
// on it has length 0, and decode() then returns the root delegate without parsing or throwing.
std::string XKDecoder::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Null is a legal entry: it makes current_ null, which silences the callbacks until it is popped.
// current_ mirrors the top of the stack and has to change together with it. The awaking list is
// checked for duplicates because one delegate can be pushed more than once, as the default root
// callbacks do, and should be awakened once.
void XKDecoder::pushDelegate(XKDelegatePtr d) {
    if (d && d->wantsAwakeFromDecoder()) {
        bool seen = false;
        for (const auto& a : awaking_) seen = seen || a == d;
        if (!seen) awaking_.push_back(d);
    }
    stack_.push_back(std::move(d));
    current_ = stack_.back().get();
}

XKDelegatePtr XKDecoder::popDelegate() {
    if (stack_.empty()) return nullptr;
    XKDelegatePtr d = std::move(stack_.back());
    stack_.pop_back();
    current_ = stack_.empty() ? nullptr : stack_.back().get();
    return d;
}

XKDelegatePtr XKDecoder::decode() {
    if (byteLength_ == 0) return root_;
    parseRoot();
    // Runs after parseRoot has accepted the whole text, in the order the delegates were first
    // pushed, so an outer delegate comes before those opened inside it. If parsing throws, none of
    // them is awakened.
    for (const auto& d : awaking_) d->awakeFromDecoder(*this);
    return root_;
}

XKDelegatePtr XKDecoder::makeDictionaryDelegate() {
    if (spareDictionaries_.empty()) return std::make_shared<XKDictionaryDelegate>();
    XKDelegatePtr d = std::move(spareDictionaries_.back());
    spareDictionaries_.pop_back();
    return d;
}

XKDelegatePtr XKDecoder::makeArrayDelegate(const platform::ClassInfo* elementClass) {
    if (spareArrays_.empty()) return std::make_shared<XKArrayDelegate>(platform::Array(), elementClass);
    XKDelegatePtr d = std::move(spareArrays_.back());
    spareArrays_.pop_back();
    // A reused delegate still carries the element class of its previous array, so it is reset for
    // the new one. The cast holds because recycle() puts nothing but exact XKArrayDelegate objects
    // in this list.
    static_cast<XKArrayDelegate*>(d.get())->reset(elementClass);
    return d;
}

// A plain container delegate nobody else holds, already emptied by its parent, is kept for reuse.
void XKDecoder::recycle(XKDelegatePtr& closed) {
    // A use count of 1 means the caller's pointer is the last one: the parent kept no reference
    // and the awaking list holds none. Anything still shared must not be reused, or a later
    // container would write into it.
    if (!closed || closed.use_count() != 1) return;
    const XKDecoderDelegate& d = *closed;
    // typeid matches the exact class, so subclasses with state of their own stay out of the pool.
    // The limit of 64 bounds what the pool retains; a delegate that is not kept is freed by its
    // owner as usual.
    if (typeid(d) == typeid(XKDictionaryDelegate)) {
        if (static_cast<XKDictionaryDelegate*>(closed.get())->isEmptied() && spareDictionaries_.size() < 64)
            spareDictionaries_.push_back(std::move(closed));
    } else if (typeid(d) == typeid(XKArrayDelegate)) {
        if (static_cast<XKArrayDelegate*>(closed.get())->isEmptied() && spareArrays_.size() < 64)
            spareArrays_.push_back(std::move(closed));
    }
}

void XKDecoder::decodingError(const std::string& message) const {
    throw XKDecodingException(message + " : file " + (filename_.empty() ? std::string("(null)") : filename_) +
                              ", line " + std::to_string(lineNumber_));
}

// --- numbers ---------------------------------------------------------------------------------

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The word must be given in lower case, as only the input side is folded. This is a prefix test,
// so text after the word does not prevent a match.
bool matchesWord(const char* p, const char* end, const char* word) {
    std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAscii(p[i]) != word[i]) return false;
    return true;
}

// Value of a decimal or hexadecimal text that from_chars found out of range: infinity when its
// magnitude is large, zero when small.
double outOfRange(const char* s, const char* e, bool hex) {
    // mag estimates the position of the first significant digit: digits before the point count up
    // from 1, zeros right after the point count down. "1e400" gives mag 1 and exponent 400, a sum
    // above zero, so infinity. "0.001e-400" gives mag -2 and a sum of -402, so zero.
    long mag = 0;
    bool seenNonZero = false, afterPoint = false;
    const char* p = s;
    for (; p < e; ++p) {
        char c = *p;
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (hex ? !isHex(c) : !isDigit(c)) break;
        if (!seenNonZero) {
            if (c != '0') {
                seenNonZero = true;
                if (!afterPoint) mag = 1;
            } else if (afterPoint) {
                --mag;
            }
        } else if (!afterPoint) {
            ++mag;
        }
    }
    long exp = 0;
    if (p < e && (lowerAscii(*p) == 'e' || lowerAscii(*p) == 'p')) {
        ++p;
        bool neg = false;
        if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
        // Growth stops once the value passes 100000000, so the largest result is about 1000000009,
        // which fits even a 32-bit long however many exponent digits are written.
        for (; p < e && isDigit(*p); ++p) exp = exp > 100000000 ? exp : exp * 10 + (*p - '0');
        if (neg) exp = -exp;
    }
    // A hexadecimal exponent is a power of two while mag counts hex digits of four bits each, so
    // it is divided by 4: "1p2000" compares as 1 + 500.
    if (hex) exp /= 4;
    return mag + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}
}  // namespace

// Returns the number of bytes read, or 0 with out set to 0 when no number starts here. Reading
// stops at the first byte that does not belong to the number, and the caller has to deal with what
// follows.
std::size_t xkParseNumber(const char* begin, const char* end, double& out) {
    out = 0;
    const char* p = begin;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) {
        neg = *p == '-';
        ++p;
    }
    // The sign stays outside the text passed to from_chars, which does not accept a leading plus.
    // It is applied to the finished value, so "-0" comes out as negative zero.
    const char* s = p;
    double value = 0;
    if (p + 1 < end && p[0] == '0' && lowerAscii(p[1]) == 'x') {
        const char* q = p + 2;
        const char* digits = q;
        std::size_t nd = 0;
        while (q < end && isHex(*q)) ++q, ++nd;
        if (q < end && *q == '.') {
            ++q;
            while (q < end && isHex(*q)) ++q, ++nd;
        }
        if (nd > 0) {
            // The exponent is taken along only when it has a digit. For "0x1p" the scan ends
            // before the p, the value is 1 and 3 bytes are reported.
            if (q < end && lowerAscii(*q) == 'p') {
                const char* r = q + 1;
                if (r < end && (*r == '+' || *r == '-')) ++r;
                if (r < end && isDigit(*r)) {
                    while (r < end && isDigit(*r)) ++r;
                    q = r;
                }
            }
            // from_chars in hex format takes no "0x" prefix, hence the start at digits rather than
            // s.
            auto res = std::from_chars(digits, q, value, std::chars_format::hex);
            if (res.ec == std::errc::result_out_of_range) value = outOfRange(digits, q, true);
            out = neg ? -value : value;
            return static_cast<std::size_t>(q - begin);
        }
        // "0x" without digits reads as 0 and stops at the x.
        out = neg ? -0.0 : 0.0;
        return static_cast<std::size_t>(p + 1 - begin);
    }
    if (p < end && !isDigit(*p) && *p != '.') {
        // "infinity" is tried before "inf", since the short word would match as well and leave
        // "inity" unread. In JSON text these words are reached only behind a minus, because
        // peekToken starts a number at '-', '.' or a digit.
        if (matchesWord(p, end, "infinity")) {
            out = neg ? -INFINITY : INFINITY;
            return static_cast<std::size_t>(p + 8 - begin);
        }
        if (matchesWord(p, end, "inf")) {
            out = neg ? -INFINITY : INFINITY;
            return static_cast<std::size_t>(p + 3 - begin);
        }
        if (matchesWord(p, end, "nan")) {
            const char* q = p + 3;
            if (q < end && *q == '(') {
                // A suffix such as "nan(abc)" is read past and its content ignored. Without the
                // closing parenthesis just the three letters are consumed.
                const char* r = q + 1;
                while (r < end && (isDigit(*r) || (lowerAscii(*r) >= 'a' && lowerAscii(*r) <= 'z') || *r == '_')) ++r;
                if (r < end && *r == ')') q = r + 1;
            }
            out = neg ? -NAN : NAN;
            return static_cast<std::size_t>(q - begin);
        }
        return 0;
    }
    // Decimal: digits [. digits] [e [sign] digits], at least one digit in the mantissa.
    const char* q = p;
    std::uint64_t mant = 0;
    std::size_t intDigits = 0;
    while (q < end && isDigit(*q)) {
        // Nineteen digits at most are accumulated, because any 19-digit number fits 64 bits and 20
        // digits may not. Further digits are counted but left out of mant, so the branches below
        // use mant only when the count is within 19.
        if (intDigits < 19) mant = mant * 10 + static_cast<std::uint64_t>(*q - '0');
        ++q;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    bool simple = true;
    if (q < end && *q == '.') {
        simple = false;
        ++q;
        while (q < end && isDigit(*q)) {
            if (intDigits + fracDigits < 19) mant = mant * 10 + static_cast<std::uint64_t>(*q - '0');
            ++q, ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0) return 0;
    long exp10 = 0;
    // An exponent counts only if a digit follows: "5e" reads as 5 with 1 byte consumed. The cap on
    // exp10 keeps it from overflowing; text with so large an exponent takes the from_chars branch,
    // which reads the digits again.
    if (q < end && lowerAscii(*q) == 'e') {
        const char* r = q + 1;
        bool expNeg = false;
        if (r < end && (*r == '+' || *r == '-')) expNeg = *r++ == '-';
        if (r < end && isDigit(*r)) {
            for (; r < end && isDigit(*r); ++r) exp10 = exp10 > 100000 ? exp10 : exp10 * 10 + (*r - '0');
            if (expNeg) exp10 = -exp10;
            q = r;
            simple = false;
        }
    }
    // Powers of ten a double holds exactly.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // mant was built as if there were no point, so the exponent drops by the number of fraction
    // digits. "12.5e3" has mant 125 and exponent 3 - 1 = 2, giving 125 * 100 = 12500; "0.25"
    // becomes 25 / 100.
    exp10 -= static_cast<long>(fracDigits);
    if (simple && intDigits <= 19) {
        value = static_cast<double>(mant);  // exact below 2^53, correctly rounded above
    } else if (intDigits + fracDigits <= 19 && mant <= (std::uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
        // An exact mantissa and an exact power of ten: one correctly rounded operation gives the
        // nearest double, as the full conversion would.
        const double m = static_cast<double>(mant);
        value = exp10 < 0 ? m / kExact[-exp10] : m * kExact[exp10];
    } else {
        auto res = std::from_chars(s, q, value, std::chars_format::general);
        // from_chars leaves value unchanged when the result is out of range, so outOfRange decides
        // between infinity and zero from the text.
        if (res.ec == std::errc::result_out_of_range) value = outOfRange(s, q, false);
        else if (res.ec != std::errc()) value = 0;
    }
    out = neg ? -value : value;
    return static_cast<std::size_t>(q - begin);
}

// --- XKJsonDecoder ---------------------------------------------------------------------------

XKJsonDecoder::XKJsonDecoder(std::string_view data, XKDelegatePtr rootDelegate) : XKDecoder(data, std::move(rootDelegate)) {}
XKJsonDecoder::XKJsonDecoder(std::string&& data, XKDelegatePtr rootDelegate) : XKDecoder(std::move(data), std::move(rootDelegate)) {}

std::unique_ptr<XKJsonDecoder> XKJsonDecoder::withContentsOfFile(const std::string& path, XKDelegatePtr rootDelegate) {
    auto d = std::make_unique<XKJsonDecoder>(readFile(path), std::move(rootDelegate));
    d->setFilename(path);
    return d;
}

std::string XKJsonDecoder::getJsonAESKey() {
    // Two interleaved tables, so the key never sits in the binary as one string.
    static const char a[33] = "7Qe2m9XcTa4LrZp1Wn6Ks3Hd8Vg5Jb0F";
    static const char b[33] = "kR3vN8yP1tC6wM0qB5xL9sD2hG7fJ4zA";
    std::string key;
    key.reserve(64);
    for (int i = 0; i < 32; ++i) {
        key += a[i];
        key += b[i];
    }
    return key;
}

std::string XKJsonDecoder::tokenName(std::int32_t token) {
    switch (token) {
        case kTokenEOF: return "EOF";
        case kTokenString: return "string";
        case kTokenNumber: return "number";
        // Punctuation tokens are their own character codes, as peekToken returns the byte itself,
        // so one case names them all.
        case ',': case ':': case '[': case ']': case '{': case '}': return std::string(1, static_cast<char>(token));
        case kTokenFalse: return "false";
        case kTokenNull: return "null";
        case kTokenTrue: return "true";
        case kTokenBad: return "bad token";
        default: return "unknown token";
    }
}

// Skips white space and comments, then classifies the next token without consuming it: position_
// rests on the token's first byte and the result is cached. A second call therefore costs nothing,
// but the cache goes stale if position_ is moved without clearing currentToken_.
std::int32_t XKJsonDecoder::peekToken() {
    if (currentToken_ != kTokenNone) return currentToken_;
    const char* b = bytes_;
    const std::uint32_t len = byteLength_;
    for (;;) {
        if (position_ >= len) return currentToken_ = kTokenEOF;
        const char c = b[position_];
        switch (c) {
            case ' ': case '\t': case '\f': case '\r': ++position_; continue;
            case '\n': ++position_; ++lineNumber_; continue;
            case '"': return currentToken_ = kTokenString;
            case '-': case '.': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': return currentToken_ = kTokenNumber;
            case ',': case ':': case '[': case ']': case '{': case '}': return currentToken_ = c;
            case 'f':
                // position_ is below len here, so the unsigned subtraction cannot wrap, and
                // testing the length first keeps memcmp inside the data. Only the letters are
                // compared; with "falsey" the y is reported when the next token is read.
                if (len - position_ < 5 || std::memcmp(b + position_, "false", 5) != 0) decodingError("Badly-formed 'false' token");
                return currentToken_ = kTokenFalse;
            case 'n':
                if (len - position_ < 4 || std::memcmp(b + position_, "null", 4) != 0) decodingError("Badly-formed 'null' token");
                return currentToken_ = kTokenNull;
            case 't':
                if (len - position_ < 4 || std::memcmp(b + position_, "true", 4) != 0) decodingError("Badly-formed 'true' token");
                return currentToken_ = kTokenTrue;
            case '/': {
                if (position_ + 1 >= len) decodingError("Badly-formed comment");
                const char n = b[position_ + 1];
                if (n == '/') {
                    position_ += 2;
                    while (position_ < len && b[position_] != '\n') ++position_;
                    if (position_ < len) {
                        ++position_;
                        ++lineNumber_;
                    }
                    continue;
                }
                if (n == '*') {
                    position_ += 2;
                    for (;;) {
                        if (position_ + 1 >= len) {
                            // An unclosed comment is scanned two bytes at a time, so the last byte
                            // has not been looked at yet. A line feed there is still counted, to
                            // make the line in the error message right.
                            if (position_ < len && b[position_] == '\n') ++lineNumber_;
                            position_ = len;
                            decodingError("Badly-formed comment");
                        }
                        if (b[position_] == '*' && b[position_ + 1] == '/') {
                            position_ += 2;
                            break;
                        }
                        if (b[position_] == '\n') ++lineNumber_;
                        ++position_;
                    }
                    continue;
                }
                decodingError("Badly-formed comment");
            }
            default: {
                char msg[32];
                std::snprintf(msg, sizeof msg, "Unexpected token %c", c);
                decodingError(msg);
            }
        }
    }
}

// Consumes as much as the token's kind allows: a whole keyword, one punctuation byte, or just the
// opening quote of a string. A number is not advanced over, because its length is known only after
// xkParseNumber has run. At the end of the data the step of 1 is clamped back.
std::int32_t XKJsonDecoder::nextToken() {
    std::int32_t t = peekToken();
    currentToken_ = kTokenNone;
    switch (t) {
        case kTokenFalse: position_ += 5; break;
        case kTokenTrue: case kTokenNull: position_ += 4; break;
        case kTokenNumber: break;
        default: position_ += 1; break;
    }
    if (position_ > byteLength_) position_ = byteLength_;
    return t;
}

void XKJsonDecoder::expectToken(std::int32_t expected) { expectToken(expected, nextToken()); }

// Takes a token that was already consumed, which lets the member loops test for ',' and then check
// the same token as the closing bracket.
void XKJsonDecoder::expectToken(std::int32_t expected, std::int32_t found) {
    if (expected != found) decodingError("Expected '" + tokenName(expected) + "', found '" + tokenName(found) + "'");
}

void XKJsonDecoder::enter() {
    // Each nested container recurses through parseValueForKey, so the limit turns overly deep
    // input into a decoding error instead of exhausting the call stack.
    if (++depth_ > maxDepth_) decodingError("Nesting deeper than " + std::to_string(maxDepth_) + " levels");
}

void XKJsonDecoder::parseRoot() {
    const XKPropertyKey rootKey;
    std::int32_t t = peekToken();
    if (t == '[') {
        parseArrayForKey(rootKey, true);
    } else if (t == '{') {
        parseObjectForKey(rootKey, true);
    } else {
        char msg[48];
        std::snprintf(msg, sizeof msg, "Expected object or array, found %c", static_cast<char>(t & 0xff));
        decodingError(msg);
    }
    // Apart from white space and comments, nothing may follow the root container.
    expectToken(kTokenEOF);
}

// Recognizes the type only as the first member of an object. On any other first token nothing is
// consumed and the object is read as usual. The pattern with its two quotes is 15 bytes, and more
// than 15 must remain before the comparison. The type name is taken as written, with no escape
// decoding.
std::optional<std::string_view> XKJsonDecoder::parseExplicitType() {
    if (peekToken() != kTokenString) return std::nullopt;
    static constexpr char kPattern[] = "\"_explicitType\"";
    if (byteLength_ - position_ <= 15 || std::memcmp(bytes_ + position_, kPattern, 15) != 0) return std::nullopt;
    position_ += 15;
    currentToken_ = kTokenNone;
    expectToken(':');
    expectToken(kTokenString);
    const std::uint32_t start = position_;
    while (position_ < byteLength_ && bytes_[position_] != '"') {
        if (bytes_[position_] == '\n') ++lineNumber_;
        ++position_;
    }
    if (position_ >= byteLength_) decodingError("Unexpected end of data encountered");
    std::string_view written(bytes_ + start, position_ - start);
    std::string_view mapped;
    // The object's own delegate does not exist yet, since its class is what is being read here, so
    // the enclosing delegate is asked.
    if (current_) {
        mapped = current_->nameForExplicitTypeName(written);
    } else {
        mapped = XKClassDescriptor::sharedClassNameForEncodedClassName(written);
    }
    expectToken(kTokenString);  // the closing quote
    if (peekToken() == ',') nextToken();
    return mapped;
}

void XKJsonDecoder::parseObjectForKey(const XKPropertyKey& key, bool isRoot) {
    enter();
    peekToken();
    const std::uint32_t brace = position_;
    expectToken('{');
    XKPropertyKey k = key;
    // An explicit type inside the object replaces a class name given in the key. The copy k, not
    // key, goes to all the callbacks below, so they agree on the class.
    if (auto type = parseExplicitType()) k.className = *type;
    // The open callbacks see the decoder on the object's '{' (loaders keep the object's own text
    // from there); reading resumes where it stood.
    const std::uint32_t resume = position_;
    // A cached token may already belong to the resume position, so position_ must be restored
    // before the next peekToken or nextToken. lineNumber_ is not wound back: the open callbacks
    // see the line reached after the type member.
    position_ = brace;

    XKDecoderDelegate* enclosing = current_;
    XKDelegatePtr n;
    if (isRoot) {
        if (!root_) {
            XKDelegatePtr made = xkCreateRootObjectDelegate(k.hasClassName() ? k.className : std::string_view());
            root_ = made;
            pushDelegate(std::move(made));
        }
        n = current_->decoderWillOpenRootObject(*this);
    } else {
        // A null answer pushes nothing, so current_ stays the enclosing delegate and receives the
        // members itself; pushed records this so that the pop is left out too. When the enclosing
        // delegate is null as well, the object is parsed without any callback.
        n = enclosing ? enclosing->willOpenObjectForKey(*this, k) : nullptr;
    }
    const bool pushed = n != nullptr;
    if (pushed) pushDelegate(std::move(n));
    else platform::logInfo("NULL returned for newDelegate");

    if (current_) current_->didOpenObjectForKey(*this, k);
    position_ = resume;
    if (peekToken() == '}') {
        nextToken();
    } else {
        std::int32_t t;
        do {
            parseKeyValuePair();
            t = nextToken();
        } while (t == ',');
        expectToken('}', t);
    }
    // The object's own delegate hears of the end before the pop, the enclosing one after it,
    // together with the closed delegate. Recycling has to come last, because only then is it known
    // whether the enclosing delegate kept a reference.
    if (current_) current_->willCloseObjectForKey(*this, k);
    XKDelegatePtr closed = pushed ? popDelegate() : nullptr;
    if (current_) {
        if (isRoot) current_->didCloseRootObject(*this, closed);
        else current_->didCloseObject(*this, closed, k);
    }
    if (!isRoot) recycle(closed);
    leave();
}

void XKJsonDecoder::parseArrayForKey(const XKPropertyKey& key, bool isRoot) {
    enter();
    XKDecoderDelegate* enclosing = current_;
    XKDelegatePtr a;
    if (isRoot) {
        if (!root_) {
            XKDelegatePtr made = xkCreateArrayDelegate();
            root_ = made;
            pushDelegate(std::move(made));
        }
        a = current_->decoderWillOpenRootArray(*this);
    } else {
        a = enclosing ? enclosing->willOpenArrayForKey(*this, key) : nullptr;
    }
    const bool pushed = a != nullptr;
    if (pushed) pushDelegate(std::move(a));
    else platform::logInfo("NULL returned for newDelegate");

    // Called before '[' is consumed, so the callback finds the decoder on the bracket, as the open
    // callbacks of an object find it on the brace.
    if (current_) current_->didOpenArrayForKey(*this, key);
    expectToken('[');
    if (peekToken() == ']') {
        nextToken();
    } else {
        std::int32_t t;
        do {
            // Elements have no names, so each gets the array's own key: for "sizes": [1, 2] the
            // delegate receives two numbers, both under the key sizes.
            parseValueForKey(key);
            t = nextToken();
        } while (t == ',');
        expectToken(']', t);
    }
    if (current_) current_->willCloseArrayForKey(*this, key);
    XKDelegatePtr closed = pushed ? popDelegate() : nullptr;
    if (current_) {
        if (isRoot) current_->didCloseRootArray(*this, closed);
        else current_->didCloseArray(*this, closed, key);
    }
    if (!isRoot) recycle(closed);
    leave();
}

using xkjson::isCSpace;
using xkjson::trimTrailing;

void XKJsonDecoder::parseKeyValuePair() {
    // Names are pooled and looked up as C strings by the typed records, where a NUL would cut the
    // name short (or leave it unfindable): such a member is refused and its value read past unseen.
    auto skipsMemberWithNul = [this](std::string_view name) {
        if (name.find('\0') == std::string_view::npos) return false;
        platform::logWarning("A member name holding a NUL byte was refused (line %u); its value is skipped",
                             static_cast<unsigned>(lineNumber_));
        // With a null delegate on top the value is still parsed in full, keeping position, line
        // count and syntax checks intact, but no callback fires. The pop makes the former delegate
        // current again.
        pushDelegate(nullptr);
        parseValueForKey(XKPropertyKey{});
        popDelegate();
        return true;
    };
    expectToken(kTokenString);
    const char* b = bytes_;
    enum Seg { Name, Type, Parent, Flag } seg = Name;
    std::string_view name, type, parent;
    // Up to 16 flags without allocating; left uninitialised, as most keys have none.
    union FlagStore {
        FlagStore() {}
        std::string_view slot[16];
    } flagStore;
    std::span<std::string_view, 16> inlineFlags(flagStore.slot);
    std::vector<std::string_view> moreFlags;
    std::size_t flagCount = 0;
    auto finish = [&](std::uint32_t from, std::uint32_t to) {
        std::string_view s = trimTrailing(b + from, b + to);
        switch (seg) {
            case Name: name = s; break;
            case Type: type = s; break;
            case Parent: parent = s; break;
            case Flag:
                if (flagCount < inlineFlags.size()) {
                    new (&inlineFlags[flagCount]) std::string_view(s);
                } else {
                    // The 17th flag moves collection to the vector: the 16 inline ones are copied
                    // first, so moreFlags holds the complete list in order and key.flags can point
                    // at one contiguous range.
                    if (moreFlags.empty()) moreFlags.assign(inlineFlags.begin(), inlineFlags.end());
                    moreFlags.push_back(s);
                }
                ++flagCount;
                break;
        }
    };
    // Bytes that end a run of plain key text: the quote, the dividers and the line feed.
    static const auto kStops = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '#', ':', ',', '\n'}) t[c] = true;
        return t;
    }();
    std::uint32_t segStart = position_;
    // The common key: plain text up to the closing quote.
    while (position_ < byteLength_ && !kStops[static_cast<unsigned char>(b[position_])]) ++position_;
    // If the scan stopped at anything but the quote, segStart and position_ are left as they are
    // and the general loop below goes on from there.
    if (position_ < byteLength_ && b[position_] == '"') {
        name = trimTrailing(b + segStart, b + position_);
        ++position_;
        expectToken(':');
        XKPropertyKey key;
        std::string_view written = name;
        if (!written.empty() && written.back() == ']') {
            std::size_t open = written.rfind('[');
            if (open != std::string_view::npos) {
                // "items[3]" gives the index text "3" and the name "items". The index is cut off
                // before the name is mapped, so the property maps see the bare name.
                key.elementIndex = written.substr(open + 1, written.size() - open - 2);
                written = written.substr(0, open);
            }
        }
        if (skipsMemberWithNul(written)) return;
        key.name = current_ ? current_->keyNameForEncodedName(written) : written;
        parseValueForKey(key);
        return;
    }
    for (;;) {
        while (position_ < byteLength_ && !kStops[static_cast<unsigned char>(b[position_])]) ++position_;
        if (position_ >= byteLength_) decodingError("Unexpected end of data encountered");
        const char c = b[position_];
        if (c == '"') break;
        if (c == '#' || c == ':' || c == ',') {
            finish(segStart, position_);
            // A divider names the segment that follows it, so "title#Label:header,bold" gives name
            // title, type Label, parent header and one flag, bold. Segments may come in any order
            // after the name; a repeated type or parent replaces the earlier one, while flags add
            // up.
            seg = c == '#' ? Type : c == ':' ? Parent : Flag;
            ++position_;
            while (position_ < byteLength_ && isCSpace(b[position_])) {
                if (b[position_] == '\n') ++lineNumber_;
                ++position_;
            }
            segStart = position_;
            continue;
        }
        if (c == '\n') ++lineNumber_;
        ++position_;
    }
    finish(segStart, position_);
    ++position_;  // closing quote
    expectToken(':');

    XKPropertyKey key;
    std::string_view written = name;
    if (!written.empty() && written.back() == ']') {
        std::size_t open = written.rfind('[');
        if (open != std::string_view::npos) {
            key.elementIndex = written.substr(open + 1, written.size() - open - 2);
            written = written.substr(0, open);
        }
    }
    // Each refusal consumes the member's value, so at most one may happen. The short-circuiting ||
    // stops at the first name refused, and the return keeps the value from being parsed a second
    // time.
    if (skipsMemberWithNul(written) || skipsMemberWithNul(type) || skipsMemberWithNul(parent)) return;
    key.name = current_ ? current_->keyNameForEncodedName(written) : written;
    // A default string_view has a null data pointer, so this asks whether the segment was written
    // at all, not whether it has any text.
    if (type.data()) key.className = type;
    if (parent.data()) key.parentName = parent;
    // The flags refer to storage local to this call, valid just while parseValueForKey runs. A
    // delegate that wants them later has to copy them.
    if (flagCount > inlineFlags.size()) key.flags = std::span<const std::string_view>(moreFlags);
    else key.flags = std::span<const std::string_view>(inlineFlags.data(), flagCount);
    parseValueForKey(key);
}

void XKJsonDecoder::parseValueForKey(const XKPropertyKey& key) {
    const std::int32_t t = peekToken();
    switch (t) {
        case kTokenString: parseStringForKey(key); return;
        case kTokenNumber: parseNumberForKey(key); return;
        case kTokenTrue:
        case kTokenFalse:
            nextToken();
            if (current_) current_->didParseBooleanValue(*this, t == kTokenTrue, key);
            return;
        case kTokenNull:
            nextToken();
            if (current_) current_->didParseNullValueForKey(*this, key);
            return;
        case '{': parseObjectForKey(key, false); return;
        case '[': parseArrayForKey(key, false); return;
        default: decodingError("Unexpected token encountered: " + tokenName(t));
    }
}

void XKJsonDecoder::parseNumberForKey(const XKPropertyKey& key) {
    // The number was peeked but not consumed, so the cached token is dropped before position_
    // moves. If no number can be read, as for a lone '-', the delegate gets 0 and position_ stays;
    // the caller's loop then meets a number where it expects ',' or a closing bracket and throws.
    currentToken_ = kTokenNone;
    double value = 0;
    std::size_t n = xkParseNumber(bytes_ + position_, bytes_ + byteLength_, value);
    position_ += static_cast<std::uint32_t>(n);
    if (current_) current_->didParseNumberValue(*this, value, key);
}

void XKJsonDecoder::parseStringForKey(const XKPropertyKey& key) {
    expectToken(kTokenString);
    const char* b = bytes_;
    const std::uint32_t len = byteLength_;
    // Only a '$' directly after the opening quote makes a variable. parseVariableForKey stops on
    // the closing quote, which is then consumed as a string token because that token stands for a
    // single quote byte.
    if (useConfigurationSemantics_ && position_ < len && b[position_] == '$') {
        parseVariableForKey(key);
        expectToken(kTokenString);
        return;
    }
    const std::uint32_t start = position_;
    std::uint32_t pos = position_;
    std::uint32_t segStart = pos;
    bool buffered = false;
    // Copies the raw run since segStart into buffer_, clearing it the first time. A string without
    // escapes or malformed bytes never gets here and is delivered as a view of the input, with no
    // copy.
    auto flush = [&](std::uint32_t to) {
        if (!buffered) {
            buffer_.clear();
            buffered = true;
        }
        buffer_.append(b + segStart, to - segStart);
    };
    auto readUnit = [&](std::uint32_t at) -> int {  // four hex digits at `at`, or -1
        if (len - at < 4) {
            position_ = len;
            decodingError("Unexpected end of data encountered");
        }
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = platform::hexDigitValue(b[at + i]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    for (;;) {
        // Plain ASCII runs are the common case.
        while (pos < len) {
            const unsigned char c = static_cast<unsigned char>(b[pos]);
            if (c == '"' || c == '\\' || c >= 0x80) break;
            ++pos;
        }
        if (pos >= len) {
            position_ = len;
            decodingError("Unexpected end of data encountered");
        }
        const unsigned char c = static_cast<unsigned char>(b[pos]);
        if (c == '"') break;
        if (c >= 0x80) {
            std::size_t n = xkjson::utf8Sequence(reinterpret_cast<const unsigned char*>(b + pos), reinterpret_cast<const unsigned char*>(b + len));
            if (n) {
                pos += static_cast<std::uint32_t>(n);
            } else {
                flush(pos);
                buffer_ += xkjson::kReplacement;
                // Just one malformed byte is replaced, and checking starts again at the next, so a
                // valid sequence after it is preserved.
                segStart = ++pos;
            }
            continue;
        }
        // Backslash escape.
        flush(pos);
        if (pos + 1 >= len) {
            position_ = len;
            decodingError("Unexpected end of data encountered");
        }
        const char e = b[pos + 1];
        pos += 2;
        switch (e) {
            case 'b': buffer_ += '\b'; break;
            case 'f': buffer_ += '\f'; break;
            case 'n': buffer_ += '\n'; ++lineNumber_; break;
            case 'r': buffer_ += '\r'; break;
            case 't': buffer_ += '\t'; break;
            case 'u': {
                int unit = readUnit(pos);
                if (unit < 0) {
                    position_ = pos;
                    decodingError("Badly-formed \\u escape");
                }
                pos += 4;
                int low = -1;
                if (unit >= 0xD800 && unit <= 0xDBFF && len - pos >= 6 && b[pos] == '\\' && b[pos + 1] == 'u') low = readUnit(pos + 2);
                bool paired = false;
                platform::appendUtf8(buffer_, xkjson::escapedCodePoint(unit, low, paired));
                if (paired) pos += 6;
                break;
            }
            default:
                if (static_cast<unsigned char>(e) >= 0x80) {
                    pos -= 1;  // the escaped byte starts a sequence of its own: check it as text
                } else {
                    // Covers the quote, the backslash and the slash, and also unknown escapes,
                    // which yield the character itself: \q becomes q.
                    buffer_ += e;
                }
                break;
        }
        segStart = pos;
    }
    position_ = pos + 1;  // past the closing quote
    currentToken_ = kTokenNone;
    std::string_view value;
    if (buffered) {
        buffer_.append(b + segStart, pos - segStart);
        value = buffer_;
    } else {
        value = std::string_view(b + start, pos - start);
    }
    // The view points into the input or into buffer_, which the next string with an escape
    // overwrites, so a delegate that keeps the text must copy it.
    if (current_) current_->didParseStringValue(*this, value, key);
}

// Walks a dotted path from the root's value as it stands at this moment. For "$a.b.c" the scope
// moves to a, then to b, and the delegate is given the name c with b as its scope, so looking up
// the final value is left to the delegate.
void XKJsonDecoder::parseVariableForKey(const XKPropertyKey& key) {
    ++position_;  // '$'
    const std::uint32_t start = position_;
    while (position_ < byteLength_ && bytes_[position_] != '"') ++position_;
    if (position_ >= byteLength_) decodingError("Unexpected end of data encountered");
    std::string_view path(bytes_ + start, position_ - start);
    platform::Value scope = root_ ? root_->decodedValue() : platform::Value();
    for (;;) {
        std::size_t dot = path.find('.');
        std::string_view segment = path.substr(0, dot);
        std::string_view name = xkVariableKeyName(scope, segment);
        if (dot == std::string_view::npos) {
            if (current_) current_->didParseVariableName(*this, name, scope, key);
            return;
        }
        scope = xkVariableValue(scope, name);
        path.remove_prefix(dot + 1);
    }
}
