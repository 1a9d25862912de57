// Expands any text against variables whose values come from the input too,
// so values refer to each other and to themselves: the expansion must end,
// with a bounded result.
#include "fuzz_registry.h"
#include "kernel/zp_cpu.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_expand {

int TestOneInput(const uint8_t* data, size_t size)
{
    QuietLog quiet;
    // Pieces separated by NUL: the text, then the values of A, B and C.
    std::string pieces[4];
    int piece = 0;
    for (size_t i = 0; i < size && piece < 4; ++i)
    {
        if (data[i] == 0)
            ++piece;
        else
            pieces[piece] += char(data[i]);
    }
    static ZP_COMPILER compiler;
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
    {
        RegisterGlobalVariable(&compiler.GetGlobals(), names[i], SCRIPT_CLASS_STRING, nullptr, 1, 0, 0);
        GetGlobalVariable(&compiler.GetGlobals(), names[i])->SetFromText(pieces[i + 1].c_str());
    }
    CString out;
    ExpandVariablesIn(compiler, out, pieces[0].c_str());
    // At most 256 replacements of at most 4095 characters each.
    if (out.GetLength() > pieces[0].size() + 256u * 4095u)
        std::abort();
    return 0;
}

} // namespace fuzz_expand

ZP_FUZZ_TARGET(fuzz_expand)
