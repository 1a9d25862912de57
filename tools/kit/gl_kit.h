#pragma once
// Pieces for drawing on the gl back end headless, written once for the zptool
// d3d scenes and checks, the device tests and the benchmarks: the device a
// scene opens, the test quads' vertex and its programs in the layer's
// compiled form, read-back of a target as 0xAARRGGBB rows, matrix helpers.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_program_record.h"

#include <cstdint>
#include <string>
#include <vector>

struct PngImage;

namespace GlKit {

// A vertex of the test quads: position in pixels of the target (x, y, z, w),
// colour, one texture coordinate pair.
struct Vertex
{
    float x, y, z, w;
    D3DCOLOR color;
    float u, v;
};

// Screen pixels to clip space: vs_c[0] = (2 / width, -2 / height, -1, 1);
// colour and coordinates handed on. Reads Vertex.
extern const char kScreenVertexGlsl[];
// The same placement with inputs and outputs named by their semantics
// (a_POSITION0, a_COLOR0, a_TEXCOORD0 on to v_COLOR0, v_TEXCOORD0).
extern const char kSemanticScreenVertexGlsl[];
// The interpolated colour.
extern const char kColourPixelGlsl[];

// HLSL of quads drawn through compiled programs: vs_main places a position
// through mFixedTransform and tints the colour by vColor; the fragments do
// the same in pieces (fsh_transform, fsh_color, fsh_uv) and add a textured
// colour (fsh_texture) tinted by vTint (fsh_tint); the assembly is vs_main by
// hand, transform in c0..c3 and tint in c4.
extern const char kTransformVertexHlsl[];
extern const char kQuadFragmentsHlsl[];
extern const char kTransformVertexAssembly[];

// Vertex's elements: position (float4), colour, one float2 pair.
const D3DVERTEXELEMENT9* VertexElements();
// Vertex's position, colour and coordinates at locations 0, 1 and 2.
std::vector<ProgramInput> VertexInputs();

// A program of GLSL in the compiled form: float constant register 0 when
// floatConstant, the vertex inputs, and sampler 0 of the kind when sampler.
std::vector<uint8_t> ProgramBytes(ProgramStage stage, const char* glsl, bool floatConstant,
                                  std::vector<ProgramInput> inputs = {}, bool sampler = false,
                                  SamplerKind kind = SamplerKind::Texture2D);
// kScreenVertexGlsl reading Vertex through float constant 0.
std::vector<uint8_t> ScreenVertexBytes();

// Two triangles (a list) over the pixel rectangle, corners moved by -0.5
// pixel as Direct3D 9 places a texture 1:1.
std::vector<Vertex> Quad(float left, float top, float right, float bottom, D3DCOLOR color, float u0 = 0.0f,
                         float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);

// The gl back end's Direct3D object through the back end registry; null
// when it cannot start.
IDirect3D9* CreateDirect3D();
// A width x height device: A8R8G8B8 back buffer, D24S8 depth and stencil,
// presents without waiting.
D3DPRESENT_PARAMETERS PresentParameters(UINT width, UINT height);
HRESULT CreateDevice(IDirect3D9* d3d, UINT width, UINT height, IDirect3DDevice9** device);
// CreateDirect3D then CreateDevice; false with "the gl back end cannot start"
// or "CreateDevice: " and the error's name (the Direct3D object may then be
// set and is the caller's to release).
bool OpenDevice(IDirect3D9** d3d, UINT width, UINT height, IDirect3DDevice9** device, std::string& error);

// A 32-bit render target's pixels as 0xAARRGGBB, rows top first; false when
// it cannot be copied or locked (the rows are zero then).
bool ReadTarget(IDirect3DDevice9* device, IDirect3DSurface9* target, std::vector<uint32_t>& pixels, UINT& width,
                UINT& height);
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT& width, UINT& height);
// The back buffer as a picture; false when it cannot be read.
bool ReadBackBufferPng(IDirect3DDevice9* device, PngImage& image);

// Row-vector matrices as Direct3D 9 multiplies them.
D3DMATRIX Identity();
D3DMATRIX Translation(float x, float y, float z);
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

// The bits of a float, as float render states take them.
DWORD FloatBits(float value);

// A colour of four floats, as lights and materials take it.
D3DCOLORVALUE ColorValue(float r, float g, float b, float a = 1.0f);

} // namespace GlKit
