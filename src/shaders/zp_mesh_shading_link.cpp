// The compiled meshes' link to this library: the graphics service's xshader
// manager, its fragment table and its texture sets.

#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_mesh_shading.h"
#include "shaders/zp_shader_materials.h"
#include "shaders/zp_texture_set.h"
#include "shaders/zp_xshader_manager.h"

namespace {

// Gives the mesh code its way into the shader library through a table of function pointers. A
// static object fills the table at program start and passes its address to SetMeshShadingLink.
// Calls about xshaders and matrices go to g_xshaderManager, and those about fragments and texture
// sets go to the materials of g_graphics. Both globals are read at each call, not stored, so the
// table can be installed before the graphics service exists; until then these calls do nothing or
// give an empty result.
ShaderMaterials* Materials()
{
    return g_graphics ? GetShaderMaterials(*g_graphics) : nullptr;
}

ZPUID LoadXShader(const char* name)
{
    // A null or empty name gives the default ZPUID without asking the manager.
    return g_xshaderManager && name && name[0] ? g_xshaderManager->LoadXShader(name, nullptr) : ZPUID();
}

bool XShaderBlends(const ZPUID& id)
{
    const ZPXShader* shader = ResolveXShader(id);
    // An id that resolves to no shader counts as opaque.
    return shader && shader->Transparent;
}

void ReleaseXShader(ZPUID& id)
{
    if (g_xshaderManager)
        g_xshaderManager->ReleaseXShader(id);
}

void BeginXShader(const ZPUID& id, const ZPXShaderParams& params, GeometryNodeRecord* record)
{
    if (g_xshaderManager)
        g_xshaderManager->Begin(id, params, record);
}

void EndXShader(const ZPUID& id)
{
    if (g_xshaderManager)
        g_xshaderManager->End(id);
}

void SetObjectMatrix(const Matrix4& matrix)
{
    if (g_xshaderManager)
        g_xshaderManager->SetWorldMatrix(matrix);
}

bool GetObjectMatrix(Matrix4& out)
{
    // On false the caller's matrix is left untouched, so the result must be tested before it is
    // used.
    if (!g_xshaderManager)
        return false;
    out = *g_xshaderManager->GetWorldMatrix();
    return true;
}

void SetBoneMatrices(const Matrix4* matrices, uint32_t count)
{
    if (!g_xshaderManager)
        return;
    CDynamicArray<Matrix4> list;
    list.SetSize(count);
    // With a count of 0 the source is never read, and the manager is handed an empty list.
    for (uint32_t i = 0; i < count; ++i)
        list[i] = matrices[i];
    g_xshaderManager->SetBoneMatrices(list);
}

const Matrix4* GetDrawValues(uint32_t& count)
{
    // Cleared first, so the caller sees 0 together with the null pointer.
    count = 0;
    if (!g_xshaderManager)
        return nullptr;
    CDynamicArray<Matrix4>* bones = g_xshaderManager->GetBoneMatrices();
    count = bones->GetCount();
    // Element 0 is not touched when the list is empty. The pointer leads into the manager's own
    // array, so it holds only until that list changes.
    return count ? &(*bones)[0] : nullptr;
}

int32_t FragmentIndex(const char* name)
{
    ShaderMaterials* materials = Materials();
    // Passing -1 reuses a composition already loaded under this name, so many meshes can ask for
    // the same file and share one index. Without materials or a name the answer is 0, the default
    // composition in DrawFragment.
    return materials && name ? materials->fragments.LoadFragment(name, -1) : 0;
}

// Past the table the default composition, the first one loaded.
void DrawFragment(int32_t index, ZPMeshPart* part, GeometryNodeRecord* record)
{
    ShaderMaterials* materials = Materials();
    if (!materials)
        return;
    ZPFragmentComposition* composition = materials->fragments.Get(index);
    // Get gives null for a negative index as well as one past the end. If the table is empty,
    // index 0 is null too and nothing is drawn.
    if (!composition)
        composition = materials->fragments.Get(0);
    if (composition)
        composition->Apply(part, record, true, true);
}

void* ResolveTextureSet(const ZPUID& id)
{
    ShaderMaterials* materials = Materials();
    // The id is checked with the kernel before GetObject is called on it, since the object behind
    // a stored id may be gone.
    if (!materials || !g_kernel || id.IsNull() || !g_kernel->IsObjectValid(id))
        return nullptr;
    // Other objects register under the sets' kind too: only a set the cache
    // holds is one.
    auto* set = static_cast<ZPTextureSet*>(id.GetObject());
    return set && materials->textureSets.IndexOf(set) >= 0 ? set : nullptr;
}

int32_t TextureSetCount(void* set)
{
    // Casts back without a check, so the pointer must be one that ResolveTextureSet returned; null
    // counts as no textures.
    return set ? static_cast<ZPTextureSet*>(set)->GetTextureCount() : 0;
}

void LoadExtensionTextures(void* set)
{
    if (set)
        static_cast<ZPTextureSet*>(set)->GetExtensionTexture();
}

struct InstallMeshShadingLink
{
    InstallMeshShadingLink()
    {
        // Only the address is handed over, so the table is static and outlives this constructor.
        // The lambda fills it once, which lets it be const afterwards.
        static const MeshShadingLink link = [] {
            MeshShadingLink made;
            made.loadXShader = LoadXShader;
            made.xshaderBlends = XShaderBlends;
            made.releaseXShader = ReleaseXShader;
            made.beginXShader = BeginXShader;
            made.endXShader = EndXShader;
            made.setObjectMatrix = SetObjectMatrix;
            made.getObjectMatrix = GetObjectMatrix;
            made.setBoneMatrices = SetBoneMatrices;
            made.getDrawValues = GetDrawValues;
            made.fragmentIndex = FragmentIndex;
            made.drawFragment = DrawFragment;
            made.resolveTextureSet = ResolveTextureSet;
            made.textureSetCount = TextureSetCount;
            made.loadExtensionTextures = LoadExtensionTextures;
            return made;
        }();
        SetMeshShadingLink(&link);
    }
} s_installMeshShadingLink;

} // namespace
