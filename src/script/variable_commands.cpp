// The commands that work on variables: assignments, conditions, random numbers and texts.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/host.h"
#include "base/sjis.h"
#include "config/script_tables.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/expression.h"
#include "script/script_state.h"
#include "script/symbol_format.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace tov {

// Carries out script commands that read their arguments in order and then change variables. The
// Set...Number commands pass each argument through CheckAssignment, which finds or creates the
// target and may shorten the text, and only then through EvaluateExpression. Other commands look
// up an existing target first and store the result through AssignInt, AssignString or AssignValue,
// which also re-evaluate the variable's triggers. Argument reads move forward only, so their order
// in the code is the argument order of the script.
int CheckAssignment(ScriptState& state, std::string& text, int scope) {
    ExprToken first = NextExprToken(text, 0);
    if (first.kind != ExprTokenKind::Identifier || first.length > 63) return 0;
    std::string_view name(text.data() + first.start, first.length);
    switch (scope) {
        case kScopeNormal:
            if (!FindVariable(state, name) && !FindOrCreateVariable(state.normalVariables, name)) {
                return 0;
            }
            break;
        case kScopeExisting:
            if (!FindVariable(state, name)) return 0;
            break;
        case kScopeSystem: {
            std::string key(name);
            if (state.systemVariables.lookup(key.c_str(), 1)) {
                text.resize(first.start + first.length);
                return 1;
            }
            if (!FindOrCreateVariable(state.systemVariables, name)) return 0;
            break;
        }
        case kScopeMacro: {
            ScriptContext* ctx = state.contextStack.get();
            std::string key(name);
            if (!ctx || !ctx->isMacro() ||
                (ctx->macro && ctx->macro->locals && ctx->macro->locals->lookup(key.c_str(), 1))) {
                text.resize(first.start + first.length);
                return 1;
            }
            VariableTable* locals = CurrentLocals(state, true);
            if (!locals || !FindOrCreateVariable(*locals, name)) return 0;
            break;
        }
        default:
            return 0;
    }
    ExprToken op = NextExprToken(text, first.next);
    if (op.kind != ExprTokenKind::Operator) return 0;
    uint32_t code = 0;
    if (LongestBinaryPrefix(std::string_view(text).substr(op.start, op.length), &code) == 0 ||
        (code & kOpAssign) == 0) {
        return 0;
    }
    // The right side begins after the operator run (its rest may be a unary operator).
    ExprToken right = NextExprToken(text, op.next);
    if (right.kind == ExprTokenKind::End) return 0;
    return CheckTypes(state, text);
}

namespace {

// Handles the arguments one at a time, so when one fails the assignments before it stay in force.
// CheckAssignment must come first, because it creates the target and may cut arg. An empty
// argument list succeeds.
int assignEach(ScriptState& st, int scope) {
    std::string arg;
    while (GetArgRaw(st, arg, 256)) {
        if (!CheckAssignment(st, arg, scope)) return kCommandFailed;
        if (!EvaluateExpression(st, arg, nullptr)) return kCommandFailed;
    }
    return kCommandFinished;
}

// A raw argument naming an existing variable.
VariableRecord* variableArgument(ScriptState& st, size_t size) {
    std::string name;
    if (!GetArgRaw(st, name, size)) return nullptr;
    return FindVariable(st, name);
}

}  // namespace

// In this scope a name found in any table is used as it is; a normal variable is created only when
// the whole look-up fails.
int CmdSetNumber(CommandContext& context) {
    return assignEach(context.script, kScopeNormal);
}
// Sets a system variable only once: if it exists, "count = 5" is cut to "count", and evaluating
// that just reads it.
int CmdSetSysNumber(CommandContext& context) {
    return assignEach(context.script, kScopeSystem);
}
// Outside a macro the text is cut in the same way as for an existing local, so the command
// succeeds without assigning.
int CmdSetMacroNumber(CommandContext& context) {
    return assignEach(context.script, kScopeMacro);
}

// Unlike assignEach, this creates no variables through CheckAssignment and ignores the result, so
// one failed expression does not stop those after it.
int CmdNumber(CommandContext& context) {
    ScriptState& st = context.script;
    std::string arg;
    while (GetArgRaw(st, arg, 256)) EvaluateExpression(st, arg, nullptr);
    return kCommandFinished;
}

// The statement is the first argument, but it runs only after every condition that follows it has
// held. At least one condition is required.
int CmdIfNumber(CommandContext& context) {
    ScriptState& st = context.script;
    std::string statement;
    std::string condition;
    if (!GetArgRaw(st, statement, 256)) return kCommandFailed;
    if (!GetArgRaw(st, condition, 261)) return kCommandFailed;
    Value v;
    do {
        // The first condition that fails ends the command as finished, not failed, and later ones
        // are not evaluated. A text result counts as unmet even when it is not empty, although
        // isTrue alone would accept it.
        if (!EvaluateExpression(st, condition, &v) || v.type == kTypeString || !v.isTrue()) {
            return kCommandFinished;
        }
    } while (GetArgRaw(st, condition, 1025));
    EvaluateExpression(st, statement, nullptr);
    return kCommandFinished;
}

int CmdRandomNumber(CommandContext& context) {
    ScriptState& st = context.script;
    VariableRecord* var = variableArgument(st, 256);
    if (!var) return kCommandFailed;
    int32_t range = 0;
    // Zero is refused because the remainder below would divide by it.
    if (!GetArgInt(st, &range) || range == 0) return kCommandFailed;
    // Unsigned arithmetic keeps a negative random number from giving a negative remainder; a range
    // of 6 yields 0 to 5.
    uint32_t r = static_cast<uint32_t>(st.random()) % static_cast<uint32_t>(range);
    AssignInt(st, *var, static_cast<int32_t>(r));
    return kCommandFinished;
}

// Builds a text from a format and one argument per '%'. For "HP %d/%d" the marks are 3 and 6, so
// the lead is "HP " and the pieces are "%d/" and "%d".
int CmdSetSymbol(CommandContext& context) {
    ScriptState& st = context.script;
    VariableRecord* var = variableArgument(st, 64);
    if (!var) return kCommandFailed;
    std::string format;
    if (!GetArgRaw(st, format, 256)) return kCommandFailed;
    // Split at each '%' that is not a trail byte.
    std::vector<size_t> marks;
    for (size_t i = 0; i < format.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(format[i]);
        if (isLeadByte(b) && i + 1 < format.size()) {
            ++i;
            continue;
        }
        if (format[i] == '%') marks.push_back(i);
    }
    // The text before the first '%' is assigned as a text (the original built a quoted
    // assignment, which turned an empty lead into the two quote characters).
    size_t lead = marks.empty() ? format.size() : marks.front();
    // The lead is stored before any argument is evaluated, so an argument that reads the target
    // sees the text built so far, not its old value.
    AssignString(st, *var, std::string_view(format).substr(0, lead));
    std::string arg;
    std::string piece;
    Value v;
    for (size_t k = 0; k < marks.size(); ++k) {
        size_t end = k + 1 < marks.size() ? marks[k + 1] : format.size();
        // Each mark uses up one argument, even if its piece turns out to be literal: "%%" has two
        // marks and takes two. When an argument is missing, the variable keeps what was built up
        // to then.
        if (!GetArgRaw(st, arg, 64) || !EvaluateExpression(st, arg, &v)) return kCommandFailed;
        FormatSymbolPiece(std::string_view(format).substr(marks[k], end - marks[k]), v, piece);
        // Appending as "+=" does: a text variable grows, and its type follows the promotion.
        Value current;
        // The variable is read again on every pass, so a change made to it while the argument was
        // evaluated is included.
        current.assign(var->value);
        Value addend;
        addend.setString(piece);
        Value sum;
        if (!ApplyBinary(kOpAdd, current, addend, sum)) return kCommandFailed;
        AssignValue(st, *var, sum);
    }
    return kCommandFinished;
}

// The length is in bytes, so a double-byte character counts as two. It is read before the target
// is written, so source and target may be the same variable.
int CmdGetStrLen(CommandContext& context) {
    ScriptState& st = context.script;
    VariableRecord* source = variableArgument(st, 64);
    if (!source || source->value.type != kTypeString) return kCommandFailed;
    VariableRecord* target = variableArgument(st, 64);
    if (!target) return kCommandFailed;
    AssignInt(st, *target, static_cast<int32_t>(source->value.s.size()));
    return kCommandFinished;
}

// The index counts from zero: 2 skips two items and stores the third. An index past the end fails
// and leaves the variable unchanged.
int CmdSetOnListStr(CommandContext& context) {
    ScriptState& st = context.script;
    VariableRecord* var = variableArgument(st, 64);
    if (!var) return kCommandFailed;
    int32_t index = 0;
    if (!GetArgInt(st, &index) || index < 0) return kCommandFailed;
    std::string item;
    // Arguments can only be read in sequence, so the skipped items are read and overwritten.
    for (int32_t k = 0; k < index; ++k) {
        if (!GetArgRaw(st, item, 64)) return kCommandFailed;
    }
    if (!GetArgRaw(st, item, 64)) return kCommandFailed;
    AssignString(st, *var, item);
    return kCommandFinished;
}

// Puts each list item into the template in place of the placeholder and stores the zero-based
// position of the first item whose expression gives 1. With placeholder X and template X==name,
// the item abc is tested as abc==name.
int CmdSetOnCalListNumber(CommandContext& context) {
    ScriptState& st = context.script;
    VariableRecord* var = variableArgument(st, 64);
    if (!var) return kCommandFailed;
    std::string placeholder;
    std::string templ;
    if (!GetArgRaw(st, placeholder, 64) || !GetArgRaw(st, templ, 64)) return kCommandFailed;
    std::string item;
    std::string expr;
    Value v;
    for (int32_t k = 0; GetArgRaw(st, item, 64); ++k) {
        bool digits = !item.empty();
        for (char c : item) digits = digits && c >= '0' && c <= '9';
        // An item made only of digits is quoted, so 12 enters the expression as a text. Items such
        // as -5 or 1.5 contain other characters and go in unquoted, as does an empty one.
        if (digits) item = "\"" + item + "\"";
        expr.clear();
        size_t from = 0;
        for (;;) {
            // The search runs over the template and not over expr, so a placeholder that occurs
            // inside an inserted item is not replaced again.
            size_t at = templ.find(placeholder, from);
            if (at == std::string::npos) break;
            expr.append(templ, from, at - from).append(item);
            from = at + placeholder.size();
        }
        expr.append(templ, from, std::string::npos);
        // Only a flag or integer equal to 1 matches; 2 or a float 1.0 does not. An expression that
        // fails is passed over like a mismatch.
        if (EvaluateExpression(st, expr, &v) && (v.type == kTypeFlag || v.type == kTypeInt) &&
            v.i == 1) {
            AssignInt(st, *var, k);
            return kCommandFinished;
        }
    }
    // No match, or an empty list, is reported through the variable as -1, and the command itself
    // succeeds.
    AssignInt(st, *var, -1);
    return kCommandFinished;
}

// Works in two stages: step 0 appends the variable's text to the message window, then the handler
// of #Text takes over. When the command is entered with a non-zero step, it goes straight to that
// handler, so the text is not appended twice.
int CmdString(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step == 0) {
        std::string name;
        if (!GetArgRaw(st, name, 64)) return kCommandFailed;
        VariableRecord* var = FindVariable(st, name);
        if (!var) return kCommandFailed;
        char buffer[400];
        std::string text;
        switch (var->value.type) {
            case kTypeFlag:
                text = var->value.i ? "ON#" : "OFF#";
                break;
            case kTypeInt:
                std::snprintf(buffer, sizeof buffer, "%d#", var->value.i);
                text = buffer;
                break;
            case kTypeFloat:
                std::snprintf(buffer, sizeof buffer, "%f#", static_cast<double>(var->value.f));
                text = buffer;
                break;
            case kTypeDouble:
                std::snprintf(buffer, sizeof buffer, "%g#", var->value.d);
                text = buffer;
                break;
            case kTypeString:
                text = var->value.s + "#";
                break;
            default:
                // A variable of type 0 shows its name, without the "#" that the other cases add.
                text = var->name;
                break;
        }
        MessageWindowPort& w = *st.ports.messageWindow;
        if (!w.present() || !w.appendText(text.c_str())) {
            return kCommandFailed;
        }
        // The step moves on only after the append has succeeded; the failure above leaves it at 0.
        st.step = 10;
    }
    // The search by name is done once and its result kept in the state for later calls.
    if (!st.textCommand) st.textCommand = st.commands.FindCommandByName("#Text");
    if (!st.textCommand || !st.textCommand->handler) return kCommandFailed;
    return st.textCommand->handler(context);
}

}  // namespace tov
