#pragma once
// What the mesh-file fuzz targets share: the kernel, a file service over a
// private folder and the graphics service on the null device, made once; and
// the checks every entry read from an input must pass.

#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_manager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"
#include "shaders/zp_texture_set.h"

#include <cstdlib>

class FuzzMeshGraphics
{
public:
    // With a fixed step above zero the kernel's clock moves by that step.
    explicit FuzzMeshGraphics(const char* folder = "zp_fuzz_mesh_files", float fixedStep = 0.0f) : m_folder(folder)
    {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        m_kernel = new ZP_CPU(&m_compiler);
        g_kernel = m_kernel;
        m_kernel->SetMemoryStatistics(&m_statistics);
        for (const char* name : {"gScreenSizeX", "gScreenSizeY"})
        {
            m_kernel->CreateScriptVariable(name, "int", 1, 0);
            m_kernel->SetIntVar(name, 16);
        }
        if (fixedStep > 0.0f)
        {
            m_kernel->fixedStepEnabled = true;
            m_kernel->fixedStep = fixedStep;
        }
        m_files = new ZP_IO_SERVICE(m_folder.Path().c_str());
        g_ioService = m_files;
        if (!SetD3DBackend("null"))
            std::abort();
        m_graphics = new ZP_GRAPHICS();
        if (!m_graphics->Init() || g_graphics != m_graphics)
            std::abort();
        // The device's call trace would keep a line of every call of every
        // input (and a heap that grows input by input sets libFuzzer's leak
        // check going after each one); nothing here reads it.
        if (NullD3DControls* controls = GetNullD3DControls(m_graphics->GetDevice()))
            controls->SetTraceEnabled(false);
    }

    ~FuzzMeshGraphics()
    {
        delete m_graphics;
        g_ioService = nullptr;
        delete m_files;
        m_kernel->SetMemoryStatistics(nullptr);
        g_kernel = nullptr;
        delete m_kernel;
    }

    // What the next frame would do with what an input let go: the texture
    // sets no mesh holds any more are deleted. An input then frees what it
    // allocated, and libFuzzer's leak check does not follow every one.
    void EndInput()
    {
        if (ZPTextureSetCache* sets = ZPTextureSetCache::GetInstance())
            sets->Purge();
    }

    ZP_ATTRIBUTES& Statistics() { return m_statistics; }
    // The program folder the file service reads from.
    const FuzzTempDir& Folder() const { return m_folder; }

private:
    FuzzTempDir m_folder;
    ZP_COMPILER m_compiler;
    ZP_ATTRIBUTES m_statistics;
    ZP_CPU* m_kernel = nullptr;
    ZP_IO_SERVICE* m_files = nullptr;
    ZP_GRAPHICS* m_graphics = nullptr;
};

// A failed read keeps no parts; every part answers within its own counts,
// survives a device loss and draws.
inline void CheckMeshEntry(MeshEntry& entry, bool ok)
{
    if (!ok && !entry.parts.empty())
        std::abort();
    for (auto& part : entry.parts)
    {
        for (int32_t p = 0; p < part->GetPartCount(); ++p)
        {
            const int32_t vertices = part->GetPartVertexCount(p);
            for (int32_t i = 0; i < part->GetPartIndexCount(p); ++i)
                if (part->GetPartIndex(p, i) < 0 || part->GetPartIndex(p, i) >= vertices)
                    std::abort();
        }
        if (part->GetPartIndexCount(part->GetPartCount()) != 0)
            std::abort();
        part->Process_DeviceLost();
        part->Process_DeviceRestored();
        part->noCulling = true;
        g_graphics->GetDevice()->BeginScene();
        part->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr);
        g_graphics->GetDevice()->EndScene();
    }
}
