#pragma once
// A texture manager over a null device with a 64 x 64 back buffer, for the
// benchmarks that make and load textures without drawing. Made after the
// kernel (and file service) of the benchmark, gone before them.

#include "graphics/zp_texture_manager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <memory>

struct NullTextureDevice
{
    NullTextureDevice()
    {
        d3d = CreateNullDirect3D9();
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.Windowed = TRUE;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
        manager = std::make_unique<ZP_TEXTURE_MANAGER>();
        manager->SetDevice(device);
    }
    ~NullTextureDevice()
    {
        manager.reset();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    NullTextureDevice(const NullTextureDevice&) = delete;
    NullTextureDevice& operator=(const NullTextureDevice&) = delete;

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<ZP_TEXTURE_MANAGER> manager;
};
