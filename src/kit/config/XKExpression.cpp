/*
 * Turns a short expression text into a tree of nodes and evaluates it against a context value, a
 * dictionary or an object. The text is parsed on the first evaluation by recursive descent over a
 * scanner with one token of lookahead, and the tree is kept. Nodes compute the reading asked of
 * them (truth, integer, float or text), and a missing operand reads as zero, false or empty.
 * Variables go back through their expression to the context, which is set just for the length of
 * one evaluation. Assignments write to that context, so evaluating can change it. Expressions with
 * the same text are shared through a table that does not own them.
 */
#include "kit/config/XKExpression.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Value;
using namespace xkexpr;

PLATFORM_CLASS_IMPL(XKExpressionNode, platform::Object)
PLATFORM_CLASS_IMPL(XKExpression, XKExpressionNode)

std::string XKExpressionNode::description() const {
    std::string s;
    appendDescriptionToString(s);
    return s;
}

// --- readings of values --------------------------------------------------------------------------

namespace xkexpr {

// Two-character operators carry the first character in the high byte and the second in the low
// one: 0x3C3D is '<' and '=', shown as "<=".
std::string tokenName(std::int32_t token) {
    switch (token) {
        case kEnd: return "END";
        case kString: return "'literal'";
        case kInteger: return "##";
        case kDecimal: return "#.#";
        case kIdentifier: return "id";
        default: break;
    }
    // strchr also finds the terminating zero, so zero tokens, and zero bytes in the pair below,
    // have to be excluded first.
    if (token > 0 && token < 128 && std::strchr("!%()*+-./<=>&|", token)) return std::string(1, static_cast<char>(token));
    if (token >= 256 && token < 0x10000 && (token & 0xFF) != 0) {
        char a = static_cast<char>(token >> 8), b = static_cast<char>(token & 0xFF);
        if (std::strchr("!%*+-/<=>&|", a) && std::strchr("=&|", b)) return std::string{a, b};
    }
    return "???";
}

// Casting a float outside the integer's range is undefined in C++, so the ends are clamped and
// not-a-number becomes 0. The upper bound is 2^31 because the largest int32 has no exact float.
// Values inside lose their fraction toward zero: -3.9 gives -3.
std::int32_t truncate(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

namespace {
// The leading integer of a text: blanks, a sign, digits; saturating.
std::int32_t leadingInt(std::string_view s) {
    // Reading stops at the first character that does not fit, so " -12px" gives -12 and "px" gives
    // 0.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        // Clamping at each digit keeps the 64-bit sum from overflowing however long the text is.
        // The clamp is one above the int32 maximum so that "-2147483648" keeps its value; the
        // positive side is trimmed after the sign is applied.
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (neg) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}
// A text read as a truth value: blanks, a sign, zeros, then Y, y, T, t or a digit 1 to 9.
bool textBool(std::string_view s) {
    // "007" and "true" are true, "no" and "-0" are false. "0.5" is false too, because the
    // character after the zeros is a point.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
}  // namespace

// A number is true when it is not zero, so the double 0.5 is true. Null, dictionaries and objects
// are false.
bool boolOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool: return v.boolValue();
        case Value::Kind::Integer: return v.doubleValue() != 0;
        case Value::Kind::Double: return v.doubleValue() != 0.0;
        case Value::Kind::String: return textBool(v.string());
        default: return false;
    }
}
// Text gives just its leading integer, so "12.9" reads as 12. Kinds with no numeric reading give
// 0.
std::int32_t intOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool: return v.boolValue() ? 1 : 0;
        case Value::Kind::Integer: return xk::saturate<std::int32_t>(v.doubleValue());
        case Value::Kind::Double: return xk::saturate<std::int32_t>(v.doubleValue());
        case Value::Kind::String: return leadingInt(v.string());
        default: return 0;
    }
}
float floatOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool: return v.boolValue() ? 1.0f : 0.0f;
        case Value::Kind::Integer: return v.as<float>().value_or(0);
        case Value::Kind::Double: return static_cast<float>(v.doubleValue());
        case Value::Kind::String: return static_cast<float>(xk::decimalPrefixValue(v.string()));
        default: return 0;
    }
}
// Looks up one member by a single key, not a path. A missing key, a null object and an unknown
// member all give the null value, which the readings above turn into false or 0.
Value memberValue(const Value& scope, std::string_view key) {
    if (scope.isDictionary()) {
        const Value* v = scope.dictionary().find(key);
        return v ? *v : Value();
    }
    if (!scope.isObject() || !scope.object()) return {};
    const auto& obj = *scope.object();
    auto* desc = XKClassDescriptor::classDescriptorForClass(&obj.classInfo());
    // Object members are found by their encoded names, the same spelling that configuration files
    // use.
    const XKPropertyDescriptor* p = desc->propertyDescriptorForKeyName(desc->sharedKeyNameForEncodedName(key));
    if (!p) return {};
    try {
        return p->valueForOwner(obj);
    } catch (const XKCodingException&) {
        // A member that the coding cannot express as a value counts as absent, so evaluation goes
        // on.
        return {};
    }
}

// Truth values become "1" and "0", not words, so a variable holding true has the text "1".
std::string textOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return {};
        case Value::Kind::String: return v.string();
        case Value::Kind::Bool: return v.boolValue() ? "1" : "0";
        default: return v.description();
    }
}

}  // namespace xkexpr

namespace {
std::string formatFloat(float f) {
    // "%f" writes six decimals, so 2.5 becomes "2.500000". The largest float needs 39 digits
    // before the point, which with sign and decimals still fits the buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
    return buf;
}

// The remainder of the two integer readings with the sign of the left side; by zero there is no
// remainder (not-a-number, as floating division by zero gives).
float remainderOf(std::int32_t a, std::int32_t b) {
    if (b == 0) return std::numeric_limits<float>::quiet_NaN();
    if (b == -1) return 0.0f;  // INT32_MIN % -1 overflows in C++
    // C++ division truncates toward zero, so -7 % 3 is -1 and 7 % -3 is 1.
    return static_cast<float>(a % b);
}
// True just for a quoted literal in the expression, not for a variable that happens to hold text;
// a missing node gives false.
bool isStringLiteral(const XKExpressionNodePtr& n) { return dynamic_cast<const XKStringNode*>(n.get()) != nullptr; }
}  // namespace

// --- literal nodes -----------------------------------------------------------------------------

std::int32_t XKFloatNode::integerValue() const { return truncate(v_); }
std::string XKFloatNode::stringValue() const { return formatFloat(v_); }
// Literals use the same conversions as context values, so '12' counts as a number exactly as a
// variable holding that text does.
bool XKStringNode::boolValue() const { return boolOf(Value(v_)); }
std::int32_t XKStringNode::integerValue() const { return intOf(Value(v_)); }
float XKStringNode::floatValue() const { return floatOf(Value(v_)); }

// --- variables ---------------------------------------------------------------------------------

Value XKVariableNode::value() const { return expression_ ? expression_->valueForVariable(name_) : Value(); }
// Each reading looks the variable up again, so it sees what an assignment stored earlier in the
// same evaluation.
bool XKVariableNode::boolValue() const { return boolOf(value()); }
std::int32_t XKVariableNode::integerValue() const { return intOf(value()); }
float XKVariableNode::floatValue() const { return floatOf(value()); }
std::string XKVariableNode::stringValue() const { return textOf(value()); }
// Answered without a lookup, even when the context holds text or nothing under the name.
bool XKVariableNode::isNumericValue() const { return true; }
void XKVariableNode::setValue(const Value& v) const {
    if (expression_) expression_->setValueForVariable(v, name_);
}

// --- operators ---------------------------------------------------------------------------------

void XKBinaryExpressionNode::appendDescriptionToString(std::string& s) const {
    // Each binary node adds its own parentheses, so the description shows how the parser grouped
    // the operands.
    s += "(";
    if (left_) left_->appendDescriptionToString(s);
    s += " " + tokenName(op_) + " ";
    if (right_) right_->appendDescriptionToString(s);
    s += ")";
}

// The right side is evaluated only when the left does not decide the result, so an assignment in
// it may not happen: with a false, a && (b = 1) leaves b alone.
bool XKLogicalExpressionNode::boolValue() const {
    bool l = left_ && left_->boolValue();
    if (op_ == two('&', '&')) return l && right_ && right_->boolValue();
    return l || (right_ && right_->boolValue());
}

bool XKRelationalExpressionNode::boolValue() const {
    // Equality with a quoted literal on either side compares texts exactly. The remaining cases go
    // on to the float readings below.
    if (op_ == two('=', '=') && (isStringLiteral(left_) || isStringLiteral(right_))) {
        std::string a = left_ ? left_->stringValue() : std::string();
        std::string b = right_ ? right_->stringValue() : std::string();
        return a == b;
    }
    // Both sides are narrowed to float, which is exact for integers up to 2^24: 16777217 ==
    // 16777216 holds here.
    float a = left_ ? left_->floatValue() : 0.0f;
    float b = right_ ? right_->floatValue() : 0.0f;
    switch (op_) {
        case '<': return a < b;
        case '>': return a > b;
        case two('<', '='): return a <= b;
        case two('>', '='): return a >= b;
        case two('=', '='): return a == b;
        case two('!', '='): return a != b;
        default: return false;
    }
}

float XKArithmeticExpressionNode::floatValue() const {
    // The remainder works on integer readings, so 7.9 % 3 is 7 % 3, which is 1. It returns before
    // the float readings, so no side is evaluated twice.
    if (op_ == '%') return remainderOf(left_ ? left_->integerValue() : 0, right_ ? right_->integerValue() : 0);
    float a = left_ ? left_->floatValue() : 0.0f;
    float b = right_ ? right_->floatValue() : 0.0f;
    switch (op_) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        // Division by zero follows floating point and gives an infinity or not-a-number; the
        // integer reading then clamps it or makes it 0.
        case '/': return a / b;
        default: return 0;
    }
}
// The calculation is done in float and cut afterwards, so 7 / 2 reads as 3.
std::int32_t XKArithmeticExpressionNode::integerValue() const { return truncate(floatValue()); }
std::string XKArithmeticExpressionNode::stringValue() const { return formatFloat(floatValue()); }

float XKAssignmentNode::floatValue() const {
    // Each side is evaluated once: a side may assign too, and nested assignments would otherwise
    // repeat (and double the work) at every level.
    float result = 0;
    // The divisor is read once, before the left side, and kept for the zero test after the
    // calculation.
    if (op_ == two('%', '=')) {
        const std::int32_t divisor = right_ ? right_->integerValue() : 0;
        result = remainderOf(left_ ? left_->integerValue() : 0, divisor);
        // Nothing to store for a remainder by zero: the variable keeps its value.
        if (divisor == 0) return result;
    } else {
        // The right side goes first, so the left sees its assignments: with x at 5 in a
        // dictionary, x += (x = 2) stores 2, then adds 2 to it and ends at 4.
        float b = right_ ? right_->floatValue() : 0.0f;
        float a = 0;
        // Plain assignment does not read its left side, so the variable need not exist yet.
        if (op_ != '=') a = left_ ? left_->floatValue() : 0.0f;
        switch (op_) {
            case '=': result = b; break;
            case two('+', '='): result = a + b; break;
            case two('-', '='): result = a - b; break;
            case two('*', '='): result = a * b; break;
            case two('/', '='): result = a / b; break;
            default: return 0;
        }
    }
    // Only a variable can take the value; any other left side just computes it.
    if (auto* var = dynamic_cast<const XKVariableNode*>(left_.get())) var->setFloatValue(result);
    // The stored number is also the node's value, so (x = 3) + 1 sets x to 3 and gives 4.
    return result;
}

float XKUnarySignNode::floatValue() const {
    float v = operand_ ? operand_->floatValue() : 0.0f;
    return op_ == '-' ? -v : v;
}
std::int32_t XKUnarySignNode::integerValue() const { return truncate(floatValue()); }
std::string XKUnarySignNode::stringValue() const { return formatFloat(floatValue()); }
void XKUnarySignNode::appendDescriptionToString(std::string& s) const {
    s += tokenName(op_);
    if (operand_) operand_->appendDescriptionToString(s);
}

// A missing operand counts as false, so its negation is true.
bool XKUnaryNotNode::boolValue() const { return !(operand_ && operand_->boolValue()); }
void XKUnaryNotNode::appendDescriptionToString(std::string& s) const {
    s += "!";
    if (operand_) operand_->appendDescriptionToString(s);
}

// --- parser ------------------------------------------------------------------------------------

XKExpressionParser::XKExpressionParser(const XKExpression& expression)
    : expression_(expression), text_(expression.expressionString()) {}

// Returns null both for a refused text and for one with no usable expression; a filled failure_
// tells the two apart. Reading ends after one complete expression, so "1 2" gives the tree for 1.
XKExpressionNodePtr XKExpressionParser::parseExpression() {
    if (text_.size() > kMaxLength) {
        failure_ = "it is " + std::to_string(text_.size()) + " characters long, more than " + std::to_string(kMaxLength);
        return nullptr;
    }
    auto root = parseAssignmentExpression();
    if (!failure_.empty()) return nullptr;  // the partial tree goes with the parser's stack
    return root;
}

bool XKExpressionParser::Level::tooDeep() const {
    // A recorded failure makes this true at any depth, so each rule entered afterwards returns at
    // once and the recursion unwinds. One pair of parentheses passes through seven rules, each
    // holding a Level, so the limit allows far fewer nested parentheses than its number.
    if (p.depth_ <= kMaxDepth) return !p.failure_.empty();
    // Just the first reason is kept, for the log.
    if (p.failure_.empty()) p.failure_ = "it nests more than " + std::to_string(kMaxDepth) + " levels deep";
    return true;
}

// Moves next_ past one token and returns its code. The content of a literal or name goes to
// stringValue_, intValue_ or floatValue_ and holds until a later scan overwrites it.
std::int32_t XKExpressionParser::scanToken() {
    // Every read is bounded by the text's length: an unterminated literal or parenthesis ends there.
    auto at = [this](std::size_t i) -> char { return i < text_.size() ? text_[i] : '\0'; };
    while (next_ < text_.size() && (text_[next_] == '\t' || text_[next_] == '\n' || text_[next_] == '\r' || text_[next_] == ' '))
        ++next_;
    if (next_ >= text_.size()) return kEnd;
    char c = text_[next_];
    switch (c) {
        case '!': case '%': case '*': case '+': case '-': case '/': case '<': case '=': case '>':
            // The longer operator wins, so "a<=b" gives one token and not '<' followed by '='.
            if (at(next_ + 1) == '=') {
                next_ += 2;
                return two(c, '=');
            }
            ++next_;
            return c;
        case '(': case ')': case '.':
            ++next_;
            return c;
        // A single '&' or '|' is a token of its own, but no parsing rule takes it, so an
        // expression ends in front of it.
        case '&': case '|':
            if (at(next_ + 1) == c) {
                next_ += 2;
                return two(c, c);
            }
            ++next_;
            return c;
        case '\'': {
            ++next_;
            // A literal has no escapes: it runs to the next quote, the end of the text or 126
            // characters, whichever comes first.
            std::size_t start = next_;
            while (next_ < text_.size() && text_[next_] != '\'' && next_ - start < 126) ++next_;
            stringValue_.assign(text_.substr(start, next_ - start));
            if (next_ < text_.size() && text_[next_] == '\'') ++next_;
            return kString;
        }
        default: break;
    }
    if (c >= '0' && c <= '9') {
        std::uint32_t v = 0;  // wraps on overflow, as a signed 32-bit accumulator would
        while (next_ < text_.size() && text_[next_] >= '0' && text_[next_] <= '9')
            v = v * 10u + static_cast<std::uint32_t>(text_[next_++] - '0');
        // The sum is kept modulo 2^32, so 4294967297 reads as 1.
        intValue_ = static_cast<std::int32_t>(v);
        // A point straight after the digits makes a decimal even with nothing behind it: "5." is
        // 5.0.
        if (at(next_) != '.') return kInteger;
        ++next_;
        // Each further digit is worth a tenth of the one before, so 1.25 is built as 1 + 2/10 +
        // 5/100.
        double f = intValue_, scale = 10.0;
        while (next_ < text_.size() && text_[next_] >= '0' && text_[next_] <= '9') {
            f += (text_[next_++] - '0') / scale;
            scale *= 10.0;
        }
        floatValue_ = f;
        return kDecimal;
    }
    if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        // A point is not part of a word; parseVariable joins the words of a path.
        std::size_t start = next_;
        auto word = [](char ch) { return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); };
        while (next_ < text_.size() && word(text_[next_]) && next_ - start < 127) ++next_;
        stringValue_.assign(text_.substr(start, next_ - start));
        return kIdentifier;
    }
    // Since the position stays, later scans report the same unknown token and the parser cannot
    // step over the character.
    return kUnknown;  // not consumed
}

// Peeking may scan, and scanning may overwrite stringValue_ and the number fields. Copy a token's
// content before peeking at the next one.
std::int32_t XKExpressionParser::peekToken() {
    if (!hasScanned_) {
        scanned_ = scanToken();
        hasScanned_ = true;
    }
    return scanned_;
}

std::int32_t XKExpressionParser::nextToken() {
    std::int32_t t = peekToken();
    hasScanned_ = false;
    scanned_ = kUnknown;
    return t;
}

XKExpressionNodePtr XKExpressionParser::parseAssignmentExpression() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    auto left = parseLogicalExpression();
    switch (std::int32_t t = peekToken()) {
        case '=': case two('+', '='): case two('-', '='): case two('*', '='): case two('/', '='): case two('%', '='): {
            nextToken();
            // The right side is a logical expression, so a second assignment has to stand in
            // parentheses, as in a = (b = 3).
            auto right = parseLogicalExpression();
            return std::make_shared<XKAssignmentNode>(left, right, t);
        }
        default: return left;
    }
}

XKExpressionNodePtr XKExpressionParser::parseLogicalExpression() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    auto left = parseLogicalOperand();
    std::int32_t t = peekToken();
    if (t != two('&', '&') && t != two('|', '|')) return left;
    nextToken();
    // && and || share one level, and the rest of the chain becomes the right operand: a && b || c
    // is read as a && (b || c).
    return std::make_shared<XKLogicalExpressionNode>(left, parseLogicalExpression(), t);
}

XKExpressionNodePtr XKExpressionParser::parseLogicalOperand() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    // The negation covers a whole comparison but stops at && and ||: !a == b is !(a == b), while
    // !a && b is (!a) && b.
    if (peekToken() == '!') {
        nextToken();
        return std::make_shared<XKUnaryNotNode>(parseLogicalOperand());
    }
    return parseRelationalExpression();
}

XKExpressionNodePtr XKExpressionParser::parseRelationalExpression() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    auto left = parseAdditionExpression();
    switch (std::int32_t t = peekToken()) {
        case '<': case '>': case two('<', '='): case two('>', '='): case two('=', '='): case two('!', '='):
            nextToken();
            // Chains group from the right here too: 3 > 2 > 1 compares 3 with the truth value of 2
            // > 1.
            return std::make_shared<XKRelationalExpressionNode>(left, parseRelationalExpression(), t);
        default: return left;
    }
}

XKExpressionNodePtr XKExpressionParser::parseAdditionExpression() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    auto left = parseMultiplicationExpression();
    std::int32_t t = peekToken();
    if (t != '+' && t != '-') return left;
    nextToken();
    // The remaining sum is the right operand, so 10 - 4 - 3 is calculated as 10 - (4 - 3), which
    // is 9.
    return std::make_shared<XKArithmeticExpressionNode>(left, parseAdditionExpression(), t);
}

XKExpressionNodePtr XKExpressionParser::parseMultiplicationExpression() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    auto left = parseMultiplicationOperand();
    std::int32_t t = peekToken();
    if (t != '*' && t != '/' && t != '%') return left;
    nextToken();
    // Grouped from the right like sums: 12 / 6 / 2 is 12 / (6 / 2), which is 4.
    return std::make_shared<XKArithmeticExpressionNode>(left, parseMultiplicationExpression(), t);
}

XKExpressionNodePtr XKExpressionParser::parseMultiplicationOperand() {
    const Level level(*this);
    if (level.tooDeep()) return nullptr;
    switch (std::int32_t t = nextToken()) {
        case kString: return std::make_shared<XKStringNode>(stringValue_);
        case '(': {
            // Parentheses start again at the assignment rule, which is what lets an assignment
            // stand inside a larger expression.
            auto inner = parseAssignmentExpression();
            nextToken();  // the closing parenthesis, whatever it is
            return inner;
        }
        // A sign takes just the next operand, so -2 * 3 is (-2) * 3, and signs may repeat.
        case '+': case '-': return std::make_shared<XKUnarySignNode>(parseMultiplicationOperand(), t);
        case kInteger: return std::make_shared<XKIntegerNode>(intValue_);
        case kDecimal: return std::make_shared<XKFloatNode>(static_cast<float>(floatValue_));
        case kIdentifier: return parseVariable();
        // No operand gives a null child, which the nodes accept: "1 +" evaluates as 1 + 0.
        default: return nullptr;
    }
}

XKExpressionNodePtr XKExpressionParser::parseVariable() {
    // Only the first word is tested, so a path may still contain these words after a point.
    if (stringValue_ == "true") return std::make_shared<XKBooleanConstantNode>(true);
    if (stringValue_ == "false") return std::make_shared<XKBooleanConstantNode>(false);
    // Copied before the loop peeks, because scanning the next word overwrites stringValue_.
    std::string name = stringValue_;
    while (peekToken() == '.') {
        nextToken();
        // A point with no word behind it is consumed and ends the path, so "a." means a.
        if (peekToken() != kIdentifier) break;
        nextToken();
        name += "." + stringValue_;
    }
    // The node keeps a plain pointer to the expression. This holds because the expression stores
    // the tree and passes itself to the parser.
    return std::make_shared<XKVariableNode>(std::move(name), &expression_);
}

// --- expressions -------------------------------------------------------------------------------

namespace {
// Weak references let an expression die with its last user; the mutex guards the map, not the
// expressions.
struct ExpressionTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<XKExpression>> map;
};
ExpressionTable& table() {
    static auto* t = new ExpressionTable;  // outlives expressions destroyed during exit
    return *t;
}
}  // namespace

std::shared_ptr<XKExpression> XKExpression::expressionWithExpressionString(const std::string& text) {
    auto& t = table();
    // The lock is held from lookup to storing, so two threads asking for the same text get one
    // object. The constructor only stores the text and does not take the lock again.
    std::lock_guard lock(t.mutex);
    auto& slot = t.map[text];
    if (auto live = slot.lock()) return live;
    auto made = std::make_shared<XKExpression>(text);
    slot = made;
    return made;
}

XKExpression::XKExpression(std::string text) : text_(std::move(text)) {}

XKExpression::~XKExpression() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // The entry is removed only if it has expired. Between the last release and this lock another
    // thread may have stored a new expression under the same text, and that one must stay.
    auto it = t.map.find(text_);
    if (it != t.map.end() && it->second.expired()) t.map.erase(it);
}

void XKExpression::parse() const {
    XKExpressionParser parser(*this);
    root_ = parser.parseExpression();
    // Set after a refusal as well, so a bad text is logged once and afterwards reads as empty
    // without being parsed again.
    parsed_ = true;
    if (!parser.failure().empty())
        platform::logError("The expression \"%.60s%s\" is refused: %s", text_.c_str(), text_.size() > 60 ? "..." : "",
                           parser.failure().c_str());
}

const XKExpressionNodePtr& XKExpression::rootNode() const {
    if (!parsed_) parse();
    return root_;
}

Value XKExpression::value() const { return rootNode() ? root_->value() : Value(); }
// rootNode() has to be called before root_ is used, as it does the parsing. A null root gives
// false here and 0, empty text or the null value in the other readings.
bool XKExpression::boolValue() const { return rootNode() && root_->boolValue(); }
std::int32_t XKExpression::integerValue() const { return rootNode() ? root_->integerValue() : 0; }
float XKExpression::floatValue() const { return rootNode() ? root_->floatValue() : 0.0f; }
std::string XKExpression::stringValue() const { return rootNode() ? root_->stringValue() : std::string(); }

void XKExpression::appendDescriptionToString(std::string& s) const {
    if (rootNode()) root_->appendDescriptionToString(s);
}

namespace {
// Lends the context to the expression for one evaluation and clears the pointer afterwards, since
// the caller's value may not live longer than the call.
template <class F>
auto withContext(const XKExpression& e, Value& context, F f) {
    e.setDataSource(&context);
    auto r = f();
    e.setDataSource(nullptr);
    return r;
}

Value childOf(const Value& scope, std::string_view key) { return memberValue(scope, key); }

// Sets the value at a key path, creating nothing but the last member of a dictionary.
bool setAtPath(Value& scope, std::string_view path, const Value& v) {
    // Splits off the first name: "a.b.c" gives the head "a" and leaves "b.c" for the next step.
    // Without a point the head is the whole path.
    std::size_t dot = path.find('.');
    std::string_view head = path.substr(0, dot);
    if (scope.isDictionary()) {
        if (dot == std::string_view::npos) {
            scope.mutableDictionary().set(std::string(head), v);
            return true;
        }
        // The pointer leads into the dictionary itself, so the nested change is made in place. A
        // missing child ends the attempt with false.
        Value* child = scope.mutableDictionary().find(head);
        return child && setAtPath(*child, path.substr(dot + 1), v);
    }
    if (scope.isObject() && scope.object()) {
        auto& obj = *scope.object();
        auto* desc = XKClassDescriptor::classDescriptorForClass(&obj.classInfo());
        const XKPropertyDescriptor* p = desc->propertyDescriptorForKeyName(desc->sharedKeyNameForEncodedName(head));
        if (!p) return false;
        if (dot == std::string_view::npos) {
            try {
                // Number members take the double directly, with the key passed along; the others
                // receive the value as it is.
                if (p->kind() == XKPropertyDescriptor::Kind::Number) p->setNumberValue(obj, v.doubleValue(), XKPropertyKey::named(head));
                else p->setObjectValue(obj, v);
            } catch (const XKCodingException&) {
                return false;  // a member that cannot take a number keeps its value
            }
            return true;
        }
        Value child = p->objectValueForOwner(obj);
        // An object child is changed through its own members, so its owner needs no update. A
        // dictionary child is handed back to the owner through the descriptor, and only if the
        // nested change succeeded.
        if (child.isObject()) return setAtPath(child, path.substr(dot + 1), v);
        if (child.isDictionary() && setAtPath(child, path.substr(dot + 1), v)) {
            p->setObjectValue(obj, child);
            return true;
        }
    }
    return false;
}
}  // namespace

// The context is taken by mutable reference because assignments in the expression store into it;
// the caller sees the changes afterwards.
bool XKExpression::boolValueWithContext(Value& context) const {
    return withContext(*this, context, [this] { return boolValue(); });
}
std::int32_t XKExpression::integerValueWithContext(Value& context) const {
    return withContext(*this, context, [this] { return integerValue(); });
}
float XKExpression::floatValueWithContext(Value& context) const {
    return withContext(*this, context, [this] { return floatValue(); });
}

// Follows the path one name at a time, each result becoming the scope for the next. With no
// context set the variable is null.
Value XKExpression::valueForVariable(std::string_view keyPath) const {
    Value* ctx = dataSource();
    if (!ctx) return {};
    Value scope = *ctx;
    while (true) {
        std::size_t dot = keyPath.find('.');
        try {
            scope = childOf(scope, keyPath.substr(0, dot));
        } catch (const XKCodingException&) {
            return {};
        }
        // A null on the way ends the walk, so "a.b.c" is null when a is missing.
        if (dot == std::string_view::npos || scope.isNull()) return scope;
        keyPath = keyPath.substr(dot + 1);
    }
}

void XKExpression::setValueForVariable(const Value& value, std::string_view keyPath) const {
    // Whether the path could be set is not reported: x.y = 5 with no x in the context stores
    // nothing and still evaluates to 5.
    if (Value* ctx = dataSource()) setAtPath(*ctx, keyPath, value);
}
