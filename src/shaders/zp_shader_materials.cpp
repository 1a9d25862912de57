// The material hooks of the graphics service's XShaderManagerLink.

#include "shaders/zp_shader_materials.h"

#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_graphics.h"

#include <string>
#include <vector>

namespace {

// Connects the graphics service to the material system through plain function pointers, so the
// service handles materials, texture sets and fragments as untyped pointers. FillMaterialHooks
// installs the functions; the object CreateMaterials returns comes back as the first argument of
// the others, where Of casts it to ShaderMaterials. Nothing checks that cast, so no other pointer
// may be passed.
ShaderMaterials& Of(void* materials) { return *static_cast<ShaderMaterials*>(materials); }

void* CreateMaterials(ZP_GRAPHICS* graphics) { return new ShaderMaterials(graphics); }

void DestroyMaterials(void* materials)
{
    auto* owned = static_cast<ShaderMaterials*>(materials);
    // The registry is emptied while the texture sets and fragments still exist; the delete then
    // ends them together.
    owned->registry.Clear();
    delete owned;
}

// The default composition first: materials look compositions up when made.
bool RegisterMaterials(void* materials)
{
    Of(materials).fragments.LoadFragment("system\\fragment\\default.fr", -1);
    return Of(materials).registry.RegisterAll();
}

int32_t MaterialCount(void* materials) { return Of(materials).registry.GetCount(); }

void* FindMaterial(void* materials, const char* name) { return Of(materials).registry.Find(name); }

void* MaterialAt(void* materials, int32_t index) { return Of(materials).registry.GetAt(index); }

void ProcessMaterials(void* materials)
{
    // The purge comes before the materials are processed.
    Of(materials).textureSets.Purge();
    Of(materials).registry.ProcessAll();
}

// The names come as texts; the rewritten full names stay with the cache.
void* GetTextureSet(void* materials, const char* const* names, int32_t count, bool raw)
{
    std::vector<CString> list;
    // The count must not be negative: the cast would turn -1 into a huge size and reserve would
    // throw.
    list.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        list.emplace_back(names[i] ? names[i] : "");
    return Of(materials).textureSets.Get(list.data(), count, raw);
}

void ApplyTextureSet(void* materials, void* set)
{
    auto* textureSet = static_cast<ZPTextureSet*>(set);
    // The pointer is looked up in the cache before it is followed, so a set the cache no longer
    // holds is ignored.
    if (Of(materials).textureSets.IndexOf(textureSet) >= 0 && textureSet->IsLoaded())
        textureSet->Apply();
}

void ReleaseTextureSet(void* materials, void* set)
{
    auto* textureSet = static_cast<ZPTextureSet*>(set);
    if (Of(materials).textureSets.IndexOf(textureSet) >= 0)
        textureSet->Release();
}

void* GetFragmentShader(void* materials, const char* name)
{
    ZP_FRAGMENT_MANAGER& fragments = Of(materials).fragments;
    // LoadFragment yields an index, which Get turns into the fragment.
    return fragments.Get(fragments.LoadFragment(name, -1));
}

void* FindFragment(void* materials, const char* name)
{
    ZP_FRAGMENT_MANAGER& fragments = Of(materials).fragments;
    // Searches loaded fragments only and loads nothing, unlike GetFragmentShader; the first match
    // wins.
    for (int32_t i = 0; i < fragments.GetCount(); ++i)
        if (fragments.Get(i)->Name == name)
            return fragments.Get(i);
    return nullptr;
}

} // namespace

ShaderMaterials* GetShaderMaterials(ZP_GRAPHICS& graphics)
{
    return static_cast<ShaderMaterials*>(graphics.GetMaterials());
}

void FillMaterialHooks(XShaderManagerLink& link)
{
    link.createMaterials = CreateMaterials;
    link.destroyMaterials = DestroyMaterials;
    link.registerMaterials = RegisterMaterials;
    link.materialCount = MaterialCount;
    link.findMaterial = FindMaterial;
    link.materialAt = MaterialAt;
    link.processMaterials = ProcessMaterials;
    link.getTextureSet = GetTextureSet;
    link.applyTextureSet = ApplyTextureSet;
    link.releaseTextureSet = ReleaseTextureSet;
    link.getFragmentShader = GetFragmentShader;
    link.findFragment = FindFragment;
}
