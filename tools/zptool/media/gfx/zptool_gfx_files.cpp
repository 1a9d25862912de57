// zptool texture info|load|make-t|save-tga, image tga|resize|tiles, gfx fog
// and the "files" scene of gfx shot: texture files read and written through
// the texture manager on a device of the null back end (no window).

#include "zptool_gfx_files.h"
#include "zptool_gfx_texture.h"
#include "zptool_texture.h"

#include "files/zp_io_service.h"
#include "graphics/zp_fog_textures.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_image_tools.h"
#include "graphics/zp_texture_categories.h"
#include "graphics/zp_texture_file.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "graphics/zp_tga.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "main/engine/zp_engine_start.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The log sink that HeadlessTextures::Open installs. It writes exactly length bytes, so the line
// needs no terminator, and it writes to stderr so that stdout carries only a command's results.
// The unnamed last argument is the user pointer, which Open passes as null.
void ErrorLine(const char* line, size_t length, void*) { std::fwrite(line, 1, length, stderr); }

// Turns a tool argument into a path that works under the program folder "/" set by
// HeadlessTextures::Open. A path that starts with a slash is returned as it is. Any other is put
// behind the working directory, so "a.t" typed in /tmp becomes "/tmp/a.t". Parts such as ".." stay
// in the result.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char here[4096];
    // getcwd returns null when it fails, for instance when the directory name does not fit the
    // buffer; the result is then relative to ".".
    return std::string(getcwd(here, sizeof here) ? here : ".") + "/" + path;
}

// A kernel, the file service over the whole file system (tool arguments are
// absolute paths), a device of the null back end and a graphics service that
// is not started: its texture manager, categories and image operations work
// without a window.
class HeadlessTextures
{
public:
    // Takes down what Open built, in an order that matters: the texture manager shuts down while
    // its device still exists, then the graphics service goes, then the device, then the Direct3D
    // object, and the engine stops last of these. The null tests let it run after an Open that
    // failed half way. A TextureRef must be declared after the session, so that it gives up its
    // texture before this runs.
    ~HeadlessTextures()
    {
        if (m_graphics)
        {
            m_graphics->GetTextureManager()->Shutdown();
            m_graphics.reset();
        }
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        m_engine.Stop();
        // The categories are static state outside this object, and RunLoad changes them; the reset
        // keeps its settings from outliving the session.
        TextureCategories::Reset();
        // The sink is removed last, so lines logged during the teardown still reach stderr.
        LogSetSink(nullptr, nullptr);
    }

    // Call it once, before Graphics() or Manager(). The sink comes first so that messages from the
    // start of the engine are seen, the graphics service is made between the kernel and the file
    // stage, and the manager gets its device at the end. On false the caller just returns, and the
    // destructor clears up whatever was reached.
    bool Open()
    {
        LogSetSink(&ErrorLine, nullptr);
        EngineStartOptions& options = m_engine.Options();
        options.settings = &m_compiler;
        options.programFolder = "/";
        m_engine.Start(EngineStage::Kernel);
        LogSetFile("");
        {
            // The service is made while no kernel is in place, so that it
            // starts no other service.
            ScopedGlobal<ZP_CPU> noKernel{g_kernel, nullptr};
            // The braces around this line end the time without a kernel before the file stage is
            // started below.
            m_graphics = std::make_unique<ZP_GRAPHICS>();
        }
        m_engine.Start(EngineStage::Files);
        if (!OpenNullTextureDevice(m_d3d, m_device))
        {
            ToolFail("the null Direct3D device does not start");
            return false;
        }
        m_graphics->GetTextureManager()->SetDevice(m_device);
        return true;
    }

    // Both accessors dereference m_graphics without a test, so they are valid only once Open has
    // made the service.
    ZP_GRAPHICS& Graphics() { return *m_graphics; }
    ZP_TEXTURE_MANAGER& Manager() { return *m_graphics->GetTextureManager(); }

private:
    // Declared before m_engine because the engine's options point at it: members are destroyed in
    // reverse order, so the settings outlive the engine that uses them.
    ZP_COMPILER m_compiler;
    // The kernel over its own settings and the file service over the whole
    // file system.
    EngineStart m_engine;
    std::unique_ptr<ZP_GRAPHICS> m_graphics;
    // Null until Open fills them. The session owns one reference on each, which its destructor
    // gives back.
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
};

// Holds a texture reference for its scope.
struct TextureRef
{
    // Takes over the reference the caller holds and adds none of its own, so a freshly loaded or
    // created texture can be passed straight in. Null is accepted and stands for a failed load;
    // test the object before using the arrow, which does not check.
    explicit TextureRef(GENERAL_TEXTURE* t = nullptr) : texture(t) {}
    ~TextureRef()
    {
        if (texture)
            texture->Release();
    }
    // A copy would hold the same pointer and release the one reference a second time.
    TextureRef(const TextureRef&) = delete;
    TextureRef& operator=(const TextureRef&) = delete;
    GENERAL_TEXTURE* operator->() const { return texture; }
    explicit operator bool() const { return texture != nullptr; }
    // Open to helpers that only look at or draw the texture; they get the bare pointer while the
    // reference stays here.
    GENERAL_TEXTURE* texture;
};

void PrintDescription(GENERAL_TEXTURE& texture)
{
    std::printf("%u x %u, %u levels, %s, %u bytes\n", texture.GetWidth(), texture.GetHeight(), texture.GetLevelCount(),
                texture.GetFormatName(), texture.GetMemorySize());
}

// Texel x, y of level 0 of the texture's main 32-bit texture.
bool ProbeTexel(GENERAL_TEXTURE& texture, uint32_t x, uint32_t y, uint32_t& out)
{
    // The cast to a plain 2D texture holds only when the texture is not a cube, so the pointer is
    // not used before the IsCube test below has passed.
    auto* main = static_cast<IDirect3DTexture9*>(texture.GetD3DTextureNoReload());
    uint32_t format = texture.GetFormat();
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // The order of these tests counts. The level description must be read before x and y are
    // compared with it, and the lock comes last, so that a refused texel leaves nothing locked.
    // Formats 4 and 5 are the ones with four bytes per texel that the offset below relies on.
    if (!main || texture.IsCube() || (format != 4 && format != 5) || FAILED(main->GetLevelDesc(0, &desc)) ||
        x >= desc.Width || y >= desc.Height || FAILED(main->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    // Rows are Pitch bytes apart, which may be more than width times 4. With a pitch of 256, texel
    // 3,2 lies at 2 * 256 + 3 * 4 = 524.
    std::memcpy(&out, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) + size_t(x) * 4, 4);
    main->UnlockRect(0);
    return true;
}

// ---------------------------------------------------------------------------
// texture

int RunTextureInfo(const ZpToolArgs& args)
{
    // args[0] is the subcommand word itself, so one file name makes a size of 2.
    if (args.size() != 2)
        return ToolUsage("texture");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    std::string path = Absolute(args[1]);
    // Only the header is read and no texture is made, so this also shows the fields of a file
    // whose pixel data could not be loaded. Being declared after the session, the file is closed
    // before the engine stops.
    TextureResource file(path.c_str());
    uint8_t bytes[TEXTURE_FILE_HEADER_SIZE];
    if (!file.IsOpen())
        return ToolFail("texture not found : %s", path.c_str());
    // A file shorter than the header ends here, before anything is parsed from the buffer.
    if (!file.Read(bytes, TEXTURE_FILE_HEADER_SIZE))
        return ToolFail("cant read texture file header : %s", path.c_str());
    TextureFileHeader header;
    ParseTextureFileHeader(bytes, header);
    std::printf("version %d format %d %s kind %d levels %u %u x %u alpha %u blend %u animation %d frames %d fps %.1f\n",
                header.version, header.format, TextureFormatName(uint32_t(header.format)), header.kind, header.levels,
                header.width, header.height, unsigned(header.hasAlpha), unsigned(header.blendFrames), header.animation,
                header.frames, double(header.frameRate));
    return 0;
}

// Checks all options before it opens the session, so a wrong command line ends without starting
// the engine. It then loads the file, prints its description and prints the probed texels in the
// order given.
int RunLoad(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("texture");
    uint32_t startMip = 0;
    bool noMips = false;
    std::vector<std::pair<uint32_t, uint32_t>> probes;
    for (size_t i = 2; i < args.size(); ++i)
    {
        // A missing or out of range value makes this condition false, and the word then falls
        // through to the usage error at the end of the chain: "--start-mip 40" is refused that
        // way.
        if (args[i] == "--start-mip" && i + 1 < args.size() && ToolParseDecimal(args[i + 1], 0, 31, startMip))
            ++i;
        else if (args[i] == "--no-mips")
            noMips = true;
        else if (args[i] == "--probe" && i + 1 < args.size())
        {
            unsigned x = 0, y = 0;
            char tail = 0;
            // The extra %c catches trailing text. "3,4" converts two items and passes, "3,4x"
            // converts three and "3" only one, and both of those are refused.
            if (std::sscanf(args[++i].c_str(), "%u,%u%c", &x, &y, &tail) != 2)
                return ToolUsage("texture");
            probes.emplace_back(x, y);
        }
        else
            return ToolUsage("texture");
    }
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    // Set before the load, so that the texture is loaded with category 3 current and with the
    // requested start mip in that same category.
    TextureCategories::SetCurrent(3);
    TextureCategories::SetStartMip(3, int32_t(startMip));
    std::string path = Absolute(args[1]);
    TextureRef texture(session.Manager().LoadTexture(path.c_str(), nullptr, noMips, false));
    if (!texture)
        return 1;
    PrintDescription(*texture.texture);
    for (const auto& probe : probes)
    {
        uint32_t texel = 0;
        // The first probe that cannot be read ends the command with an error; texels printed
        // before it stay printed.
        if (!ProbeTexel(*texture.texture, probe.first, probe.second, texel))
            return ToolFail("no 32-bit texel %u,%u on level 0", probe.first, probe.second);
        std::printf("%u,%u %08X\n", probe.first, probe.second, texel);
    }
    return 0;
}

// A texture of a TGA picture with the given level count (0: the full chain),
// its levels built from level 0.
GENERAL_TEXTURE* TextureFromTga(HeadlessTextures& session, const std::string& path, uint32_t levels)
{
    uint8_t* image = nullptr;
    int32_t width = 0, height = 0, bpp = 0;
    // On success the picture belongs to this function, which must free it with MemFree; on failure
    // it returns before there is anything to free.
    if (!session.Graphics().LoadTgaFile(path.c_str(), &image, &width, &height, &bpp, false))
        return nullptr;
    // Counts the halvings of the longer side down to 1. A 256 x 64 picture goes 256, 128, 64, 32,
    // 16, 8, 4, 2, 1 and gets 9 levels.
    if (levels == 0)
        for (uint32_t side = uint32_t(std::max(width, height)); side >= 1; side /= 2)
            ++levels;
    GENERAL_TEXTURE* texture = session.Manager().CreateTexture(bpp == 32 ? 5 : 4, uint32_t(width), uint32_t(height),
                                                               levels, false, false, false, false);
    if (texture)
    {
        // 24-bit pictures read with alpha 0; an X8R8G8B8 texture ignores it.
        texture->SetPixels(reinterpret_cast<const uint32_t*>(image), uint32_t(width), uint32_t(height), true);
        texture->SetName(path.c_str());
    }
    // Reached whether or not the texture was made, so the picture is freed on both paths.
    MemFree(image);
    return texture;
}

// Builds a .t file from one picture, six cube faces or a row of frames. The options are collected
// first and checked together afterwards, so their order on the command line does not matter. Only
// the order of the input files does: it is the order of the faces or frames.
int RunMakeT(const ZpToolArgs& args)
{
    if (args.size() < 3)
        return ToolUsage("texture");
    std::string out = Absolute(args[1]);
    std::vector<std::string> inputs;
    std::string mode = "single";
    // Zero means "not given" for both, which is why the parser below accepts values from 1 up.
    uint32_t format = 0, levels = 0;
    bool noMips = false, blend = false, fpsGiven = false;
    float fps = 15.0f;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        bool more = i + 1 < args.size();
        // The word without its dashes becomes the mode, "cube" or "frames"; if both are given, the
        // later one wins.
        if (arg == "--cube" || arg == "--frames")
            mode = arg.substr(2);
        else if (arg == "--fps" && more && ToolParseFloat(args[i + 1], fps) && fps > 0.0f)
        {
            fpsGiven = true;
            ++i;
        }
        else if (arg == "--blend")
            blend = true;
        else if (arg == "--format" && more && ToolParseDecimal(args[i + 1], 1, 8, format))
            ++i;
        else if (arg == "--levels" && more && ToolParseDecimal(args[i + 1], 1, TEXTURE_FILE_MAX_LEVELS, levels))
            ++i;
        else if (arg == "--no-mips")
            noMips = true;
        else if (arg.compare(0, 2, "--") == 0)
            return ToolUsage("texture");
        else
            inputs.push_back(Absolute(arg));
    }
    // Overrides --levels wherever the two stand. The levels value itself is used only for a single
    // picture; the frames path works out its own count from the first picture.
    if (noMips)
        levels = 1;
    // One picture for a single texture, six for a cube, and at least two plus an explicit --fps
    // for frames. --blend and --fps are refused in the other modes, where nothing would read them.
    if ((mode == "single" && inputs.size() != 1) || (mode == "cube" && inputs.size() != 6) ||
        (mode == "frames" && (inputs.size() < 2 || !fpsGiven)) || (mode != "frames" && (blend || fpsGiven)))
        return ToolUsage("texture");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    if (mode == "cube")
    {
        // These pointers borrow the strings in inputs, which is not changed after this point.
        const char* files[6];
        for (int i = 0; i < 6; ++i)
            files[i] = inputs[size_t(i)].c_str();
        TextureRef cube(session.Manager().CreateCubeTexture(files, 1, false, format));
        if (!cube || !cube->SaveCubeT(out.c_str()))
            return ToolFail("cannot write the cube texture %s", out.c_str());
        PrintDescription(*cube.texture);
        return 0;
    }
    if (mode == "frames")
    {
        // The first picture alone sets the size, the format and the level count of the texture
        // that all frames go into.
        TgaHeader header;
        if (!ReadTgaHeader(inputs[0].c_str(), header))
            return 1;
        uint32_t frameLevels = TgaLevelCount(header.width, header.height, noMips);
        TextureRef texture(session.Manager().CreateTexture(header.bitsPerPixel == 32 ? 5 : 4, header.width,
                                                           header.height, frameLevels, false, false, false, false));
        CDynamicArray<CString> files;
        for (const std::string& input : inputs)
            files.Add(CString(input.c_str()));
        if (!texture || !texture->CreateMultiframedFromTga(files))
            return 1;
        // Without --format the frames are saved in the format the texture was made with, 5 for a
        // 32-bit first picture and 4 otherwise.
        uint32_t saveFormat = format ? format : texture->GetFormat();
        if (!texture->SaveAnimatedT(out.c_str(), saveFormat, noMips, blend, fps))
            return ToolFail("cannot write the animated texture %s", out.c_str());
        std::printf("%u frames, %u x %u, %s\n", texture->GetFrameCount(), texture->GetWidth(), texture->GetHeight(),
                    TextureFormatName(saveFormat));
        return 0;
    }
    TextureRef texture(TextureFromTga(session, inputs[0], levels));
    if (!texture)
        return 1;
    // The mirror has to exist in the wanted format before SaveT is called; it is made active only
    // after the save, ahead of the printed description.
    if (!texture->MakeMirror(format ? format : texture->GetFormat()) || !texture->SaveT(out.c_str()))
        return ToolFail("cannot write the texture %s", out.c_str());
    texture->SetMirrorActive(true);
    PrintDescription(*texture.texture);
    return 0;
}

int RunSaveTga(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("texture");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    std::string in = Absolute(args[1]);
    TextureRef texture(session.Manager().LoadTexture(in.c_str(), nullptr, false, false));
    if (!texture)
        return 1;
    // Both choices are 32-bit formats, so a compressed source is unpacked into the mirror before
    // the TGA is written. Alpha is kept only when the texture has it.
    if (!texture->MakeMirror(texture->HasAlpha() ? 5 : 4) || !texture->SaveTga(Absolute(args[2]).c_str()))
        return ToolFail("cannot write %s", args[2].c_str());
    PrintDescription(*texture.texture);
    return 0;
}

// Static objects whose constructors run before main and tie each subcommand word to its function.
ZpToolTextureSubcommand s_info("info", RunTextureInfo);
ZpToolTextureSubcommand s_load("load", RunLoad);
ZpToolTextureSubcommand s_makeT("make-t", RunMakeT);
ZpToolTextureSubcommand s_saveTga("save-tga", RunSaveTga);

// ---------------------------------------------------------------------------
// image

int RunImageTga(const ZpToolArgs& args)
{
    // True only for exactly three words ending in "--flip"; any other third word fails the size
    // test below and gives the usage text.
    bool flip = args.size() == 3 && args[2] == "--flip";
    if (args.size() != 2 && !flip)
        return ToolUsage("image");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    uint8_t* image = nullptr;
    int32_t width = 0, height = 0, bpp = 0;
    if (!session.Graphics().LoadTgaFile(Absolute(args[1]).c_str(), &image, &width, &height, &bpp, flip))
        return 1;
    uint32_t first = 0;
    // The four bytes are read as one number, so on a little-endian machine the bytes 10 20 30 FF
    // print as FF302010. They are copied out before the picture is freed.
    std::memcpy(&first, image, 4);
    MemFree(image);
    std::printf("%d x %d bpp %d first %08X\n", width, height, bpp, first);
    return 0;
}

int RunImageResize(const ZpToolArgs& args)
{
    // The filter word stands before the output name, so there are five words without it and six
    // with it. Either way the output is the last one, which is why args.back() is used below.
    bool filter = args.size() == 6 && args[4] == "--filter";
    uint32_t width = 0, height = 0;
    if ((args.size() != 5 && !filter) || !ToolParseDecimal(args[2], 2, TEXTURE_MAX_SIDE, width) ||
        !ToolParseDecimal(args[3], 2, TEXTURE_MAX_SIDE, height))
        return ToolUsage("image");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    uint8_t* image = nullptr;
    uint8_t* resized = nullptr;
    int32_t sw = 0, sh = 0;
    if (!session.Graphics().LoadTgaFile(Absolute(args[1]).c_str(), &image, &sw, &sh, nullptr, false))
        return 1;
    bool ok = session.Graphics().ResizeImage(&resized, int32_t(width), int32_t(height), image, sw, sh, filter);
    // The source is no longer needed whatever the outcome, so it is freed before the result is
    // tested.
    MemFree(image);
    if (!ok)
        return ToolFail("cannot resize %d x %d to %u x %u", sw, sh, width, height);
    // Encoded with rows of width * 4 bytes and no padding. The encoder returns its own vector, so
    // the resized pixels can be freed before the file is written.
    std::vector<uint8_t> file = EncodeTga(resized, width, height, size_t(width) * 4, 32);
    MemFree(resized);
    if (!ReplaceTextureFile(Absolute(args.back()).c_str(), file))
        return 1;
    std::printf("%u x %u\n", width, height);
    return 0;
}

int RunImageTiles(const ZpToolArgs& args)
{
    uint32_t columns = 0, rows = 0;
    if (args.size() != 4 || !ToolParseDecimal(args[2], 1, TEXTURE_MAX_SIDE, columns) ||
        !ToolParseDecimal(args[3], 1, TEXTURE_MAX_SIDE, rows))
        return ToolUsage("image");
    HeadlessTextures session;
    if (!session.Open())
        return 1;
    CDynamicArray<ZPUID> tiles;
    int32_t c = int32_t(columns), r = int32_t(rows);
    if (!session.Graphics().LoadTextureTiles(tiles, Absolute(args[1]).c_str(), 0, c, r, false))
        return ToolFail("cannot cut %s into %u x %u tiles", args[1].c_str(), columns, rows);
    // The array holds ids, not pointers, so each is looked up first and one without an object is
    // passed over. Each tile found is released once its size is printed.
    for (uint32_t i = 0; i < tiles.GetCount(); ++i)
        if (auto* tile = static_cast<GENERAL_TEXTURE*>(tiles[i].GetObject()))
        {
            std::printf("%u x %u\n", tile->GetWidth(), tile->GetHeight());
            tile->Release();
        }
    return 0;
}

ZpToolImageSubcommand s_imageTga("tga", RunImageTga);
ZpToolImageSubcommand s_imageResize("resize", RunImageResize);
ZpToolImageSubcommand s_imageTiles("tiles", RunImageTiles);

} // namespace

// ---------------------------------------------------------------------------
// gfx fog

int RunGfxFog(const ZpToolArgs& args)
{
    // The position in this list is the mode number stored in the key, and it matches Direct3D's
    // fog modes from D3DFOG_NONE (0) to D3DFOG_LINEAR (3), so the order must stay.
    static const char* const kModes[] = {"none", "exp", "exp2", "linear"};
    // Nine words are the command, the mode, five numbers, the colour and at least one texel.
    if (args.size() < 9)
        return ToolUsage("gfx");
    FogTextureKey key;
    bool known = false;
    for (uint32_t mode = 0; mode < 4; ++mode)
        if (args[1] == kModes[mode])
        {
            key.mode = mode;
            known = true;
        }
    char* end = nullptr;
    key.colour = uint32_t(std::strtoul(args[7].c_str(), &end, 16));
    if (!known || args[7].size() != 6 || *end || !ToolParseFloat(args[2], key.start) ||
        !ToolParseFloat(args[3], key.end) || !ToolParseFloat(args[4], key.density) ||
        !ToolParseFloat(args[5], key.nearPlane) || !ToolParseFloat(args[6], key.farPlane))
        return ToolUsage("gfx");
    // With fog off the numbers must still parse, but the default key replaces them so that they
    // cannot affect the texels.
    if (key.mode == 0)
        key = FogTextureKey();
    // All texel numbers are checked before the first line is printed, so a bad one leaves no
    // partial output. No session is opened, as FogTexel works from the key alone.
    std::vector<uint32_t> texels;
    for (size_t i = 8; i < args.size(); ++i)
    {
        uint32_t texel = 0;
        if (!ToolParseDecimal(args[i], 0, FOG_TEXTURE_WIDTH - 1, texel))
            return ToolUsage("gfx");
        texels.push_back(texel);
    }
    for (uint32_t texel : texels)
        std::printf("%u %08X\n", texel, FogTexel(key, texel, FOG_TEXTURE_WIDTH));
    return 0;
}

// ---------------------------------------------------------------------------
// The "files" scene of gfx shot: every texture drawn as a textured
// rectangle of its own size.

namespace
{

// SetRenderState takes a 32-bit integer, and Direct3D expects float states as their raw bits:
// 50.0f goes in as 0x42480000. A plain conversion would pass the integer 50 instead.
uint32_t FloatState(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

// Once ok is false the remaining draws are skipped by short circuit, but the function runs on to
// the end so that the fog state is always put back.
bool DrawFilesScene(ZP_GRAPHICS& graphics)
{
    static const char* const kOwn[] = {"system\\resources\\dat_logo.t", "system\\resources\\while.t",
                                       "system\\resources\\mouse.t"};
    bool ok = true;
    LONG x = 8;
    for (const char* name : kOwn)
    {
        TextureRef texture(graphics.LoadTexture(name, nullptr, true, false));
        ok = ok && DrawTextureCopy(graphics, texture.texture, x, 8);
        // The next picture starts 8 pixels right of this one; a texture that did not load takes no
        // room.
        x += texture ? LONG(texture->GetWidth()) + 8 : 0;
    }
    TextureRef cube(graphics.LoadTexture("Resources\\textures\\sample_cube.t", nullptr, false, false));
    ok = ok && cube && cube->IsCube();
    // ExtractCubeFace must come before each draw, since every draw is given the same texture. The
    // faces land at x = 8, 80, 152, 224, 296 and 368.
    for (int32_t face = 0; ok && face < 6; ++face)
        ok = cube->ExtractCubeFace(face) && DrawTextureCopy(graphics, cube.texture, 8 + face * 72, 144);
    TextureRef animated(graphics.LoadTexture("Resources\\textures\\sample_anim.t", nullptr, false, false));
    ok = ok && animated && animated->GetFrameCount() > 1;
    for (uint32_t frame = 0; ok && frame < animated->GetFrameCount(); ++frame)
        ok = animated->SetFrame(frame) && DrawTextureCopy(graphics, animated.texture, 8 + LONG(frame) * 72, 224);
    // The cross-faded texture half way from its first frame to its second:
    // bound so that it counts as used, then advanced by half a frame period.
    TextureRef fade(graphics.LoadTexture("Resources\\textures\\sample_fade.t", nullptr, false, false));
    // The frame rate is divided by and the kernel dereferenced below, so both are tested here.
    ok = ok && fade && fade->GetBlendFrames() && fade->GetFramesPerSecond() > 0.0f && g_kernel;
    if (ok)
    {
        bool fixed = g_kernel->fixedStepEnabled;
        float step = g_kernel->fixedStep;
        g_kernel->fixedStepEnabled = true;
        // At 10 frames a second this is a step of 0.05 seconds. The kernel's own step is put back
        // right after the update.
        g_kernel->fixedStep = 0.5f / fade->GetFramesPerSecond();
        graphics.SetTexture(fade.texture, 0);
        fade->Update();
        g_kernel->fixedStepEnabled = fixed;
        g_kernel->fixedStep = step;
        // x is 224, the fourth place in the row of frames above, so that row has room for three
        // frames before the two overlap.
        ok = DrawTextureCopy(graphics, fade.texture, 8 + 3 * 72, 224);
    }
    // SetFogTexture is told only the stage, so mode, colour and range have to be in the render
    // states before it is called.
    graphics.SetRenderState(D3DRS_FOGENABLE, TRUE);
    graphics.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    graphics.SetRenderState(D3DRS_FOGCOLOR, 0x00c08040u);
    graphics.SetRenderState(D3DRS_FOGSTART, FloatState(50.0f));
    graphics.SetRenderState(D3DRS_FOGEND, FloatState(600.0f));
    // The strip ends at y = 304 + 16 = 320, the height the header asks of the picture.
    ok = ok && graphics.SetFogTexture(7) && DrawTextureCopy(graphics, graphics.GetStageTexture(7), 8, 304, 16);
    // Done even after a failure, so that stage 7 and the fog do not affect what is drawn next.
    graphics.SetTexture(nullptr, 7);
    graphics.SetRenderState(D3DRS_FOGENABLE, FALSE);
    return ok;
}
