/*
 * Writes pictures as PNG files and copies Direct3D 9 render targets into such pictures.
 * ReadBackBuffer fetches the device's current target and leaves the copying to ReadBackSurface,
 * which goes through a system memory surface. The resulting PngImage is what WriteToolPng takes.
 */
#include "zptool_png.h"

#include "platform/d3d9/d3d9.h"

#include <cstdio>

bool WriteToolPng(const std::string& path, const PngImage& image)
{
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
        return false;
    std::string error;
    if (WritePngFile(path, image, error))
        return true;
    std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
    return false;
}

bool ReadBackBuffer(IDirect3DDevice9* device, PngImage& image)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target)
        return false;
    const bool ok = ReadBackSurface(device, target, image);
    // GetRenderTarget added a reference, which is given back whether or not the read worked.
    target->Release();
    return ok;
}

bool ReadBackSurface(IDirect3DDevice9* device, IDirect3DSurface9* target, PngImage& image)
{
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system memory surface of the target's own size and format.
    bool ok = SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr)) &&
              copy && SUCCEEDED(device->GetRenderTargetData(target, copy));
    D3DLOCKED_RECT locked;
    if (ok && (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        image = PngFromBgra(static_cast<const uint8_t*>(locked.pBits), desc.Width, desc.Height,
                            uint32_t(locked.Pitch));
        copy->UnlockRect();
        // The X byte carries no defined alpha, so every fourth byte is set to opaque.
        if (desc.Format == D3DFMT_X8R8G8B8)
            for (size_t i = 3; i < image.rgba.size(); i += 4)
                image.rgba[i] = 255;
    }
    else
        ok = false;
    if (copy)
        copy->Release();
    return ok;
}
