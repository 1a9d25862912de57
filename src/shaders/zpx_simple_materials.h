/*
 * Declares a family of materials driven through the virtual calls of ZPXShaderClass: Init prepares
 * an object, Render receives a mesh part with its geometry record, and SetParams takes attributes
 * in the classes that override it. Each class passes its name and description to NamedMaterial, so
 * both are set before the rest of the object is built. The classes that hold ShaderProgram
 * pointers also override Release. Pointers start null and fragment indices at -1, so an object has
 * defined contents before Init runs.
 */
#pragma once
// The small material classes: each draws a mesh part with one technique and
// a few shaders, or hands it to the xshader manager.

#include "Headers/zpx_shaderclass.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <vector>

class IDirect3DDevice9;
class IDirect3DVertexDeclaration9;
class ShaderProgram;
class ZPMeshPart;
class ZPFragmentComposition;
class ZP_XSHADER_MANAGER;
struct ZPXShaderParams;

// A material class known by its name and description.
class NamedMaterial : public ZPXShaderClass
{
public:
    // Both arguments have the same type, so swapping them compiles without a word: the name comes
    // first, the description second.
    NamedMaterial(const char* className, const char* text)
    {
        SetName(className);
        SetDescription(text);
    }
};

class ZPXShaderTdif : public NamedMaterial
{
public:
    ZPXShaderTdif();
    ~ZPXShaderTdif() override;
    bool Init() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    void SetParams(ZP_ATTRIBUTES* attributes) override;

private:
    IDirect3DDevice9* m_device = nullptr;
    // This class overrides its destructor but not Release, so a Release call reaches the base
    // version, which has no access to this private member.
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
};

class ZPXShaderDifract : public NamedMaterial
{
public:
    ZPXShaderDifract();
    ~ZPXShaderDifract() override;
    bool Init() override;
    void Release() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    void SetParams(ZP_ATTRIBUTES* attributes) override;
    // The distortion post effect the material draws for; without one, with
    // glow post-processing on, nothing is drawn.
    static void* ActiveDifractEffect();

private:
    void BindDistortionTextures(ZPMeshPart* part);
    IDirect3DDevice9* m_device = nullptr;
    // The four programs start null, so code that runs before Init, or after it failed to load one,
    // can test for that.
    ShaderProgram* m_vertex = nullptr;
    ShaderProgram* m_normal = nullptr;
    ShaderProgram* m_tex = nullptr;
    ShaderProgram* m_normalColor = nullptr;
};

class ZPXShaderAlphaByNormal : public NamedMaterial
{
public:
    ZPXShaderAlphaByNormal();
    ~ZPXShaderAlphaByNormal() override;
    bool Init() override;
    void Release() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;

private:
    ShaderProgram* m_vertex = nullptr;
};

class ZPXShaderBlock : public NamedMaterial
{
public:
    ZPXShaderBlock();
    ~ZPXShaderBlock() override;
    bool Init() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    void SetParams(ZP_ATTRIBUTES* attributes) override;

    struct CacheEntry
    {
        ZPUID id;
        CString name;
    };
    // Hands out the live vector, not a copy: iterators and element references into it stop being
    // valid when m_cache grows, and the reference dies with the material.
    const std::vector<CacheEntry>& GetCache() const { return m_cache; }

private:
    void BeginWithBones(ZP_XSHADER_MANAGER& manager, const ZPUID& id, ZPXShaderParams& params, ZPMeshPart* part,
                        GeometryNodeRecord* record);

    std::vector<Matrix4> m_palette;
    IDirect3DDevice9* m_device = nullptr;
    CString m_lastName;
    std::vector<CacheEntry> m_cache;
};

class ZPXShaderFragment : public NamedMaterial
{
public:
    ZPXShaderFragment() : NamedMaterial("xshader_fragment", "xshader for fragments shader") {}
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
};

class ZPXShaderGlowAlpha : public NamedMaterial
{
public:
    ZPXShaderGlowAlpha() : NamedMaterial("xshader_glowalpha", "xshader_glowalpha") {}
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    void SetParams(ZP_ATTRIBUTES* attributes) override;
};

class ZPXShaderDeath : public NamedMaterial
{
public:
    ZPXShaderDeath() : NamedMaterial("xshader_death", "xshader_death") {}
    bool Init() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    int32_t GetFragmentIndex() const { return m_fragment; }

private:
    // Stays -1 until an index is stored. GetFragmentIndex returns it unchecked, so a caller has to
    // expect -1.
    int32_t m_fragment = -1;
};

class ZPXShaderPlanarLm : public NamedMaterial
{
public:
    ZPXShaderPlanarLm() : NamedMaterial("xshader_planarlm", "xshader for render static object + planar light map") {}
    bool Init() override;
    void Render(ZPMeshPart* part, GeometryNodeRecord* record) override;
    int32_t GetFragmentIndex() const { return m_fragment; }

private:
    IDirect3DDevice9* m_device = nullptr;
    int32_t m_fragment = -1;
};
