// The argument block of the running command and the getters that read its arguments.
#include "script/arguments.h"

#include <cstring>

#include "base/name_table.h"
#include "script/expression.h"
#include "script/script_scan.h"
#include "script/script_state.h"

namespace tov {

// Turns the bracketed text after a command into typed values, one argument at a time.
// ReadArgumentBlock copies the block's content into the state's argument buffer and sets the
// cursor to 0; it has to run before the getters, which see only that buffer. They reach it through
// TakeArgument, which cuts out one argument and moves the cursor behind its separator, so they
// must be called in the order the arguments are written. GetArgRaw, and GetArgHex through it, use
// the text as it stands; the other getters evaluate it as an expression and then convert the
// result.
int ReadArgumentBlock(ScriptState& state, ScriptContext& ctx) {
    BracketedBlock block;
    std::string_view text(ctx.text.data(), ctx.length);
    if (FindBracketedBlock(text, ctx.pos, true, true, &block) != BracketResult::Found) return 0;
    state.argBuffer.assign(text.data() + block.contentStart, block.contentLength);
    // The capacity only grows: after blocks of 40 and then 10 bytes it is still 40.
    if (state.argCapacity < block.contentLength) {
        state.argCapacity = static_cast<uint32_t>(block.contentLength);
    }
    ctx.pos = static_cast<uint32_t>(block.afterClose);
    // The previous command may have left the cursor at npos, which TakeArgument takes as the end
    // of the arguments.
    state.argCursor = 0;
    state.step = 0;
    state.argsPresent = 1;
    return 1;
}

int TakeArgument(ScriptState& state, std::string& out, size_t size) {
    // npos means the last argument was taken; the size test covers a block that ends in a
    // separator. After the 1 of "1," the cursor is 2, the size of the buffer.
    if (state.argCursor == std::string::npos || state.argCursor >= state.argBuffer.size()) {
        return 0;
    }
    std::string_view buf(state.argBuffer);
    size_t end = ArgumentEnd(buf, state.argCursor);
    size_t n = end - state.argCursor;
    // The length is the raw one, carriage returns included. Testing size for 0 first keeps size -
    // 1 from wrapping. An empty argument also holds up the ones behind it: in "1,,3" the cursor
    // stays at 2, so the next call returns 0 as well.
    if (n == 0 || size == 0 || n > size - 1) return 0;
    // out must not be the argument buffer itself, because buf still views it.
    out.clear();
    for (size_t i = state.argCursor; i < end; ++i) {
        if (buf[i] != '\r') out.push_back(buf[i]);
    }
    // In "1,2" the first call ends at 1 and leaves the cursor at 2; the second ends at 3, the
    // buffer's size, and leaves npos.
    state.argCursor = end < buf.size() ? end + 1 : std::string::npos;
    return 1;
}

namespace {

void stripQuotes(std::string& s) {
    // The size test keeps a lone quote, which is both first and last byte, from being taken for a
    // pair.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s.erase(s.size() - 1);
        s.erase(0, 1);
    }
}

bool copyOut(const std::string& s, char* buffer, size_t size) {
    // One byte is kept for the terminating zero: a size of 4 takes at most 3 bytes. On false the
    // buffer is untouched.
    if (!buffer || size == 0 || s.size() > size - 1) return false;
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = 0;
    return true;
}

// Evaluates the next argument (at most limit - 1 bytes) into value.
int evaluateNext(ScriptState& state, Value& value, size_t limit) {
    std::string arg;
    if (!TakeArgument(state, arg, limit)) return 0;
    return EvaluateExpression(state, arg, &value);
}

}  // namespace

int GetArgRaw(ScriptState& state, std::string& out, size_t size) {
    // The limit applies before the quotes go, so they count: with a size of 4, a quoted abc has 5
    // bytes and is refused.
    if (!TakeArgument(state, out, size)) return 0;
    stripQuotes(out);
    return 1;
}

int GetArgRaw(ScriptState& state, char* buffer, size_t size) {
    std::string s;
    // A null buffer is refused before anything is taken, so the argument is still there for the
    // next getter.
    if (!buffer || !GetArgRaw(state, s, size)) return 0;
    return copyOut(s, buffer, size) ? 1 : 0;
}

int GetArgString(ScriptState& state, std::string& out, size_t size) {
    Value v;
    // size limits the expression's source text here and the resulting text below, so a short
    // variable name can still fail through its long value.
    if (!evaluateNext(state, v, size)) return 0;
    ValueToText(v, out);
    return out.size() < size ? 1 : 0;
}

int GetArgString(ScriptState& state, char* buffer, size_t size) {
    std::string s;
    if (!buffer || !GetArgString(state, s, size)) return 0;
    return copyOut(s, buffer, size) ? 1 : 0;
}

int GetArgInt(ScriptState& state, int32_t* out) {
    Value v;
    if (!evaluateNext(state, v, 256)) return 0;
    // The string test comes first, so text is refused here and never reaches the conversion. On
    // failure *out keeps its old value.
    if (v.type == kTypeString || !ConvertValue(v, kTypeInt)) return 0;
    *out = v.i;
    return 1;
}

int GetArgTyped(ScriptState& state, void* out, uint32_t type, size_t size) {
    Value v;
    if (!evaluateNext(state, v, 256)) return 0;
    // Only this direction is refused: a number asked for as text goes through ValueToText below.
    if (v.type == kTypeString && type != kTypeString) return 0;
    switch (type) {
        case kTypeFlag:
        case kTypeInt:
            if (!ConvertValue(v, kTypeInt)) return 0;
            // Copying bytes puts no demand on the alignment or declared type of what out points
            // to.
            std::memcpy(out, &v.i, sizeof v.i);
            return 1;
        case kTypeFloat:
            if (!ConvertValue(v, kTypeFloat)) return 0;
            std::memcpy(out, &v.f, sizeof v.f);
            return 1;
        case kTypeDouble:
            if (!ConvertValue(v, kTypeDouble)) return 0;
            std::memcpy(out, &v.d, sizeof v.d);
            return 1;
        case kTypeString: {
            // The argument has been taken and evaluated by now, so a caller can pass a null out
            // just to step over it.
            if (size < 2 || !out) return 1;
            std::string text;
            ValueToText(v, text);
            size_t n = std::min(text.size(), size - 1);
            std::memcpy(out, text.data(), n);
            static_cast<char*>(out)[n] = 0;
            return 1;
        }
        default:
            return 1;
    }
}

int GetArgFloat(ScriptState& state, float* out) {
    // The size of 0 does no harm, since only the text case reads it.
    return GetArgTyped(state, out, kTypeFloat, 0);
}

int GetArgDouble(ScriptState& state, double* out) {
    return GetArgTyped(state, out, kTypeDouble, 0);
}

bool ScanDecimal(std::string_view t, int32_t* out) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    bool negative = false;
    // The sign is read and stepped over in one go. A digit must follow at once, so "- 5" fails.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
    int64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        // Once v reaches a tenth of INT64_MAX, further digits are passed over without being added,
        // so the multiplication cannot overflow.
        if (v < INT64_MAX / 10) v = v * 10 + (t[i] - '0');
    }
    // Only the low 32 bits are stored afterwards: 4294967297 gives 1, and 2147483648 gives
    // -2147483648.
    if (negative) v = -v;
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
}

bool ScanHex(std::string_view t, uint32_t* out) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    // The prefix is skipped only when a hex digit follows. "0x1F" gives 31, while "0xg" is read as
    // the digit 0 and stops at the x.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        // strchr also finds the terminating zero of its string, so a zero byte in t has to be
        // ruled out separately.
        if (i + 2 < t.size() && std::strchr("0123456789abcdefABCDEF", t[i + 2]) && t[i + 2]) {
            i += 2;
        }
    }
    uint64_t v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        any = true;
        // Digits are added only while the shift loses no high bits. The result is then cut to its
        // low 32 bits, so 123456789 gives 0x23456789.
        if (v <= (UINT64_MAX >> 4)) v = (v << 4) | d;
    }
    if (!any) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

int GetArgDecimal(ScriptState& state, int32_t* out) {
    *out = 0;
    std::string text;
    if (!GetArgString(state, text, 64)) return 0;
    if (ScanDecimal(text, out)) return 1;
    Value v;
    // This catches a text that is itself an expression, such as the name of a number variable. A
    // float or double result is refused, not rounded.
    if (EvaluateExpression(state, text, &v) && (v.type == kTypeFlag || v.type == kTypeInt)) {
        *out = v.i;
        return 1;
    }
    *out = 0;
    return 0;
}

int GetArgHex(ScriptState& state, uint32_t* out) {
    std::string text;
    // The raw text is used, so digits such as FF are never evaluated as a name.
    if (!GetArgRaw(state, text, 64)) return 0;
    return ScanHex(text, out) ? 1 : 0;
}

int GetArgRect(ScriptState& state, int32_t out[4]) {
    std::string text;
    // The first argument is read as text because it may be a keyword. A keyword uses up this one
    // argument only, so the caller goes on with the one after it.
    if (!GetArgString(state, text, 64)) return 0;
    if (compareNames(text.c_str(), "Default") == 0) return 2;
    if (compareNames(text.c_str(), "MSGSIZE") == 0) return 4;
    int32_t left = 0;
    // A first argument that is neither a keyword nor a number counts as 0 and is no failure.
    if (!ScanDecimal(text, &left)) left = 0;
    int32_t top, w, h;
    // out is written only after all three have been read, so a failure leaves it as it was, though
    // the arguments read so far are gone.
    if (!GetArgInt(state, &top) || !GetArgInt(state, &w) || !GetArgInt(state, &h)) return 0;
    out[0] = left;
    out[1] = top;
    // A left of 10 with a w of -110 gives 120; a w of 100 is stored as 100. The subtraction is
    // unsigned because the signed one could overflow. The height below works the same way with
    // top.
    out[2] =
        w >= 0 ? w : static_cast<int32_t>(static_cast<uint32_t>(left) - static_cast<uint32_t>(w));
    out[3] =
        h >= 0 ? h : static_cast<int32_t>(static_cast<uint32_t>(top) - static_cast<uint32_t>(h));
    return 1;
}

}  // namespace tov
