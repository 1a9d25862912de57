#pragma once
// Helpers of the kernel tests: a kernel over a private settings table, made
// the process kernel for the test, a log capture, and a record of calls that
// fake services and entities write into.

#include "kernel/zp_chains.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kernel_test {

// What the fakes did, in order ("name:phase", "~name", ...).
inline std::vector<std::string>& Record()
{
    static std::vector<std::string> s_record;
    return s_record;
}

inline void Note(const std::string& entry)
{
    Record().push_back(entry);
}

inline std::string Joined()
{
    std::string text;
    for (const std::string& entry : Record())
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

// A kernel over its own settings table; it is g_kernel while the test runs.
class KernelTest : public ::testing::Test
{
protected:
    KernelTest() { Record().clear(); }
    ~KernelTest() override { Record().clear(); }

    ZP_CHAINS_MANAGER& Chains() { return *kernel.GetChainsManager(); }

    LogCapture log;
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
};

} // namespace kernel_test
