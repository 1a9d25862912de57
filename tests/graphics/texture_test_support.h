#pragma once
// The texture manager under test: a kernel for object ids and settings, a
// file service over a temporary program folder, a device of the null back
// end whose calls can be traced, and a manager whose start mip and texture
// category the test sets.

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace texture_test {

class TestManager : public ZP_TEXTURE_MANAGER
{
public:
    int32_t startMip = 0;
    int32_t category = 1;

protected:
    int32_t CurrentStartMip() override { return startMip; }
    int32_t CurrentCategory() override { return category; }
};

class TextureTest : public ::testing::Test
{
protected:
    TextureTest()
    {
        kernel.CreateScriptVariable("gVideoMemoryOptimization", "int", 1, 0);
        files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
        d3d = CreateNullDirect3D9();
        controls = GetNullD3DControls(d3d);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
        manager = std::make_unique<TestManager>();
        manager->SetDevice(device);
    }
    ~TextureTest() override
    {
        manager.reset();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        useFiles.reset();
        files.reset();
    }

    // Trace lines since the last Trace() call that start with the piece.
    size_t TraceCount(const std::string& piece)
    {
        size_t n = 0;
        for (const std::string& line : controls->TraceLines())
            n += line.compare(0, piece.size(), piece) == 0;
        return n;
    }
    void Trace()
    {
        controls->SetTraceEnabled(true);
        controls->ClearTrace();
    }

    // A procedural 32-bit texture with every level filled with one colour.
    GENERAL_TEXTURE* Procedural(uint32_t format, uint32_t width, uint32_t height, uint32_t levels)
    {
        return manager->CreateTexture(format, width, height, levels, false, false, false, false);
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    TempDir dir;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    IDirect3D9* d3d = nullptr;
    NullD3DControls* controls = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<TestManager> manager;
};

// Level pixels, row after row (32-bit formats).
std::vector<uint32_t> ReadLevel(GENERAL_TEXTURE* texture, uint32_t level);
// Writes every pixel of a level.
void FillLevel(GENERAL_TEXTURE* texture, uint32_t level, uint32_t value);
void WriteLevel(GENERAL_TEXTURE* texture, uint32_t level, const std::vector<uint32_t>& pixels);

} // namespace texture_test
