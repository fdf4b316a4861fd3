// Benchmark of the interpreter: a tight SetNumber / IfJump / Jump loop between Lock and Unlock.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/host.h"
#include "config/preprocess.h"
#include "config/script_tables.h"
#include "config/text_scan.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_state.h"

namespace {

using namespace tov;

// Runs a generated counting script through the real interpreter and, separately, times one
// expression that increments a variable. The script text is preprocessed once into globals, and a
// small source port hands that text out whenever a script is pushed. Each timed iteration pushes
// the script and steps the interpreter until it reports the end. The tables, built-in commands and
// source port must be attached to the state before the first push.
constexpr int kRounds = 100000;

std::string gText;
ScriptInfo gInfo;

// Stands in for the file system: any requested name yields the prepared text. It passes out a
// pointer to gInfo, so prepare() must have run before a script is pushed.
struct LoopSource final : ScriptSourcePort {
    int loadScript(ScriptState&, std::string_view, LoadedScript* out) override {
        out->text = gText;
        out->info = &gInfo;
        return 1;
    }
};

void prepare(ScriptTables& tables) {
    gText = "#Lock#SetNumber(i=0)#SceneName(top)#SetNumber(i=i+1)#IfJump(out,i>=" +
            std::to_string(kRounds) + ")#Jump(top)#SceneName(out)#Unlock";
    stripComments(gText.data());
    // Comments are stripped in place through a raw pointer, which cannot change the string's size.
    // Cutting at the first NUL makes size() agree with the text again before the later passes use
    // it.
    gText.resize(std::strlen(gText.c_str()));
    CollectDefines(tables, gText.data());
    SubstituteDefines(tables, gText);
    CollectMacros(tables, gText.data());
    // Comes last so that the scene list describes the text as it will run, after the
    // substitutions.
    BuildSceneList(gInfo, gText.c_str());
}

void BM_InterpreterLoop(benchmark::State& bench) {
    resetHost();
    ScriptTables tables;
    prepare(tables);
    ScriptState state;
    CommandContext context{state};
    LoopSource source;
    AttachScriptTables(state, &tables);
    RegisterBuiltinCommands(state.commands);
    state.ports.scripts = &source;
    int64_t commands = 0;
    for (auto _ : bench) {
        if (!PushScript(state, "loop.txt")) {
            bench.SkipWithError("the loop script did not open");
            return;
        }
        while (InterpreterLoop(context) != 0) {
        }
        // The loop above ends on a zero result, which does not tell an error from a normal end, so
        // the host's error code is checked too.
        if (host().fatalError != 0) {
            bench.SkipWithError("the loop script failed");
            return;
        }
        // Each round runs SetNumber, IfJump and Jump. The last one leaves through IfJump without a
        // Jump, and Lock, the first SetNumber and Unlock are left out, so 300000 is a close round
        // figure.
        commands += 3 * static_cast<int64_t>(kRounds);
    }
    bench.counters["commands_per_second"] =
        benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

void BM_EvaluateCounter(benchmark::State& bench) {
    resetHost();
    ScriptState state;
    EvaluateExpression(state, "a", nullptr);
    SetIntVar(state, state.normalVariables, "a", 0);
    // The variable carries over between iterations, so each one reads the value that the one
    // before stored.
    for (auto _ : bench) benchmark::DoNotOptimize(EvaluateExpression(state, "a=a+1", nullptr));
}
BENCHMARK(BM_EvaluateCounter);

}  // namespace

BENCHMARK_MAIN();
