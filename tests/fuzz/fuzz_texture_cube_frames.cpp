// Reads any input as a cube texture or as the TGA files of a multi-frame
// texture, through the texture manager as the game and the tools load them.
// The first byte chooses: odd frames (2 to 5 TGA files, from the second byte),
// else a cube, from six TGA faces when its second bit is set, else from a ".t"
// file (the rest of the input after the second byte). TGA files are the parts
// of the rest split at each "|TGA|". A texture is either refused or made
// within its bounds, and its frames run.
#include "fuzz/fuzz_texture_harness.h"
#include "fuzz_registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace fuzz_texture_cube_frames {

namespace {

std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count)
{
    static const char kMark[] = "|TGA|";
    std::vector<std::string> parts;
    const char* at = reinterpret_cast<const char*>(data);
    const char* end = at + size;
    while (parts.size() + 1 < count)
    {
        const char* mark = static_cast<const char*>(memmem(at, size_t(end - at), kMark, sizeof kMark - 1));
        if (!mark)
            break;
        parts.emplace_back(at, mark);
        at = mark + sizeof kMark - 1;
    }
    parts.emplace_back(at, end);
    while (parts.size() < count)
        parts.emplace_back();
    return parts;
}

void Check(GENERAL_TEXTURE* texture)
{
    if (texture->GetWidth() == 0 || texture->GetHeight() == 0 || texture->GetWidth() > 8192 ||
        texture->GetHeight() > 8192 || texture->GetLevelCount() == 0 || texture->GetLevelCount() > 14)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    if (size < 2)
        return 0;
    bool cube = (data[0] & 1) == 0;
    ZP_TEXTURE_MANAGER& manager = textures.Manager();
    if (cube && (data[0] & 2))
    {
        // Six TGA faces, as the tools make a cube: one or two levels, the
        // format from the files.
        std::vector<std::string> parts = Parts(data + 2, size - 2, 6);
        std::vector<std::string> names;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            names.push_back("face" + std::to_string(i) + ".tga");
            textures.Write(names.back(), reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
        }
        const char* files[6];
        for (size_t i = 0; i < 6; ++i)
            files[i] = names[i].c_str();
        if (GENERAL_TEXTURE* texture = manager.CreateCubeTexture(files, 1 + (data[1] & 1), false, 0))
        {
            Check(texture);
            texture->Release();
        }
        return 0;
    }
    if (cube)
    {
        // A cube: the rest of the input as a ".t" file, read by the
        // manager's cube reader when its header says cube.
        textures.Write("cube.t", data + 2, size - 2);
        if (GENERAL_TEXTURE* texture = manager.LoadTexture("cube.t", nullptr, false, false))
        {
            Check(texture);
            texture->Release();
        }
        return 0;
    }
    size_t count = 2 + data[1] % 4;
    std::vector<std::string> parts = Parts(data + 2, size - 2, count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        names.push_back("frame" + std::to_string(i) + ".tga");
        textures.Write(names.back(), reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
    }
    // The frames take the sizes of a texture made first, as the tools make it
    // from the first file's header; here they come from the input.
    uint32_t side = 1u << (data[1] >> 4 & 7);
    GENERAL_TEXTURE* texture = manager.CreateTexture(data[1] & 8 ? 5 : 4, side, side, 1, false, false, false, false);
    if (!texture)
        return 0;
    CDynamicArray<CString> files;
    for (const std::string& name : names)
        files.Add(CString(name.c_str()));
    if (texture->CreateMultiframedFromTga(files))
    {
        Check(texture);
        for (uint32_t frame = 0; frame < texture->GetFrameCount(); ++frame)
            texture->SetFrame(frame);
    }
    texture->Release();
    return 0;
}

} // namespace fuzz_texture_cube_frames

ZP_FUZZ_TARGET(fuzz_texture_cube_frames)
