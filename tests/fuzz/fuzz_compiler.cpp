// Compiles the input as a script file and, when it compiles, runs its main
// for a bounded number of commands.
// "main.s" is the whole input; see fuzz_input_files.h.

#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "script/zp_compiler.h"
#include "script/zp_interpreter.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz_compiler {

namespace {
// A native with an argument and a value, so calls of natives are reached.
int32_t Twice(ZP_SCRIPT_STACK& stack)
{
    ZP_SCRIPT_VALUE* top = stack.Top();
    int32_t value = top ? top->GetInt() : 0;
    stack.Pop();
    stack.PushInt(value * 2);
    return 0;
}
} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static QuietLog quiet;
    FuzzInputFiles files("main.s", data, size);

    ZP_COMPILER compiler;
    compiler.SetScriptFunction({"Twice", "int", 1, Twice});
    compiler.GetMachine().SetStepLimit(20000);
    compiler.RunScript("main.s");
    // Whatever happened, the machine is left with nothing on its stack.
    if (compiler.GetMachine().GetStack().GetSize() != 0)
        std::abort();
    return 0;
}

} // namespace fuzz_compiler

ZP_FUZZ_TARGET(fuzz_compiler)
