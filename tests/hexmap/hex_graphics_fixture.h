/*
 * Gives tests a live graphics service without a real display device. The constructor builds the
 * kernel and file service behind the process globals, SetUp then picks the null back end and
 * starts the graphics, and the destructor takes the graphics down first. Tests fill index buffers
 * and read them back through one static helper.
 */
#pragma once
// The graphics service on the null back end in the sample program folder,
// for the hex map's buffers and shaders.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"
#include "support/screen_variables.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace hexmap_test {

class HexGraphicsTest : public ::testing::Test
{
protected:
    HexGraphicsTest() : files((SourceDir() + "/data").c_str())
    {
        kernel.SetMemoryStatistics(&attributes);
        CreateSmallScreenVariables(kernel);
    }
    ~HexGraphicsTest() override
    {
        // The graphics goes while the globals are still set. The statistics are detached because
        // attributes, declared after kernel, is destroyed before it.
        graphics.reset();
        kernel.SetMemoryStatistics(nullptr);
    }
    void SetUp() override
    {
        ASSERT_TRUE(SetD3DBackend("null"));
        graphics = std::make_unique<ZP_GRAPHICS>();
        WorkingFolder program(SourceDir() + "/data");
        ASSERT_TRUE(program.Ok());
        ASSERT_TRUE(graphics->Init());
    }

    // The indexes of a filled holder, read back from the device.
    static std::vector<uint32_t> Indexes(HexMeshBuffers& b)
    {
        // Two triangles give 6 indexes, stored in 12 bytes at index size 2 or 24 at size 4, and
        // widened here to 32 bits. A failed lock returns an empty vector.
        std::vector<uint32_t> out(b.triangleCount * 3);
        void* p = nullptr;
        if (b.indexBuffer->Lock(0, 0, &p, 0) < 0 || !p)
            return {};
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (b.indexSize == 4)
            {
                std::memcpy(&out[i], static_cast<uint8_t*>(p) + i * 4, 4);
            }
            else
            {
                uint16_t v = 0;
                std::memcpy(&v, static_cast<uint8_t*>(p) + i * 2, 2);
                out[i] = v;
            }
        }
        b.indexBuffer->Unlock();
        return out;
    }

    // Declaration order matters: kernel takes the compiler's address, and each ScopedGlobal points
    // at an object declared above it.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_ATTRIBUTES attributes;
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    LogCapture log;
    std::unique_ptr<ZP_GRAPHICS> graphics;
};

} // namespace hexmap_test
