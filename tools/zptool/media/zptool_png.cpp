#include "zptool_png.h"

#include "platform/d3d9/d3d9.h"

#include <png.h>

#include <cstdio>

bool WritePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    if (width == 0 || height == 0 || pixels.size() != size_t(width) * height * 4)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t row = 0; row < height; ++row)
            png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(row) * width * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
    return ok;
}

bool ReadBackBuffer(IDirect3DDevice9* device, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target)
        return false;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    bool ok = SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr)) &&
              copy && SUCCEEDED(device->GetRenderTargetData(target, copy));
    target->Release();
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
