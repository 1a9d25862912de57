#pragma once
// Null devices with a 64 x 64 back buffer for the benchmarks that make
// shaders, textures and fonts without drawing; a texture manager on one for
// those that load textures. Made after the kernel (and file service) of the
// benchmark, gone before them.

#include "graphics/zp_texture_manager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <memory>

// A null device of 64 x 64 and its Direct3D object, released together.
struct NullBenchDevice
{
    NullBenchDevice()
    {
        d3d = CreateNullDirect3D9();
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.Windowed = TRUE;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    }
    ~NullBenchDevice()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    NullBenchDevice(const NullBenchDevice&) = delete;
    NullBenchDevice& operator=(const NullBenchDevice&) = delete;

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// The same with a texture manager on its device, gone before the device.
struct NullTextureDevice : NullBenchDevice
{
    NullTextureDevice()
    {
        manager = std::make_unique<ZP_TEXTURE_MANAGER>();
        manager->SetDevice(device);
    }
    ~NullTextureDevice() { manager.reset(); }

    std::unique_ptr<ZP_TEXTURE_MANAGER> manager;
};
