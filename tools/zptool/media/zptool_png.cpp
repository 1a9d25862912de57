#include "zptool_png.h"

#include "kit/png_image.h"
#include "platform/d3d9/d3d9.h"

#include <cstdio>

bool WritePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    if (width == 0 || height == 0 || pixels.size() != size_t(width) * height * 4)
        return false;
    PngImage image;
    image.width = width;
    image.height = height;
    image.rgba = pixels;
    std::string error;
    if (WritePngFile(path, image, error))
        return true;
    std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
    return false;
}

bool ReadBackBuffer(IDirect3DDevice9* device, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target)
        return false;
    const bool ok = ReadBackSurface(device, target, width, height, pixels);
    target->Release();
    return ok;
}

bool ReadBackSurface(IDirect3DDevice9* device, IDirect3DSurface9* target, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& pixels)
{
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    bool ok = SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr)) &&
              copy && SUCCEEDED(device->GetRenderTargetData(target, copy));
    D3DLOCKED_RECT locked;
    if (ok && (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        width = desc.Width;
        height = desc.Height;
        pixels.resize(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            for (uint32_t x = 0; x < width; ++x)
            {
                uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4 + 0];
                out[3] = desc.Format == D3DFMT_A8R8G8B8 ? row[x * 4 + 3] : 255;
            }
        }
        copy->UnlockRect();
    }
    else
        ok = false;
    if (copy)
        copy->Release();
    return ok;
}
