// Shared helpers of the block classes.

#include "shaders/zpx_blocks_common.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <cstdarg>
#include <cstdio>

namespace zpx {

// These helpers serve the block classes in two phases. While a shader is being built, blocks
// format statements, names and declarations and query their sources and parameters. Later, when
// constants are set, they upload values by position in VertexGlobals or PixelGlobals, from which
// the register is looked up. The services are reached through global pointers, tested before use,
// so a missing service turns an upload or binding into no action.
void Append(char*& text, uint32_t& length, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer line at the buffer's end and still terminates it.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendShaderText(line, text, length);
}

CString Text(const char* format, int32_t value)
{
    char line[256];
    std::snprintf(line, sizeof line, format, value);
    return CString(line);
}

CString Text(const char* format, const char* value)
{
    char line[512];
    // Null is replaced because passing it to %s is undefined.
    std::snprintf(line, sizeof line, format, value ? value : "");
    return CString(line);
}

XSDecl Decl(const char* name, const char* type, const char* semantic)
{
    return MakeXSDecl(name, type, semantic);
}

const char* TypeName(int32_t type)
{
    switch (type)
    {
    case XS_FLOAT: return "float";
    case XS_FLOAT2: return "float2";
    case XS_FLOAT3: return "float3";
    default: return "float4";
    }
}

float ParamValue(const ZPXSBlock& block, const char* name, float fallback)
{
    const int32_t at = block.FindParam(name);
    // Only the X component is read; a negative index means the parameter was not found.
    return at < 0 ? fallback : block.Params[uint32_t(at)].X;
}

int32_t SamplerRegister(const ZPXSBlock& block, const char* name)
{
    // A missing parameter selects sampler 0, and 3.9 would select 3.
    return int32_t(ParamValue(block, name, 0.0f));
}

XSDecl SamplerDecl(int32_t reg, const char* type)
{
    // Register 3 gives "smpTex3" at "register(s3)". The temporary strings live until the full
    // expression ends, so their pointers stay valid throughout the call.
    return Decl(Text("smpTex%d", reg).GetText(), type, Text("register(s%d)", reg).GetText());
}

bool AnySourcePixelStage(const ZPXSBlock& block, const char* const* inputs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const XSInput* input = block.FindInput(inputs[i]);
        if (input && input->Source && input->Source->IsOutputPixelStage(input->SourceOutput.GetText()))
            return true;
    }
    return false;
}

CString SourceNames(const ZPXSBlock& block, const char* prefix, const char* const* inputs, uint32_t count)
{
    CString name(prefix);
    for (uint32_t i = 0; i < count; ++i)
    {
        const XSInput* input = block.FindInput(inputs[i]);
        // Unconnected inputs add nothing, not even a separator.
        if (input && input->Source)
            name += input->Source->Name;
    }
    return name;
}

namespace {

IDirect3DDevice9* Device()
{
    return g_graphics ? g_graphics->GetDevice() : nullptr;
}

int32_t RegisterAt(const CDynamicArray<XSDecl>& entries, uint32_t at)
{
    // A position past the end gives the same -1 as an unassigned register, so callers need a
    // single test.
    return at < entries.GetCount() ? entries[at].Register : -1;
}

} // namespace

void SetVertexEntry(const ZPXSBlock& block, uint32_t at, float x, float y, float z, float w)
{
    const int32_t reg = RegisterAt(block.VertexGlobals, at);
    IDirect3DDevice9* device = Device();
    if (!device || reg < 0)
        return;
    const float v[4] = {x, y, z, w};
    // The count of 1 means one register of four floats.
    device->SetVertexShaderConstantF(UINT(reg), v, 1);
}

void SetPixelEntry(const ZPXSBlock& block, uint32_t at, float x, float y, float z, float w)
{
    const int32_t reg = RegisterAt(block.PixelGlobals, at);
    IDirect3DDevice9* device = Device();
    if (!device || reg < 0)
        return;
    const float v[4] = {x, y, z, w};
    device->SetPixelShaderConstantF(UINT(reg), v, 1);
}

void SetPixelEntry(const ZPXSBlock& block, uint32_t at, const D3DCOLORVALUE& colour)
{
    SetPixelEntry(block, at, colour.r, colour.g, colour.b, colour.a);
}

void ColorToVector(uint32_t colour, float out[4])
{
    const float scale = 0.003921569f;
    // For example, 0xFF8000 gives red 1, green about 0.502 and blue 0.
    out[0] = float((colour >> 16) & 0xffu) * scale;
    out[1] = float((colour >> 8) & 0xffu) * scale;
    out[2] = float(colour & 0xffu) * scale;
    out[3] = 1.0f;
}

void BindTexture(GENERAL_TEXTURE* texture, uint32_t stage)
{
    if (g_graphics)
        g_graphics->SetTexture(texture, stage);
}

GENERAL_TEXTURE* TextureOf(const ZPUID& id)
{
    // The kind is checked first because the static_cast below performs no check of its own.
    if (!g_kernel || id.kind != GENERAL_TEXTURE_OBJECT_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<GENERAL_TEXTURE*>(id.GetObject());
}

ZPLight* MainLight()
{
    return g_geometry ? g_geometry->GetMainLight() : nullptr;
}

Vector3 CameraPosition()
{
    Vector3 eye;
    if (g_graphics)
        g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    return eye;
}

} // namespace zpx
