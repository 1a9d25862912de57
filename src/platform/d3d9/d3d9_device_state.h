#pragma once
// The state a Direct3D 9 device keeps between draws, with the values of a new
// device, Direct3D 9's checks on every setter and the argument checks of
// Clear and the draws. The device front (d3d9_device_front.h) keeps it for
// every back end (bound resources held with a reference), so every Set/Get
// call answers alike on both; a back end reads it, by reference, when it
// draws or clears.

#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <map>
#include <vector>

constexpr DWORD kD3DPixelSamplers = 16;
constexpr DWORD kD3DVertexSamplers = 4;
// Pixel samplers, the displacement-map sampler and the vertex samplers.
constexpr DWORD kD3DSamplerSlots = kD3DPixelSamplers + 1 + kD3DVertexSamplers;
constexpr DWORD kD3DStreams = 16;
constexpr DWORD kD3DMaxRenderTargets = 4;
constexpr DWORD kD3DWorldMatrices = 256;
constexpr DWORD kD3DVertexFloatConstants = 256;
constexpr DWORD kD3DPixelFloatConstants = 224;
constexpr DWORD kD3DIntConstants = 16;
constexpr DWORD kD3DBoolConstants = 16;

// The slot of a sampler number (0-15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0-3);
// false for any other number.
bool D3DSamplerSlot(DWORD sampler, DWORD& slot);
// Whether a number names a texture-stage state / sampler state.
bool IsD3DTextureStageState(DWORD type);
bool IsD3DSamplerState(DWORD type);
// The value of a texture-stage state / sampler state on a new device.
DWORD D3DTextureStageStateDefault(DWORD stage, DWORD type);
DWORD D3DSamplerStateDefault(DWORD type);
D3DMATRIX D3DIdentityMatrix();
// The render, texture-stage and sampler states of a new device (every slot:
// pixel samplers, the displacement-map sampler, the vertex samplers).
// D3DRS_ZENABLE starts on only with an automatic depth-stencil surface.
void D3DNewDeviceStates(DWORD (&render)[kD3DRenderStateLimit],
                        DWORD (&stages)[kD3DTextureStages][kD3DTextureStageStateLimit],
                        DWORD (&samplers)[kD3DSamplerSlots][kD3DSamplerStateLimit], bool autoDepthStencil);
// a * b as Direct3D 9 multiplies row-vector matrices.
D3DMATRIX D3DMultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b);

// Direct3D 9's rule for a viewport on a render target of this size: inside the
// target, not empty, both depth bounds in 0..1 (a reversed range is allowed).
HRESULT CheckD3DViewport(const D3DVIEWPORT9* viewport, UINT targetWidth, UINT targetHeight);

// How many vertices a draw of this many primitives reads; 0 for a type
// Direct3D 9 does not know.
UINT D3DPrimitiveVertices(D3DPRIMITIVETYPE type, UINT primitives);

// One fixed-function stage as a draw runs it: the operations and their
// arguments (ARG0, ARG1, ARG2) of the colour and the alpha half.
struct D3DStageRun
{
    DWORD colorOp = D3DTOP_DISABLE;
    DWORD colorArgs[3] = {};
    DWORD alphaOp = D3DTOP_DISABLE;
    DWORD alphaArgs[3] = {};
};
// Direct3D 9's reading of a stage without a texture: a half whose operation
// reads D3DTA_TEXTURE there runs as SELECTARG1 of D3DTA_CURRENT instead, so
// the stage passes its input on (the vertex colour and alpha on stage 0), for
// colour and alpha alike. A stage with a texture runs as it is set.
D3DStageRun RunD3DStage(const D3DStageRun& set, bool textured);
// Whether an operation on these arguments reads the stage's texture.
bool D3DStageReadsTexture(DWORD op, const DWORD args[3]);

// A light slot: a light set at an index, or one a LightEnable call made.
struct D3DLightSlot
{
    D3DLIGHT9 light;
    bool enabled = false;
};

class D3DDeviceState
{
public:
    D3DDeviceState();
    D3DDeviceState(const D3DDeviceState&) = delete;
    D3DDeviceState& operator=(const D3DDeviceState&) = delete;
    ~D3DDeviceState();

    // Back to a new device's state for a render target of this size (the
    // viewport and scissor cover it); bound resources are let go.
    // D3DRS_ZENABLE starts on only with an automatic depth-stencil surface;
    // the displacement-map and vertex samplers take textures only on a
    // device with vertex textures (vertex programs 3.0).
    void Restore(UINT targetWidth, UINT targetHeight, UINT maxClipPlanes, bool autoDepthStencil,
                 bool vertexTextures = false);
    // Lets go of every bound resource (textures, streams, indices, targets,
    // declaration, programs).
    void ReleaseBindings();

    HRESULT SetRenderState(DWORD state, DWORD value);
    HRESULT GetRenderState(DWORD state, DWORD* value) const;
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, DWORD type, DWORD* value) const;
    HRESULT SetSamplerState(DWORD sampler, DWORD type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, DWORD type, DWORD* value) const;

    // View, projection, texture 0-7 and world 0-255.
    HRESULT SetTransform(DWORD state, const D3DMATRIX* matrix);
    HRESULT GetTransform(DWORD state, D3DMATRIX* matrix) const;
    // The transform becomes matrix * transform.
    HRESULT MultiplyTransform(DWORD state, const D3DMATRIX* matrix);

    // The viewport must lie inside the render target of the given size.
    HRESULT SetViewport(const D3DVIEWPORT9* viewport, UINT targetWidth, UINT targetHeight);
    HRESULT GetViewport(D3DVIEWPORT9* viewport) const;
    // The rectangle must not start left of or above the target, nor end
    // before it starts.
    HRESULT SetScissorRect(const RECT* rect);
    HRESULT GetScissorRect(RECT* rect) const;
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material) const;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) const;
    // Enabling an index never set gives it Direct3D 9's default light.
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT GetLightEnable(DWORD index, BOOL* enable) const;
    HRESULT SetClipPlane(DWORD index, const float* plane);
    HRESULT GetClipPlane(DWORD index, float* plane) const;

    // A texture of the system-memory or scratch pool is never bound.
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) const;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) const;
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
    HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) const;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices);
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) const;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) const;
    // A flexible vertex format replaces the declaration and the other way
    // round; the back end may give the format's own declaration, which
    // GetVertexDeclaration then answers. Format 0 leaves the declaration.
    HRESULT SetFVF(DWORD fvf, IDirect3DVertexDeclaration9* fvfDeclaration = nullptr);
    HRESULT GetFVF(DWORD* fvf) const;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) const;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) const;

    // Register files of the vertex (pixel = false) or pixel programs.
    HRESULT SetConstantF(bool pixel, UINT start, const float* data, UINT count);
    HRESULT GetConstantF(bool pixel, UINT start, float* data, UINT count) const;
    HRESULT SetConstantI(bool pixel, UINT start, const int* data, UINT count);
    HRESULT GetConstantI(bool pixel, UINT start, int* data, UINT count) const;
    HRESULT SetConstantB(bool pixel, UINT start, const BOOL* data, UINT count);
    HRESULT GetConstantB(bool pixel, UINT start, BOOL* data, UINT count) const;

    // Render targets 0-3 and the depth-stencil surface; index 0 never null.
    // Setting target 0 makes the viewport and scissor cover it.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) const;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) const;

    // Direct3D 9's checks of a Clear call on the bound surfaces: rectangles
    // given exactly when counted, something to clear, a depth-stencil surface
    // for depth or stencil (one with stencil bits for stencil), depth in 0..1.
    HRESULT CheckClear(DWORD count, const D3DRECT* rects, DWORD flags, float z) const;
    // Direct3D 9's checks of a draw call before its data are looked at: in a
    // scene, a known primitive type, 1 to maxPrimitives primitives, and a
    // declaration or flexible format bound.
    HRESULT CheckDraw(bool inScene, D3DPRIMITIVETYPE type, UINT primitives, UINT maxPrimitives) const;
    // Direct3D 9's checks that the vertices a draw reads lie inside the bound
    // streams, made after CheckDraw with the elements of the bound declaration
    // (the end element may follow): every stream an element reads has a
    // buffer and a stride other than 0, and vertices first .. first + count - 1
    // of it, each to the end of its furthest element, lie inside the buffer.
    // An indexed draw of instances (D3DSTREAMSOURCE_INDEXEDDATA on stream 0)
    // reads a stream of D3DSTREAMSOURCE_INSTANCEDATA once for every `divisor`
    // instances, from its first vertex; other draws read every stream per vertex.
    HRESULT CheckStreamReach(const std::vector<D3DVERTEXELEMENT9>& elements, uint64_t first, uint64_t count,
                             bool indexed) const;
    // The same for a user-pointer draw: the elements read stream 0 alone, and
    // each ends inside a vertex of this stride (not 0).
    static HRESULT CheckUserVertices(const std::vector<D3DVERTEXELEMENT9>& elements, UINT stride);
    // Direct3D 9's checks of DrawIndexedPrimitive on the bound indices, made
    // after CheckDraw: indices bound and unlocked by the caller's say
    // (`locked`), the draw's indices inside them, at least one vertex, and
    // BaseVertexIndex + MinVertexIndex not below 0. Every index the draw
    // reads, whatever the buffer's pool (`bytes`, its whole contents), lies
    // within MinVertexIndex .. MinVertexIndex + NumVertices - 1, so no back
    // end fetches a vertex the draw did not declare. Then the vertices
    // BaseVertexIndex + MinVertexIndex onwards must lie inside the streams
    // (CheckStreamReach).
    HRESULT CheckIndexedDraw(const std::vector<D3DVERTEXELEMENT9>& elements, D3DPRIMITIVETYPE type,
                             INT baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex,
                             UINT primitives, const uint8_t* bytes) const;
    // DrawIndexedPrimitiveUP's checks after CheckDraw: index data of a 16- or
    // 32-bit format, at least one vertex, every index of the draw within
    // MinVertexIndex .. MinVertexIndex + NumVertices - 1, and the vertices as
    // CheckUserVertices.
    static HRESULT CheckUserIndexedDraw(const std::vector<D3DVERTEXELEMENT9>& elements, D3DPRIMITIVETYPE type,
                                        UINT minVertexIndex, UINT numVertices, UINT primitives,
                                        const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                        UINT stride);

    // Read access for drawing.
    DWORD RenderState(DWORD state) const { return state < kD3DRenderStateLimit ? renderStates_[state] : 0; }
    // Every render state by number; every texture-stage state of a stage
    // (below kD3DTextureStages); every sampler state of a slot (D3DSamplerSlot).
    const DWORD* RenderStates() const { return renderStates_; }
    const DWORD* StageStates(DWORD stage) const { return stageStates_[stage]; }
    const DWORD* SamplerStates(DWORD slot) const { return samplerStates_[slot]; }
    const D3DMATRIX& View() const { return view_; }
    const D3DMATRIX& Projection() const { return projection_; }
    const D3DMATRIX& TextureTransform(DWORD stage) const { return textureTransforms_[stage]; }
    // World matrices 0-255, one after another.
    const D3DMATRIX* WorldMatrices() const { return world_.data(); }
    const D3DMATERIAL9& Material() const { return material_; }
    // Every light slot by index, in the order of the indices.
    const std::map<DWORD, D3DLightSlot>& Lights() const { return lights_; }
    const float* ClipPlane(DWORD index) const { return clipPlanes_[index]; }
    // The register files of the vertex (pixel = false) or pixel programs.
    const float* ConstantsF(bool pixel) const { return pixel ? pixelF_.data() : vertexF_.data(); }
    const int* ConstantsI(bool pixel) const { return pixel ? pixelI_ : vertexI_; }
    const BOOL* ConstantsB(bool pixel) const { return pixel ? pixelB_ : vertexB_; }
    IDirect3DBaseTexture9* Texture(DWORD slot) const { return slot < kD3DSamplerSlots ? textures_[slot] : nullptr; }
    struct Stream
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
        UINT frequency = 1;
    };
    const Stream& StreamAt(UINT stream) const { return streams_[stream]; }
    IDirect3DIndexBuffer9* Indices() const { return indices_; }
    IDirect3DVertexDeclaration9* Declaration() const { return declaration_; }
    DWORD FVF() const { return fvf_; }
    IDirect3DVertexShader9* VertexShader() const { return vertexShader_; }
    IDirect3DPixelShader9* PixelShader() const { return pixelShader_; }
    IDirect3DSurface9* RenderTarget(DWORD index) const
    {
        return index < kD3DMaxRenderTargets ? targets_[index] : nullptr;
    }
    IDirect3DSurface9* DepthStencil() const { return depthStencil_; }
    const D3DVIEWPORT9& Viewport() const { return viewport_; }
    const RECT& Scissor() const { return scissor_; }
    // What a clear may reach: the viewport, and within the scissor rectangle
    // when the scissor test is on, as Direct3D 9 clears. False when that is
    // empty.
    bool ClearBound(RECT& bound) const;
    // The stages a fixed-function draw runs, up to the first whose colour
    // operation is D3DTOP_DISABLE; returns how many.
    unsigned RunStages(D3DStageRun (&stages)[kD3DTextureStages]) const;
    // Unbinds stream 0 (and the indices after an indexed draw), as a
    // user-pointer draw that went ahead does.
    void AfterUserPointerDraw(bool indexed);

private:
    DWORD renderStates_[kD3DRenderStateLimit] = {};
    DWORD stageStates_[kD3DTextureStages][kD3DTextureStageStateLimit] = {};
    DWORD samplerStates_[kD3DSamplerSlots][kD3DSamplerStateLimit] = {};
    D3DMATRIX view_;
    D3DMATRIX projection_;
    D3DMATRIX textureTransforms_[kD3DTextureStages];
    std::vector<D3DMATRIX> world_;
    D3DVIEWPORT9 viewport_;
    RECT scissor_;
    D3DMATERIAL9 material_;
    std::map<DWORD, D3DLightSlot> lights_;
    UINT maxClipPlanes_ = 6;
    bool vertexTextures_ = false;
    float clipPlanes_[D3DMAXUSERCLIPPLANES][4] = {};
    std::vector<float> vertexF_;
    std::vector<float> pixelF_;
    int vertexI_[kD3DIntConstants * 4] = {};
    int pixelI_[kD3DIntConstants * 4] = {};
    BOOL vertexB_[kD3DBoolConstants] = {};
    BOOL pixelB_[kD3DBoolConstants] = {};

    IDirect3DBaseTexture9* textures_[kD3DSamplerSlots] = {};
    Stream streams_[kD3DStreams];
    IDirect3DIndexBuffer9* indices_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    DWORD fvf_ = 0;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DSurface9* targets_[kD3DMaxRenderTargets] = {};
    IDirect3DSurface9* depthStencil_ = nullptr;
};
