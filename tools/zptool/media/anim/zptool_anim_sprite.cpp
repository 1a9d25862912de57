// zptool anim bake-sprite: a sprite object with its defaults bakes a scene's
// skeleton into a sprite sheet and saves it.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_png.h"
#include "zptool_engine.h"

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
    // A missing sheet gives a null texture, and the test below then returns before LockRect is
    // called. A negative result from LockRect is a failed HRESULT.
    auto* texture = sheet ? static_cast<IDirect3DTexture9*>(sheet->GetD3DTexture()) : nullptr;
    D3DLOCKED_RECT locked{};
    if (!texture || texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) < 0)
        return false;
    // The picture is made while the lock is held, because pBits is valid only until UnlockRect.
    // Pitch is passed along since a texture row can be longer than width x 4 bytes.
    const PngImage picture = PngFromBgra(static_cast<const uint8_t*>(locked.pBits), sheet->GetWidth(),
                                         sheet->GetHeight(), uint32_t(locked.Pitch));
    texture->UnlockRect(0);
    return WriteToolPng(path, picture);
}

} // namespace

int RunAnimBakeSprite(const ZpToolArgs& args)
{
    GfxOptions options;
    // Exactly one plain word, the scene, is accepted, and an option outside this list leads to the
    // usage text.
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({"--bones", "--out", "--png", "--program", "--backend"}))
        return ToolUsage("anim");
    // Get returns a pointer that is null for an option not given; --png may stay null, while the
    // other two are required.
    const std::string* bonesName = options.Get("--bones");
    const std::string* out = options.Get("--out");
    const std::string* png = options.Get("--png");
    if (!bonesName || !out)
        return ToolUsage("anim");
    // The scene and output paths are resolved against the current directory before the session is
    // opened. If getcwd fails they stay as typed.
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    std::string outPath = *out;
    if (!outPath.empty() && outPath[0] != '/' && getcwd(here, sizeof here))
        outPath = std::string(here) + "/" + outPath;
    ToolEngine session("anim");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // Starts as failure, so a scene that does not load ends with 1 without passing through another
    // branch.
    int result = 1;
    {
        ToolSceneWorld world;
        if (world.Load(path))
        {
            ZPUID id;
            world.scene.FindObject(id, bonesName->c_str(), nullptr);
            ZPIGObject* object = ZPIGObject::FromUid(id);
            if (!object || !object->GetInterface("Bones"))
                result = ToolFail("%s: no skeleton named \"%s\"", path.c_str(), bonesName->c_str());
            else
            {
                // Declared inside the world's block, so the sprite is destroyed before the
                // geometry it was given, and both go before the session.
                ZPGo2DRender sprite(&world.geometry);
                ZP_GRAPHICS& graphics = session.Graphics();
                graphics.Process(1);
                sprite.SetRenderObject(id);
                // The sheet is built only if the frames were rendered. The outcome is kept in a
                // variable so that Process(2) and SetShowSprite run after a failed bake as well.
                const bool baked = sprite.RenderFrames() && sprite.BuildSpriteSheet();
                graphics.Process(2);
                sprite.SetShowSprite(false);
                if (!baked)
                    result = ToolFail("the skeleton \"%s\" could not be baked", bonesName->c_str());
                else if (png && !WriteSheetPng(sprite.sheet, *png))
                    result = ToolFail("cannot write %s", png->c_str());
                else if (!sprite.SaveSpriteSheet(outPath.c_str()))
                    result = ToolFail("cannot write %s", outPath.c_str());
                else
                {
                    // One cell is the sheet divided by its columns and rows, in whole pixels: a
                    // width of 512 with 4 columns gives 128.
                    const int32_t cellWidth = sprite.sheetWidth / sprite.xNumFrame;
                    const int32_t cellHeight = sprite.sheetHeight / sprite.yNumFrame;
                    std::printf("frames %d time %.6f cell %dx%d\n", sprite.animationFrame,
                                double(sprite.animationTime), cellWidth, cellHeight);
                    result = 0;
                }
            }
        }
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}
