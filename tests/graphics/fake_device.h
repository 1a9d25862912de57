/*
 * Takes the place of Direct3D beneath the graphics service, answering from public fields that a
 * test sets beforehand and inspects afterwards. NextDirect3D names the object the back end hands
 * out, and its CreateDevice returns the one FakeDevice the test has put there. Index buffers write
 * into their device's call list through a pointer, so locks and draws appear in one sequence, but
 * the buffers must not be used after the device is gone. Textures, declarations and shaders are
 * logged and then made by a private null back end device, created on first need.
 */
#pragma once
// A Direct3D object and device for the graphics service's tests: the device
// keeps the states it is given and writes every call the tests watch into
// one list, in order; the cooperative level, the reset result and the
// device's creation can be made to fail. Registered as the back end "fake".

#include "support/d3d_defaults.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <cstring>
#include <string>
#include <vector>

namespace graphics_test {

// The meaning of a, b and c depends on the name, and unused ones stay 0. For SetRenderState a is
// the state and b the value; for SetSamplerState they are sampler, type and value.
struct DeviceCall
{
    std::string name;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};

class FakeVertexBuffer : public VertexBufferDefaults
{
};
// Locks are recorded as "IndexBuffer::Lock" (offset, size, flags) in the
// device's list and land in memory of the buffer's length.
class FakeIndexBuffer : public IndexBufferDefaults
{
public:
    // Keeps pointers to the device's list and failure switch, not copies, so a test can make locks
    // fail on a buffer that already exists.
    FakeIndexBuffer(std::vector<DeviceCall>* calls, const bool* failLocks, UINT length)
        : m_calls(calls), m_failLocks(failLocks), m_bytes(length)
    {
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        // Logged before the checks, so refused locks are counted too.
        m_calls->push_back({"IndexBuffer::Lock", offset, size, flags});
        // The sum is formed in size_t because two 32-bit values could wrap: 0xFFFFFFF0 plus 0x20
        // would come out as 0x10 and pass. A refused lock leaves the caller's pointer untouched.
        if (*m_failLocks || size_t(offset) + size > m_bytes.size())
            return D3DERR_INVALIDCALL;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    // Only Size is filled in; the other fields keep what the caller had in them.
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        desc->Size = UINT(m_bytes.size());
        return D3D_OK;
    }

private:
    std::vector<DeviceCall>* m_calls;
    const bool* m_failLocks;
    // Never resized after construction, so a pointer from Lock stays good as long as the buffer
    // does.
    std::vector<uint8_t> m_bytes;
};

class FakeDevice : public DeviceDefaults
{
public:
    FakeDevice()
    {
        size_t count = 0;
        const D3DRenderStateInfo* states = D3DRenderStates(count);
        // Everything is zeroed first because the table lists only the states it knows; the others
        // then read as 0 through GetRenderState.
        std::memset(renderStates, 0, sizeof renderStates);
        for (size_t i = 0; i < count; ++i)
            renderStates[states[i].state] = states[i].defaultValue;
        std::memset(samplers, 0, sizeof samplers);
        std::memset(stages, 0, sizeof stages);
        // These sampler states start at 1, the others at 0, so that a query before the first set
        // gives a definite answer.
        for (auto& stage : samplers)
        {
            stage[D3DSAMP_ADDRESSU] = stage[D3DSAMP_ADDRESSV] = stage[D3DSAMP_ADDRESSW] = 1;
            stage[D3DSAMP_MAGFILTER] = stage[D3DSAMP_MINFILTER] = 1;
            stage[D3DSAMP_MAXANISOTROPY] = 1;
        }
        // A test can alter these capabilities before the service asks, since GetDeviceCaps copies
        // the field at the time of the call.
        caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
        caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
        caps.MaxActiveLights = 8;
        caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED | D3DSTENCILCAPS_KEEP;
        caps.CursorCaps = D3DCURSORCAPS_COLOR;
        caps.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    }

    // Answers of TestCooperativeLevel: the queue first, then `cooperative`.
    HRESULT cooperative = D3D_OK;
    // Each call takes one answer from the front. With DEVICELOST and DEVICENOTRESET queued and
    // cooperative at D3D_OK, three calls return lost, not reset and OK, and later ones stay at OK.
    std::vector<HRESULT> cooperativeQueue;
    HRESULT resetResult = D3D_OK;
    bool failVertexBuffers = false;
    // Read at every lock and not at creation, unlike failVertexBuffers.
    bool failIndexLocks = false;
    DWORD renderStates[kD3DRenderStateLimit];
    DWORD samplers[16][kD3DSamplerStateLimit];
    DWORD stages[kD3DTextureStages][kD3DTextureStageStateLimit];
    D3DCAPS9 caps;
    // Slot 0 is the view, 1 the projection and 2 whatever else is set.
    D3DMATRIX transforms[3] = {};
    D3DVIEWPORT9 viewport;
    // The device only appends here. A test that wants to count the calls of one phase has to clear
    // the list first.
    std::vector<DeviceCall> calls;
    D3DPRESENT_PARAMETERS lastReset;

    // Names must match exactly, so a misspelt one counts as 0 and does not fail by itself.
    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const DeviceCall& call : calls)
            n += call.name == name;
        return n;
    }
    size_t CountRenderState(uint32_t state) const
    {
        size_t n = 0;
        for (const DeviceCall& call : calls)
            n += call.name == "SetRenderState" && call.a == state;
        return n;
    }
    // Returns the newest entry for the state, or null if it was never set. The pointer goes into
    // the call list, and the next recorded call may invalidate it.
    const DeviceCall* LastRenderState(uint32_t state) const
    {
        // The index is tested before it is decremented, so an empty list ends the loop at once and
        // the unsigned counter does not wrap inside it.
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].name == "SetRenderState" && calls[i].a == state)
                return &calls[i];
        return nullptr;
    }

    HRESULT TestCooperativeLevel() override
    {
        if (!cooperativeQueue.empty())
        {
            HRESULT answer = cooperativeQueue.front();
            cooperativeQueue.erase(cooperativeQueue.begin());
            return answer;
        }
        return cooperative;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* out) override
    {
        *out = caps;
        return D3D_OK;
    }
    BOOL ShowCursor(BOOL show) override
    {
        calls.push_back({"ShowCursor", uint32_t(show)});
        return TRUE;
    }
    // Parameters are logged and kept even when the answer is a failure, so attempts can be
    // inspected. The stored states are left as they are; a Reset does not return them to their
    // defaults here.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        calls.push_back({"Reset"});
        lastReset = *parameters;
        return resetResult;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        calls.push_back({"Present"});
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override
    {
        // Field a is 1 for a buffer and 0 for null; which buffer it was is not recorded.
        calls.push_back({"SetIndices", indices != nullptr});
        return D3D_OK;
    }
    // a: start index, b: primitive count, c: vertex count.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT vertexCount, UINT startIndex,
                                 UINT primitives) override
    {
        calls.push_back({"DrawIndexedPrimitive", startIndex, primitives, vertexCount});
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        calls.push_back({"BeginScene"});
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        calls.push_back({"EndScene"});
        return D3D_OK;
    }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        // Depth and stencil values are dropped; a test can check only the flags and the colour.
        calls.push_back({"Clear", flags, colour});
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                               HANDLE*) override
    {
        // The request is logged even if it is then refused, and a refusal leaves the output
        // pointer unwritten.
        calls.push_back({"CreateVertexBuffer", length, usage});
        if (failVertexBuffers)
            return D3DERR_OUTOFVIDEOMEMORY;
        *buffer = new FakeVertexBuffer;
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9** buffer,
                              HANDLE*) override
    {
        calls.push_back({"CreateIndexBuffer", length, usage});
        *buffer = new FakeIndexBuffer(&calls, &failIndexLocks, length);
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        calls.push_back({"SetTransform", uint32_t(state)});
        // Any state other than view or projection shares slot 2, so setting a second one
        // overwrites the first. The log still has the exact state number.
        int index = state == D3DTS_VIEW ? 0 : state == D3DTS_PROJECTION ? 1 : 2;
        transforms[index] = *matrix;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* value) override
    {
        calls.push_back({"SetViewport", value->Width, value->Height});
        viewport = *value;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // Logged even when the value does not change, which lets a test see whether the caller
        // filtered out a redundant set. A state beyond the table is logged and accepted but not
        // stored, and the getter refuses it.
        calls.push_back({"SetRenderState", uint32_t(state), value});
        if (state < kD3DRenderStateLimit)
            renderStates[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        if (state >= kD3DRenderStateLimit)
            return D3DERR_INVALIDCALL;
        *value = renderStates[state];
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        calls.push_back({"SetSamplerState", sampler, uint32_t(type), value});
        // The limit of 16 must match the first dimension of samplers, here and in the getter.
        if (sampler < 16 && type < kD3DSamplerStateLimit)
            samplers[sampler][type] = value;
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        if (sampler >= 16 || type >= kD3DSamplerStateLimit)
            return D3DERR_INVALIDCALL;
        *value = samplers[sampler][type];
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        calls.push_back({"SetTextureStageState", stage, uint32_t(type), value});
        if (stage < kD3DTextureStages && type < kD3DTextureStageStateLimit)
            stages[stage][type] = value;
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        if (stage >= kD3DTextureStages || type >= kD3DTextureStageStateLimit)
            return D3DERR_INVALIDCALL;
        *value = stages[stage][type];
        return D3D_OK;
    }

    // Textures come from a device of the null back end, so that texture
    // users get real, lockable levels; failTextures makes creation fail.
    bool failTextures = false;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override
    {
        calls.push_back({"CreateTexture", width, height, levels});
        // A null back end device that could not be created gives the same answer as failTextures.
        // Either way the request has already been logged.
        if (failTextures || !TextureDevice())
            return D3DERR_OUTOFVIDEOMEMORY;
        return TextureDevice()->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override
    {
        calls.push_back({"CreateCubeTexture", edge, levels, 0});
        if (failTextures || !TextureDevice())
            return D3DERR_OUTOFVIDEOMEMORY;
        return TextureDevice()->CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
    }
    // Declarations and programs are the null back end's as well.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override
    {
        calls.push_back({"CreateVertexDeclaration"});
        return TextureDevice() ? TextureDevice()->CreateVertexDeclaration(elements, out) : D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override
    {
        calls.push_back({"CreateVertexShader"});
        return TextureDevice() ? TextureDevice()->CreateVertexShader(function, out) : D3DERR_INVALIDCALL;
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override
    {
        calls.push_back({"CreatePixelShader"});
        return TextureDevice() ? TextureDevice()->CreatePixelShader(function, out) : D3DERR_INVALIDCALL;
    }
    // The device is released before the Direct3D object that created it. Both are null if nothing
    // ever needed them.
    ~FakeDevice() override
    {
        if (m_textureDevice)
            m_textureDevice->Release();
        if (m_textureD3D)
            m_textureD3D->Release();
    }

private:
    // Creates the helper device on first use and returns the same one afterwards. If creation
    // fails the result is null and the next call tries again, reusing the Direct3D object if there
    // is one.
    IDirect3DDevice9* TextureDevice()
    {
        if (!m_textureDevice)
        {
            if (!m_textureD3D)
                m_textureD3D = CreateNullDirect3D9();
            D3DPRESENT_PARAMETERS parameters{};
            parameters.BackBufferWidth = 64;
            parameters.BackBufferHeight = 64;
            parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
            parameters.Windowed = TRUE;
            if (m_textureD3D)
                m_textureD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                           &parameters, &m_textureDevice);
        }
        return m_textureDevice;
    }
    IDirect3D9* m_textureD3D = nullptr;
    IDirect3DDevice9* m_textureDevice = nullptr;
};

// Plays the adapter: it reports the modes and sample counts the test configured and hands out the
// test's device.
class FakeDirect3D : public Direct3DDefaults
{
public:
    D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;
    // Highest multisample count the adapter accepts; 0 accepts none.
    uint32_t maxSamples = 0;
    // Device creations that fail before one succeeds.
    int failCreations = 0;
    // The device handed out next (kept alive by the test).
    FakeDevice* device = nullptr;
    // Holds the parameters of every attempt, failed ones included, so a test can follow how the
    // caller changes its request from one try to the next.
    std::vector<D3DPRESENT_PARAMETERS> creations;

    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return UINT(modes.size()); }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT mode, D3DDISPLAYMODE* out) override
    {
        if (mode >= modes.size())
            return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override
    {
        *mode = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD* qualities) override
    {
        // With maxSamples at 4, types 2 to 4 are accepted and 8 is not. NONMASKABLE has the value
        // 1 and would pass the comparison, so it is excluded by name.
        bool accepted = uint32_t(type) <= maxSamples && type != D3DMULTISAMPLE_NONMASKABLE;
        if (qualities)
            *qualities = accepted ? 1 : 0;
        return accepted ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** out) override
    {
        creations.push_back(*parameters);
        // With failCreations at 2 the first two calls fail and the third succeeds, leaving three
        // entries in creations.
        if (failCreations > 0)
        {
            --failCreations;
            return D3DERR_NOTAVAILABLE;
        }
        // The caller gets a reference of its own beside the test's. The device field must be set
        // before a creation that is to succeed, and repeated creations return the same device with
        // its log and states intact.
        device->AddRef();
        *out = device;
        return D3D_OK;
    }
};

// The Direct3D object the "fake" back end hands out next; the back end takes
// one reference of it.
FakeDirect3D*& NextDirect3D();
// Registers the back end "fake" and makes it the chosen one.
void UseFakeBackend();

} // namespace graphics_test
