// zptool anim bake-sprite: a sprite object with its defaults bakes a scene's
// skeleton into a sprite sheet and saves it.
#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_gfx_scene.h"
#include "zptool_png.h"
#include "zptool_session.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "objects/model/zp_go_2drender.h"
#include "objects/model/zp_go_bones.h"
#include "platform/d3d9/d3d9.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The sheet's pixels (BGRA words with the key made transparent) as a PNG.
bool WriteSheetPng(GENERAL_TEXTURE* sheet, const std::string& path)
{
    // A missing sheet gives a null texture, so the one test below covers no sheet, no texture and
    // a failed lock.
    auto* texture = sheet ? static_cast<IDirect3DTexture9*>(sheet->GetD3DTexture()) : nullptr;
    D3DLOCKED_RECT locked{};
    if (!texture || texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) < 0)
        return false;
    const uint32_t width = sheet->GetWidth(), height = sheet->GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Rows are stepped by the pitch the lock reports, which can be larger than width * 4; the
        // output rows are packed without gaps.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
            // Swaps the first and third byte, from BGRA to RGBA: 10 20 30 255 becomes 30 20 10
            // 255.
            out[0] = row[x * 4 + 2];
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4 + 0];
            out[3] = row[x * 4 + 3];
        }
    }
    texture->UnlockRect(0);
    return WritePngRgba(path, width, height, pixels);
}

} // namespace

// Checks the options, opens the kernel and the graphics service, loads the scene, then bakes the
// named skeleton and writes the results. The exit code is 0 only when the bake and all the
// asked-for files succeeded.
int RunAnimBakeSprite(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--bones", "--out", "--png", "--program", "--backend"}))
        return ToolUsage("anim");
    const std::string* bonesName = options.Get("--bones");
    const std::string* out = options.Get("--out");
    const std::string* png = options.Get("--png");
    if (!bonesName || !out)
        return ToolUsage("anim");
    std::string path = options.words[0];
    char here[4096];
    // Made absolute before the kernel opens, so the path doesn't depend on which folder is current
    // later.
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    std::string outPath = *out;
    if (!outPath.empty() && outPath[0] != '/' && getcwd(here, sizeof here))
        outPath = std::string(here) + "/" + outPath;
    ToolSession session("anim");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // Starts as a failure, so a scene that doesn't load returns 1 without a branch of its own.
    int result = 1;
    {
        // The inner block destroys the sprite and the world before the log is printed below, so
        // lines logged while they go are still shown, and the session is still open at that time.
        ToolSceneWorld world;
        if (world.Load(path))
        {
            ZPUID id;
            world.scene.FindObject(id, bonesName->c_str(), nullptr);
            ZPIGObject* object = ZPIGObject::FromUid(id);
            // An unknown name and an object without a "Bones" interface get the same message.
            if (!object || !object->GetInterface("Bones"))
                result = ToolFail("%s: no skeleton named \"%s\"", path.c_str(), bonesName->c_str());
            else
            {
                ZPGo2DRender sprite(&world.geometry);
                ZP_GRAPHICS& graphics = session.Graphics();
                graphics.Process(1);
                sprite.SetRenderObject(id);
                // The sheet is built only from frames that rendered. The second Process call
                // follows in both cases, so the pair stays matched after a failed bake.
                const bool baked = sprite.RenderFrames() && sprite.BuildSpriteSheet();
                graphics.Process(2);
                sprite.SetShowSprite(false);
                // The steps run in order and stop at the first failure: if the PNG can't be
                // written, the sprite sheet isn't saved either.
                if (!baked)
                    result = ToolFail("the skeleton \"%s\" could not be baked", bonesName->c_str());
                else if (png && !WriteSheetPng(sprite.sheet, *png))
                    result = ToolFail("cannot write %s", png->c_str());
                else if (!sprite.SaveSpriteSheet(outPath.c_str()))
                    result = ToolFail("cannot write %s", outPath.c_str());
                else
                {
                    // The sheet is a grid of equal cells: 512 pixels across 8 columns give cells
                    // 64 wide.
                    const int32_t cellWidth = sprite.sheetWidth / sprite.xNumFrame;
                    const int32_t cellHeight = sprite.sheetHeight / sprite.yNumFrame;
                    std::printf("frames %d time %.6f cell %dx%d\n", sprite.animationFrame,
                                double(sprite.animationTime), cellWidth, cellHeight);
                    result = 0;
                }
            }
        }
    }
    // The lines belong to the class and not to this session, so they are cleared once printed and
    // don't appear again.
    for (const std::string& line : ToolSession::Lines())
        std::fprintf(stderr, "%s\n", line.c_str());
    ToolSession::Lines().clear();
    return result;
}
