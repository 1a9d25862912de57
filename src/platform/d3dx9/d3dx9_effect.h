#pragma once
// D3DX 9 effects for the .fx subset the engine's effect files use: uniforms
// and textures with semantics, sampler_state blocks naming a texture and its
// filter and address states, functions, and technique / pass blocks holding
// "VertexShader = compile vs_2_0 f();", "PixelShader = compile ps_2_0 g();"
// and render states named as in technique files ("AlphaBlendEnable = true;",
// "SrcBlend = SrcAlpha;"). The source runs through the HLSL compiler's own
// preprocessor and its bounds; what is left after the effect's own syntax is
// taken out is compiled once per entry point and profile.
//
// The first technique is current when the effect is made.
// Handles are the effect's own records, or names: a handle that is none of
// the effect's records is read as a name (techniques and parameters). Pass
// states go through the state setter the graphics service installs (the
// device's own setter without one); End sets back what BeginPass changed.

#include "platform/d3dx9/d3dx9_shader.h"

#include <string>

extern const GUID IID_ID3DXEffect;

struct D3DXEFFECT_DESC
{
    UINT Parameters;
    UINT Techniques;
};

struct D3DXTECHNIQUE_DESC
{
    const char* Name;
    UINT Passes;
};

struct D3DXPARAMETER_DESC
{
    const char* Name;
    const char* Semantic;
};

class ID3DXEffect : public IUnknown
{
public:
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
    virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    // Case-insensitive, as D3DX compares semantics.
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
    virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixTranspose(D3DXHANDLE parameter, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixTransposeArray(D3DXHANDLE parameter, const D3DMATRIX* matrices, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

// The setter pass states go through (render, then sampler states), and the
// reader of their current values; null puts back the device's own.
struct D3DXEffectStateHooks
{
    HRESULT (*setRenderState)(IDirect3DDevice9* device, DWORD state, DWORD value);
    HRESULT (*setSamplerState)(IDirect3DDevice9* device, DWORD sampler, DWORD type, DWORD value);
};
void D3DXSetEffectStateHooks(const D3DXEffectStateHooks* hooks);

// The most techniques, passes of one technique, states of one pass and
// parameters an effect may declare.
constexpr unsigned kD3DXEffectMaxTechniques = 64;
constexpr unsigned kD3DXEffectMaxPasses = 16;
constexpr unsigned kD3DXEffectMaxStates = 64;
constexpr unsigned kD3DXEffectMaxParameters = 256;

// Compiles an effect from text. Errors come back as text ("name(line):
// error: ..." for the effect's own syntax, the compiler's messages for its
// programs) with D3DERR_INVALIDCALL.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, void* pool, ID3DXEffect** effect,
                         ID3DXBuffer** compilationErrors);

// The parse alone, for the fuzz target: the HLSL left for the compiler, or
// false with the error.
bool D3DXParseEffectText(const char* text, UINT length, const char* name, std::string* hlsl, std::string* error);
