// The expression evaluator: lexer, operator-precedence reducer, operators and the type check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/value.h"

namespace tov {

struct ScriptState;
struct VariableRecord;

// Node kinds.
inline constexpr uint32_t kNodeValue = 0x100;
inline constexpr uint32_t kNodeOperator = 0x200;
inline constexpr uint32_t kNodeVariable = 0x800;

// Operator codes.
inline constexpr uint32_t kOpAdd = 0x1;
inline constexpr uint32_t kOpSub = 0x2;
inline constexpr uint32_t kOpDiv = 0x4;
inline constexpr uint32_t kOpMul = 0x8;
inline constexpr uint32_t kOpMod = 0x10;
inline constexpr uint32_t kOpAnd = 0x20;
inline constexpr uint32_t kOpOr = 0x40;
inline constexpr uint32_t kOpXor = 0x100;
inline constexpr uint32_t kOpShr = 0x200;
inline constexpr uint32_t kOpShl = 0x400;
inline constexpr uint32_t kOpEq = 0x1000;
inline constexpr uint32_t kOpNe = 0x2000;
inline constexpr uint32_t kOpGt = 0x4000;
inline constexpr uint32_t kOpLt = 0x8000;
inline constexpr uint32_t kOpGe = 0x10000;
inline constexpr uint32_t kOpLe = 0x20000;
inline constexpr uint32_t kOpLogAnd = 0x40000;
inline constexpr uint32_t kOpLogOr = 0x80000;
inline constexpr uint32_t kOpAssign = 0x10000000;
inline constexpr uint32_t kOpUnaryPlus = 0x100000;
inline constexpr uint32_t kOpUnaryMinus = 0x200000;
inline constexpr uint32_t kOpNot = 0x400000;
inline constexpr uint32_t kOpBitNot = 0x800000;
inline constexpr uint32_t kOpIncrement = 0x1000000;
inline constexpr uint32_t kOpDecrement = 0x2000000;

// One token of an expression list, taken from the state's node pool.
struct ExprNode {
    ExprNode* prev = nullptr;
    ExprNode* next = nullptr;
    uint32_t kind = 0;
    uint32_t op = 0;  // operator code of an operator node
    Value value;
    VariableRecord* variable = nullptr;
};

enum class ExprTokenKind { End, Identifier, Number, Hex, String, Group, Operator, Error };

struct ExprToken {
    ExprTokenKind kind = ExprTokenKind::End;
    size_t start = 0;  // token text (for a group or string: the contents)
    size_t length = 0;
    size_t next = 0;  // where the following token is looked for
};

// The lexer: the token that starts at or after pos.
ExprToken NextExprToken(std::string_view text, size_t pos);

// The code of a binary operator text (0 when none) and its precedence.
uint32_t BinaryOperatorCode(std::string_view text);
int OperatorPrecedence(uint32_t code);
// The code of a unary operator text ("!", "+", "-", "~", "++", "--"), 0 when none.
uint32_t UnaryOperatorCode(std::string_view text);
// The length of the longest prefix of run that is a binary operator (0 when none).
size_t LongestBinaryPrefix(std::string_view run, uint32_t* code);

// Evaluates text; the result (a copy; a variable gives its value) goes to result when given.
// 1, or 0 on failure (result then reset). Never shows a message except the data-block messages
// of an unclosed bracket. Fails when groups nest deeper than kMaxExprDepth or one evaluation
// needs more than kMaxExprNodes nodes.
int EvaluateExpression(ScriptState& state, std::string_view text, Value* result);

// The type check of the assignment commands: parses and reduces without computing, and fails on
// operators that cannot apply to their operand types or assignments to non-variables.
int CheckTypes(ScriptState& state, std::string_view text);

// Applies a unary operator to a value in place; 0 when the operator does not apply.
int ApplyUnary(uint32_t op, Value& operand);

// Computes a op b for a non-assignment binary operator after promotion; 0 on failure.
int ApplyBinary(uint32_t op, Value& a, Value& b, Value& out);

}  // namespace tov
