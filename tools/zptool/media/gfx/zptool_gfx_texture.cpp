// zptool texture make: a texture built through the texture manager on a
// device of the null back end (no window), changed by the pixel operations
// in the order given, then described, probed and written as a picture.

#include "zptool.h"
#include "zptool_png.h"
#include "zptool_gfx_texture.h"
#include "zptool_texture.h"

#include "graphics/zp_general_texture.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "graphics/zp_tga.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "main/engine/zp_engine_start.h"
#include "platform/d3d9/d3d9.h"
#include "base/crt_rand.h"
#include "script/zp_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The whole text must be a number within low and high, both included. Empty text is refused first,
// since strtod would stop at its terminator and let it pass as 0. A NaN fails both comparisons and
// is refused too. out is overwritten even when the range test fails, so callers use it only on
// true.
bool ParseNumber(const std::string& text, double low, double high, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && out >= low && out <= high;
}

// Takes six characters read as hexadecimal without a prefix: "804020" gives 0x00804020, red in the
// third byte, blue in the lowest and the top byte zero.
bool ParseColour(const std::string& text, uint32_t& out)
{
    if (text.size() != 6)
        return false;
    char* end = nullptr;
    out = uint32_t(std::strtoul(text.c_str(), &end, 16));
    return end && *end == 0;
}

// One operation of the command line, applied in order.
struct Operation
{
    // The option as typed, dashes included; Apply compares against the same spelling.
    std::string name;
    // The operation's numbers in command-line order. For --noise the strength is at index 0 and
    // the seed at index 1.
    std::vector<double> numbers;
    uint32_t colour = 0;
};

struct Probe
{
    // The level stays 0, the full-size image, when the option gives only x and y.
    uint32_t x = 0, y = 0, level = 0;
};

// What ParseMake collected. Size and format stay 0 for the checker, which brings its own; for a
// procedural texture a format of 0 means that none was given.
struct MakeOptions
{
    bool checker = false;
    uint32_t width = 0, height = 0, format = 0;
    std::vector<Operation> operations;
    std::vector<Probe> probes;
    std::string out;
};

// On entry i stands on the option, or on the last argument used, and on success it stands on the
// last number taken, ready for the caller's own ++i. With --filter at index 4, the numbers at 5
// and 6 are read and i ends at 6. Values are appended to out, so --noise can call this twice for
// one operation.
bool TakeNumbers(const ZpToolArgs& args, size_t& i, size_t count, std::vector<double>& out)
{
    for (size_t k = 0; k < count; ++k)
    {
        double value = 0;
        if (i + 1 >= args.size() || !ParseNumber(args[++i], -1e6, 1e6, value))
            return false;
        out.push_back(value);
    }
    return true;
}

// Walks the arguments once, each branch moving i over the values it uses. An option without its
// value, or one that does not suit the kind of texture, matches no branch and ends in the final
// return false.
bool ParseMake(const ZpToolArgs& args, MakeOptions& options)
{
    if (args.size() < 2)
        return false;
    options.checker = args[1] == "checker";
    if (!options.checker && args[1] != "procedural")
        return false;
    bool sized = false;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        bool more = i + 1 < args.size();
        Operation op;
        op.name = arg;
        if (arg == "--size" && more && !options.checker)
        {
            int32_t width = 0;
            int32_t height = 0;
            // A bad pair is not refused at once: it leaves sized false, which the last line of the
            // function turns into a failure. When --size is repeated, the last one decides.
            sized = ToolParsePair(args[++i], "x", 1, 4096, width, height);
            options.width = uint32_t(width);
            options.height = uint32_t(height);
        }
        else if (arg == "--format" && more && !options.checker)
        {
            double format = 0;
            if (!ParseNumber(args[++i], 1, TEXTURE_FORMAT_COUNT, format))
                return false;
            // The cast drops a fraction, so 5.7 selects format 5. The lower limit of 1 keeps 0
            // free to mean "not given".
            options.format = uint32_t(format);
        }
        else if (arg == "--fill-rgb" && more)
        {
            if (!ParseColour(args[++i], op.colour))
                return false;
            options.operations.push_back(op);
        }
        else if (arg == "--fill-alpha" || arg == "--filter" || arg == "--radial")
        {
            size_t count = arg == "--fill-alpha" ? 1 : arg == "--filter" ? 2 : 6;
            if (!TakeNumbers(args, i, count, op.numbers))
                return false;
            options.operations.push_back(op);
        }
        else if (arg == "--noise" && i + 4 < args.size())
        {
            // The form is --noise COLOUR STRENGTH --seed SEED. The test above made sure that four
            // arguments follow, and || runs left to right: from index 3 the colour is read at 4,
            // the strength at 5, the word --seed at 6 and the seed at 7.
            if (!ParseColour(args[++i], op.colour) || !TakeNumbers(args, i, 1, op.numbers) || args[++i] != "--seed" ||
                !TakeNumbers(args, i, 1, op.numbers))
                return false;
            options.operations.push_back(op);
        }
        else if (arg == "--mips")
            options.operations.push_back(op);
        else if (arg == "--probe" && more)
        {
            Probe probe;
            unsigned x = 0, y = 0, level = 0;
            char tail = 0;
            const std::string& text = args[++i];
            // The trailing %c catches text after the level: "3,4,0x" converts four items and is
            // refused, "3,4,1" converts three, and "3,4" converts two and means level 0.
            int n = std::sscanf(text.c_str(), "%u,%u,%u%c", &x, &y, &level, &tail);
            if (n != 2 && n != 3)
                return false;
            probe.x = x;
            probe.y = y;
            probe.level = n == 3 ? level : 0;
            options.probes.push_back(probe);
        }
        else if (arg == "--out" && more)
            options.out = args[++i];
        else
            return false;
    }
    // The checker needs nothing more, while a procedural texture must have both a good size and a
    // format.
    return options.checker || (sized && options.format != 0);
}

// Indexes numbers without checking, relying on ParseMake having stored the right count for each
// name: one for --fill-alpha, two for --filter and --noise, six for --radial. An operation built
// elsewhere must keep to those counts.
void Apply(GENERAL_TEXTURE& texture, const Operation& op)
{
    const std::vector<double>& n = op.numbers;
    if (op.name == "--fill-rgb")
        texture.FillRGB(op.colour);
    else if (op.name == "--fill-alpha")
        texture.FillAlpha(uint8_t(n[0]));
    else if (op.name == "--filter")
        texture.Filter(uint32_t(n[0]), uint32_t(n[1]));
    else if (op.name == "--noise")
    {
        // The generator is seeded right before the fill, so that numbers drawn by earlier
        // operations do not change this one.
        crt_srand(uint32_t(n[1]));
        texture.FillNoise(op.colour, float(n[0]));
    }
    else if (op.name == "--radial")
        texture.RadialAlpha(float(n[0]), float(n[1]), float(n[2]), float(n[3]), uint8_t(n[4]), uint8_t(n[5]));
    else if (op.name == "--mips")
        texture.GenerateMipmaps(texture.MainHandle());
}

// The level's pixels as 32-bit values, row after row; false when it cannot
// be read (not a 32-bit format, or no such level).
bool ReadLevel(GENERAL_TEXTURE& texture, uint32_t level, uint32_t& width, uint32_t& height,
               std::vector<uint32_t>& pixels)
{
    auto* main = static_cast<IDirect3DTexture9*>(texture.GetD3DTextureNoReload());
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    uint32_t format = texture.GetFormat();
    // Formats 4 and 5 are the 32-bit ones, the only ones whose texels can be read as uint32_t. The
    // tests run in order, with the lock last, so a failure on this path leaves nothing locked and
    // the output arguments untouched.
    if (!main || (format != 4 && format != 5) || FAILED(main->GetLevelDesc(level, &desc)) ||
        FAILED(main->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    width = desc.Width;
    height = desc.Height;
    pixels.resize(size_t(width) * height);
    // Rows are found through Pitch, since a locked row may take more bytes than width * 4. The
    // copy in pixels has no such gaps, so callers index it as y * width + x.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch)[x];
    main->UnlockRect(level);
    return true;
}

// Sends log lines to stderr, which keeps stdout for the description and the probes. The line is
// written by its length, without needing a terminator.
void TextureErrorLine(const char* line, size_t length, void*) { std::fwrite(line, 1, length, stderr); }

// Runs the command from start to end: parse, start the kernel, open the device, make and change
// the texture, print, write the file. The result is 0 on success; once a probe has failed, no
// picture is written.
int RunMake(const ZpToolArgs& args)
{
    MakeOptions options;
    if (!ParseMake(args, options))
        return ToolUsage("texture");
    LogSetSink(&TextureErrorLine, nullptr);
    // The kernel alone, over a settings store of its own.
    ZP_COMPILER compiler;
    EngineStart engine;
    // The settings must be in place before Start. The compiler is declared ahead of the engine, so
    // it is destroyed after it and the pointer holds for the engine's whole life.
    engine.Options().settings = &compiler;
    engine.Start(EngineStage::Kernel);
    LogSetFile("");
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    if (!OpenNullTextureDevice(d3d, device))
    {
        // The Direct3D object may exist although its device could not be created, so it is
        // released here on its own.
        if (d3d)
            d3d->Release();
        LogSetSink(nullptr, nullptr);
        return ToolFail("the null Direct3D device does not start");
    }
    int result = 0;
    {
        // The manager lives in an inner scope so that it is shut down and destroyed before the
        // device it works on is released below.
        ZP_TEXTURE_MANAGER manager;
        manager.SetDevice(device);
        // For 64 x 16 the loop sees 64, 32, 16, 8, 4 and 2, adding one each time, which gives 7
        // levels. The longer side counts because the shorter one reaches 1 earlier.
        uint32_t levels = 1;
        if (!options.checker)
        {
            // A full chain down to 1 x 1 so that --mips has levels to fill.
            for (uint32_t side = std::max(options.width, options.height); side > 1; side /= 2)
                ++levels;
        }
        GENERAL_TEXTURE* texture =
            options.checker ? manager.LoadTexture("checker", nullptr, false, false)
                            : manager.CreateTexture(options.format, options.width, options.height, levels, false,
                                                    false, false, false);
        if (!texture)
            result = ToolFail("the texture cannot be made");
        else
        {
            // All operations run before anything is printed or probed, so a --probe placed between
            // two operations on the command line still shows the final texels.
            for (const Operation& op : options.operations)
                Apply(*texture, op);
            std::printf("%u x %u, %u levels, %s, %u bytes\n", texture->GetWidth(), texture->GetHeight(),
                        texture->GetLevelCount(), texture->GetFormatName(), texture->GetMemorySize());
            for (const Probe& probe : options.probes)
            {
                uint32_t width = 0, height = 0;
                std::vector<uint32_t> pixels;
                // The coordinates are compared only after ReadLevel has succeeded, because width
                // and height are those of the probed level: on level 2 of a 64 x 64 texture x must
                // be below 16.
                if (!ReadLevel(*texture, probe.level, width, height, pixels) || probe.x >= width ||
                    probe.y >= height)
                {
                    result = ToolFail("no pixel %u,%u on level %u", probe.x, probe.y, probe.level);
                    // Lines printed for earlier probes stand; the non-zero result skips the
                    // remaining probes and the picture.
                    break;
                }
                std::printf("%u,%u %08X\n", probe.x, probe.y, pixels[size_t(probe.y) * width + probe.x]);
            }
            if (result == 0 && !options.out.empty())
            {
                uint32_t width = 0, height = 0;
                std::vector<uint32_t> pixels;
                // Only level 0 is written. A name ending in lower-case ".tga" takes the TGA branch
                // and any other name becomes a PNG; the length is tested first so that size() - 4
                // cannot wrap around.
                if (!ReadLevel(*texture, 0, width, height, pixels))
                    result = ToolFail("only 32-bit textures are written as pictures");
                else if (options.out.size() > 4 && options.out.compare(options.out.size() - 4, 4, ".tga") == 0)
                {
                    // A TGA keeps the texels as they are: 32 bits with alpha, 24 without.
                    std::vector<uint8_t> file =
                        EncodeTga(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, size_t(width) * 4,
                                  texture->GetFormat() == 5 ? 32 : 24);
                    if (!ToolWriteFile(options.out, file))
                        result = 1;
                }
                else
                {
                    PngImage picture;
                    picture.width = width;
                    picture.height = height;
                    picture.rgba.resize(pixels.size() * 4);
                    // Only format 5 has a meaningful top byte. For format 4 that byte is replaced
                    // by 255 so that the picture is opaque.
                    bool alpha = texture->GetFormat() == 5;
                    for (size_t i = 0; i < pixels.size(); ++i)
                    {
                        // Texels hold alpha in the top byte, then red, green and blue, while the
                        // picture wants the bytes as red, green, blue, alpha: 0x80FF4020 becomes
                        // FF 40 20 80.
                        picture.rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
                        picture.rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
                        picture.rgba[i * 4 + 2] = uint8_t(pixels[i]);
                        picture.rgba[i * 4 + 3] = alpha ? uint8_t(pixels[i] >> 24) : 255;
                    }
                    if (!WriteToolPng(options.out, picture))
                        result = 1;
                }
            }
            // The texture goes back to its manager before Shutdown, while the manager is still
            // working.
            manager.ReleaseTexture(texture);
        }
        manager.Shutdown();
    }
    device->Release();
    d3d->Release();
    LogSetSink(nullptr, nullptr);
    return result;
}

// Constructed during static initialisation, this object hands the name "make" and its handler over
// before main runs.
ZpToolTextureSubcommand s_make("make", RunMake);

} // namespace

bool OpenNullTextureDevice(IDirect3D9*& d3d, IDirect3DDevice9*& device)
{
    // The back end has to be chosen before Direct3DCreate9, which creates the object on it.
    SetD3DBackend("null");
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    // A null d3d ends the test before CreateDevice is called. On failure device may be left as the
    // caller set it, so the caller starts both pointers at null.
    return d3d && SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                              &parameters, &device));
}

// ---------------------------------------------------------------------------
// The "textures" scene of zptool gfx shot: the checker, then one procedural
// texture after each pixel operation, each drawn as a textured rectangle of
// its own size with point sampling, so texels land on pixels one to one.

#include "graphics/zp_graphics.h"
#include "zptool_gfx_texture.h"

bool DrawTextureCopy(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* texture, int32_t x, int32_t y, int32_t rows)
{
    if (!texture || FAILED(graphics.SetTexture(texture, 0)))
        return false;
    // Colour and alpha are taken from the texture alone, so the quad's white vertex colour plays
    // no part. With blending off and no mip filter, the texels of the top level reach the back
    // buffer unmixed. These states stay set after the call.
    graphics.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    graphics.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    graphics.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    graphics.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    graphics.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Pixel centres lie on whole coordinates: the rectangle moves half a pixel
    // up and left so that each pixel centre meets a texel centre.
    float left = float(x) - 0.5f;
    // With x = 8 and a width of 64 the rectangle runs from 7.5 to 71.5, which covers the pixel
    // centres 8 to 71, one for each texel.
    float top = float(y) - 0.5f;
    float height = rows ? float(rows) : float(texture->GetHeight());
    const float rect[4] = {left, top, left + float(texture->GetWidth()), top + height};
    graphics.DrawTexturedQuad(rect, 0xffffffffu, nullptr);
    // Stage 0 is emptied so that the texture is not left bound when the caller changes or releases
    // it.
    graphics.SetTexture(nullptr, 0);
    return true;
}


bool DrawTexturesScene(ZP_GRAPHICS& graphics)
{
    GENERAL_TEXTURE* checker = graphics.LoadTexture("checker", nullptr, false, false);
    // Seven levels are the full chain for 64 x 64: 64, 32, 16, 8, 4, 2, 1.
    GENERAL_TEXTURE* texture = graphics.CreateTexture(5, 64, 64, 7, false, false, false, false);
    bool ok = checker && texture && DrawTextureCopy(graphics, checker, 8, 8);
    using Step = void (*)(GENERAL_TEXTURE&);
    // Each step works on what the steps before it left in the same texture, so moving or adding
    // one changes every later picture. The random fills seed the generator themselves to keep the
    // scene repeatable.
    static const Step kSteps[] = {
        [](GENERAL_TEXTURE& t) { t.FillRGB(0x00804020u); },
        [](GENERAL_TEXTURE& t) {
            crt_srand(1);
            t.FillNoise(0x00808080u, 0.25f);
        },
        [](GENERAL_TEXTURE& t) { t.Filter(8, 2); },
        [](GENERAL_TEXTURE& t) { t.SwapBlueGreen(); },
        [](GENERAL_TEXTURE& t) { t.FillRectWhite(16, 16, 48, 40); },
        [](GENERAL_TEXTURE& t) { t.ToGrayscale(); },
        [](GENERAL_TEXTURE& t) { t.Filter(4, 3); },
        [](GENERAL_TEXTURE& t) {
            crt_srand(2);
            t.FillRandom();
        },
        [](GENERAL_TEXTURE& t) { t.ToGrayscaleWeighted(); },
        [](GENERAL_TEXTURE& t) { t.Filter(6, 1); },
    };
    LONG i = 0;
    for (Step step : kSteps)
    {
        if (!ok)
            break;
        step(*texture);
        // Drawn at once, before the next step alters the texture. The cells are 72 pixels apart,
        // 64 for the texture and 8 for the gap, five to a row: step 7 lands in column 2 of row 1,
        // at x = 416, y = 80.
        ok = DrawTextureCopy(graphics, texture, 272 + (i % 5) * 72, 8 + (i / 5) * 72);
        ++i;
    }
    // Reached after a failure as well, when either pointer may be null, so each is tested by
    // itself.
    if (texture)
        texture->Release();
    if (checker)
        checker->Release();
    return ok;
}
