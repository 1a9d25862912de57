// hex run lines that draw the map on a device and read its fog of war back:
// the camera, frames, pictures, the fog textures and their texels, device
// loss, highlights, hiding and the cell under the cursor.
#include "zptool_hex_fog.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_grass.h"
#include "Headers/zp_igobject.h"
#include "scene/zp_scene.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "zptool_hex_map.h"
#include "zptool_png.h"
#include "units/zptool_units_data.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives a map on a graphics device from script lines: it steps and draws frames, moves the
// camera, reads the back buffer or a fog texture back as a picture or one texel, and feeds
// highlight sources. TakeHexBackend has to run first, because the back end is picked before the
// graphics service exists; a device line then opens the service, and lines that read pixels refuse
// to run without it. RunHexFogLine keeps nothing between calls, so a line sees what earlier ones
// left in the map and in g_graphics. FeedShotFog stamps and highlights a scene's map outside a
// run.
bool ReadNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(out);
}

// Base 0 lets strtoll take hex and octal as well, so "0x1F" is 31 and "010" is 8. A number too big
// for long long comes back clamped to its limit, which the bounds passed in this file then refuse.
// On failure out keeps its old value.
bool ReadIndex(const std::string& text, int64_t low, int64_t high, int64_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || v < low || v > high)
        return false;
    out = v;
    return true;
}

// "A,B,C" as finite numbers, exactly count of them.
bool ReadList(const std::string& text, size_t count, std::vector<double>& out)
{
    out.clear();
    size_t at = 0;
    while (true)
    {
        // A comma promises one more word, so "1,2," ends in an empty word that ReadNumber refuses
        // instead of passing as two numbers.
        const size_t end = text.find(',', at);
        double v = 0.0;
        if (!ReadNumber(text.substr(at, end == std::string::npos ? std::string::npos : end - at), v))
            return false;
        out.push_back(v);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out.size() == count;
}

// One frame into the back buffer: cleared to a sky grey, then the map.
void DrawFrame(ZPHexmap& map)
{
    g_graphics->BeginScene();
    g_graphics->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404850u, 1.0f, 0, nullptr);
    map.Render();
    // A loaded map's proxies are drawn by the scene's frame, which a hex run
    // does not run: their passes (grass, water, wakes) are drawn here.
    for (int32_t pass = 0; pass < 2; ++pass)
        if (ZPIGObject::FromUid(map.renderProxies[pass]))
            map.RenderProxyPass(pass);
    g_graphics->EndScene();
}

// A render target read back as a picture; the frame's target comes back.
bool ReadTarget(GENERAL_TEXTURE* texture, PngImage& picture)
{
    if (!texture || !g_graphics->SaveRenderTarget())
        return false;
    // The texture is made the current target so that ReadBackBuffer reads it in place of the
    // frame.
    const bool ok = g_graphics->SetRenderTarget(texture, nullptr, nullptr) &&
                    ReadBackBuffer(g_graphics->GetDevice(), picture);
    // Runs whether or not the read worked, since the save above did; skipping it on a failed read
    // would leave later frames drawing into the fog texture.
    g_graphics->RestoreRenderTarget();
    return ok;
}

// The texel of a render target, read back as ARGB.
bool ReadTexel(GENERAL_TEXTURE* texture, uint32_t x, uint32_t y, uint32_t& argb)
{
    PngImage picture;
    // The whole target is read back even for one texel, and the coordinates are checked against
    // the size that came back before PngPixel uses them.
    if (!ReadTarget(texture, picture) || x >= picture.width || y >= picture.height)
        return false;
    argb = PngPixel(picture, x, y);
    return true;
}

// The service can exist without a device, so both are tested. The message is given here, and
// callers just return 0.
bool NeedDevice(int line, const std::string& op)
{
    if (g_graphics && g_graphics->GetDevice())
        return true;
    ToolFail("line %d: '%s' needs a device (a 'device' line first)", line, op.c_str());
    return false;
}

} // namespace

// Copies everything but the option into rest: "a --backend gl b" leaves "a b" and sets backend to
// "gl". A second --backend is refused because backend is already filled. On false, rest may hold
// only the words seen so far.
bool TakeHexBackend(const ZpToolArgs& args, ZpToolArgs& rest, std::string& backend)
{
    rest.clear();
    backend.clear();
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] != "--backend")
        {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size() || (args[i + 1] != "gl" && args[i + 1] != "null") || !backend.empty())
            return false;
        // The extra step skips the value, which would otherwise land in rest as an ordinary word.
        backend = args[++i];
    }
    // Chosen before the scene's geometry service makes the graphics service.
    return backend.empty() || SetD3DBackend(backend.c_str());
}

// Tries the operations in turn on state.map, which the caller must have set. Branches that test
// the word count along with the name let a wrong count fall through to -1, as "lose now" does;
// those that test only the name report a bad line and give 0. A caller therefore sees -1 for a
// known word with the wrong shape too.
int RunHexFogLine(HexRunState& state, const std::vector<std::string>& w, int line, const std::string& backend,
                  UnitsData& session)
{
    ZPHexmap& map = *state.map;
    const std::string& op = w[0];
    auto bad = [&]() {
        ToolFail("line %d: bad line '%s'", line, op.c_str());
        return 0;
    };
    auto fail = [&](const char* what) {
        ToolFail("line %d: %s", line, what);
        return 0;
    };
    // A service that already exists counts as done, so a repeated device line opens nothing.
    // Without a named back end the line is not taken and ends as -1.
    if (op == "device" && w.size() == 1 && !backend.empty())
        return g_graphics != nullptr || session.OpenGraphics(backend.c_str()) ? 1 : 0;
    // Without a back end or a device the line falls through to -1, and nothing is stepped or drawn
    // here.
    if (op == "frames" && !backend.empty() && g_graphics && g_graphics->GetDevice())
    {
        // With a back end named, each frame steps the map and draws it.
        int64_t n = 0;
        double dt = 0.0;
        const bool darken = w.size() == 4 && w[3] == "darken";
        // A count of 0 is accepted and draws nothing; the upper bound of 1 << 20 is 1048576
        // frames. The fourth word may only be "darken".
        if ((w.size() != 3 && !darken) || !ReadIndex(w[1], 0, 1 << 20, n) || !ReadNumber(w[2], dt))
            return bad();
        for (int64_t i = 0; i < n; ++i)
        {
            // Asked for again before each Step, so no frame of the line steps without a fresh
            // request.
            if (darken)
                map.RequestFogDarkening();
            // The map and the grass both advance before the draw, so a picture shows the state
            // after dt: "frames 30 0.1" ends 3 seconds on, with the last draw at that time.
            map.Step(float(dt));
            // The grass runs on the frames' own clock.
            if (map.grass)
                map.grass->BeginFrame(float(dt));
            DrawFrame(map);
        }
        return 1;
    }
    std::vector<double> v;
    if (op == "view")
    {
        std::vector<double> t;
        if (w.size() != 3 || !ReadList(w[1], 3, v) || !ReadList(w[2], 3, t))
            return bad();
        if (!NeedDevice(line, op))
            return 0;
        if (!g_graphics->SetCameraLookAt(Vector3(float(v[0]), float(v[1]), float(v[2])),
                                         Vector3(float(t[0]), float(t[1]), float(t[2])), Vector3(0.0f, 1.0f, 0.0f)))
            return fail("the camera cannot look that way");
        return 1;
    }
    if (op == "shot")
    {
        if (w.size() != 2)
            return bad();
        if (!NeedDevice(line, op))
            return 0;
        // Draws anew instead of reading what the last frame left, but takes no Step, so the map's
        // time stands still between shots.
        DrawFrame(map);
        PngImage picture;
        if (!ReadBackBuffer(g_graphics->GetDevice(), picture))
            return fail("the frame cannot be read back");
        // With the base "/tmp/run", "a.png" goes to "/tmp/run/a.png". An absolute name is kept,
        // and with an empty base a relative one is left to the current folder.
        const std::string out = w[1][0] == '/' || state.base.empty() ? w[1] : state.base + "/" + w[1];
        if (!WriteToolPng(out, picture))
            return 0;
        std::printf("shot %ux%u\n", picture.width, picture.height);
        return 1;
    }
    if (op == "fogtextures" && w.size() == 1)
    {
        // The outcome is printed as 1 or 0 and the line counts as done either way, so a script can
        // test for textures that could not be made.
        std::printf("fogtextures %d\n", map.CreateFogTextures() ? 1 : 0);
        return 1;
    }
    if (op == "highlight")
    {
        // The sources are gathered first and handed over in one call, so a bad word leaves the
        // map's highlight as it was. With no words after "highlight" the map gets an empty list.
        CDynamicArray<HexViewSource> sources;
        for (size_t i = 1; i < w.size(); ++i)
        {
            // The bounds keep the cast to int32_t defined. The fraction is dropped, so cell 5.7
            // becomes 5, and -1 is let through.
            if (!ReadList(w[i], 3, v) || v[0] < -1.0 || v[0] > double(INT32_MAX))
                return bad();
            HexViewSource s;
            s.cell = int32_t(v[0]);
            s.radius = float(v[1]);
            s.alpha = float(v[2]);
            sources.Add(s);
        }
        map.SetHighlightCells(sources);
        return 1;
    }
    if (op == "fogtex" || op == "fogmask")
    {
        int64_t x = 0, y = 0;
        if (w.size() != 3 || !ReadIndex(w[1], 0, INT32_MAX, x) || !ReadIndex(w[2], 0, INT32_MAX, y))
            return bad();
        if (!NeedDevice(line, op))
            return 0;
        GENERAL_TEXTURE* texture = op == "fogtex" ? map.fogTexture : map.fogMask;
        if (!texture)
            return fail("the map has no fog textures");
        // Checked before the read so that a bad coordinate gets its own message: on a texture 64
        // wide, x 63 is the last one taken.
        if (uint64_t(x) >= map.fogTextureWidth || uint64_t(y) >= map.fogTextureHeight)
            return fail("the texel lies outside the fog texture");
        uint32_t argb = 0;
        if (!ReadTexel(texture, uint32_t(x), uint32_t(y), argb))
            return fail("the fog texture cannot be read back");
        std::printf("texel 0x%08x\n", argb);
        return 1;
    }
    if (op == "fogshot" && (w.size() == 2 || (w.size() == 3 && w[2] == "mask")))
    {
        // The fog texture (or the mask) as a picture.
        if (!NeedDevice(line, op))
            return 0;
        GENERAL_TEXTURE* texture = w.size() == 3 ? map.fogMask : map.fogTexture;
        if (!texture)
            return fail("the map has no fog textures");
        PngImage picture;
        if (!ReadTarget(texture, picture))
            return fail("the fog texture cannot be read back");
        const std::string out = w[1][0] == '/' || state.base.empty() ? w[1] : state.base + "/" + w[1];
        if (!WriteToolPng(out, picture))
            return 0;
        std::printf("fogshot %ux%u\n", picture.width, picture.height);
        return 1;
    }
    if (op == "lose" && w.size() == 1)
    {
        // The device is lost and reset; the map hears both.
        if (!NeedDevice(line, op))
            return 0;
        // Direct3D 9 cannot reset a device while default-pool resources are still held, so the map
        // and the geometry service hear of the loss before ResetDevice. They are restored in the
        // opposite order, geometry first and the map last.
        map.Process_DeviceLost();
        if (g_geometry)
            g_geometry->Process_DeviceLost();
        const bool reset = g_graphics->ResetDevice() && !g_graphics->IsDeviceLost();
        if (g_geometry)
            g_geometry->Process_DeviceRestored();
        map.Process_DeviceRestored();
        // Reported only after both have heard the restore, so the lost and restored calls stay
        // paired even when the reset fails.
        if (!reset)
            return fail("the device was not reset");
        return 1;
    }
    if (op == "cursor")
    {
        // The cell under a cursor at that screen point, as the map finds the
        // one under the real cursor: the ray from the camera through it.
        int64_t x = 0, y = 0;
        if (w.size() != 3 || !ReadIndex(w[1], INT32_MIN, INT32_MAX, x) || !ReadIndex(w[2], INT32_MIN, INT32_MAX, y))
            return bad();
        if (!NeedDevice(line, op))
            return 0;
        Vector3 eye, target, up, under;
        g_graphics->GetCameraPosition(&eye, &target, &up);
        int32_t cell = -1;
        // ScreenToWorld gives a world point under the cursor, and the ray runs from the eye
        // through it. If that step fails the map is not asked and cell keeps its -1, so the line
        // prints "cursor 0 -1". A miss is a result, not a failed line.
        const bool found = g_graphics->ScreenToWorld(int32_t(x), int32_t(y), &under) && map.CellUnderRay(eye, under, cell);
        std::printf("cursor %d %d\n", found ? 1 : 0, cell);
        return 1;
    }
    if ((op == "hide" || op == "show") && w.size() == 1)
    {
        // Only the hidden bit changes; the map's other flags stay as they are.
        if (op == "hide")
            map.dwflags |= HEXGROUP_HIDDEN;
        else
            map.dwflags &= ~uint32_t(HEXGROUP_HIDDEN);
        return 1;
    }
    return -1;
}

namespace {

// Comma-separated numbers in groups of n; false on anything else.
bool ReadGroups(const std::string& text, size_t n, std::vector<double>& out)
{
    out.clear();
    size_t at = 0;
    // The test is <= so that a text ending in a comma comes round once more with an empty word and
    // is refused. With < the text "5,2," would pass as one pair.
    while (at <= text.size())
    {
        const size_t comma = text.find(',', at);
        const std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (word.empty() || !end || *end != '\0' || !std::isfinite(v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // In groups of 2, "5,2,9,1" passes with four numbers and "5,2,9" fails with three.
    return !out.empty() && out.size() % n == 0;
}

} // namespace

// With both pointers null it succeeds without looking for a map, so scenes that have none still
// work. Stamps go to the map pair by pair, so those before a refused pair have already been made
// when false comes back. Highlights are collected first and set in one call, or not at all.
bool FeedShotFog(ZP_SCENE& scene, const std::string* stamps, const std::string* highlights)
{
    if (!stamps && !highlights)
        return true;
    ZPHexmap* map = FindSceneHexmap(scene);
    if (!map)
    {
        ToolFail("--stamp and --highlight need a scene with a hex map");
        return false;
    }
    // Kept as a double to be compared with the parsed numbers before they are cast, since casting
    // a negative or too large double to an integer is undefined.
    const double cells = double(map->GetCellCount());
    std::vector<double> v;
    if (stamps)
    {
        if (!ReadGroups(*stamps, 2, v))
        {
            ToolFail("--stamp takes CELL,R pairs");
            return false;
        }
        for (size_t i = 0; i < v.size(); i += 2)
        {
            // Both numbers lose their fraction in the cast below: "7,2.9" stamps cell 7 with
            // radius 2.
            if (v[i] < 0.0 || v[i] >= cells || v[i + 1] < 0.0 || v[i + 1] > 1024.0)
            {
                ToolFail("--stamp: no cell %g of radius %g on the map", v[i], v[i + 1]);
                return false;
            }
            map->StampFog(uint32_t(v[i]), uint32_t(v[i + 1]), false, true);
        }
    }
    if (highlights)
    {
        if (!ReadGroups(*highlights, 3, v))
        {
            ToolFail("--highlight takes CELL,R,ALPHA triples");
            return false;
        }
        CDynamicArray<HexViewSource> sources;
        for (size_t i = 0; i < v.size(); i += 3)
        {
            if (v[i] < 0.0 || v[i] >= cells)
            {
                ToolFail("--highlight: no cell %g on the map", v[i]);
                return false;
            }
            HexViewSource s;
            s.cell = int32_t(v[i]);
            s.radius = float(v[i + 1]);
            s.alpha = float(v[i + 2]);
            sources.Add(s);
        }
        map->SetHighlightCells(sources);
    }
    return true;
}
