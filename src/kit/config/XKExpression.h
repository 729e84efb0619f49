#pragma once
// A small expression language for conditions and updates written as text in data files
// ("level >= 5 && town.power > 100", "count += 1"). An expression parses once, on first use, into a
// tree of nodes and evaluates against a context whose values its variables name by key path.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Object.h"
#include "platform/Value.h"

class XKExpression;

class XKExpressionNode : public platform::Object {
    PLATFORM_CLASS(XKExpressionNode)
public:
    virtual platform::Value value() const { return {}; }
    virtual bool boolValue() const { return false; }
    virtual std::int32_t integerValue() const { return 0; }
    virtual float floatValue() const { return 0; }
    virtual std::string stringValue() const { return {}; }
    virtual bool isNumericValue() const { return true; }
    virtual void appendDescriptionToString(std::string&) const {}
    std::string description() const override;
};
using XKExpressionNodePtr = std::shared_ptr<XKExpressionNode>;

// Token codes of the scanner.
namespace xkexpr {
constexpr std::int32_t kEnd = 0;
constexpr std::int32_t kString = 39;
constexpr std::int32_t kInteger = 48;
constexpr std::int32_t kDecimal = 49;
constexpr std::int32_t kIdentifier = 97;
constexpr std::int32_t kUnknown = 0xFFFF;
constexpr std::int32_t two(char a, char b) { return (a << 8) | b; }
// The display name of a token in descriptions ("&&", "##", "id", ...).
std::string tokenName(std::int32_t token);
}  // namespace xkexpr

class XKIntegerNode : public XKExpressionNode {
public:
    explicit XKIntegerNode(std::int32_t v) : v_(v) {}
    platform::Value value() const override { return platform::Value(v_); }
    bool boolValue() const override { return v_ != 0; }
    std::int32_t integerValue() const override { return v_; }
    float floatValue() const override { return static_cast<float>(v_); }
    std::string stringValue() const override { return std::to_string(v_); }
    void appendDescriptionToString(std::string& s) const override { s += std::to_string(v_); }

private:
    std::int32_t v_;
};

class XKFloatNode : public XKExpressionNode {
public:
    explicit XKFloatNode(float v) : v_(v) {}
    platform::Value value() const override { return platform::Value(v_); }
    bool boolValue() const override { return v_ != 0.0f; }
    std::int32_t integerValue() const override;
    float floatValue() const override { return v_; }
    std::string stringValue() const override;
    void appendDescriptionToString(std::string& s) const override { s += stringValue(); }

private:
    float v_;
};

class XKStringNode : public XKExpressionNode {
public:
    explicit XKStringNode(std::string v) : v_(std::move(v)) {}
    platform::Value value() const override { return platform::Value(v_); }
    bool boolValue() const override;
    std::int32_t integerValue() const override;
    float floatValue() const override;
    std::string stringValue() const override { return v_; }
    bool isNumericValue() const override { return false; }

private:
    std::string v_;
};

// true and false.
class XKBooleanConstantNode : public XKExpressionNode {
public:
    explicit XKBooleanConstantNode(bool v) : v_(v) {}
    platform::Value value() const override { return platform::Value(v_); }
    bool boolValue() const override { return v_; }
    std::int32_t integerValue() const override { return v_ ? 1 : 0; }
    float floatValue() const override { return v_ ? 1.0f : 0.0f; }
    std::string stringValue() const override { return v_ ? "true" : "false"; }
    void appendDescriptionToString(std::string& s) const override { s += v_ ? "true" : "false"; }

private:
    bool v_;
};

// A boolean value node (not made by the parser).
class XKBooleanNode : public XKBooleanConstantNode {
public:
    explicit XKBooleanNode(bool v) : XKBooleanConstantNode(v) {}
    void appendDescriptionToString(std::string& s) const override { s += boolValue() ? "1" : "0"; }
};

class XKVariableNode : public XKExpressionNode {
public:
    XKVariableNode(std::string name, const XKExpression* expression) : name_(std::move(name)), expression_(expression) {}
    const std::string& name() const { return name_; }
    platform::Value value() const override;
    bool boolValue() const override;
    std::int32_t integerValue() const override;
    float floatValue() const override;
    std::string stringValue() const override;
    bool isNumericValue() const override;
    void appendDescriptionToString(std::string& s) const override { s += name_; }
    void setValue(const platform::Value& v) const;
    void setFloatValue(float v) const { setValue(platform::Value(v)); }

private:
    std::string name_;
    const XKExpression* expression_;  // the owning expression
};

class XKBinaryExpressionNode : public XKExpressionNode {
public:
    XKBinaryExpressionNode(XKExpressionNodePtr l, XKExpressionNodePtr r, std::int32_t op)
        : left_(std::move(l)), right_(std::move(r)), op_(op) {}
    const XKExpressionNodePtr& leftOperand() const { return left_; }
    const XKExpressionNodePtr& rightOperand() const { return right_; }
    std::int32_t operation() const { return op_; }
    void appendDescriptionToString(std::string& s) const override;

protected:
    XKExpressionNodePtr left_, right_;
    std::int32_t op_;
};

// Nodes whose result is a truth value.
class XKLogicalExpressionNode : public XKBinaryExpressionNode {
public:
    using XKBinaryExpressionNode::XKBinaryExpressionNode;
    bool boolValue() const override;
    platform::Value value() const override { return platform::Value(boolValue()); }
    std::int32_t integerValue() const override { return boolValue() ? 1 : 0; }
    float floatValue() const override { return boolValue() ? 1.0f : 0.0f; }
    std::string stringValue() const override { return boolValue() ? "true" : "false"; }
};

class XKRelationalExpressionNode : public XKLogicalExpressionNode {
public:
    using XKLogicalExpressionNode::XKLogicalExpressionNode;
    bool boolValue() const override;
};

// Nodes whose result is a float.
class XKArithmeticExpressionNode : public XKBinaryExpressionNode {
public:
    using XKBinaryExpressionNode::XKBinaryExpressionNode;
    float floatValue() const override;
    platform::Value value() const override { return platform::Value(floatValue()); }
    bool boolValue() const override { return floatValue() != 0.0f; }
    std::int32_t integerValue() const override;
    std::string stringValue() const override;
};

class XKAssignmentNode : public XKArithmeticExpressionNode {
public:
    using XKArithmeticExpressionNode::XKArithmeticExpressionNode;
    float floatValue() const override;
};

class XKUnaryExpressionNode : public XKExpressionNode {
public:
    explicit XKUnaryExpressionNode(XKExpressionNodePtr operand) : operand_(std::move(operand)) {}
    const XKExpressionNodePtr& operand() const { return operand_; }

protected:
    XKExpressionNodePtr operand_;
};

class XKUnarySignNode : public XKUnaryExpressionNode {
public:
    XKUnarySignNode(XKExpressionNodePtr operand, std::int32_t op) : XKUnaryExpressionNode(std::move(operand)), op_(op) {}
    float floatValue() const override;
    platform::Value value() const override { return platform::Value(floatValue()); }
    bool boolValue() const override { return floatValue() != 0.0f; }
    std::int32_t integerValue() const override;
    std::string stringValue() const override;
    void appendDescriptionToString(std::string& s) const override;

private:
    std::int32_t op_;
};

class XKUnaryNotNode : public XKUnaryExpressionNode {
public:
    using XKUnaryExpressionNode::XKUnaryExpressionNode;
    bool boolValue() const override;
    platform::Value value() const override { return platform::Value(boolValue()); }
    std::int32_t integerValue() const override { return boolValue() ? 1 : 0; }
    float floatValue() const override { return boolValue() ? 1.0f : 0.0f; }
    std::string stringValue() const override { return boolValue() ? "true" : "false"; }
    void appendDescriptionToString(std::string& s) const override;
};

// Recursive descent over the expression's text; lives only while parsing.
class XKExpressionParser {
public:
    explicit XKExpressionParser(const XKExpression& expression);
    XKExpressionNodePtr parseExpression();

    XKExpressionNodePtr parseAssignmentExpression();
    XKExpressionNodePtr parseLogicalExpression();
    XKExpressionNodePtr parseLogicalOperand();
    XKExpressionNodePtr parseRelationalExpression();
    XKExpressionNodePtr parseAdditionExpression();
    XKExpressionNodePtr parseMultiplicationExpression();
    XKExpressionNodePtr parseMultiplicationOperand();
    XKExpressionNodePtr parseVariable();

    std::int32_t scanToken();
    std::int32_t peekToken();
    std::int32_t nextToken();

    // Longest text and deepest nesting parsed (parser calls, each parenthesis costs several). The
    // parser, the evaluation and the tree's teardown all recurse once per level.
    static constexpr std::size_t kMaxLength = 4096;
    static constexpr int kMaxDepth = 1024;
    // Why the text gave no expression ("" when it parsed or simply held nothing).
    const std::string& failure() const { return failure_; }

private:
    // Counts one level of recursion for as long as it lives; past the bound the parse fails.
    struct Level {
        explicit Level(XKExpressionParser& p) : p(p) { ++p.depth_; }
        ~Level() { --p.depth_; }
        bool tooDeep() const;
        XKExpressionParser& p;
    };

    const XKExpression& expression_;
    std::string_view text_;
    std::size_t next_ = 0;
    std::int32_t scanned_ = xkexpr::kUnknown;
    bool hasScanned_ = false;
    double floatValue_ = 0;
    std::int32_t intValue_ = 0;
    std::string stringValue_;
    int depth_ = 0;
    std::string failure_;
};

class XKExpression : public XKExpressionNode {
    PLATFORM_CLASS(XKExpression)
public:
    // The live expression for this exact text, or a new one. Expressions are shared, never copied;
    // the text table does not keep them alive.
    static std::shared_ptr<XKExpression> expressionWithExpressionString(const std::string& text);
    explicit XKExpression(std::string text);
    ~XKExpression() override;

    const std::string& expressionString() const { return text_; }
    void parse() const;
    const XKExpressionNodePtr& rootNode() const;

    platform::Value value() const override;
    bool boolValue() const override;
    std::int32_t integerValue() const override;
    std::int32_t intValue() const { return integerValue(); }
    float floatValue() const override;
    std::string stringValue() const override;
    // Runs the expression for its effect (assignments).
    void evaluate() const { (void)floatValue(); }

    // The context is attached for the duration of one call only; it may be changed by assignments.
    bool boolValueWithContext(platform::Value& context) const;
    std::int32_t integerValueWithContext(platform::Value& context) const;
    float floatValueWithContext(platform::Value& context) const;

    platform::Value* dataSource() const { return dataSource_.load(); }
    void setDataSource(platform::Value* context) const { dataSource_.store(context); }
    // Key-path access into the data source: dictionaries and typed objects, dotted paths.
    platform::Value valueForVariable(std::string_view keyPath) const;
    void setValueForVariable(const platform::Value& value, std::string_view keyPath) const;

    void appendDescriptionToString(std::string& s) const override;

private:
    std::string text_;
    mutable XKExpressionNodePtr root_;
    mutable bool parsed_ = false;
    mutable std::atomic<platform::Value*> dataSource_{nullptr};
};

// Readings of dynamic values the way the expressions take them.
namespace xkexpr {
bool boolOf(const platform::Value& v);
std::int32_t intOf(const platform::Value& v);
float floatOf(const platform::Value& v);
std::string textOf(const platform::Value& v);
// One step of a key path: a dictionary's member, or a typed object's member through its property
// descriptor (wire names mapped as in configurations); null when absent.
platform::Value memberValue(const platform::Value& scope, std::string_view key);
// A float into a signed 32-bit integer, toward zero, saturating (not-a-number gives 0).
std::int32_t truncate(float f);
}  // namespace xkexpr
