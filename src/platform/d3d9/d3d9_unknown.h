#pragma once
// The one IUnknown base of the layer's objects, whichever back end holds
// them, and of the D3DX objects above: a thread-safe reference count, and
// QueryInterface for IUnknown, the object's own interface and the ones it
// derives from (IDirect3DResource9, IDirect3DBaseTexture9), plus any id the
// object adds through AnswersAlso. The object is freed, after OnRelease, when
// its count reaches 0 (or later, when FreeAfterRelease says it waits).

#include "platform/d3d9/d3d9.h"

#include <atomic>
#include <type_traits>

// Which interface id names an interface type.
inline const GUID& InterfaceIdOf(IDirect3DTexture9*) { return IID_IDirect3DTexture9; }
inline const GUID& InterfaceIdOf(IDirect3DCubeTexture9*) { return IID_IDirect3DCubeTexture9; }
inline const GUID& InterfaceIdOf(IDirect3DVolumeTexture9*) { return IID_IDirect3DVolumeTexture9; }
inline const GUID& InterfaceIdOf(IDirect3DSurface9*) { return IID_IDirect3DSurface9; }
inline const GUID& InterfaceIdOf(IDirect3DVolume9*) { return IID_IDirect3DVolume9; }
inline const GUID& InterfaceIdOf(IDirect3DVertexBuffer9*) { return IID_IDirect3DVertexBuffer9; }
inline const GUID& InterfaceIdOf(IDirect3DIndexBuffer9*) { return IID_IDirect3DIndexBuffer9; }
inline const GUID& InterfaceIdOf(IDirect3DVertexDeclaration9*) { return IID_IDirect3DVertexDeclaration9; }
inline const GUID& InterfaceIdOf(IDirect3DVertexShader9*) { return IID_IDirect3DVertexShader9; }
inline const GUID& InterfaceIdOf(IDirect3DPixelShader9*) { return IID_IDirect3DPixelShader9; }
inline const GUID& InterfaceIdOf(IDirect3DQuery9*) { return IID_IDirect3DQuery9; }
inline const GUID& InterfaceIdOf(IDirect3DDevice9*) { return IID_IDirect3DDevice9; }
inline const GUID& InterfaceIdOf(IDirect3D9*) { return IID_IDirect3D9; }

template <class Interface>
class D3DUnknown : public Interface
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = FindInterface(riid);
        if (*object == nullptr)
            return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0)
        {
            OnRelease();
            if (FreeAfterRelease())
                delete this;
        }
        return left;
    }
    // The count as it stands (tests and the device's Reset check read it).
    ULONG RefCount() const { return refs_.load(); }

protected:
    // Called once, just before the object is freed.
    virtual void OnRelease() {}
    // Whether the object is freed right after OnRelease; one that waits for
    // objects it counts frees itself when the last of them goes.
    virtual bool FreeAfterRelease() { return true; }
    // Ids the object answers besides those above (interfaces outside this
    // layer, such as D3DX's).
    virtual bool AnswersAlso(REFIID) const { return false; }

    void* FindInterface(REFIID riid)
    {
        if (riid == IID_IUnknown)
            return static_cast<IUnknown*>(this);
        if constexpr (std::is_base_of_v<IDirect3DResource9, Interface>)
            if (riid == IID_IDirect3DResource9)
                return static_cast<IDirect3DResource9*>(this);
        if constexpr (std::is_base_of_v<IDirect3DBaseTexture9, Interface>)
            if (riid == IID_IDirect3DBaseTexture9)
                return static_cast<IDirect3DBaseTexture9*>(this);
        if constexpr (requires(Interface* i) { InterfaceIdOf(i); })
            if (riid == InterfaceIdOf(static_cast<Interface*>(nullptr)))
                return static_cast<Interface*>(this);
        if (AnswersAlso(riid))
            return static_cast<Interface*>(this);
        return nullptr;
    }

private:
    std::atomic<ULONG> refs_{1};
};
