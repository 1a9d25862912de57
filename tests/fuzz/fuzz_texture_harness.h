#pragma once
// What the texture-file fuzz targets share: a kernel (object ids), a file
// service over a private temporary folder, a null Direct3D device and a
// texture manager, made once; each input is written as a file there and
// loaded through the manager like a texture a mod brings.

#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "fuzz/fuzz_threads.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

class FuzzTextures
{
public:
    FuzzTextures() : m_folder("zp_fuzz_textures")
    {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        m_kernel = new ZP_CPU(&m_compiler);
        g_kernel = m_kernel;
        m_files = new ZP_IO_SERVICE(m_folder.Path().c_str());
        WaitForIdleThreads();
        g_ioService = m_files;
        m_d3d = CreateNullDirect3D9();
        IDirect3D9* d3d = m_d3d;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.Windowed = TRUE;
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                             &parameters, &m_device)))
            std::abort();
        m_manager = new ZP_TEXTURE_MANAGER();
        m_manager->SetDevice(m_device);
    }

    // Everything goes before the leak check at exit.
    ~FuzzTextures()
    {
        delete m_manager;
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        g_ioService = nullptr;
        delete m_files;
        g_kernel = nullptr;
        delete m_kernel;
    }

    // Writes the bytes as a file of the private folder (a relative name with
    // '/' has its folder made first).
    void Write(const std::string& name, const uint8_t* data, size_t size)
    {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            mkdir(m_folder.File(name.substr(0, slash).c_str()).c_str(), 0755);
        std::string path = m_folder.File(name.c_str());
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            std::abort();
        if (size && std::fwrite(data, 1, size, file) != size)
            std::abort();
        std::fclose(file);
    }

    // Writes the bytes as the named file and loads it; the texture, when one
    // is made, is checked and released.
    void Load(const char* name, const uint8_t* data, size_t size)
    {
        Write(name, data, size);
        GENERAL_TEXTURE* texture = m_manager->LoadTexture(name, nullptr, false, false);
        if (!texture)
            return;
        if (texture->GetWidth() == 0 || texture->GetHeight() == 0 || texture->GetLevelCount() == 0 ||
            texture->GetWidth() > 8192 || texture->GetHeight() > 8192 || texture->GetLevelCount() > 14 ||
            !texture->GetD3DTexture())
            std::abort();
        // Run the frames of an animated texture as a frame would.
        for (uint32_t frame = 0; frame < texture->GetFrameCount(); ++frame)
            texture->SetFrame(frame);
        texture->Release();
    }

    ZP_TEXTURE_MANAGER& Manager() { return *m_manager; }
    ZP_CPU& Kernel() { return *m_kernel; }
    const std::string& Folder() const { return m_folder.Path(); }

private:
    ZP_COMPILER m_compiler;
    ZP_CPU* m_kernel = nullptr;
    ZP_IO_SERVICE* m_files = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    ZP_TEXTURE_MANAGER* m_manager = nullptr;
    FuzzTempDir m_folder;
};
