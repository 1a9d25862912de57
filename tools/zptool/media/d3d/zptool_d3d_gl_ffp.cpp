// zptool d3d ffp-pixel: one pre-transformed pixel drawn by the gl back end's
// fixed-function stages with the states given, printed as AARRGGBB (or
// "discarded" when the alpha test drops it).
#include "zptool_d3d.h"
#include "zptool_d3d_held.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one fixed-function pixel through the gl back end and prints what comes out. RunFfpPixel
// turns the arguments into a PixelOptions through ParseOptions, and the name tables translate
// option words into Direct3D constants. DrawPixel then creates a 4x4 device, applies the states,
// draws a quad over the top left pixel inside an occlusion query and reads that pixel back. The
// query settles whether the pixel was discarded, and the read-back gives its colour. Failures
// travel as text, with an empty string meaning the options parsed, and end in ToolFail.
struct NamedValue
{
    const char* name;
    DWORD value;
};

// Words are the D3DTOP_ names without their prefix. An operation missing from this table, such as
// BUMPENVMAP, is refused by ParseOptions.
const NamedValue kOperations[] = {
    {"DISABLE", D3DTOP_DISABLE},
    {"SELECTARG1", D3DTOP_SELECTARG1},
    {"SELECTARG2", D3DTOP_SELECTARG2},
    {"MODULATE", D3DTOP_MODULATE},
    {"MODULATE2X", D3DTOP_MODULATE2X},
    {"MODULATE4X", D3DTOP_MODULATE4X},
    {"ADD", D3DTOP_ADD},
    {"ADDSIGNED", D3DTOP_ADDSIGNED},
    {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X},
    {"SUBTRACT", D3DTOP_SUBTRACT},
    {"ADDSMOOTH", D3DTOP_ADDSMOOTH},
    {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA},
    {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA},
    {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA},
    {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM},
    {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA},
    {"PREMODULATE", D3DTOP_PREMODULATE},
    {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR},
    {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA},
    {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
    {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
    {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3},
    {"MULTIPLYADD", D3DTOP_MULTIPLYADD},
    {"LERP", D3DTOP_LERP},
};

// Sources and modifiers share one table. ParseArgument tells them apart by value, so a further
// modifier added here must also be named in its modifier test, or it would count as a source.
const NamedValue kArguments[] = {
    {"DIFFUSE", D3DTA_DIFFUSE}, {"CURRENT", D3DTA_CURRENT}, {"TEXTURE", D3DTA_TEXTURE},
    {"TFACTOR", D3DTA_TFACTOR}, {"SPECULAR", D3DTA_SPECULAR}, {"TEMP", D3DTA_TEMP},
    {"CONSTANT", D3DTA_CONSTANT}, {"COMPLEMENT", D3DTA_COMPLEMENT}, {"ALPHAREPLICATE", D3DTA_ALPHAREPLICATE},
};

const NamedValue kCompares[] = {
    {"NEVER", D3DCMP_NEVER},   {"LESS", D3DCMP_LESS},         {"EQUAL", D3DCMP_EQUAL},
    {"LESSEQUAL", D3DCMP_LESSEQUAL}, {"GREATER", D3DCMP_GREATER}, {"NOTEQUAL", D3DCMP_NOTEQUAL},
    {"GREATEREQUAL", D3DCMP_GREATEREQUAL}, {"ALWAYS", D3DCMP_ALWAYS},
};

// Linear search by exact, case-sensitive match. When nothing matches, out keeps its previous
// value, so callers must check the result.
template <size_t N>
bool FindName(const NamedValue (&table)[N], const std::string& name, DWORD& out)
{
    for (const NamedValue& entry : table)
        if (name == entry.name)
        {
            out = entry.value;
            return true;
        }
    return false;
}

// "TEXTURE|COMPLEMENT": one source and any modifiers.
bool ParseArgument(const std::string& text, DWORD& out)
{
    out = 0;
    size_t start = 0;
    // Tracked apart from out because D3DTA_DIFFUSE is 0: after "DIFFUSE", out alone looks as if no
    // source had been given.
    bool source = false;
    // The bound includes text.size() so that an empty last part is still looked up and refused. In
    // "TEXTURE|" the bar is at 7, start becomes 8, which equals the size, and the empty part
    // matches no name.
    while (start <= text.size())
    {
        size_t bar = text.find('|', start);
        std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        DWORD value = 0;
        if (!FindName(kArguments, part, value))
            return false;
        bool modifier = value == D3DTA_COMPLEMENT || value == D3DTA_ALPHAREPLICATE;
        if (!modifier)
        {
            // A second source would be ORed into the first and give a different constant, so
            // "TEXTURE|CURRENT" is refused.
            if (source)
                return false;
            source = true;
        }
        // Modifiers are separate bits above the source number: TEXTURE (2) with COMPLEMENT (0x10)
        // gives 0x12. Their order does not matter and repeating one changes nothing.
        out |= value;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Modifiers alone, such as "COMPLEMENT", are no argument.
    return source;
}

// Eight hex digits, AARRGGBB.
bool ParseArgb(const std::string& text, DWORD& out)
{
    // Exactly eight digits fill the 32 bits, so the shifts below push no digit out.
    if (text.size() != 8)
        return false;
    out = 0;
    for (char c : text)
    {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        out = (out << 4) | DWORD(digit);
    }
    return true;
}

// Accepts 0 to 255 in any base strtoul detects: "255", "0xFF", or "010", which is octal 8. Four
// characters are enough for the longest usual form, "0xFF". A negative such as "-1" wraps to a
// huge value and fails the range check.
bool ParseByte(const std::string& text, DWORD& out)
{
    if (text.empty() || text.size() > 4)
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || value > 255)
        return false;
    out = DWORD(value);
    return true;
}

// One --stage option: an operation and its two arguments, for either the colour or the alpha half
// of a stage.
struct StageOp
{
    DWORD stage;
    bool alpha;
    DWORD op;
    DWORD arg1;
    DWORD arg2;
};

// Defaults apply to options not given: white diffuse and texture factor, no specular, no texture
// and no alpha test.
struct PixelOptions
{
    DWORD diffuse = 0xFFFFFFFF;
    DWORD specular = 0;
    DWORD factor = 0xFFFFFFFF;
    DWORD texture = 0;
    // Kept apart from the colour because 00000000 is a valid texture colour.
    bool textured = false;
    // In command line order. DrawPixel applies them in turn, so a later entry for the same stage
    // and half replaces an earlier one.
    std::vector<StageOp> ops;
    bool alphaTest = false;
    DWORD func = D3DCMP_ALWAYS;
    DWORD ref = 0;
};

// Why the arguments are wrong, or empty when they are right.
std::string ParseOptions(const ZpToolArgs& args, PixelOptions& o)
{
    // Starts at 1, so args[0] is not read as an option.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& flag = args[i];
        // Counts the arguments after the flag. A flag with too few values matches no branch and
        // ends in the "unknown or incomplete" message, so the args[i + n] reads stay in range.
        size_t left = args.size() - i - 1;
        if ((flag == "--diffuse" || flag == "--specular" || flag == "--tfactor" || flag == "--texture") && left >= 1)
        {
            DWORD value = 0;
            if (!ParseArgb(args[i + 1], value))
                return "'" + args[i + 1] + "' is no colour AARRGGBB";
            (flag == "--diffuse"    ? o.diffuse
             : flag == "--specular" ? o.specular
             : flag == "--tfactor"  ? o.factor
                                    : o.texture) = value;
            o.textured |= flag == "--texture";
            ++i;
        }
        else if (flag == "--stage" && left >= 5)
        {
            StageOp op;
            DWORD stage = 0;
            if (!ParseByte(args[i + 1], stage) || stage > 7)
                return "'" + args[i + 1] + "' is no stage 0-7";
            op.stage = stage;
            if (args[i + 2] != "colorop" && args[i + 2] != "alphaop")
                return "'" + args[i + 2] + "' is neither colorop nor alphaop";
            op.alpha = args[i + 2] == "alphaop";
            if (!FindName(kOperations, args[i + 3], op.op))
                return "'" + args[i + 3] + "' is no stage operation";
            if (!ParseArgument(args[i + 4], op.arg1) || !ParseArgument(args[i + 5], op.arg2))
                return "'" + args[i + 4] + " " + args[i + 5] + "' are no stage arguments";
            o.ops.push_back(op);
            // Skips stage, half, operation and both arguments; the loop's own increment then moves
            // past the flag.
            i += 5;
        }
        else if (flag == "--alphatest" && left >= 2)
        {
            if (!FindName(kCompares, args[i + 1], o.func))
                return "'" + args[i + 1] + "' is no compare function";
            if (!ParseByte(args[i + 2], o.ref))
                return "'" + args[i + 2] + "' is no reference 0-255";
            o.alphaTest = true;
            i += 2;
        }
        else
            return "unknown or incomplete option '" + flag + "'";
    }
    return {};
}

// Passed to DrawPrimitiveUP as raw memory, so the field order must match the FVF set in DrawPixel:
// position with rhw, diffuse, specular, one texture coordinate pair.
struct PixelScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};

// Draws the pixel; false with the reason when the device fails.
bool DrawPixel(const PixelOptions& o, bool& discarded, DWORD& argb, std::string& error)
{
    if (!SetD3DBackend("gl"))
    {
        error = "the gl back end cannot start";
        return false;
    }
    Held<IDirect3D9> d3d;
    d3d.p = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 4;
    parameters.BackBufferHeight = 4;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    Held<IDirect3DDevice9> device;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                  &device) != D3D_OK)
    {
        error = "no gl device";
        return false;
    }
    Held<IDirect3DTexture9> texture;
    if (o.textured)
    {
        D3DLOCKED_RECT locked;
        if (device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK ||
            texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        {
            error = "no texture";
            return false;
        }
        // A DWORD holding AARRGGBB already has the memory layout of an A8R8G8B8 texel, so it is
        // copied unchanged.
        std::memcpy(locked.pBits, &o.texture, 4);
        texture->UnlockRect(0);
        // Bound to all eight stages so that a TEXTURE argument reads the same colour whichever
        // stage uses it.
        for (DWORD stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, texture);
    }
    // Stages and halves not named keep the state the new device starts with.
    for (const StageOp& op : o.ops)
    {
        device->SetTextureStageState(op.stage, op.alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP, op.op);
        device->SetTextureStageState(op.stage, op.alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1, op.arg1);
        device->SetTextureStageState(op.stage, op.alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2, op.arg2);
    }
    device->SetRenderState(D3DRS_TEXTUREFACTOR, o.factor);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, o.alphaTest);
    device->SetRenderState(D3DRS_ALPHAFUNC, o.func);
    device->SetRenderState(D3DRS_ALPHAREF, o.ref);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Samples passed tell a discarded pixel from one drawn in the clear colour.
    Held<IDirect3DQuery9> query;
    if (device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query) != D3D_OK)
    {
        error = "no occlusion query";
        return false;
    }
    device->BeginScene();
    query->Issue(D3DISSUE_BEGIN);
    // Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 0.5 covers just
    // pixel (0, 0). The corners share their colours and the texture has a single texel, so
    // interpolation cannot alter the inputs.
    const PixelScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, o.diffuse, o.specular, 0.0f, 0.0f},
                                  {0.5f, -0.5f, 0.5f, 1.0f, o.diffuse, o.specular, 1.0f, 0.0f},
                                  {-0.5f, 0.5f, 0.5f, 1.0f, o.diffuse, o.specular, 0.0f, 1.0f},
                                  {0.5f, 0.5f, 0.5f, 1.0f, o.diffuse, o.specular, 1.0f, 1.0f}};
    HRESULT drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PixelScreenVertex));
    query->Issue(D3DISSUE_END);
    device->EndScene();
    // Checked only after the query and the scene are closed, so a failed draw leaves neither open.
    if (drawn != D3D_OK)
    {
        error = std::string("the draw failed: ") + DXGetErrorString(drawn);
        return false;
    }
    DWORD samples = 0;
    HRESULT answer = S_FALSE;
    // GetData returns S_FALSE while the result is pending. The flush flag pushes the queued
    // commands on, and the try limit keeps a device that never answers from hanging the tool.
    for (int tries = 0; answer == S_FALSE && tries < 1000000; ++tries)
        answer = query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH);
    if (answer != S_OK)
    {
        error = "the occlusion query gives no answer";
        return false;
    }
    discarded = samples == 0;
    Held<IDirect3DSurface9> back;
    Held<IDirect3DSurface9> copy;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked;
    // GetRenderTargetData needs a system memory surface of the same size and format as its source,
    // so 4, 4 and A8R8G8B8 must follow the back buffer parameters above.
    if (device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr) != D3D_OK ||
        device->GetRenderTargetData(back, copy) != D3D_OK || copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
    {
        error = "the back buffer cannot be read";
        return false;
    }
    // Pixel (0, 0) is the first four bytes of the locked surface, so the pitch is not needed.
    std::memcpy(&argb, locked.pBits, 4);
    copy->UnlockRect();
    return true;
}

int RunFfpPixel(const ZpToolArgs& args)
{
    PixelOptions options;
    std::string problem = ParseOptions(args, options);
    if (!problem.empty())
        return ToolFail("ffp-pixel: %s", problem.c_str());
    bool discarded = false;
    DWORD argb = 0;
    std::string error;
    if (!DrawPixel(options, discarded, argb, error))
        return ToolFail("ffp-pixel: %s", error.c_str());
    // For a discarded pixel argb holds only the clear colour, so it is not printed.
    if (discarded)
        std::printf("discarded\n");
    else
        std::printf("%08X\n", unsigned(argb));
    return 0;
}

ZpToolD3DSubcommand g_ffpPixel("ffp-pixel", &RunFfpPixel);

} // namespace
