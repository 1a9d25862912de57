/*
 * Gives fakes a body for the methods of the Direct3D 9 root object, device, buffers, textures and
 * surfaces, so a test derives from one class and overrides what it wants to observe. The answers
 * are fixed: apart from each object's own reference count no state is kept, and what a setter
 * receives does not come back from its getter. Output arguments stay unwritten except in
 * QueryInterface, so success does not promise a filled structure or pointer. Buffers, textures and
 * surfaces share their counting through one template. An object starts with one reference and
 * deletes itself when Release drops the last.
 */
#pragma once
// Defaults of the Direct3D interfaces for tests with fake devices:
// every operation succeeds and does nothing; fakes override what they watch.

#include "platform/d3d9/d3d9.h"

// The base for a fake device. It checks no order of calls and no arguments, so a test that cares
// about scene pairing, bound resources or draw ranges has to record them in its own overrides.
class DeviceDefaults : public IDirect3DDevice9
{
public:
    // Clears the output before refusing, as COM asks, so a caller that ignores the result finds
    // null and no stale pointer. The count stays as it was, since no reference is handed out.
    HRESULT QueryInterface(REFIID, void** object) override { if (object) *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // The count is copied first because the member is gone once the object is deleted. Reaching
    // zero calls delete, so a fake made on the stack must keep at least one reference. The count
    // is a plain integer, so sharing a fake between threads needs a lock.
    ULONG Release() override { ULONG left = --refs; if (left == 0) delete this; return left; }
    // Starts at 1 for the creator's own reference: one Release without an AddRef destroys the
    // object. It is public, so a test can compare it before and after to find a leaked reference.
    ULONG refs = 1;
    // The device reports itself as usable at all times. A test of a lost device overrides this,
    // and usually Reset too, to lead the code through its recovery.
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 0; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    // Success here hands out no object and adds no reference. The caller's pointer keeps its
    // earlier value, so a fake whose caller goes on to use or release the result must override
    // this; the same holds for the other getters of interfaces below.
    HRESULT GetDirect3D(IDirect3D9**) override { return D3D_OK; }
    // The structure keeps what the caller put there. Code that picks a path by capabilities sees
    // its own initial values unless the fake fills them in.
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return D3D_OK; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3D_OK; }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return D3D_OK; }
    void SetCursorPosition(int, int, DWORD) override {  }
    // Direct3D returns whether the cursor was shown before, so 0 says it was hidden, whatever an
    // earlier call asked for.
    BOOL ShowCursor(BOOL) override { return 0; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3D_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT GetRasterStatus(UINT, D3DRASTER_STATUS*) override { return D3D_OK; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {  }
    void GetGammaRamp(UINT, D3DGAMMARAMP*) override {  }
    // Like the other Create methods of the device, this reports success without making anything. A
    // fake whose caller uses the new resource overrides it and stores an object there, whose first
    // reference then belongs to the caller.
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override { return D3D_OK; }
    HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return D3D_OK; }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return D3D_OK; }
    // Scenes may be nested or left open without an error, unlike on a real device. A fake that
    // checks the pairing counts in both overrides.
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetClipPlane(DWORD, const float*) override { return D3D_OK; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    // The value set above is not remembered, so code that saves a state, changes it and restores
    // it gets its own variable back unchanged. A fake for such code overrides both the setter and
    // the getter.
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT SetScissorRect(const RECT*) override { return D3D_OK; }
    HRESULT GetScissorRect(RECT*) override { return D3D_OK; }
    // Draws are accepted with nothing bound and with any count, even zero. Overriding the four
    // draw calls is enough to count or record what is drawn.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return D3D_OK; }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return D3D_OK; }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    HRESULT SetFVF(DWORD) override { return D3D_OK; }
    HRESULT GetFVF(DWORD*) override { return D3D_OK; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return D3D_OK; }
    HRESULT SetStreamSourceFreq(UINT, UINT) override { return D3D_OK; }
    HRESULT GetStreamSourceFreq(UINT, UINT*) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return D3D_OK; }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return D3D_OK; }
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return D3D_OK; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override { return D3D_OK; }
    // The constants are not copied. A fake that inspects them later must copy them during the
    // call, since the pointer may lead to a temporary; the last argument counts registers of four
    // floats, so 2 means 8 floats.
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantI(UINT, int*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return D3D_OK; }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantI(UINT, int*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantB(UINT, BOOL*, UINT) override { return D3D_OK; }
    // Direct3D callers may pass null here just to ask whether a query type is supported, and this
    // says yes to all of them. A fake that overrides it should expect that null.
    HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override { return D3D_OK; }
protected:
    // Protected, so outside code cannot delete through this class and has to go through Release.
    // Virtual, so the delete in Release also runs the destructor of the derived fake.
    virtual ~DeviceDefaults() = default;
};

// The base for a fake of the object that creates devices. Its checks approve every format and
// mode, while its counts report no adapter and no display mode, so a test of mode selection has to
// supply its own list.
class Direct3DDefaults : public IDirect3D9
{
public:
    HRESULT QueryInterface(REFIID, void** object) override { if (object) *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { ULONG left = --refs; if (left == 0) delete this; return left; }
    ULONG refs = 1;
    UINT GetAdapterCount() override { return 0; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return D3D_OK; }
    // With 0 modes, a loop bounded by this count does not reach EnumAdapterModes. A fake that
    // offers modes overrides both, and they must agree on the number.
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override { return D3D_OK; }
    // The number of quality levels is left unwritten although the sample type is accepted, so code
    // that subtracts one from it needs a fake that sets it.
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override { return D3D_OK; }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return D3D_OK; }
    // Reports success without a device. A fake for start-up code overrides this to store its own
    // device, usually one derived from DeviceDefaults.
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override { return D3D_OK; }
protected:
    virtual ~Direct3DDefaults() = default;
};

// What every resource fake answers: reference counts, no interfaces, no
// private data, priority 0.
template <class Interface>
class ResourceDefaults : public Interface
{
public:
    // Repeated here because the resource interfaces do not share the device's base class; the
    // answer is the same, null and no interface.
    HRESULT QueryInterface(REFIID, void** object) override { if (object) *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // The delete runs through the virtual destructor below, so storage held by a derived buffer or
    // texture is released with it. Only the object's own count is kept: a surface does not keep
    // its texture alive.
    ULONG Release() override { ULONG left = --refs; if (left == 0) delete this; return left; }
    ULONG refs = 1;
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3D_OK; }
    // Nothing stored through SetPrivateData is found again, and neither the buffer nor its size is
    // written.
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3D_OK; }
    HRESULT FreePrivateData(REFGUID) override { return D3D_OK; }
    // Direct3D returns the previous priority from this call. As none is stored, both this and
    // GetPriority stay at 0.
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {  }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
protected:
    virtual ~ResourceDefaults() = default;
};

// The base for a fake vertex buffer; it owns no memory.
class VertexBufferDefaults : public ResourceDefaults<IDirect3DVertexBuffer9>
{
public:
    // No address is written, so code that fills the buffer needs an override that points to
    // storage of its own, with the byte offset of the first argument added. That storage has to
    // live at least until Unlock.
    HRESULT Lock(UINT, UINT, void**, DWORD) override { return D3D_OK; }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC*) override { return D3D_OK; }
protected:
    virtual ~VertexBufferDefaults() = default;
};

// The counterpart for indices, kept apart because its description has another type. It too holds
// no storage, so a fake that lets indices be written overrides Lock.
class IndexBufferDefaults : public ResourceDefaults<IDirect3DIndexBuffer9>
{
public:
    HRESULT Lock(UINT, UINT, void**, DWORD) override { return D3D_OK; }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC*) override { return D3D_OK; }
protected:
    virtual ~IndexBufferDefaults() = default;
};

// The base for a fake texture. It has no levels and no surfaces, so a test of uploads supplies the
// level count, the description and the locked memory together, and they must fit each other.
class TextureDefaults : public ResourceDefaults<IDirect3DTexture9>
{
public:
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    // A loop over the levels does nothing with this 0. A fake with one image returns 1.
    DWORD GetLevelCount() override { return 0; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    void GenerateMipSubLevels() override {  }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3D_OK; }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3D_OK; }
    // Neither the pitch nor the address is set. An override fills in both, since writers step from
    // row to row by the pitch, which may be larger than the width times the pixel size.
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3D_OK; }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
protected:
    virtual ~TextureDefaults() = default;
};

// The base for a fake render target, depth buffer or texture level; it has no pixels and no size
// of its own.
class SurfaceDefaults : public ResourceDefaults<IDirect3DSurface9>
{
public:
    // No owner is stored and no reference is added, so a surface meant to lead back to its texture
    // overrides this.
    HRESULT GetContainer(REFIID, void**) override { return D3D_OK; }
    // Width, height and format stay as the caller left them, so code that sizes a viewport or a
    // copy from a surface needs them filled in by the fake.
    HRESULT GetDesc(D3DSURFACE_DESC*) override { return D3D_OK; }
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3D_OK; }
    HRESULT UnlockRect() override { return D3D_OK; }
protected:
    virtual ~SurfaceDefaults() = default;
};
