// A command module for the host's tests, built in several variants into *.tdl libraries.
//
// TEST_MODULE_NAME is the answer of GetDllName; TEST_COMMANDS picks the command list:
//   1  the working set: TestArgs, TestGet, SetNumber (named like a built-in), TestResult,
//      TestBuffers, TestNoProc (listed without its handler), a null name, TestFlags (unknown
//      flag bits)
//   2  one command, TestOther
//   3  5000 commands
// TEST_INIT_RESULT is what InitCommand answers; TEST_UNTERMINATED_NAME makes GetDllName answer a
// name without a terminating zero.
#include <cstdio>
#include <cstring>

#include "plugin/abi.h"

using namespace tov::abi;

namespace {

CommandHostTable gTable{};
CommandHostTable gSeen{};  // the table as InitCommand found it
int32_t gInitCalls = 0;

#ifdef TEST_UNTERMINATED_NAME
const char gLongName[40] = {'C', 'o', 'm', 'm', 'a', 'n', 'd', '0', 'x', 'x', 'x', 'x', 'x', 'x',
                            'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                            'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
#endif

#if TEST_COMMANDS == 1
const char* const gNames[] = {"TestArgs",    "TestGet",    "SetNumber", "TestResult",
                              "TestBuffers", "TestNoProc", nullptr,     "TestFlags"};
constexpr uint32_t gCount = sizeof gNames / sizeof gNames[0];
#elif TEST_COMMANDS == 2
const char* const gNames[] = {"TestOther"};
constexpr uint32_t gCount = 1;
#else
const char* gNames[5000];
constexpr uint32_t gCount = 5000;
#endif

[[maybe_unused]] int32_t setInt(const char* name, int32_t v) {
    return gTable.setVariable(name, static_cast<uint32_t>(v), kVariableInteger);
}

[[maybe_unused]] int32_t setText(const char* name, const char* text) {
    return gTable.setVariable(name, reinterpret_cast<uintptr_t>(text), kVariableString);
}

}  // namespace

TOV_PLUGIN_EXPORT const CommandHostTable* TOV_STDCALL TestSeenTable() {
    return &gSeen;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestInitCalls() {
    return gInitCalls;
}

TOV_PLUGIN_EXPORT const char* TOV_STDCALL GetDllName() {
#ifdef TEST_UNTERMINATED_NAME
    return gLongName;
#else
    return TEST_MODULE_NAME;
#endif
}

TOV_PLUGIN_EXPORT const char* const* TOV_STDCALL GetDllNames(uint32_t* count) {
#if TEST_COMMANDS == 3
    for (const char*& name : gNames) name = "TestMany";
#endif
    *count = gCount;
    return gNames;
}

TOV_PLUGIN_EXPORT uint32_t TOV_STDCALL GetCommandFlag(uint32_t index) {
    // Every command but TestFlags lets the script go on; TestFlags adds bits that mean nothing.
    return index == 7 ? 0xFFFF0F03u : 0x2u;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL InitCommand(CommandHostTable* table) {
    ++gInitCalls;
    gSeen = *table;
    gTable = *table;
    return TEST_INIT_RESULT;
}

#if TEST_COMMANDS == 1
// TestArgs(raw, decimal, hex, float, double, numberText, rect..., string, int): every getter in
// turn; each result goes to the variable "got<Getter>", each value to "v<Getter>".
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestArgsProc() {
    char raw[32] = {}, text[32] = {}, numberText[32] = {};
    int32_t decimal = 0, number = 0, rect[4] = {}, integer = 0;
    uint32_t hex = 0;
    float f = 0;
    double d = 0;
    setInt("gotRaw", gTable.getArgRaw(raw, sizeof raw));
    setInt("gotDecimal", gTable.getArgDecimal(&decimal));
    setInt("gotHex", gTable.getArgHex(&hex));
    setInt("gotFloat", gTable.getArgFloat(&f));
    setInt("gotDouble", gTable.getArgDouble(&d));
    setInt("gotNumberText", gTable.getArgNumberText(&number, numberText, sizeof numberText));
    setInt("gotRect", gTable.getArgRect(rect));
    setInt("gotString", gTable.getArgString(text, sizeof text));
    setInt("gotInt", gTable.getArgInt(&integer));
    setText("vRaw", raw);
    setInt("vDecimal", decimal);
    setInt("vHex", static_cast<int32_t>(hex));
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    gTable.setVariable("vFloat", bits, kVariableFloat);
    setInt("vDouble", static_cast<int32_t>(d * 100));
    setInt("vNumber", number);
    setText("vNumberText", numberText);
    setInt("vRect", rect[0] * 1000 + rect[1] * 100 + rect[2] * 10 + rect[3]);
    setText("vString", text);
    setInt("vInt", integer);
    // No argument left: the next getter answers 0.
    setInt("gotMore", gTable.getArgInt(&integer));
    return 0;
}

// TestGet(name, type, out): GetVariable of name as type; the result goes to "gotGet", the value
// (as text, whatever the type) to the variable named third.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestGetProc() {
    char name[64] = {}, out[64] = {};
    int32_t type = 0;
    if (!gTable.getArgRaw(name, sizeof name) || !gTable.getArgInt(&type) ||
        !gTable.getArgRaw(out, sizeof out))
        return 2;
    union {
        int32_t i;
        float f;
        double d;
        char text[512];
    } value;
    std::memset(&value, 0x5A, sizeof value);
    const int32_t result = gTable.getVariable(name, &value, static_cast<uint32_t>(type));
    char shown[600];
    if (type == 1 || type == 2)
        std::snprintf(shown, sizeof shown, "%d", value.i);
    else if (type == 4)
        std::snprintf(shown, sizeof shown, "%g", static_cast<double>(value.f));
    else if (type == 8)
        std::snprintf(shown, sizeof shown, "%g", value.d);
    else if (type == 16)
        std::snprintf(shown, sizeof shown, "%s", value.text);
    else
        std::snprintf(shown, sizeof shown, "untouched:%d", value.text[0] == 0x5A ? 1 : 0);
    if (value.text[0] == 0x5A && value.text[1] == 0x5A && type != 16)
        std::snprintf(shown, sizeof shown, "untouched");
    setInt("gotGet", result);
    setText(out, shown);
    return 0;
}

// Replaces the built-in SetNumber: records that the module's ran.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL SetNumberProc() {
    setInt("replaced", 1);
    return 0;
}

// TestResult(n): answers n.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestResultProc() {
    int32_t n = 0;
    gTable.getArgInt(&n);
    return n;
}

// The callbacks given no buffer, no size, no name or an unknown type: each must answer 0.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestBuffersProc() {
    char buffer[8];
    int32_t sum = 0;
    sum += gTable.getArgRaw(nullptr, 8);
    sum += gTable.getArgRaw(buffer, 0);
    sum += gTable.getArgString(nullptr, 8);
    sum += gTable.getArgNumberText(nullptr, buffer, 8);
    sum += gTable.getArgNumberText(&sum, buffer, 0);
    sum += gTable.getArgInt(nullptr);
    sum += gTable.getArgRect(nullptr);
    sum += gTable.setVariable(nullptr, 1, kVariableInteger);
    sum += gTable.setVariable("buffers", 0, kVariableString);  // a null text
    sum += gTable.setVariable("buffers", 1, kVariableDouble);
    sum += gTable.setVariable("buffers", 1, 3);
    sum += gTable.getVariable("buffers", nullptr, kVariableInteger);
    sum += gTable.getVariable("buffers", buffer, 0);
    sum += gTable.getVariable("buffers", buffer, 32);
    sum += gTable.getVariable(nullptr, buffer, kVariableInteger);
    sum += gTable.setVariable("noSuchVariable", 1, kVariableInteger);
    setInt("buffers", 100 + sum);
    return 0;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestFlagsProc() {
    setInt("flagsRan", 1);
    return 0;
}
#endif

#if TEST_COMMANDS == 2
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestOtherProc() {
    return 0;
}
#endif

#if TEST_COMMANDS == 3
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestManyProc() {
    return 0;
}
#endif
