#include "platform/d3d9/d3d9_device_state.h"

#include "platform/d3d9/d3d9_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Takes a reference on the new object and lets go of the old one.
template <class T>
void Hold(T*& slot, T* object)
{
    if (object != nullptr)
        object->AddRef();
    T* old = slot;
    slot = object;
    if (old != nullptr)
        old->Release();
}

// Hands out a held object with a new reference.
template <class T, class U>
HRESULT HandOut(T* held, U** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = held;
    if (held != nullptr)
        held->AddRef();
    return D3D_OK;
}

bool SurfaceHasUsage(IDirect3DSurface9* surface, DWORD usage)
{
    D3DSURFACE_DESC desc;
    return SUCCEEDED(surface->GetDesc(&desc)) && (desc.Usage & usage) != 0;
}

// Where a transform lives; null for a number that names none.
const D3DMATRIX* FindTransform(DWORD state, const D3DMATRIX& view, const D3DMATRIX& projection,
                               const D3DMATRIX* textures, const std::vector<D3DMATRIX>& world)
{
    if (state == D3DTS_VIEW)
        return &view;
    if (state == D3DTS_PROJECTION)
        return &projection;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return &textures[state - D3DTS_TEXTURE0];
    if (state >= D3DTS_WORLD && state < D3DTS_WORLD + kD3DWorldMatrices)
        return &world[state - D3DTS_WORLD];
    return nullptr;
}

// Whether a texture's pool lets it be bound: never system memory or scratch.
bool BindablePool(IDirect3DBaseTexture9* texture)
{
    D3DPOOL pool = D3DPOOL_SCRATCH;
    switch (texture->GetType())
    {
    case D3DRTYPE_TEXTURE:
    {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)))
            pool = desc.Pool;
        break;
    }
    case D3DRTYPE_CUBETEXTURE:
    {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc)))
            pool = desc.Pool;
        break;
    }
    case D3DRTYPE_VOLUMETEXTURE:
    {
        D3DVOLUME_DESC desc;
        if (SUCCEEDED(static_cast<IDirect3DVolumeTexture9*>(texture)->GetLevelDesc(0, &desc)))
            pool = desc.Pool;
        break;
    }
    default: break;
    }
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
}

bool ConstantRange(UINT start, UINT count, UINT registers, const void* data)
{
    return data != nullptr && start <= registers && count <= registers - start;
}

}  // namespace

bool D3DSamplerSlot(DWORD sampler, DWORD& slot)
{
    if (sampler < kD3DPixelSamplers)
        slot = sampler;
    else if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        slot = kD3DPixelSamplers + (sampler - D3DDMAPSAMPLER);
    else
        return false;
    return true;
}

bool IsD3DTextureStageState(DWORD type)
{
    return (type >= D3DTSS_COLOROP && type <= D3DTSS_TEXCOORDINDEX) ||
           (type >= D3DTSS_BUMPENVLSCALE && type <= D3DTSS_TEXTURETRANSFORMFLAGS) ||
           (type >= D3DTSS_COLORARG0 && type <= D3DTSS_RESULTARG) || type == D3DTSS_CONSTANT;
}

bool IsD3DSamplerState(DWORD type)
{
    return type >= D3DSAMP_ADDRESSU && type <= D3DSAMP_DMAPOFFSET;
}

DWORD D3DTextureStageStateDefault(DWORD stage, DWORD type)
{
    switch (type)
    {
    case D3DTSS_COLOROP: return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    case D3DTSS_ALPHAOP: return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG: return D3DTA_CURRENT;
    case D3DTSS_TEXCOORDINDEX: return stage;
    default: return 0;
    }
}

DWORD D3DSamplerStateDefault(DWORD type)
{
    switch (type)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return 0;
    }
}

D3DMATRIX D3DIdentityMatrix()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX D3DMultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row][k] * b.m[k][column];
            out.m[row][column] = sum;
        }
    return out;
}

D3DDeviceState::D3DDeviceState()
    : world_(kD3DWorldMatrices), vertexF_(kD3DVertexFloatConstants * 4), pixelF_(kD3DPixelFloatConstants * 4)
{
    Restore(1, 1, 6, false);
}

D3DDeviceState::~D3DDeviceState()
{
    ReleaseBindings();
}

void D3DDeviceState::ReleaseBindings()
{
    for (IDirect3DBaseTexture9*& texture : textures_)
        Hold<IDirect3DBaseTexture9>(texture, nullptr);
    for (Stream& stream : streams_)
    {
        Hold<IDirect3DVertexBuffer9>(stream.buffer, nullptr);
        stream = Stream{};
    }
    Hold<IDirect3DIndexBuffer9>(indices_, nullptr);
    Hold<IDirect3DVertexDeclaration9>(declaration_, nullptr);
    Hold<IDirect3DVertexShader9>(vertexShader_, nullptr);
    Hold<IDirect3DPixelShader9>(pixelShader_, nullptr);
    for (IDirect3DSurface9*& target : targets_)
        Hold<IDirect3DSurface9>(target, nullptr);
    Hold<IDirect3DSurface9>(depthStencil_, nullptr);
    fvf_ = 0;
}

void D3DNewDeviceStates(DWORD (&render)[kD3DRenderStateLimit],
                        DWORD (&stages)[kD3DTextureStages][kD3DTextureStageStateLimit],
                        DWORD (&samplers)[kD3DSamplerSlots][kD3DSamplerStateLimit], bool autoDepthStencil)
{
    std::fill(std::begin(render), std::end(render), 0u);
    size_t count = 0;
    const D3DRenderStateInfo* states = D3DRenderStates(count);
    for (size_t i = 0; i < count; ++i)
        render[states[i].state] = states[i].defaultValue;
    render[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage)
        for (DWORD type = 0; type < kD3DTextureStageStateLimit; ++type)
            stages[stage][type] = D3DTextureStageStateDefault(stage, type);
    for (auto& sampler : samplers)
        for (DWORD type = 0; type < kD3DSamplerStateLimit; ++type)
            sampler[type] = D3DSamplerStateDefault(type);
}

void D3DDeviceState::Restore(UINT targetWidth, UINT targetHeight, UINT maxClipPlanes, bool autoDepthStencil,
                             bool vertexTextures)
{
    vertexTextures_ = vertexTextures;
    ReleaseBindings();
    D3DNewDeviceStates(renderStates_, stageStates_, samplerStates_, autoDepthStencil);
    view_ = projection_ = D3DIdentityMatrix();
    for (D3DMATRIX& matrix : textureTransforms_)
        matrix = D3DIdentityMatrix();
    std::fill(world_.begin(), world_.end(), D3DIdentityMatrix());
    viewport_ = D3DVIEWPORT9{0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    scissor_ = RECT{0, 0, LONG(targetWidth), LONG(targetHeight)};
    material_ = D3DMATERIAL9{};
    lights_.clear();
    maxClipPlanes_ = std::min<UINT>(maxClipPlanes, D3DMAXUSERCLIPPLANES);
    std::memset(clipPlanes_, 0, sizeof(clipPlanes_));
    std::fill(vertexF_.begin(), vertexF_.end(), 0.0f);
    std::fill(pixelF_.begin(), pixelF_.end(), 0.0f);
    std::memset(vertexI_, 0, sizeof(vertexI_));
    std::memset(pixelI_, 0, sizeof(pixelI_));
    std::memset(vertexB_, 0, sizeof(vertexB_));
    std::memset(pixelB_, 0, sizeof(pixelB_));
}

HRESULT D3DDeviceState::SetRenderState(DWORD state, DWORD value)
{
    if (FindD3DRenderState(state) == nullptr)
        return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetRenderState(DWORD state, DWORD* value) const
{
    if (value == nullptr || FindD3DRenderState(state) == nullptr)
        return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT D3DDeviceState::SetTextureStageState(DWORD stage, DWORD type, DWORD value)
{
    if (stage >= kD3DTextureStages || !IsD3DTextureStageState(type))
        return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetTextureStageState(DWORD stage, DWORD type, DWORD* value) const
{
    if (value == nullptr || stage >= kD3DTextureStages || !IsD3DTextureStageState(type))
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT D3DDeviceState::SetSamplerState(DWORD sampler, DWORD type, DWORD value)
{
    DWORD slot = 0;
    if (!D3DSamplerSlot(sampler, slot) || !IsD3DSamplerState(type))
        return D3DERR_INVALIDCALL;
    samplerStates_[slot][type] = value;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetSamplerState(DWORD sampler, DWORD type, DWORD* value) const
{
    DWORD slot = 0;
    if (value == nullptr || !D3DSamplerSlot(sampler, slot) || !IsD3DSamplerState(type))
        return D3DERR_INVALIDCALL;
    *value = samplerStates_[slot][type];
    return D3D_OK;
}

HRESULT D3DDeviceState::SetTransform(DWORD state, const D3DMATRIX* matrix)
{
    const D3DMATRIX* slot = FindTransform(state, view_, projection_, textureTransforms_, world_);
    if (matrix == nullptr || slot == nullptr)
        return D3DERR_INVALIDCALL;
    *const_cast<D3DMATRIX*>(slot) = *matrix;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetTransform(DWORD state, D3DMATRIX* matrix) const
{
    const D3DMATRIX* slot = FindTransform(state, view_, projection_, textureTransforms_, world_);
    if (matrix == nullptr || slot == nullptr)
        return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT D3DDeviceState::MultiplyTransform(DWORD state, const D3DMATRIX* matrix)
{
    const D3DMATRIX* slot = FindTransform(state, view_, projection_, textureTransforms_, world_);
    if (matrix == nullptr || slot == nullptr)
        return D3DERR_INVALIDCALL;
    *const_cast<D3DMATRIX*>(slot) = D3DMultiplyMatrix(*matrix, *slot);
    return D3D_OK;
}

HRESULT CheckD3DViewport(const D3DVIEWPORT9* viewport, UINT targetWidth, UINT targetHeight)
{
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    if (uint64_t(viewport->X) + viewport->Width > targetWidth ||
        uint64_t(viewport->Y) + viewport->Height > targetHeight)
        return D3DERR_INVALIDCALL;
    // Each depth bound lies in 0..1; MinZ above MaxZ is a reversed depth range,
    // which Direct3D 9 takes as it is.
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetViewport(const D3DVIEWPORT9* viewport, UINT targetWidth, UINT targetHeight)
{
    const HRESULT checked = CheckD3DViewport(viewport, targetWidth, targetHeight);
    if (FAILED(checked))
        return checked;
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetViewport(D3DVIEWPORT9* viewport) const
{
    if (viewport == nullptr)
        return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetScissorRect(const RECT* rect)
{
    if (rect == nullptr || rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom)
        return D3DERR_INVALIDCALL;
    scissor_ = *rect;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetScissorRect(RECT* rect) const
{
    if (rect == nullptr)
        return D3DERR_INVALIDCALL;
    *rect = scissor_;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetMaterial(const D3DMATERIAL9* material)
{
    if (material == nullptr)
        return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetMaterial(D3DMATERIAL9* material) const
{
    if (material == nullptr)
        return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights_[index].light = *light;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetLight(DWORD index, D3DLIGHT9* light) const
{
    const auto found = lights_.find(index);
    if (light == nullptr || found == lights_.end())
        return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

HRESULT D3DDeviceState::LightEnable(DWORD index, BOOL enable)
{
    auto found = lights_.find(index);
    if (found == lights_.end())
    {
        // A white directional light shining along +z.
        D3DLightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        found = lights_.emplace(index, slot).first;
    }
    found->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetLightEnable(DWORD index, BOOL* enable) const
{
    const auto found = lights_.find(index);
    if (enable == nullptr || found == lights_.end())
        return D3DERR_INVALIDCALL;
    *enable = found->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetClipPlane(DWORD index, const float* plane)
{
    if (plane == nullptr || index >= maxClipPlanes_)
        return D3DERR_INVALIDCALL;
    std::memcpy(clipPlanes_[index], plane, sizeof(clipPlanes_[index]));
    return D3D_OK;
}

HRESULT D3DDeviceState::GetClipPlane(DWORD index, float* plane) const
{
    if (plane == nullptr || index >= maxClipPlanes_)
        return D3DERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes_[index], sizeof(clipPlanes_[index]));
    return D3D_OK;
}

HRESULT D3DDeviceState::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture)
{
    DWORD slot = 0;
    if (!D3DSamplerSlot(sampler, slot))
        return D3DERR_INVALIDCALL;
    if (texture != nullptr && ((slot >= kD3DPixelSamplers && !vertexTextures_) || !BindablePool(texture)))
        return D3DERR_INVALIDCALL;
    Hold(textures_[slot], texture);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) const
{
    DWORD slot = 0;
    if (!D3DSamplerSlot(sampler, slot))
        return D3DERR_INVALIDCALL;
    return HandOut(textures_[slot], texture);
}

HRESULT D3DDeviceState::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= kD3DStreams || offset % 4 != 0)
        return D3DERR_INVALIDCALL;
    Hold(streams_[stream].buffer, buffer);
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                        UINT* stride) const
{
    if (stream >= kD3DStreams || offset == nullptr || stride == nullptr)
        return D3DERR_INVALIDCALL;
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return HandOut(streams_[stream].buffer, buffer);
}

HRESULT D3DDeviceState::SetStreamSourceFreq(UINT stream, UINT setting)
{
    if (stream >= kD3DStreams)
        return D3DERR_INVALIDCALL;
    streams_[stream].frequency = setting;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetStreamSourceFreq(UINT stream, UINT* setting) const
{
    if (stream >= kD3DStreams || setting == nullptr)
        return D3DERR_INVALIDCALL;
    *setting = streams_[stream].frequency;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetIndices(IDirect3DIndexBuffer9* indices)
{
    Hold(indices_, indices);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetIndices(IDirect3DIndexBuffer9** indices) const
{
    return HandOut(indices_, indices);
}

HRESULT D3DDeviceState::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    Hold(declaration_, declaration);
    fvf_ = 0;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) const
{
    return HandOut(declaration_, declaration);
}

HRESULT D3DDeviceState::SetFVF(DWORD fvf, IDirect3DVertexDeclaration9* fvfDeclaration)
{
    if (fvf != 0 && FVFVertexSize(fvf) == 0)
        return D3DERR_INVALIDCALL;
    if (fvf != 0)
        Hold(declaration_, fvfDeclaration);
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT D3DDeviceState::GetFVF(DWORD* fvf) const
{
    if (fvf == nullptr)
        return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT D3DDeviceState::SetVertexShader(IDirect3DVertexShader9* shader)
{
    Hold(vertexShader_, shader);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetVertexShader(IDirect3DVertexShader9** shader) const
{
    return HandOut(vertexShader_, shader);
}

HRESULT D3DDeviceState::SetPixelShader(IDirect3DPixelShader9* shader)
{
    Hold(pixelShader_, shader);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetPixelShader(IDirect3DPixelShader9** shader) const
{
    return HandOut(pixelShader_, shader);
}

HRESULT D3DDeviceState::SetConstantF(bool pixel, UINT start, const float* data, UINT count)
{
    std::vector<float>& file = pixel ? pixelF_ : vertexF_;
    if (!ConstantRange(start, count, UINT(file.size() / 4), data))
        return D3DERR_INVALIDCALL;
    std::copy(data, data + size_t(count) * 4, file.begin() + size_t(start) * 4);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetConstantF(bool pixel, UINT start, float* data, UINT count) const
{
    const std::vector<float>& file = pixel ? pixelF_ : vertexF_;
    if (!ConstantRange(start, count, UINT(file.size() / 4), data))
        return D3DERR_INVALIDCALL;
    std::copy(file.begin() + size_t(start) * 4, file.begin() + size_t(start + count) * 4, data);
    return D3D_OK;
}

HRESULT D3DDeviceState::SetConstantI(bool pixel, UINT start, const int* data, UINT count)
{
    if (!ConstantRange(start, count, kD3DIntConstants, data))
        return D3DERR_INVALIDCALL;
    std::copy(data, data + size_t(count) * 4, (pixel ? pixelI_ : vertexI_) + size_t(start) * 4);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetConstantI(bool pixel, UINT start, int* data, UINT count) const
{
    if (!ConstantRange(start, count, kD3DIntConstants, data))
        return D3DERR_INVALIDCALL;
    const int* file = pixel ? pixelI_ : vertexI_;
    std::copy(file + size_t(start) * 4, file + size_t(start + count) * 4, data);
    return D3D_OK;
}

HRESULT D3DDeviceState::SetConstantB(bool pixel, UINT start, const BOOL* data, UINT count)
{
    if (!ConstantRange(start, count, kD3DBoolConstants, data))
        return D3DERR_INVALIDCALL;
    std::copy(data, data + count, (pixel ? pixelB_ : vertexB_) + start);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetConstantB(bool pixel, UINT start, BOOL* data, UINT count) const
{
    if (!ConstantRange(start, count, kD3DBoolConstants, data))
        return D3DERR_INVALIDCALL;
    const BOOL* file = pixel ? pixelB_ : vertexB_;
    std::copy(file + start, file + start + count, data);
    return D3D_OK;
}

HRESULT D3DDeviceState::SetRenderTarget(DWORD index, IDirect3DSurface9* target)
{
    if (index >= kD3DMaxRenderTargets || (index == 0 && target == nullptr))
        return D3DERR_INVALIDCALL;
    if (target != nullptr && !SurfaceHasUsage(target, D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    Hold(targets_[index], target);
    if (index == 0)
    {
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        viewport_ = D3DVIEWPORT9{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
        scissor_ = RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    }
    return D3D_OK;
}

HRESULT D3DDeviceState::GetRenderTarget(DWORD index, IDirect3DSurface9** target) const
{
    if (index >= kD3DMaxRenderTargets || target == nullptr)
        return D3DERR_INVALIDCALL;
    if (targets_[index] == nullptr)
    {
        *target = nullptr;
        return D3DERR_NOTFOUND;
    }
    return HandOut(targets_[index], target);
}

HRESULT D3DDeviceState::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (surface != nullptr && !SurfaceHasUsage(surface, D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;
    Hold(depthStencil_, surface);
    return D3D_OK;
}

HRESULT D3DDeviceState::GetDepthStencilSurface(IDirect3DSurface9** surface) const
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    if (depthStencil_ == nullptr)
    {
        *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    return HandOut(depthStencil_, surface);
}

UINT D3DPrimitiveVertices(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

HRESULT D3DDeviceState::CheckClear(DWORD count, const D3DRECT* rects, DWORD flags, float z) const
{
    if ((count != 0) != (rects != nullptr))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0 || targets_[0] == nullptr)
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
    {
        D3DSURFACE_DESC desc;
        if (depthStencil_ == nullptr || FAILED(depthStencil_->GetDesc(&desc)))
            return D3DERR_INVALIDCALL;
        if ((flags & D3DCLEAR_STENCIL) != 0 && desc.Format != D3DFMT_D24S8)
            return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0 && !(z >= 0.0f && z <= 1.0f))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT D3DDeviceState::CheckDraw(bool inScene, D3DPRIMITIVETYPE type, UINT primitives, UINT maxPrimitives) const
{
    if (!inScene || D3DPrimitiveVertices(type, 1) == 0 || primitives == 0 || primitives > maxPrimitives)
        return D3DERR_INVALIDCALL;
    if (declaration_ == nullptr && fvf_ == 0)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT D3DDeviceState::CheckStreamReach(const std::vector<D3DVERTEXELEMENT9>& elements, uint64_t first,
                                         uint64_t count, bool indexed) const
{
    if (count == 0)
        return D3DERR_INVALIDCALL;
    // Instances only count in an indexed draw whose stream 0 holds the geometry.
    const UINT geometry = streams_[0].frequency;
    const uint64_t instances = indexed && (geometry & D3DSTREAMSOURCE_INDEXEDDATA) != 0
                                   ? std::max<uint64_t>(geometry & ~(3u << 30), 1)
                                   : 0;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        if (element.Stream == 0xFF)
            break;
        if (element.Stream >= kD3DStreams)
            return D3DERR_INVALIDCALL;
        const Stream& stream = streams_[element.Stream];
        D3DVERTEXBUFFER_DESC desc;
        if (stream.buffer == nullptr || stream.stride == 0 || FAILED(stream.buffer->GetDesc(&desc)))
            return D3DERR_INVALIDCALL;
        uint64_t from = first;
        uint64_t rows = count;
        if (instances != 0 && element.Stream != 0 && (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA) != 0)
        {
            const uint64_t divisor = std::max<uint64_t>(stream.frequency & ~(3u << 30), 1);
            from = 0;
            rows = (instances + divisor - 1) / divisor;
        }
        const uint64_t end =
            stream.offset + (from + rows - 1) * stream.stride + element.Offset + DeclTypeSize(element.Type);
        if (end > desc.Size)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT D3DDeviceState::CheckUserVertices(const std::vector<D3DVERTEXELEMENT9>& elements, UINT stride)
{
    if (stride == 0)
        return D3DERR_INVALIDCALL;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        if (element.Stream == 0xFF)
            break;
        if (element.Stream != 0 || UINT(element.Offset) + DeclTypeSize(element.Type) > stride)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

namespace {

// Whether every index lies in minIndex .. minIndex + numVertices - 1.
bool IndicesInRange(const uint8_t* indices, UINT size, UINT count, UINT minIndex, UINT numVertices)
{
    if (size == 2)
    {
        for (UINT i = 0; i < count; ++i)
        {
            uint16_t value = 0;
            std::memcpy(&value, indices + size_t(i) * 2, 2);
            if (value < minIndex || UINT(value) - minIndex >= numVertices)
                return false;
        }
        return true;
    }
    for (UINT i = 0; i < count; ++i)
    {
        uint32_t value = 0;
        std::memcpy(&value, indices + size_t(i) * 4, 4);
        if (value < minIndex || value - minIndex >= numVertices)
            return false;
    }
    return true;
}

}  // namespace

HRESULT D3DDeviceState::CheckIndexedDraw(const std::vector<D3DVERTEXELEMENT9>& elements, D3DPRIMITIVETYPE type,
                                         INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                         UINT startIndex, UINT primitives, const uint8_t* bytes) const
{
    D3DINDEXBUFFER_DESC desc;
    if (indices_ == nullptr || numVertices == 0 || FAILED(indices_->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    const UINT size = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    const UINT count = D3DPrimitiveVertices(type, primitives);
    if ((uint64_t(startIndex) + count) * size > desc.Size)
        return D3DERR_INVALIDCALL;
    const int64_t first = int64_t(baseVertexIndex) + minVertexIndex;
    if (first < 0)
        return D3DERR_INVALIDCALL;
    if (bytes == nullptr ||
        !IndicesInRange(bytes + size_t(startIndex) * size, size, count, minVertexIndex, numVertices))
        return D3DERR_INVALIDCALL;
    return CheckStreamReach(elements, uint64_t(first), numVertices, true);
}

HRESULT D3DDeviceState::CheckUserIndexedDraw(const std::vector<D3DVERTEXELEMENT9>& elements, D3DPRIMITIVETYPE type,
                                             UINT minVertexIndex, UINT numVertices, UINT primitives,
                                             const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                             UINT stride)
{
    if (indexData == nullptr || vertexData == nullptr || numVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (!IndicesInRange(static_cast<const uint8_t*>(indexData), indexFormat == D3DFMT_INDEX32 ? 4 : 2,
                        D3DPrimitiveVertices(type, primitives), minVertexIndex, numVertices))
        return D3DERR_INVALIDCALL;
    return CheckUserVertices(elements, stride);
}

void D3DDeviceState::AfterUserPointerDraw(bool indexed)
{
    Hold<IDirect3DVertexBuffer9>(streams_[0].buffer, nullptr);
    streams_[0].offset = 0;
    streams_[0].stride = 0;
    if (indexed)
        Hold<IDirect3DIndexBuffer9>(indices_, nullptr);
}

bool D3DStageReadsTexture(DWORD op, const DWORD args[3])
{
    if (op == D3DTOP_DISABLE)
        return false;
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM)
        return true;
    auto texture = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    if (texture(args[1]) && op != D3DTOP_SELECTARG2)
        return true;
    if (texture(args[2]) && op != D3DTOP_SELECTARG1)
        return true;
    return texture(args[0]) && (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP);
}

D3DStageRun RunD3DStage(const D3DStageRun& set, bool textured)
{
    D3DStageRun run = set;
    if (textured)
        return run;
    if (D3DStageReadsTexture(run.colorOp, run.colorArgs))
    {
        run.colorOp = D3DTOP_SELECTARG1;
        run.colorArgs[0] = run.colorArgs[2] = D3DTA_CURRENT;
        run.colorArgs[1] = D3DTA_CURRENT;
    }
    if (D3DStageReadsTexture(run.alphaOp, run.alphaArgs))
    {
        run.alphaOp = D3DTOP_SELECTARG1;
        run.alphaArgs[0] = run.alphaArgs[2] = D3DTA_CURRENT;
        run.alphaArgs[1] = D3DTA_CURRENT;
    }
    return run;
}

unsigned D3DDeviceState::RunStages(D3DStageRun (&stages)[kD3DTextureStages]) const
{
    unsigned count = 0;
    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage)
    {
        const DWORD* states = stageStates_[stage];
        if (states[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        D3DStageRun set;
        set.colorOp = states[D3DTSS_COLOROP];
        set.colorArgs[0] = states[D3DTSS_COLORARG0];
        set.colorArgs[1] = states[D3DTSS_COLORARG1];
        set.colorArgs[2] = states[D3DTSS_COLORARG2];
        set.alphaOp = states[D3DTSS_ALPHAOP];
        set.alphaArgs[0] = states[D3DTSS_ALPHAARG0];
        set.alphaArgs[1] = states[D3DTSS_ALPHAARG1];
        set.alphaArgs[2] = states[D3DTSS_ALPHAARG2];
        stages[count++] = RunD3DStage(set, textures_[stage] != nullptr);
    }
    return count;
}

bool D3DDeviceState::ClearBound(RECT& bound) const
{
    bound = RECT{LONG(viewport_.X), LONG(viewport_.Y), LONG(viewport_.X + viewport_.Width),
                 LONG(viewport_.Y + viewport_.Height)};
    if (RenderState(D3DRS_SCISSORTESTENABLE) != 0)
    {
        bound.left = std::max(bound.left, scissor_.left);
        bound.top = std::max(bound.top, scissor_.top);
        bound.right = std::min(bound.right, scissor_.right);
        bound.bottom = std::min(bound.bottom, scissor_.bottom);
    }
    return bound.left < bound.right && bound.top < bound.bottom;
}
