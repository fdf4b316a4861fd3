// The expression evaluator: lexer, operator-precedence reducer, operators and the type check.
#include "script/expression.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/name_table.h"
#include "base/sjis.h"
#include "script/script_scan.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// Character classes of the lexer: bit 1 the operator characters "!<>=+*-/%&|^~", bit 2 the
// characters that end a word (the operators and the opening brackets "([{").
// Bit 4 marks what a word scan must look at more closely: the zero byte and lead bytes.
struct CharClasses {
    // A class of 0 means an ordinary byte, which lets runToStop pass most text with one test.
    // Operator characters hold 3, that is bits 1 and 2 together, because they also end a word.
    uint8_t bits[256] = {};
    constexpr CharClasses() {
        for (char c : std::string_view("!<>=+*-/%&|^~")) bits[static_cast<uint8_t>(c)] = 3;
        for (char c : std::string_view("([{")) bits[static_cast<uint8_t>(c)] = 2;
        bits[0] = 4;
        for (int b = 0x81; b <= 0xFC; ++b) {
            if (isLeadByte(static_cast<uint8_t>(b))) bits[b] = 4;
        }
    }
};
constexpr CharClasses kClasses;

bool isOperatorChar(char c) {
    return (kClasses.bits[static_cast<uint8_t>(c)] & 1) != 0;
}
bool isTokenStop(char c) {
    return (kClasses.bits[static_cast<uint8_t>(c)] & 2) != 0;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of a run that stops at the next token-stop character (double-byte characters skipped).
size_t runToStop(std::string_view text, size_t pos) {
    // Blanks and closing brackets have class 0, so they do not end a run. A word therefore keeps
    // the blanks that follow it, up to the next operator or opening bracket.
    size_t i = pos;
    while (i < text.size()) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (kClasses.bits[b] == 0) {
            ++i;
            continue;
        }
        if (b == 0) break;
        // Both bytes are skipped together because the second byte of a Shift-JIS character may
        // equal an operator or a bracket: 0x83 0x5E ends in the code of '^' and would otherwise
        // split the word.
        if (isLeadByte(b) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (isTokenStop(text[i])) break;
        ++i;
    }
    return i;
}

// One spelling of a binary operator. Several spellings may share a code, and a compound assignment
// is kOpAssign combined with the code of its arithmetic operator, which ApplyOperator splits apart
// again.
struct BinaryOp {
    std::string_view text;
    uint32_t code;
};

constexpr BinaryOp kBinaryOps[] = {
    {"*", kOpMul},
    {"/", kOpDiv},
    {"%", kOpMod},
    {"+", kOpAdd},
    {"-", kOpSub},
    {"<<", kOpShl},
    {">>", kOpShr},
    {"&", kOpAnd},
    {"|", kOpOr},
    {"^", kOpXor},
    {"<", kOpLt},
    {">", kOpGt},
    {"<=", kOpLe},
    {"=<", kOpLe},
    {">=", kOpGe},
    {"=>", kOpGe},
    {"==", kOpEq},
    {"!=", kOpNe},
    {"<>", kOpNe},
    {"><", kOpNe},
    {"&&", kOpLogAnd},
    {"||", kOpLogOr},
    {"=", kOpAssign},
    {"+=", kOpAssign | kOpAdd},
    {"-=", kOpAssign | kOpSub},
    {"*=", kOpAssign | kOpMul},
    {"/=", kOpAssign | kOpDiv},
    {"%=", kOpAssign | kOpMod},
    {"&=", kOpAssign | kOpAnd},
    {"|=", kOpAssign | kOpOr},
    {"^=", kOpAssign | kOpXor},
    {"<<=", kOpAssign | kOpShl},
    {">>=", kOpAssign | kOpShr},
};

bool isAssignment(uint32_t op) {
    return (op & kOpAssign) != 0;
}

// The sum is formed unsigned because signed overflow is undefined in C++. Script integers wrap
// instead: 2147483647 + 1 gives -2147483648. The other wrap helpers do the same for their
// operation.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Bytes two texts share from the start; a double-byte character counts only whole.
int32_t commonPrefix(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t n = std::min(a.size(), b.size());
    while (i < n) {
        uint8_t c = static_cast<uint8_t>(a[i]);
        // Whether a byte starts a double-byte character is decided from a alone. If only the first
        // of the two bytes agrees, the count stops before the character.
        if (isLeadByte(c) && i + 1 < a.size()) {
            if (i + 1 >= n || a[i] != b[i] || a[i + 1] != b[i + 1]) break;
            i += 2;
            continue;
        }
        if (a[i] != b[i]) break;
        ++i;
    }
    return static_cast<int32_t>(i);
}

// Both values must already have type t, as promote leaves them. The result is -1, 0 or 1, or 2
// when a NaN makes the numbers unordered; ApplyBinary compares with these exact numbers, so the
// result of compareNames is brought to them too.
int compareValues(uint32_t t, const Value& a, const Value& b) {
    switch (t) {
        case kTypeFlag:
        case kTypeInt:
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        case kTypeFloat:
            return a.f < b.f ? -1 : (a.f > b.f ? 1 : (a.f == b.f ? 0 : 2));
        case kTypeDouble:
            return a.d < b.d ? -1 : (a.d > b.d ? 1 : (a.d == b.d ? 0 : 2));
        default: {
            int c = compareNames(a.s.c_str(), b.s.c_str());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
}

// Promotion: the lower of the two types is converted to the higher. A never-assigned value
// (type 0) takes part as the integer 0.
uint32_t promote(Value& a, Value& b) {
    if (a.type == kTypeNone) a.setInt(0);
    if (b.type == kTypeNone) b.setInt(0);
    // The numeric order of the type codes is the order of promotion, so renumbering the types
    // would change what mixed operands turn into.
    uint32_t t = a.type > b.type ? a.type : b.type;
    // The conversion happens in place. A caller that must keep its operands passes copies, as
    // ApplyOperator does.
    ConvertValue(a, t);
    ConvertValue(b, t);
    return t;
}

// Only the low five bits count, since C++ leaves a shift of a 32-bit value by 32 or more
// undefined: 33 shifts by 1, and -1 shifts by 31.
int shiftCount(int32_t v) {
    return static_cast<int>(static_cast<uint32_t>(v) & 31u);
}

}  // namespace

uint32_t BinaryOperatorCode(std::string_view text) {
    // One-byte operators are answered here without searching the table, so a new one has to be
    // added to this switch as well. '!' and '~' yield 0 because they are only unary.
    if (text.size() == 1) {
        switch (text[0]) {
            case '*':
                return kOpMul;
            case '/':
                return kOpDiv;
            case '%':
                return kOpMod;
            case '+':
                return kOpAdd;
            case '-':
                return kOpSub;
            case '&':
                return kOpAnd;
            case '|':
                return kOpOr;
            case '^':
                return kOpXor;
            case '<':
                return kOpLt;
            case '>':
                return kOpGt;
            case '=':
                return kOpAssign;
            default:
                return 0;
        }
    }
    // Operators are one to three bytes; a longer run can never be one.
    if (text.empty() || text.size() > 3) return 0;
    // The whole text must match, so the order of the rows does not matter: "<" is never taken for
    // the start of "<<=".
    for (const BinaryOp& op : kBinaryOps) {
        if (op.text.size() == text.size() && op.text[0] == text[0] && op.text == text) {
            return op.code;
        }
    }
    return 0;
}

// A higher number binds tighter. Unlike in C, the bit operators bind tighter than comparisons, and
// '|' tighter than '^': 1|2==3 is (1|2)==3, so 3==3, which gives flag 1.
int OperatorPrecedence(uint32_t code) {
    // Tested before the switch because a compound code such as kOpAssign | kOpMul equals none of
    // the cases and would fall to 0.
    if (isAssignment(code)) return 10;
    switch (code) {
        case kOpMul:
        case kOpDiv:
        case kOpMod:
            return 110;
        case kOpAdd:
        case kOpSub:
            return 100;
        case kOpShl:
        case kOpShr:
        case kOpAnd:
            return 90;
        case kOpOr:
            return 80;
        case kOpXor:
            return 70;
        case kOpLt:
        case kOpGt:
        case kOpLe:
        case kOpGe:
            return 60;
        case kOpEq:
        case kOpNe:
            return 50;
        case kOpLogAnd:
            return 30;
        case kOpLogOr:
            return 20;
        default:
            return 0;
    }
}

// The whole run has to be one operator: "++" is an increment, while "!!" or "-+" gives 0 and makes
// the expression fail.
uint32_t UnaryOperatorCode(std::string_view text) {
    if (text == "!") return kOpNot;
    if (text == "+") return kOpUnaryPlus;
    if (text == "-") return kOpUnaryMinus;
    if (text == "~") return kOpBitNot;
    if (text == "++") return kOpIncrement;
    if (text == "--") return kOpDecrement;
    return 0;
}

// Separates a binary operator from a unary one written directly behind it. For "*-" the two bytes
// together are no operator, so "*" is taken with length 1 and the caller reads "-" as unary. code
// is written only when a prefix is found.
size_t LongestBinaryPrefix(std::string_view run, uint32_t* code) {
    for (size_t n = run.size(); n > 0; --n) {
        uint32_t c = BinaryOperatorCode(run.substr(0, n));
        if (c != 0) {
            *code = c;
            return n;
        }
    }
    return 0;
}

ExprToken NextExprToken(std::string_view text, size_t pos) {
    ExprToken tok;
    pos = SkipScriptBlanks(text, pos);
    if (pos >= text.size() || text[pos] == '\0') {
        tok.kind = ExprTokenKind::End;
        tok.start = tok.next = pos;
        return tok;
    }
    char c = text[pos];
    // All three kinds of bracket give the same Group token, which covers just the contents;
    // ParseExpression evaluates them as an expression of their own.
    if (c == '(' || c == '{' || c == '[') {
        BracketedBlock block;
        if (FindBracketedBlock(text, pos, false, true, &block) != BracketResult::Found) {
            tok.kind = ExprTokenKind::Error;
            return tok;
        }
        tok.kind = ExprTokenKind::Group;
        tok.start = block.contentStart;
        tok.length = block.contentLength;
        tok.next = block.afterClose;
        return tok;
    }
    if (isOperatorChar(c)) {
        // The run is taken whole, without splitting it, because its meaning depends on what came
        // before: ParseExpression wants a single unary operator where an operand is due, and the
        // longest binary prefix after an operand.
        size_t i = pos;
        while (i < text.size() && isOperatorChar(text[i])) ++i;
        tok.kind = ExprTokenKind::Operator;
        tok.start = pos;
        tok.length = i - pos;
        tok.next = i;
        return tok;
    }
    if (isDigit(c)) {
        // Only a lower-case x counts, and at least one byte must follow it. A bare "0x" at the end
        // of the text, or "0X10", goes through the word scan below and becomes an Identifier.
        if (text.size() - pos >= 3 && c == '0' && text[pos + 1] == 'x') {
            size_t i = pos + 2;
            while (i < text.size() && isHexDigit(text[i])) ++i;
            tok.kind = ExprTokenKind::Hex;
            tok.start = pos;
            tok.length = i - pos;
            tok.next = i;
            return tok;
        }
        size_t end = runToStop(text, pos);
        bool plain = true;
        // A word that starts with a digit is a number only if it consists of digits and dots
        // throughout; "12ab" becomes an Identifier, so it can name a variable or stand for its own
        // text.
        for (size_t i = pos; i < end; ++i) {
            if (!isDigit(text[i]) && text[i] != '.') {
                plain = false;
                break;
            }
        }
        tok.kind = plain ? ExprTokenKind::Number : ExprTokenKind::Identifier;
        tok.start = pos;
        tok.length = end - pos;
        tok.next = end;
        return tok;
    }
    if (c == '"') {
        // The token leaves out both quotes: for "ab" at position 0 the closing quote is at 3, so
        // start is 1, length 2 and next 4. Without a closing quote the word scan below takes the
        // text, opening quote included.
        size_t close = FindClosingQuote(text, pos);
        if (close != std::string_view::npos) {
            tok.kind = ExprTokenKind::String;
            tok.start = pos + 1;
            tok.length = close - pos - 1;
            tok.next = close + 1;
            return tok;
        }
    }
    size_t end = runToStop(text, pos);
    tok.kind = end == pos ? ExprTokenKind::End : ExprTokenKind::Identifier;
    tok.start = pos;
    tok.length = end - pos;
    tok.next = end;
    return tok;
}

namespace {

// The unary operators on a float or a double, which behave alike.
template <class Real>
int applyUnaryReal(uint32_t op, Real& x) {
    switch (op) {
        case kOpUnaryPlus:
            // Unary plus takes the absolute value, so +x turns -2.5 into 2.5.
            x = std::fabs(x);
            return 1;
        case kOpUnaryMinus:
            x = -x;
            return 1;
        case kOpNot:
            x = x == Real(0) ? Real(1) : Real(0);
            return 1;
        case kOpIncrement:
            x += Real(1);
            return 1;
        case kOpDecrement:
            x -= Real(1);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// Changes v in place and keeps its type. Returns 0 for a string, or for an operator the type
// lacks, such as '~' on a float; a value that was never assigned is left as it is and counts as
// success.
int ApplyUnary(uint32_t op, Value& v) {
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            switch (op) {
                case kOpBitNot:
                    v.i = ~v.i;
                    return 1;
                case kOpUnaryPlus:
                    // As with floats, plus means the absolute value: -5 becomes 5. INT32_MIN has
                    // no positive counterpart in 32 bits and wraps back to itself.
                    if (v.i < 1) v.i = wrapNeg(v.i);
                    return 1;
                case kOpUnaryMinus:
                    v.i = wrapNeg(v.i);
                    return 1;
                case kOpNot:
                    v.i = v.i == 0 ? 1 : 0;
                    return 1;
                case kOpIncrement:
                    v.i = wrapAdd(v.i, 1);
                    return 1;
                case kOpDecrement:
                    v.i = wrapSub(v.i, 1);
                    return 1;
                default:
                    return 0;
            }
        case kTypeFloat:
            return applyUnaryReal(op, v.f);
        case kTypeDouble:
            return applyUnaryReal(op, v.d);
        case kTypeString:
            return 0;
        default:
            return 1;
    }
}

// Converts a and b in place to their common type and writes the result to out. out must be neither
// a nor b, because some branches reset it before they read the operands. On failure the function
// returns 0 and leaves out untouched.
int ApplyBinary(uint32_t op, Value& a, Value& b, Value& out) {
    uint32_t t = promote(a, b);
    bool integral = t == kTypeFlag || t == kTypeInt;
    switch (op) {
        case kOpAdd:
        case kOpSub:
        case kOpMul:
        case kOpDiv:
            if (t == kTypeString) {
                // Strings can be joined but not subtracted, multiplied or divided. A joined text
                // longer than kMaxStringValue fails instead of being cut.
                if (op != kOpAdd) return 0;
                if (a.s.size() + b.s.size() > kMaxStringValue) return 0;
                out.reset();
                out.type = kTypeString;
                out.s.reserve(a.s.size() + b.s.size());
                out.s.append(a.s).append(b.s);
                return 1;
            }
            if (integral) {
                int32_t r;
                if (op == kOpAdd) {
                    r = wrapAdd(a.i, b.i);
                } else if (op == kOpSub) {
                    r = wrapSub(a.i, b.i);
                } else if (op == kOpMul) {
                    r = wrapMul(a.i, b.i);
                } else {
                    // Division by zero fails the whole expression, for integers here and for float
                    // and double below.
                    if (b.i == 0) return 0;
                    // INT32_MIN / -1 has no 32-bit result; it wraps to INT32_MIN.
                    r = (b.i == -1) ? wrapNeg(a.i) : a.i / b.i;
                }
                out.reset();
                // The result keeps the promoted type, so two flags give a flag even when the
                // number is larger than 1: 1+1 is a flag holding 2.
                out.type = t;
                out.i = r;
                return 1;
            }
            if (t == kTypeFloat) {
                // Floats are calculated as doubles and rounded to float once, when the result is
                // stored.
                double x = a.f, y = b.f, r;
                if (op == kOpAdd) {
                    r = x + y;
                } else if (op == kOpSub) {
                    r = x - y;
                } else if (op == kOpMul) {
                    r = x * y;
                } else {
                    if (y == 0.0) return 0;
                    r = x / y;
                }
                out.setFloat(static_cast<float>(r));
                return 1;
            }
            {
                double r;
                if (op == kOpAdd) {
                    r = a.d + b.d;
                } else if (op == kOpSub) {
                    r = a.d - b.d;
                } else if (op == kOpMul) {
                    r = a.d * b.d;
                } else {
                    if (b.d == 0.0) return 0;
                    r = a.d / b.d;
                }
                out.setDouble(r);
                return 1;
            }
        case kOpMod:
            if (!integral || b.i == 0) return 0;
            out.reset();
            out.type = t;
            // Any remainder by -1 is 0. It is not calculated, because INT32_MIN % -1 overflows and
            // can trap on the processor.
            out.i = (b.i == -1) ? 0 : a.i % b.i;
            return 1;
        case kOpAnd:
            // On two strings '&' counts the bytes they share from the start: "abc" & "abd" gives
            // the integer 2.
            if (t == kTypeString) {
                out.setInt(commonPrefix(a.s, b.s));
                return 1;
            }
            if (!integral) return 0;
            out.reset();
            out.type = t;
            out.i = a.i & b.i;
            return 1;
        case kOpOr:
        case kOpXor:
        case kOpShl:
        case kOpShr: {
            if (!integral) return 0;
            int32_t r;
            if (op == kOpOr) {
                r = a.i | b.i;
            } else if (op == kOpXor) {
                r = a.i ^ b.i;
            } else if (op == kOpShl) {
                // The left shift works on the unsigned pattern, so bits may move into or past the
                // sign bit: 1 << 33 shifts by 1 and gives 2. The right shift below keeps the sign,
                // so -8 >> 1 is -4.
                r = static_cast<int32_t>(static_cast<uint32_t>(a.i) << shiftCount(b.i));
            } else {
                r = a.i >> shiftCount(b.i);
            }
            out.reset();
            out.type = t;
            out.i = r;
            return 1;
        }
        case kOpLt:
        case kOpGt:
        case kOpLe:
        case kOpGe:
        case kOpEq:
        case kOpNe: {
            // With a NaN operand c is 2, so '!=' is true and the other five comparisons are false.
            int c = compareValues(t, a, b);
            bool r;
            if (op == kOpLt) {
                r = c == -1;
            } else if (op == kOpGt) {
                r = c == 1;
            } else if (op == kOpLe) {
                r = c == -1 || c == 0;
            } else if (op == kOpGe) {
                r = c == 1 || c == 0;
            } else if (op == kOpEq) {
                r = c == 0;
            } else {
                r = c != 0;
            }
            out.setFlag(r ? 1 : 0);
            return 1;
        }
        // There is no short circuit: ParseExpression has already evaluated groups and applied
        // unary operators on both sides, so their effects happen whatever the left side holds.
        case kOpLogAnd:
            out.setFlag(a.isTrue() && b.isTrue() ? 1 : 0);
            return 1;
        case kOpLogOr:
            out.setFlag(a.isTrue() || b.isTrue() ? 1 : 0);
            return 1;
        default:
            return 0;
    }
}

namespace {

// A doubly linked list over nodes of the state's pool, in which operands and operators alternate.
// It owns nothing; evaluateInto gives the nodes back.
struct ExprList {
    ExprNode* first = nullptr;
    ExprNode* last = nullptr;
};

ExprNode* takeNode(ScriptState& st, ExprList& list, uint32_t kind) {
    // Groups draw from the same pool as the expression around them, so the limit covers the whole
    // expression with its groups. Callers must treat null as failure.
    if (st.nodesUsed >= kMaxExprNodes) return nullptr;
    ExprNode* n = &st.nodePool[st.nodesUsed++];
    n->prev = list.last;
    n->next = nullptr;
    n->kind = kind;
    n->op = 0;
    n->variable = nullptr;
    // Pool nodes are used again, so a value left by an earlier expression has to be cleared; the
    // test avoids a reset for nodes that are already empty.
    if (n->value.type != kTypeNone || !n->value.s.empty()) n->value.reset();
    if (list.last) {
        list.last->next = n;
    } else {
        list.first = n;
    }
    list.last = n;
    return n;
}

// A variable node reads the variable when it is reduced, not when it was parsed. In a+(a=5) the
// group runs during parsing, so the left a already reads 5 and the sum is 10.
const Value& operandValue(const ExprNode* n) {
    return n->kind == kNodeVariable ? n->variable->value : n->value;
}

int32_t parseDecimal(std::string_view t) {
    // As the C library's "%d" reads it: saturated to the long range, then kept to 32 bits.
    uint64_t v = 0;
    for (char c : t) {
        if (!isDigit(c)) break;
        // Tested before multiplying so that v cannot overflow. A saturated value has its low 32
        // bits all set and comes out as -1.
        if (v > (INT64_MAX - 9) / 10) {
            v = INT64_MAX;
            break;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Only the low 32 bits remain: 4294967297 gives 1, and 3000000000 gives -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

uint32_t parseHex(std::string_view t) {
    uint64_t v = 0;
    for (char c : t) {
        uint32_t d;
        if (isDigit(c)) {
            d = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        // One more digit would push bits out of the top, so the value saturates and the result is
        // 0xFFFFFFFF. Leading zeros do no harm, since the value is tested and not the number of
        // digits.
        if (v > (UINT64_MAX >> 4)) {
            v = UINT64_MAX;
            break;
        }
        v = (v << 4) | d;
    }
    return static_cast<uint32_t>(v);
}

float parseFloat(std::string_view t) {
    // strtof needs a terminated text, which a string_view does not promise, hence the copy. Text
    // beyond 511 bytes is dropped, and reading stops at a second dot: 1.2.3 gives 1.2.
    char buffer[512];
    size_t n = std::min(t.size(), sizeof buffer - 1);
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return std::strtof(buffer, nullptr);
}

// Declared ahead because ParseExpression and evaluateInto call each other, once for each level of
// brackets.
int evaluateInto(ScriptState& st, std::string_view text, bool check, Value* result);

// Builds the token list; unary operators are applied as their operands arrive. In check mode
// groups are only type-checked and unary operators never change a variable.
int ParseExpression(ScriptState& st, std::string_view text, bool check, ExprList& list) {
    enum class Prev { None, Operand, Binary };
    Prev prev = Prev::None;
    // At most one unary operator waits for its operand; a second one before the operand arrives
    // fails. -(-a) works because the group is evaluated separately.
    uint32_t pendingUnary = 0;
    size_t pos = 0;
    for (;;) {
        ExprToken tok = NextExprToken(text, pos);
        pos = tok.next;
        std::string_view t = text.substr(tok.start, tok.length);
        ExprNode* node = nullptr;
        switch (tok.kind) {
            case ExprTokenKind::Error:
                return 0;
            case ExprTokenKind::End:
                // The text may end only after an operand, so an empty text and "1+" both fail.
                return prev == Prev::Operand && pendingUnary == 0 ? 1 : 0;
            case ExprTokenKind::Operator: {
                if (prev != Prev::Operand) {
                    uint32_t u = UnaryOperatorCode(t);
                    if (u == 0 || pendingUnary != 0) return 0;
                    pendingUnary = u;
                    continue;
                }
                uint32_t code = 0;
                size_t n = LongestBinaryPrefix(t, &code);
                if (n == 0) return 0;
                ExprNode* op = takeNode(st, list, kNodeOperator);
                if (!op) return 0;
                op->op = code;
                prev = Prev::Binary;
                // In a*-2 the run is "*-": "*" becomes the operator node, and the rest must be
                // exactly one unary operator, which then waits for the 2.
                if (n < t.size()) {
                    pendingUnary = UnaryOperatorCode(t.substr(n));
                    if (pendingUnary == 0) return 0;
                }
                continue;
            }
            default:
                break;
        }
        if (prev == Prev::Operand) return 0;
        switch (tok.kind) {
            case ExprTokenKind::Identifier: {
                // A word that names no variable is not an error but stands for its own text as a
                // string. Words over 63 bytes are not looked up at all.
                VariableRecord* var = t.size() <= 63 ? FindVariable(st, t) : nullptr;
                if (var) {
                    node = takeNode(st, list, kNodeVariable);
                    if (!node) return 0;
                    node->variable = var;
                } else {
                    if (t.size() > kMaxStringValue) return 0;
                    node = takeNode(st, list, kNodeValue);
                    if (!node) return 0;
                    node->value.setString(t);
                }
                break;
            }
            case ExprTokenKind::Number:
                node = takeNode(st, list, kNodeValue);
                if (!node) return 0;
                if (t.find('.') != std::string_view::npos) {
                    node->value.setFloat(parseFloat(t));
                } else {
                    node->value.setInt(parseDecimal(t));
                }
                break;
            case ExprTokenKind::Hex:
                node = takeNode(st, list, kNodeValue);
                if (!node) return 0;
                node->value.setInt(static_cast<int32_t>(parseHex(t.substr(2))));
                break;
            case ExprTokenKind::String:
                node = takeNode(st, list, kNodeValue);
                if (!node) return 0;
                node->value.setString(t);
                break;
            case ExprTokenKind::Group: {
                node = takeNode(st, list, kNodeValue);
                if (!node) return 0;
                // The group's nodes lie behind this one in the pool, so the clean-up at the end of
                // the inner call does not touch the result it writes here.
                if (!evaluateInto(st, t, check, &node->value)) return 0;
                break;
            }
            default:
                return 0;
        }
        if (pendingUnary != 0) {
            if (check) {
                uint32_t type = operandValue(node).type;
                if (type == kTypeString) return 0;
                if ((type == kTypeFloat || type == kTypeDouble) && pendingUnary == kOpBitNot) {
                    return 0;
                }
            } else {
                // On a variable the operator changes the stored value itself, not a copy: with a =
                // 3, b=-a leaves both a and b at -3. The change stays even if a later part of the
                // expression fails.
                Value& target = node->kind == kNodeVariable ? node->variable->value : node->value;
                if (!ApplyUnary(pendingUnary, target)) return 0;
            }
            pendingUnary = 0;
        }
        prev = Prev::Operand;
    }
}

// Reduces L op R in evaluation mode; L becomes a value node holding the result.
int ApplyOperator(ScriptState& st, ExprNode* left, uint32_t op, ExprNode* right) {
    if (op == kOpAssign) {
        if (left->kind != kNodeVariable) return 0;
        VariableRecord* var = left->variable;
        if (right->kind == kNodeVariable) {
            var->value.assign(right->variable->value);
        } else {
            var->value.assign(right->value);
        }
        ReevaluateTriggers(st, *var);
        // Read back after ReevaluateTriggers, so the expression yields what the variable holds by
        // then. A compound assignment instead yields the result it calculated.
        left->value.assign(var->value);
        // The left side is now a plain value, which cannot be assigned to again; a=b=3 therefore
        // fails, since the left assignment is reduced first.
        left->kind = kNodeValue;
        left->variable = nullptr;
        return 1;
    }
    Value a;
    Value b;
    // Copies are needed because ApplyBinary converts its operands in place: without them a+2.5
    // would turn an integer variable a into a float. They also keep the operands apart from
    // left->value, which receives the result.
    a.assign(operandValue(left));
    b.assign(operandValue(right));
    if (isAssignment(op)) {
        if (left->kind != kNodeVariable) return 0;
        VariableRecord* var = left->variable;
        Value r;
        // With the assignment bit removed, the code is that of the arithmetic operator, so += runs
        // as kOpAdd. If it fails, the variable keeps its old value.
        if (!ApplyBinary(op & ~kOpAssign, a, b, r)) return 0;
        var->value.assign(r);
        ReevaluateTriggers(st, *var);
        left->value.assign(r);
        left->kind = kNodeValue;
        left->variable = nullptr;
        return 1;
    }
    if (!ApplyBinary(op, a, b, left->value)) return 0;
    left->kind = kNodeValue;
    left->variable = nullptr;
    return 1;
}

// Reduces L op R in check mode: only the operand types are checked.
int CheckOperator(ExprNode* left, uint32_t op, ExprNode* right) {
    // Types are checked but values are not, so a division by zero passes here and fails only in
    // evaluation.
    uint32_t lt = operandValue(left).type;
    uint32_t rt = operandValue(right).type;
    uint32_t t = lt > rt ? lt : rt;
    if (isAssignment(op) && left->kind != kNodeVariable) return 0;
    // A plain '=' gets 0 and meets no restriction, as a variable may take a value of any type. A
    // compound assignment is checked like its arithmetic operator, so s-=1 is refused for a string
    // s.
    uint32_t base = op == kOpAssign ? 0 : (op & ~kOpAssign);
    switch (base) {
        case kOpSub:
        case kOpMul:
        case kOpDiv:
        case kOpMod:
            if (t == kTypeString) return 0;
            break;
        case kOpAnd:
        case kOpOr:
        case kOpXor:
        case kOpShl:
        case kOpShr:
            if (t == kTypeFloat || t == kTypeDouble || t == kTypeString) return 0;
            break;
        default:
            break;
    }
    uint32_t resultType = op == kOpAssign ? rt : t;
    // Only the type is carried on; the value stays empty, which is enough for the operators
    // further left or right.
    left->value.reset();
    left->value.type = resultType;
    left->kind = kNodeValue;
    left->variable = nullptr;
    return 1;
}

// Reduces the list in place until only the first node is left, which then holds the result. For
// 1+2*3 it moves from 1 to 2 because '*' binds tighter, makes 6 of 2*3, steps back to 1 and makes
// 7.
int ReduceByPrecedence(ScriptState& st, ExprList& list, bool check) {
    ExprNode* cur = list.first;
    if (!cur) return 0;
    for (;;) {
        ExprNode* a = cur->next;
        if (!a) return 1;
        ExprNode* right = a->next;
        if (!right) return 0;
        ExprNode* b = right->next;
        // Equal precedence reduces at once, which groups from the left: 10-4-3 is (10-4)-3 = 3.
        if (!b || OperatorPrecedence(a->op) >= OperatorPrecedence(b->op)) {
            int ok =
                check ? CheckOperator(cur, a->op, right) : ApplyOperator(st, cur, a->op, right);
            if (!ok) return 0;
            cur->next = right->next;
            if (right->next) right->next->prev = cur;
            if (right->value.type == kTypeString) right->value.reset();
            // Back to the previous operand, two links away across its operator: that operator was
            // put off for a tighter one and has to be compared again with what now follows.
            if (cur->prev && cur->prev->prev) cur = cur->prev->prev;
        } else {
            cur = right;
        }
    }
}

int evaluateInto(ScriptState& st, std::string_view text, bool check, Value* result) {
    // Limits how deeply brackets may nest, and with that the recursion. As with other failures,
    // the caller's result is emptied.
    if (st.evalDepth >= kMaxExprDepth) {
        if (result) result->reset();
        return 0;
    }
    bool outermost = st.evalDepth == 0;
    if (outermost) {
        // The pool is created at the first evaluation and kept in the state, so later expressions
        // need no new nodes. Only the outermost call starts from node 0; an inner one must not
        // overwrite nodes still in use.
        if (!st.nodePool) st.nodePool = std::make_unique<ExprNode[]>(kMaxExprNodes);
        st.nodesUsed = 0;
    }
    ++st.evalDepth;
    uint32_t firstNode = st.nodesUsed;
    ExprList list;
    int ok = ParseExpression(st, text, check, list) && ReduceByPrecedence(st, list, check);
    if (ok && result) {
        // Copied before the loop below, which clears the strings of the nodes, among them possibly
        // this one.
        result->assign(operandValue(list.first));
    } else if (!ok && result) {
        result->reset();
    }
    // Frees the strings of this call's nodes, including those of its groups. Nodes before
    // firstNode belong to the outer expression and still hold live operands.
    for (uint32_t i = firstNode; i < st.nodesUsed; ++i) {
        if (st.nodePool[i].value.type == kTypeString) st.nodePool[i].value.reset();
    }
    --st.evalDepth;
    // Inner calls do not give their nodes back; the count returns to 0 only when the whole
    // expression is done.
    if (outermost) st.nodesUsed = 0;
    return ok;
}

}  // namespace

// result may be null when only the effects matter. On failure it is reset, but assignments and
// unary changes made before the failing part remain.
int EvaluateExpression(ScriptState& state, std::string_view text, Value* result) {
    return evaluateInto(state, text, false, result);
}

// Runs the same parser and reducer without changing a variable. A name that matches no variable
// counts as a string, so x-1 with an unknown x fails the check.
int CheckTypes(ScriptState& state, std::string_view text) {
    Value scratch;
    return evaluateInto(state, text, true, &scratch);
}

}  // namespace tov
