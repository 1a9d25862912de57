/*
 * Wraps a back end's Direct3D interfaces in objects of the same type, so that code holding the
 * interface cannot tell the difference and a derived class can change single answers. The template
 * keeps the inner pointer and a reference count of its own; the two classes below it add one-line
 * overrides that hand arguments and results through unchanged. No device state is cached here.
 * Resources are not wrapped either: callers get the back end's own textures, buffers and surfaces,
 * which can therefore go straight back in as arguments. A wrapper is made with new and ends
 * through Release.
 */
#pragma once
// A Direct3D object and device that pass every call on to the back end's own,
// so zptool can answer the cooperative level itself and make a device lose
// itself on any back end.

#include "platform/d3d9/d3d9.h"

// The reference count of a forwarder: its last release lets the inner object go.
template <class Interface>
class Forwarding : public Interface
{
public:
    // Takes over the caller's reference on inner and does not add one, so after this the caller
    // must not release inner itself. The pointer is not tested for null, and the calls below would
    // go through it. Being explicit, the constructor does not let a bare interface pointer turn
    // into a wrapper unnoticed.
    explicit Forwarding(Interface* inner) : m_inner(inner) {}
    // The question goes to the inner object, so a pointer that comes back is whatever the inner
    // object hands out, and its reference is counted there and not in m_refs. Calls made through
    // such a pointer pass by the overrides of the wrapper.
    HRESULT QueryInterface(REFIID riid, void** object) override { return m_inner->QueryInterface(riid, object); }
    // Counts holders of the wrapper only. The inner object sees a single reference from here,
    // however many times the wrapper is shared.
    ULONG AddRef() override { return ++m_refs; }
    // With the starting count of 1, one AddRef makes 2, the first Release returns 1 and changes
    // nothing else, and the second returns 0, releases the inner object and deletes the wrapper.
    // The count is a plain integer without locking, so AddRef and Release must not run on two
    // threads at once. One Release more than the references held would touch a deleted object.
    ULONG Release() override
    {
        // Kept in a local because m_refs no longer exists once the object has deleted itself, and
        // the return below still needs the value.
        ULONG left = --m_refs;
        if (left == 0)
        {
            // Must come before the delete, since m_inner is a member and is gone afterwards. It
            // gives back the one reference taken over in the constructor.
            m_inner->Release();
            delete this;
        }
        return left;
    }

protected:
    // Protected, so that outside code can neither delete a wrapper directly nor put one on the
    // stack; both would go round the count. Virtual, so that the delete in Release, written in
    // this base class, also runs the destructor of the derived class.
    virtual ~Forwarding() = default;
    // Protected and not private because the overrides in the derived classes call through it. It
    // is set once in the constructor and stays valid until the last Release.
    Interface* m_inner;
    // Starts at 1 for whoever created the wrapper, as is usual for COM objects, so the creator
    // calls Release without a matching AddRef.
    ULONG m_refs = 1;
};

// The device side of the wrapper. A derived class overrides just the calls it wants to answer
// itself and reaches the back end through m_inner or through the versions here.
// TestCooperativeLevel has no forwarder, so that answer is left to the derived class. When a
// method is added, keep the order and types of its arguments exactly as in the interface; override
// makes the compiler refuse a signature that does not match.
class ForwardingDevice : public Forwarding<IDirect3DDevice9>
{
public:
    using Forwarding::Forwarding;
    UINT GetAvailableTextureMem() override { return m_inner->GetAvailableTextureMem(); }
    HRESULT EvictManagedResources() override { return m_inner->EvictManagedResources(); }
    // The caller gets the Direct3D object the inner device names, which is not a
    // ForwardingDirect3D made around it. Code that needs the wrapper has to keep its own pointer
    // to it.
    HRESULT GetDirect3D(IDirect3D9** d3d) override { return m_inner->GetDirect3D(d3d); }
    // The capabilities are the back end's own, so choices based on them fit the device that really
    // does the work.
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return m_inner->GetDeviceCaps(caps); }
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override { return m_inner->GetDisplayMode(swapChain, mode); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override { return m_inner->GetCreationParameters(parameters); }
    HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override { return m_inner->SetCursorProperties(xHotSpot, yHotSpot, cursorBitmap); }
    void SetCursorPosition(int x, int y, DWORD flags) override { m_inner->SetCursorPosition(x, y, flags); }
    BOOL ShowCursor(BOOL show) override { return m_inner->ShowCursor(show); }
    // Passed on without any bookkeeping: the wrapper holds no resources that would need releasing
    // first, so Direct3D's rules about what must be let go before a reset fall on the caller
    // alone. The caller's structure is handed over itself and not a copy, so anything the back end
    // writes into it is seen by the caller.
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override { return m_inner->Reset(presentationParameters); }
    // The result comes back untouched, so a lost device reported by the back end reaches the
    // caller as it is. A derived class that reports a loss of its own can override this and still
    // call this version for the real frame.
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion) override { return m_inner->Present(sourceRect, destRect, destWindowOverride, dirtyRegion); }
    // The surface is the back end's, and so is the reference that comes with it. The caller
    // releases the surface as usual, which leaves the count of the wrapper alone.
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override { return m_inner->GetBackBuffer(swapChain, backBuffer, type, surface); }
    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) override { return m_inner->GetRasterStatus(swapChain, rasterStatus); }
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override { m_inner->SetGammaRamp(swapChain, flags, ramp); }
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override { m_inner->GetGammaRamp(swapChain, ramp); }
    // What is created belongs to the inner device and is returned unwrapped, here and in the other
    // Create calls. This is what lets SetTexture, UpdateTexture, SetStreamSource and the like pass
    // their pointers on without translating them. If one kind of resource were ever wrapped, each
    // call that takes that kind would have to unwrap it first.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override { return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle); }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override { return m_inner->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, sharedHandle); }
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override { return m_inner->CreateCubeTexture(edgeLength, levels, usage, format, pool, texture, sharedHandle); }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override { return m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle); }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override { return m_inner->CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle); }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return m_inner->CreateRenderTarget(width, height, format, multiSample, multisampleQuality, lockable, surface, sharedHandle); }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return m_inner->CreateDepthStencilSurface(width, height, format, multiSample, multisampleQuality, discard, surface, sharedHandle); }
    // Both surfaces must be ones the inner device knows. That holds for surfaces obtained through
    // this wrapper, since it hands out the inner device's own.
    HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destinationSurface, const POINT* destPoint) override { return m_inner->UpdateSurface(sourceSurface, sourceRect, destinationSurface, destPoint); }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) override { return m_inner->UpdateTexture(sourceTexture, destinationTexture); }
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override { return m_inner->GetRenderTargetData(renderTarget, destSurface); }
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override { return m_inner->GetFrontBufferData(swapChain, destSurface); }
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override { return m_inner->StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter); }
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override { return m_inner->ColorFill(surface, rect, color); }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return m_inner->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle); }
    // The wrapper does not remember the target. GetRenderTarget asks the back end again, so the
    // two agree even when the inner device changes the target by itself, for instance during a
    // reset.
    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override { return m_inner->SetRenderTarget(renderTargetIndex, renderTarget); }
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override { return m_inner->GetRenderTarget(renderTargetIndex, renderTarget); }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override { return m_inner->SetDepthStencilSurface(newZStencil); }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override { return m_inner->GetDepthStencilSurface(zStencilSurface); }
    // No note is kept of whether a scene is open; pairing this with EndScene is up to the caller,
    // and a wrong order is answered by the back end.
    HRESULT BeginScene() override { return m_inner->BeginScene(); }
    HRESULT EndScene() override { return m_inner->EndScene(); }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override { return m_inner->Clear(count, rects, flags, color, z, stencil); }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override { return m_inner->SetTransform(state, matrix); }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override { return m_inner->GetTransform(state, matrix); }
    // The multiplication happens in the inner device on its current matrix. With no copy of the
    // matrices here, there is nothing to keep in step with it.
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override { return m_inner->MultiplyTransform(state, matrix); }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return m_inner->SetViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return m_inner->GetViewport(viewport); }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override { return m_inner->SetMaterial(material); }
    HRESULT GetMaterial(D3DMATERIAL9* material) override { return m_inner->GetMaterial(material); }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override { return m_inner->SetLight(index, light); }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override { return m_inner->GetLight(index, light); }
    HRESULT LightEnable(DWORD index, BOOL enable) override { return m_inner->LightEnable(index, enable); }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override { return m_inner->GetLightEnable(index, enable); }
    HRESULT SetClipPlane(DWORD index, const float* plane) override { return m_inner->SetClipPlane(index, plane); }
    HRESULT GetClipPlane(DWORD index, float* plane) override { return m_inner->GetClipPlane(index, plane); }
    // The value goes through as 32 raw bits. States that hold a float, such as the fog start,
    // arrive already packed by the caller and must not be converted on the way.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return m_inner->SetRenderState(state, value); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return m_inner->GetRenderState(state, value); }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override { return m_inner->GetTexture(stage, texture); }
    // A null texture is passed on like any other and clears the stage, which is how callers unbind
    // one.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { return m_inner->SetTexture(stage, texture); }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override { return m_inner->GetTextureStageState(stage, type, value); }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override { return m_inner->SetTextureStageState(stage, type, value); }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override { return m_inner->GetSamplerState(sampler, type, value); }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override { return m_inner->SetSamplerState(sampler, type, value); }
    HRESULT SetScissorRect(const RECT* rect) override { return m_inner->SetScissorRect(rect); }
    HRESULT GetScissorRect(RECT* rect) override { return m_inner->GetScissorRect(rect); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override { return m_inner->DrawPrimitive(primitiveType, startVertex, primitiveCount); }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override { return m_inner->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount); }
    // The vertices are read from the caller's memory through the pointer given. Nothing is copied
    // here, so that memory has to stay valid for the length of the call.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override { return m_inner->DrawPrimitiveUP(primitiveType, primitiveCount, vertexStreamZeroData, vertexStreamZeroStride); }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices, UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat, const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override { return m_inner->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertices, primitiveCount, indexData, indexDataFormat, vertexStreamZeroData, vertexStreamZeroStride); }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements, IDirect3DVertexDeclaration9** decl) override { return m_inner->CreateVertexDeclaration(vertexElements, decl); }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override { return m_inner->SetVertexDeclaration(decl); }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override { return m_inner->GetVertexDeclaration(decl); }
    HRESULT SetFVF(DWORD fvf) override { return m_inner->SetFVF(fvf); }
    HRESULT GetFVF(DWORD* fvf) override { return m_inner->GetFVF(fvf); }
    // Offset and stride are both in bytes and both unsigned, so the compiler would not notice if
    // they were swapped in the forwarding call.
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes, UINT stride) override { return m_inner->SetStreamSource(streamNumber, streamData, offsetInBytes, stride); }
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes, UINT* stride) override { return m_inner->GetStreamSource(streamNumber, streamData, offsetInBytes, stride); }
    HRESULT SetStreamSourceFreq(UINT streamNumber, UINT setting) override { return m_inner->SetStreamSourceFreq(streamNumber, setting); }
    HRESULT GetStreamSourceFreq(UINT streamNumber, UINT* setting) override { return m_inner->GetStreamSourceFreq(streamNumber, setting); }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override { return m_inner->SetIndices(indexData); }
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override { return m_inner->GetIndices(indexData); }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override { return m_inner->CreateVertexShader(function, shader); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { return m_inner->SetVertexShader(shader); }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override { return m_inner->GetVertexShader(shader); }
    // The count is in registers of four floats, not in floats: a count of 2 reads 8 floats from
    // constantData. It is passed on without checking that the array is long enough.
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override { return m_inner->SetVertexShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override { return m_inner->GetVertexShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override { return m_inner->SetVertexShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT GetVertexShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override { return m_inner->GetVertexShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override { return m_inner->SetVertexShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT GetVertexShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override { return m_inner->GetVertexShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override { return m_inner->CreatePixelShader(function, shader); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return m_inner->SetPixelShader(shader); }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override { return m_inner->GetPixelShader(shader); }
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override { return m_inner->SetPixelShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override { return m_inner->GetPixelShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT SetPixelShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override { return m_inner->SetPixelShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override { return m_inner->GetPixelShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override { return m_inner->SetPixelShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT GetPixelShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override { return m_inner->GetPixelShaderConstantB(startRegister, constantData, boolCount); }
    // A null query pointer is Direct3D's way to ask whether a type is supported, so the pointer is
    // passed on untested and the back end gives the answer.
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override { return m_inner->CreateQuery(type, query); }

protected:
    // Declared again to keep the destructor protected in this class too; one generated by the
    // compiler would be public and allow a direct delete.
    ~ForwardingDevice() override = default;
};

// The wrapper around the Direct3D object, built on the same counting as the device wrapper. Its
// overrides are questions about adapters, modes and formats, and the back end answers them.
// CreateDevice is not among them, so it is left to a derived class, which is the place to put a
// ForwardingDevice around the device the back end makes. Without that step the caller would hold a
// bare inner device.
class ForwardingDirect3D : public Forwarding<IDirect3D9>
{
public:
    using Forwarding::Forwarding;
    UINT GetAdapterCount() override { return m_inner->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override { return m_inner->GetAdapterIdentifier(adapter, flags, identifier); }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override { return m_inner->GetAdapterModeCount(adapter, format); }
    // The mode index counts within one format, so it has to stay below what GetAdapterModeCount
    // returns for that same format. Both calls go to the same inner object, which keeps count and
    // list in agreement.
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override { return m_inner->EnumAdapterModes(adapter, format, mode, displayMode); }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override { return m_inner->GetAdapterDisplayMode(adapter, mode); }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) override { return m_inner->CheckDeviceType(adapter, devType, adapterFormat, backBufferFormat, windowed); }
    // The answer describes the inner back end, so a format accepted here is one that the device
    // made by it is expected to take.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override { return m_inner->CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, resourceType, checkFormat); }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override { return m_inner->CheckDeviceMultiSampleType(adapter, deviceType, surfaceFormat, windowed, multiSampleType, qualityLevels); }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override { return m_inner->CheckDepthStencilMatch(adapter, deviceType, adapterFormat, renderTargetFormat, depthStencilFormat); }
    // Asks about an adapter before a device exists, so it takes the adapter and device type that
    // the device's own GetDeviceCaps does not need.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override { return m_inner->GetDeviceCaps(adapter, deviceType, caps); }

protected:
    // Protected for the same reason as in the device wrapper: Release is the only way for outside
    // code to end the object.
    ~ForwardingDirect3D() override = default;
};
