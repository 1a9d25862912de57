// Compiles the input as a script file and, when it compiles, runs its main
// for a bounded number of commands.
//
// Files are served from memory: "main.s" is the whole input, any other name
// the part after the input's first NUL byte (so includes find a second file).

#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_compiler.h"
#include "script/zp_interpreter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class MemoryReader : public IResourceReader
{
public:
    const uint8_t* data = nullptr;
    size_t size = 0;

    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        const uint8_t* from = data;
        size_t length = size;
        if (std::strcmp(name, "main.s") != 0)
        {
            const void* nul = std::memchr(data, 0, size);
            if (!nul)
                return ResourceReadResult::NotFound;
            from = static_cast<const uint8_t*>(nul) + 1;
            length = size - size_t(from - data);
        }
        bytes.SetSize(uint32_t(length));
        if (length)
            std::memcpy(bytes.GetData(), from, length);
        reportedName = name;
        return ResourceReadResult::Ok;
    }
};

// A native with an argument and a value, so calls of natives are reached.
int32_t Twice(ZP_SCRIPT_STACK& stack)
{
    ZP_SCRIPT_VALUE* top = stack.Top();
    int32_t value = top ? top->GetInt() : 0;
    stack.Pop();
    stack.PushInt(value * 2);
    return 0;
}

void Quiet(const char*, size_t, void*)
{
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static bool quiet = (LogSetSink(Quiet, nullptr), true);
    (void)quiet;
    MemoryReader reader;
    reader.data = data;
    reader.size = size;
    ScopedResourceReader scope(&reader);

    ZP_COMPILER compiler;
    compiler.SetScriptFunction({"Twice", "int", 1, Twice});
    compiler.GetMachine().SetStepLimit(20000);
    compiler.RunScript("main.s");
    // Whatever happened, the machine is left with nothing on its stack.
    if (compiler.GetMachine().GetStack().GetSize() != 0)
        std::abort();
    return 0;
}
