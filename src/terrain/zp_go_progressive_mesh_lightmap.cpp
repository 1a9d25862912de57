// The sculpted terrain's lightmaps: the shared multi-lightmap cut into block
// tiles, the block images the editor paints, their textures, and the
// lightmap buffer file that keeps every block image in one file:
//   int32 block count, int32 block cells x, int32 block cells z,
//   int32 lightmap size, then each block's image in block order (rows of
//   32-bit texels), all little-endian.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"
#include "zp_pms_bytes.h"

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The texture format lightmap files are saved in.
constexpr uint32_t kLightmapFileFormat = 6;
// The procedural texture format of block lightmaps.
constexpr int32_t kLightmapTextureFormat = 4;
// The lightmap that leaves a block's colours as they are.
constexpr uint32_t kNeutralLightmap = 0xFFFFFFFFu;
constexpr uint32_t kBufferHeaderBytes = 16;

std::string WithoutExtension(const char* name)
{
    std::string text = name ? name : "";
    const size_t dot = text.rfind('.');
    const size_t slash = text.find_last_of("\\/");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    return text;
}

bool HasExtension(const char* name, const char* extension)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot && strcasecmp(dot + 1, extension) == 0;
}

// Saves a texture as a texture file and names it after the file.
bool SaveTextureFile(GENERAL_TEXTURE* texture, const std::string& file)
{
    if (!texture || !texture->MakeMirror(kLightmapFileFormat))
        return false;
    texture->SetName(file.c_str());
    return texture->SaveT(ResolvePath(file).c_str());
}

// Reads a resource in pieces through the file service, or, without one,
// through the whole-resource reader.
class PmsResourceStream
{
public:
    explicit PmsResourceStream(const char* name)
    {
        if (g_ioService)
        {
            m_handle = g_ioService->OpenResource(name);
            m_open = m_handle.value != -1;
            return;
        }
        CString reported;
        m_open = GetResourceReader()->ReadWholeResource(name, m_bytes, reported) == ResourceReadResult::Ok;
    }
    ~PmsResourceStream()
    {
        if (g_ioService && m_handle.value != -1)
            g_ioService->CloseResource(m_handle.value, m_handle.kind);
    }
    PmsResourceStream(const PmsResourceStream&) = delete;
    PmsResourceStream& operator=(const PmsResourceStream&) = delete;
    bool IsOpen() const { return m_open; }
    bool Read(void* out, uint32_t count)
    {
        if (!m_open)
            return false;
        if (g_ioService && m_handle.value != -1)
            return g_ioService->ReadResource(m_handle.value, m_handle.kind, count, out);
        if (size_t(m_at) + count > m_bytes.GetCount())
            return false;
        std::memcpy(out, m_bytes.GetData() + m_at, count);
        m_at += count;
        return true;
    }
    CString Name() const
    {
        return g_ioService && m_handle.value != -1 ? g_ioService->GetResourceName(m_handle.value, m_handle.kind)
                                                   : CString("");
    }

private:
    ZP_IO_HANDLE m_handle;
    bool m_open = false;
    CDynamicArray<unsigned char> m_bytes;
    uint32_t m_at = 0;
};

struct BufferWriter
{
    const ZPProgressiveMesh* mesh;
};

bool WriteBufferBody(OsFile& file, void* user)
{
    const ZPProgressiveMesh& mesh = *static_cast<BufferWriter*>(user)->mesh;
    std::vector<uint8_t> header;
    pms::PutU32(header, uint32_t(mesh.blocks.size()));
    pms::PutU32(header, mesh.blockCellsX);
    pms::PutU32(header, mesh.blockCellsZ);
    pms::PutU32(header, uint32_t(mesh.lightmapSize));
    size_t done = 0;
    if (!file.Write(header.data(), header.size(), &done) || done != header.size())
        return false;
    for (const auto& block : mesh.blocks)
    {
        const size_t bytes = block->lightmapPixels.size() * 4;
        if (!file.Write(block->lightmapPixels.data(), bytes, &done) || done != bytes)
            return false;
    }
    return true;
}

} // namespace

bool ZPProgressiveMesh::SetMultiLightmap(const char* file)
{
    if (multiLightmap && g_graphics)
        multiLightmap->Release();
    multiLightmap = nullptr;
    lightmapEnabled = 0;
    multiLightmapName = file ? file : "";
    if (!file)
        return true;
    if (!g_graphics)
        return false;
    if (HasExtension(file, "t"))
    {
        multiLightmap = g_graphics->LoadTexture(file, nullptr, true, true);
        if (!multiLightmap)
            return false;
        lightmapEnabled = 1;
        // Every block draws with the shared texture, each holding its own
        // reference to it.
        for (auto& block : blocks)
        {
            multiLightmap->AddRef();
            block->SetLightmapTextureObject(multiLightmap);
            block->lightmapUid = multiLightmap->GetId();
            block->lightmapEnabled = 1;
            block->ReloadBatchShaders();
        }
        return true;
    }
    if (!HasExtension(file, "tga"))
        return false;
    CDynamicArray<ZPUID> tiles;
    int32_t columns = int32_t(blocksX), rows = int32_t(blocksZ);
    if (!g_graphics->LoadTextureTiles(tiles, file, 4096 / int32_t(blocksX ? blocksX : 1), columns, rows, false))
        return false;
    const std::string base = WithoutExtension(file);
    std::vector<GENERAL_TEXTURE*> textures(size_t(tiles.GetCount()), nullptr);
    for (uint32_t i = 0; i < tiles.GetCount(); ++i)
    {
        auto* texture = static_cast<GENERAL_TEXTURE*>(tiles[i].GetObject());
        if (!texture)
            continue;
        textures[i] = texture;
        char name[512];
        std::snprintf(name, sizeof name, "%s_%d.t", base.c_str(), int32_t(i));
        SaveTextureFile(texture, name);
    }
    lightmapEnabled = 1;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ZPPmsBlock& block = *blocks[i];
        block.lightmapEnabled = 1;
        block.lightmapUid = i < textures.size() && textures[i] ? textures[i]->GetId() : ZPUID();
        if (i < textures.size() && textures[i])
        {
            block.SetLightmapTextureObject(textures[i]);
            textures[i] = nullptr;
        }
        block.ReloadBatchShaders();
    }
    // Tiles beyond the blocks are not kept.
    for (GENERAL_TEXTURE* texture : textures)
        if (texture)
            texture->Release();
    return true;
}

void ZPProgressiveMesh::CreateLightmapTextures(int32_t size)
{
    if (size <= 0)
        return;
    for (auto& block : blocks)
    {
        // Without the graphics service (a terrain read by a tool) the blocks
        // only get their lightmap switch.
        if (g_graphics)
        {
            const int32_t width = int32_t(blockCellsX) * size, height = int32_t(blockCellsZ) * size;
            // Up to eight mip levels, as many as the size has: a small
            // lightmap asked for more levels than it has gets no texture at
            // all.
            int32_t levels = 1;
            while (levels < 8 && (std::max(width, height) >> levels) > 0)
                ++levels;
            GENERAL_TEXTURE* texture = g_graphics->CreateTexture(kLightmapTextureFormat, width, height, levels, false,
                                                                 false, false, false);
            // A new texture holds no pixels of its own: until an image is
            // uploaded the block is lit as by the editor's neutral white
            // lightmap, not darkened by whatever the memory held.
            if (texture)
                texture->FillRGB(kNeutralLightmap);
            block->SetLightmapTextureObject(texture);
        }
        block->lightmapEnabled = 1;
        block->ReloadBatchShaders();
    }
}

bool ZPProgressiveMesh::AllocLightmapBuffers(int32_t size)
{
    if (size <= 0)
        return false;
    bool all = true;
    for (auto& block : blocks)
        all = block->AllocLightmapBuffer(blockCellsX * uint32_t(size), blockCellsZ * uint32_t(size)) && all;
    return all;
}

void ZPProgressiveMesh::ReleaseLightmapBuffers()
{
    for (auto& block : blocks)
        block->ReleaseLightmapBuffer();
}

void ZPProgressiveMesh::FillLightmapBuffers(uint32_t colour)
{
    for (auto& block : blocks)
        std::fill(block->lightmapPixels.begin(), block->lightmapPixels.end(), colour);
}

void ZPProgressiveMesh::UploadLightmaps()
{
    for (auto& block : blocks)
        block->UploadLightmap();
}

void ZPProgressiveMesh::BakeLayerBlends()
{
    for (auto& block : blocks)
        block->BakeLayerBlend();
}

void ZPProgressiveMesh::SaveLightmapTextures(const char* file)
{
    if (!file)
        return;
    const std::string base = WithoutExtension(file);
    for (auto& block : blocks)
    {
        if (!block->lightmapTexture)
            continue;
        char name[512];
        std::snprintf(name, sizeof name, "%s_%.4d.t", base.c_str(), int32_t(block->index));
        if (SaveTextureFile(block->lightmapTexture, name))
            block->lightmapName = name;
    }
}

bool ZPProgressiveMesh::WriteLightmapBufferFile(const char* file)
{
    if (!file || !*file || blocks.empty())
        return false;
    const size_t expected = size_t(blockCellsX) * blockCellsZ * size_t(lightmapSize) * size_t(lightmapSize);
    for (const auto& block : blocks)
        if (block->lightmapPixels.empty() || block->lightmapPixels.size() != expected)
            return false;
    // Written to a temporary name and renamed: a failed write leaves the
    // old file as it was.
    BufferWriter writer{this};
    std::string reason;
    if (!ReplaceFileContents(ResolvePath(file).c_str(), &WriteBufferBody, &writer, &reason))
    {
        LogError("cant write lightmap buffer : %s %s", file, reason.c_str());
        return false;
    }
    if (lmBufferStore != file)
        lmBufferStore = file;
    return true;
}

bool ZPProgressiveMesh::ReadLightmapBufferFile(const char* file)
{
    if (!file || !*file || blocks.empty() || lightmapSize <= 0)
        return false;
    PmsResourceStream stream(file);
    if (!stream.IsOpen())
        return false;
    uint8_t header[kBufferHeaderBytes];
    if (!stream.Read(header, kBufferHeaderBytes))
        return false;
    if (pms::GetU32(header) != blocks.size() || pms::GetU32(header + 4) != blockCellsX ||
        pms::GetU32(header + 8) != blockCellsZ || pms::GetU32(header + 12) != uint32_t(lightmapSize))
    {
        LogError("lightmap buffer %s does not fit the terrain", file);
        return false;
    }
    // Every image is read before any block changes: a short file changes
    // no image.
    const uint32_t width = blockCellsX * uint32_t(lightmapSize), height = blockCellsZ * uint32_t(lightmapSize);
    std::vector<std::vector<uint32_t>> images(blocks.size());
    for (auto& image : images)
    {
        try
        {
            image.resize(size_t(width) * height);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        if (!stream.Read(image.data(), uint32_t(image.size() * 4)))
        {
            LogError("lightmap buffer %s is short", file);
            return false;
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ZPPmsBlock& block = *blocks[i];
        block.lightmapPixels.swap(images[i]);
        block.lightmapWidth = width;
        block.lightmapHeight = height;
    }
    if (lmBufferStore != file)
        lmBufferStore = file;
    return true;
}
