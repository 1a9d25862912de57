// "hex minimap SCENE --reveal HEX,R..." and "hex captions SCENE": the hex
// map's territory texture after areas were revealed on its minimap, shown as
// the game core shows it (north up, with the selection's outline over it
// when cells are selected too), and the map's caption pass.

#include "zptool_hex_minimap.h"

#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_hex_grid.h"
#include "zptool_hex_map.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Turns a scene's hex map into PNG pictures of its minimap territory or its captions. Both
// commands parse every option and make their paths absolute first, then open a HexMinimapRun,
// which owns the graphics session and the scene, change the map's shown cells, let the map draw,
// and read the texture back from the device. The reveal command also steps the map's timed
// redraws, flips the rows and blends in a separately rendered selection. The side below is the
// session's screen size, the selection target's size and the size the territory texture must have,
// so the two pictures match pixel for pixel.
constexpr uint32_t kTerritorySide = 256;
// The timed redraws are stepped at the game's frame rate.
constexpr float kTerritoryFrame = 1.0f / 30.0f;

// One --reveal value, applied through UpdateMinimap. The hex is not checked against the map here,
// because areas are parsed before any scene is loaded; UpdateMinimap refuses a bad one later.
struct RevealArea
{
    int32_t hex = 0;
    int32_t radius = 0;
    // True hides the area instead of showing it; set by the third part, "hide".
    bool hidden = false;
};

// "HEX,R" or "HEX,R,hide"; false with a message.
bool ParseRevealArea(const std::string& text, RevealArea& out)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return ToolFail("--reveal takes HEX,R[,hide], not '%s'", text.c_str()) == 0;
    // For "12,3,hide" the first comma leaves "3,hide" in rest; the second one splits off "hide"
    // and leaves "3" as the radius. Any other third part is refused, so a mistyped word cannot
    // turn into a plain reveal.
    std::string rest = text.substr(comma + 1);
    const size_t second = rest.find(',');
    if (second != std::string::npos)
    {
        if (rest.substr(second + 1) != "hide")
            return ToolFail("--reveal takes HEX,R[,hide], not '%s'", text.c_str()) == 0;
        out.hidden = true;
        rest = rest.substr(0, second);
    }
    if (!ToolParseInt(text.substr(0, comma), 0, 0x7FFFFFFF, out.hex) || !ToolParseInt(rest, 0, 0xFFFF, out.radius))
        return ToolFail("--reveal takes HEX,R[,hide], not '%s'", text.c_str()) == 0;
    return true;
}

// Collects one value for each time the option was given, in the order the options are stored, so
// --reveal can be repeated. Empty when it was not given.
std::vector<std::string> AllValues(const GfxOptions& options, const char* name)
{
    std::vector<std::string> values;
    for (const auto& [key, value] : options.named)
        if (key == name)
            values.push_back(value);
    return values;
}

// Paths given relative to where the tool was started, made absolute: the
// session enters the program folder.
std::string FromHere(const std::string& path)
{
    char here[4096];
    // Absolute and empty paths come back unchanged, and so does a relative one when the current
    // folder cannot be read. Callers must do this before HexMinimapRun::Open.
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Copies mip level 0 of the texture into RGBA rows. A null texture gives false, and the outputs
// are only written on success.
bool ReadTexture(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* texture, uint32_t& w, uint32_t& h,
                 std::vector<uint8_t>& pixels)
{
    IDirect3DSurface9* surface = nullptr;
    auto* d3d = texture ? static_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
    PngImage image;
    const bool read = d3d && SUCCEEDED(d3d->GetSurfaceLevel(0, &surface)) && surface &&
                      ReadBackSurface(graphics.GetDevice(), surface, image);
    // GetSurfaceLevel hands out a reference of its own, so it is released whether or not the read
    // worked.
    if (surface)
        surface->Release();
    if (!read)
        return false;
    w = image.width;
    h = image.height;
    pixels = std::move(image.rgba);
    return true;
}

// Takes the pixels by value so that a caller can move them in; they must hold w * h * 4 bytes.
bool WritePngRgba(const std::string& path, uint32_t w, uint32_t h, std::vector<uint8_t> pixels)
{
    PngImage image;
    image.width = w;
    image.height = h;
    image.rgba = std::move(pixels);
    return WriteToolPng(path, image);
}

// A scene's map on the graphics service, for the commands below.
class HexMinimapRun
{
public:
    bool Open(GfxOptions& options, const std::string& scenePath)
    {
        // The order matters: the kernel first, then the screen size, then the service that uses
        // it, and the scene last, since loading needs a working service.
        if (options.backend.empty())
            options.backend = "gl";
        if (!OpenGfxKernel(m_session, options))
            return false;
        m_session.SetScreen(int32_t(kTerritorySide), int32_t(kTerritorySide));
        if (!m_session.OpenService(options.backend))
            return false;
        // Registers the material classes only when the service has none yet, so they are not
        // registered twice.
        if (m_session.Graphics().GetMaterialClassCount() == 0)
            m_session.Graphics().RegisterXShaderClasses();
        m_world = std::make_unique<ToolSceneWorld>(ToolScene::Process);
        return LoadHexScene(m_world->scene, scenePath, m_map);
    }
    ~HexMinimapRun()
    {
        // The world goes before the log is printed, so lines logged while the scene is torn down
        // are printed too. m_session is a member declared earlier and is destroyed after this
        // body, so the service outlives the scene.
        m_world.reset();
        // The service's log goes with the picture, on stderr.
        ToolEngine::PrintLinesToStderr();
    }
    ZPHexmap& Map() { return *m_map; }
    ZP_GRAPHICS& Graphics() { return m_session.Graphics(); }
    ToolSceneWorld& World() { return *m_world; }

private:
    ToolEngine m_session{"hex"};
    std::unique_ptr<ToolSceneWorld> m_world;
    ZPHexmap* m_map = nullptr;
};

// The selection's outline rendered from above with the core's camera of the
// minimap, as RGBA rows; false when it cannot be drawn or read.
bool RenderSelection(HexMinimapRun& run, std::vector<uint8_t>& pixels)
{
    ZPHexmap& map = run.Map();
    // Without a selection, or without the world grid whose area is drawn, there is nothing to
    // render.
    if (!map.GetMinimapSelectionValue() || !map.worldGrid)
        return false;
    ZP_GRAPHICS& graphics = run.Graphics();
    GENERAL_TEXTURE* target = graphics.CreateTexture(5, int32_t(kTerritorySide), int32_t(kTerritorySide), 1, true,
                                                     false, false, false);
    if (!target)
        return false;
    HexRect extent;
    map.GetMapExtent(extent);
    // The extent is cut to whole units and halved as an integer: a width of 101.5 becomes 101 and
    // the centre 50. Eye and target share x and z, so the camera looks straight down from 520 to
    // -20.
    const int32_t w = int32_t(extent.maxX - extent.minX);
    const int32_t h = int32_t(extent.maxZ - extent.minZ);
    const Vector3 eye(float(w / 2), 520.0f, float(h / 2));
    const Vector3 at(float(w / 2), -20.0f, float(h / 2));
    const Vector3 view(float(w), float(h), 300.0f);
    CDynamicArray<ZPUID> ids;
    // Only the world grid's area is put in the list, so the terrain does not end up in the outline
    // picture.
    ids.Add(map.worldGrid->GetAreaId());
    graphics.Process(1);
    const bool drawn = run.World().geometry.RenderObjectToTarget(ids, target, eye, at, -1, &view, 0, 0);
    graphics.Process(2);
    uint32_t pw = 0, ph = 0;
    const bool read = drawn && ReadTexture(graphics, target, pw, ph, pixels) && pw == kTerritorySide &&
                      ph == kTerritorySide;
    // The target is released on both paths, after the pixels have been copied out.
    target->Release();
    return read;
}

// "over" laid on "under", both RGBA rows of the same size.
void BlendOver(std::vector<uint8_t>& under, const std::vector<uint8_t>& over)
{
    for (size_t i = 0; i + 3 < under.size() && i + 3 < over.size(); i += 4)
    {
        // Weights colour by the upper alpha and adds 127 to round to nearest. With alpha 128, 200
        // over 100 gives (25600 + 12700 + 127) / 255 = 150. Alpha 0 keeps the lower pixel, alpha
        // 255 replaces it, and an opaque lower pixel stays opaque: 128 + 127 = 255.
        const uint32_t a = over[i + 3];
        for (size_t k = 0; k < 3; ++k)
            under[i + k] = uint8_t((over[i + k] * a + under[i + k] * (255 - a) + 127) / 255);
        under[i + 3] = uint8_t(a + (under[i + 3] * (255 - a) + 127) / 255);
    }
}

// Counts over the whole map, not only the cells the reveals touched.
uint32_t CountShown(const ZPHexmap& map)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        n += map.GetCell(i).minimapHidden ? 0u : 1u;
    return n;
}

// Lists what the map's last caption pass drew, so it is empty or out of date unless a pass has
// run.
void PrintCaptions(const ZPHexmap& map)
{
    for (const HexCaptionDraw& c : map.lastCaptions)
        std::printf("caption %u \"%s\" at %d %d\n", c.cell, c.text.GetText(), c.x, c.y);
}

} // namespace

// Returns the exit status: 0 once the picture is written, 1 or the status of the failed step
// otherwise.
int RunHexMinimapReveal(GfxOptions& options)
{
    const std::string* out = options.Get("--out");
    if (!out || options.words.size() != 1)
        return ToolUsage("hex");
    std::vector<RevealArea> areas;
    for (const std::string& text : AllValues(options, "--reveal"))
    {
        areas.emplace_back();
        if (!ParseRevealArea(text, areas.back()))
            return 1;
    }
    // --time T: the picture T seconds after the reveals, timed redraws
    // still running; without it, once they are done.
    float seconds = -1.0f;
    // The negative start value means "no --time", which is why a negative time is refused; 0 is
    // allowed and takes the picture before any redraw step.
    if (const std::string* time = options.Get("--time"); time && (!ToolParseFloat(*time, seconds) || seconds < 0.0f))
        return ToolFail("--time takes seconds, not '%s'", time->c_str());
    const std::string scenePath = FromHere(options.words[0]);
    const std::string outPath = FromHere(*out);
    // Checked before the session opens, and reported with the name as the user typed it.
    if (access(scenePath.c_str(), R_OK) != 0)
        return ToolFail("unknown scene '%s'", options.words[0].c_str());
    HexMinimapRun run;
    if (!run.Open(options, scenePath))
        return 1;
    ZPHexmap& map = run.Map();
    for (const RevealArea& a : areas)
        if (!map.UpdateMinimap(a.hex, a.radius, a.hidden))
            return ToolFail("hex %d is not on the map (%u cells)", a.hex, map.GetCellCount());
    if (const std::string* select = options.Get("--select"))
    {
        HexBitSet selection;
        selection.Resize(map.GetCellCount());
        if (!ParseHexCellList(*select, map.GetCellCount(), selection))
            return 1;
        map.SetMinimapSelection(selection);
    }
    // The map's frames: the timed redraws run, the land is compared block by
    // block, and the core composes its picture (at the last frame here).
    float elapsed = 0.0f;
    uint32_t frames = 0;
    // With --time 0.05 this runs two steps, 1/30 s and the remaining 1/60 s. The 1e-4 margin keeps
    // float rounding from adding a tiny extra step. The frame cap holds in both modes and is
    // reached after about 3333 s of map time.
    while (seconds < 0.0f ? map.HasMinimapRedraws() : elapsed + 1e-4f < seconds)
    {
        const float t = seconds < 0.0f ? kTerritoryFrame : std::min(kTerritoryFrame, seconds - elapsed);
        map.AdvanceMinimapRedraws(t);
        elapsed += t;
        if (++frames > 100000)
            return ToolFail("the timed redraws do not end");
    }
    map.UpdateMinimapBlocks();
    if (!map.RenderMinimapTexture())
        return ToolFail("the territory texture could not be made");
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    if (!ReadTexture(run.Graphics(), map.GetMinimapTexture(), w, h, pixels) || w != kTerritorySide ||
        h != kTerritorySide)
        return ToolFail("the territory texture could not be read");
    // North up, as the core lays it over its minimap.
    std::vector<uint8_t> northUp(pixels.size());
    // Output row 0 comes from source row 255, row 1 from 254, and so on. The selection is blended
    // after this flip and is not flipped itself, so the two steps cannot change places.
    for (uint32_t row = 0; row < h; ++row)
        std::copy_n(pixels.begin() + std::ptrdiff_t(size_t(h - 1 - row) * w * 4), w * 4,
                    northUp.begin() + std::ptrdiff_t(size_t(row) * w * 4));
    if (options.Get("--select"))
    {
        std::vector<uint8_t> selection;
        if (!RenderSelection(run, selection))
            return ToolFail("the minimap layer could not be made");
        BlendOver(northUp, selection);
        // The selection value cannot be null here, since RenderSelection fails without one.
        std::printf("minimap cells %u\n", map.GetMinimapSelectionValue()->lastDrawnCells);
    }
    std::printf("territory cells %u shown %u pending %zu after %.3f s\n", map.lastMinimapCells, CountShown(map),
                map.minimapRedraws.size(), double(elapsed));
    PrintCaptions(map);
    return WritePngRgba(outPath, w, h, northUp) ? 0 : 1;
}

int RunHexCaptions(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--out", "--reveal", "--colour"}))
        return ToolUsage("hex");
    const std::string* out = options.Get("--out");
    if (!out)
        return ToolUsage("hex");
    std::vector<RevealArea> areas;
    for (const std::string& text : AllValues(options, "--reveal"))
    {
        areas.emplace_back();
        if (!ParseRevealArea(text, areas.back()))
            return 1;
    }
    uint32_t colour = 0;
    const std::string* colourText = options.Get("--colour");
    if (colourText)
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(colourText->c_str(), &end, 16);
        // Base 16 accepts the text with or without "0x". Trailing characters are refused through
        // end, and the upper bound matters where unsigned long has 64 bits.
        if (colourText->empty() || !end || *end || value > 0xFFFFFFFFul)
            return ToolFail("--colour takes 0xAARRGGBB, not '%s'", colourText->c_str());
        colour = uint32_t(value);
    }
    const std::string scenePath = FromHere(options.words[0]);
    const std::string outPath = FromHere(*out);
    if (access(scenePath.c_str(), R_OK) != 0)
        return ToolFail("unknown scene '%s'", options.words[0].c_str());
    HexMinimapRun run;
    if (!run.Open(options, scenePath))
        return 1;
    ZPHexmap& map = run.Map();
    // Without areas the whole map is shown, and with it every caption.
    if (areas.empty())
    {
        // Radius 0 from each cell in turn reaches the whole map without needing to know its shape.
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            map.UpdateMinimap(int32_t(i), 0, false, true);
    }
    for (const RevealArea& a : areas)
        if (!map.UpdateMinimap(a.hex, a.radius, a.hidden, true))
            return ToolFail("hex %d is not on the map (%u cells)", a.hex, map.GetCellCount());
    // Set before the pass so that the captions are drawn in it; without --colour the map keeps its
    // own, which the summary line prints.
    if (colourText)
        map.SetCaptionColour(colour);
    const uint32_t drawn = map.RedrawCaptions();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    // Asked for only after the pass has run. Unlike the territory, any size is accepted and the
    // rows are written as read, without a flip.
    if (!map.GetCaptionTexture() || !ReadTexture(run.Graphics(), map.GetCaptionTexture(), w, h, pixels))
        return ToolFail("the caption pass could not be read");
    std::printf("captions %u colour 0x%08X\n", drawn, map.captionColour);
    PrintCaptions(map);
    return WritePngRgba(outPath, w, h, pixels) ? 0 : 1;
}
