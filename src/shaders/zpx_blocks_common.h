#pragma once
// What the block classes share: statements formatted into a line and
// appended, declaration and type names, the "register" parameter and its
// sampler, the stage flag and result names of the arithmetic blocks, and
// constant uploads by declaration position with the colour rule.

#include "kernel/math/zp_vector.h"
#include "shaders/zpx_shaderlinker.h"

#include <cstdint>

class GENERAL_TEXTURE;
class ZPLight;
struct D3DCOLORVALUE;

namespace zpx {

// Formats one statement (at most 1023 characters) and appends it.
void Append(char*& text, uint32_t& length, const char* format, ...) __attribute__((format(printf, 3, 4)));
CString Text(const char* format, int32_t value);
CString Text(const char* format, const char* value);
XSDecl Decl(const char* name, const char* type, const char* semantic = "");

// "float", "float2", "float3", "float4"; any other code is "float4".
const char* TypeName(int32_t type);

// The first value of a parameter, or the fallback when the block has none.
float ParamValue(const ZPXSBlock& block, const char* name, float fallback);
// The sampler register: the first value of "register", truncated.
int32_t SamplerRegister(const ZPXSBlock& block, const char* name = "register");
// "smpTex<r>" of that type at "register(s<r>)".
XSDecl SamplerDecl(int32_t reg, const char* type);

// True when the source output feeding any of the named inputs is computed in
// the pixel program.
bool AnySourcePixelStage(const ZPXSBlock& block, const char* const* inputs, uint32_t count);
// prefix followed by the names of the source blocks of the named inputs
// that are connected, in that order.
CString SourceNames(const ZPXSBlock& block, const char* prefix, const char* const* inputs, uint32_t count);

// Uploads one vector to the register of the entry at that position; nothing
// for a missing entry or register -1.
void SetVertexEntry(const ZPXSBlock& block, uint32_t at, float x, float y, float z, float w);
void SetPixelEntry(const ZPXSBlock& block, uint32_t at, float x, float y, float z, float w);
void SetPixelEntry(const ZPXSBlock& block, uint32_t at, const D3DCOLORVALUE& colour);
// A Direct3D colour as red, green, blue times 1/255 and 1.0.
void ColorToVector(uint32_t colour, float out[4]);
// Binds a texture at a stage through the graphics service.
void BindTexture(GENERAL_TEXTURE* texture, uint32_t stage);
// The texture object of a kernel id, or null when the id is stale or names
// something else.
GENERAL_TEXTURE* TextureOf(const ZPUID& id);
// The geometry service's main light, or null.
ZPLight* MainLight();
// The camera's eye.
Vector3 CameraPosition();

} // namespace zpx
