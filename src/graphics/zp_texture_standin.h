#pragma once
// Stand-in for the texture objects until the texture manager is built: a
// named, reference-counted holder of a Direct3D texture. The graphics service
// keeps its cursor, logo and environment-map textures in them.

#include "kernel/zp_string.h"

#include <cstdint>

class IDirect3DBaseTexture9;

class GENERAL_TEXTURE
{
public:
    // Takes over one reference of the Direct3D texture (may be null).
    GENERAL_TEXTURE(const char* name, IDirect3DBaseTexture9* texture);
    GENERAL_TEXTURE(const GENERAL_TEXTURE&) = delete;
    GENERAL_TEXTURE& operator=(const GENERAL_TEXTURE&) = delete;

    const char* GetName() const { return m_name.GetText(); }
    IDirect3DBaseTexture9* GetD3DTexture() const { return m_texture; }
    // Makes the Direct3D texture again after a device loss; nothing to make
    // for a texture without a file.
    virtual void EnsureLoaded() {}
    void AddRef() { ++m_refs; }
    // Destroys the object when the last reference goes.
    void Release();
    int32_t GetRefCount() const { return m_refs; }

protected:
    virtual ~GENERAL_TEXTURE();

private:
    CString m_name;
    IDirect3DBaseTexture9* m_texture;
    int32_t m_refs = 1;
};
