// Fuzz target of the script expression evaluator, the type check and the argument getters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/host.h"
#include "config/script_tables.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace {

struct Fixture {
    tov::ScriptTables tables;
    tov::ScriptState state;
    Fixture() {
        tov::resetHost();
        tov::AttachScriptTables(state, &tables);
        tov::SetIntVar(state, state.normalVariables, "a", 1);
        tov::SetFloatVar(state, state.normalVariables, "f", 0.5f);
        tov::Value s;
        s.setString("text");
        tov::CreateVariable(state, state.normalVariables, "s", s);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    tov::ScriptState& st = fixture.state;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tov::Value v;
    tov::CheckTypes(st, text);
    tov::EvaluateExpression(st, text, &v);
    // The same bytes as an argument block, read by every getter in turn.
    st.argBuffer.assign(text.data(), text.size());
    st.argCursor = 0;
    std::string out;
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    int32_t rect[4];
    tov::GetArgInt(st, &i);
    tov::GetArgString(st, out, 256);
    tov::GetArgRaw(st, out, 64);
    tov::GetArgFloat(st, &f);
    tov::GetArgDecimal(st, &i);
    tov::GetArgHex(st, &u);
    tov::GetArgRect(st, rect);
    // Keep the variables small so that a long run does not grow them without end.
    if (tov::VariableRecord* r = tov::FindVariable(st, "s")) {
        if (r->value.type == tov::kTypeString && r->value.s.size() > 4096) r->value.setString("x");
    }
    tov::host().fatalError = 0;
    return 0;
}
