#pragma once
// A kernel with settings and the file service over a temporary folder, the
// working folder inside it: what the readers of headers, campaigns and save
// lists and the start modes need to run in a test.
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <memory>

struct StartFiles
{
    TempDir dir;
    WorkingFolder here{dir.Path()};
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_IO_SERVICE files{dir.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};

    std::string Write(const std::string& relative, const std::string& text) const { return dir.Write(relative, text); }
};
