// The materials of placed hex objects: the shader, the two material flag
// bytes the model shaders "HexModel" and "HexShader" read, and the paint
// set's textures, set on every mesh of a cell's scene group from its
// attributes; and the "hex" ground parts of those objects, drawn with the
// land's own texture by the hex-node shader.

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"

#include <cstdio>

namespace {

// Scene-object kind of a mesh object, and its shadow-caster flag.
constexpr uint32_t kMeshObjectKind = 3;
constexpr uint32_t kShadowCasterFlag = 0x100000;
constexpr const char* kHexNodeShader = "system\\xshader\\hex_nodes.xshader";
constexpr const char* kSliceShader = "system\\xshader\\dif_light_transparent.xshader";

ZPMesh* AsMesh(ZPIGObject* object)
{
    if (!object || object->uid.kind != kMeshObjectKind)
        return nullptr;
    return dynamic_cast<ZPMesh*>(object);
}

// The live meshes below an object, depth first, children in order.
void CollectMeshes(ZPIGObject* object, int depth, std::vector<ZPMesh*>& out)
{
    // The starting object itself is not collected, and a dead child arrives as null and ends here.
    // The depth limit bounds the recursion.
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
    {
        ZPIGObject* child = ZPIGObject::FromUid(object->children[i]);
        if (ZPMesh* mesh = AsMesh(child))
            out.push_back(mesh);
        CollectMeshes(child, depth + 1, out);
    }
}

bool HasAttribute(ZP_ATTRIBUTES& a, const char* name)
{
    return a.Find(name) >= 0;
}

// An absent attribute counts as zero here, whereas HasAttribute accepts one that is present with
// the value 0.
bool NonZero(ZP_ATTRIBUTES& a, const char* name)
{
    return a.Find(name) >= 0 && a.GetInt(name) != 0;
}

// The bytes set for this mesh so far.
HexMaterialParams MaterialOf(ZPMesh& mesh)
{
    return GetHexMaterial(&mesh.GetMeshRecord());
}

int32_t MeshTextureCount(ZPMesh& mesh)
{
    // The reference starts at -1, so a mesh that fills in nothing counts as having 0 textures, as
    // it does without g_geometry or a resource.
    int32_t ref[2] = {-1, -1};
    mesh.GetMeshRef(ref);
    ZPMeshResource* resource = g_geometry && ref[0] >= 0 ? g_geometry->GetMeshResource(ref) : nullptr;
    return resource ? resource->GetTextureCount() : 0;
}

} // namespace

GENERAL_TEXTURE* ZPHexmap::GetPaintSetTexture(int32_t paintSet, bool bump)
{
    if (paintSet < 0 || uint32_t(paintSet) >= HEX_PAINT_SET_COUNT)
        return nullptr;
    // The textures load on the first request that finds a graphics object; before that the stored
    // pointer is returned as it is, so callers must expect null.
    if (!paintSetTexturesLoaded && g_graphics)
        LoadPaintSetTextures();
    return bump ? paintSetBumpTextures[paintSet] : paintSetTextures[paintSet];
}

// Gives the land's look to the meshes marked "hex" below the cell's placed object. It belongs
// after SetupObjectMaterials, which sets a main shader on every mesh without "ignore_shader" and
// would replace the hex-node shader.
void ZPHexmap::ApplyHexNodeMaterial(uint32_t cell)
{
    if (!IsInside(cell))
        return;
    ZPIGObject* placed = ZPIGObject::FromUid(cells[cell].modelObject);
    const int32_t paintSet = cells[cell].paintSet;
    GENERAL_TEXTURE* texture = placed ? GetPaintSetTexture(paintSet, false) : nullptr;
    if (!texture)
        return;
    GENERAL_TEXTURE* bump = GetPaintSetTexture(paintSet, true);
    // The paint set is known to be in range here, since GetPaintSetTexture gives null otherwise
    // and the method has then returned; this indexing relies on it.
    const bool alphaMask = config.paintSets[uint32_t(paintSet)].shaderFlag != 0;
    std::vector<ZPMesh*> meshes;
    CollectMeshes(placed, 0, meshes);
    for (ZPMesh* mesh : meshes)
    {
        if (!HasAttribute(mesh->attributes, "hex"))
            continue;
        const GeometryNodeRecord* record = &mesh->GetMeshRecord();
        HexMaterialParams m = MaterialOf(*mesh);
        m.paintSetTexture = texture->GetId();
        m.bumpTexture = bump ? bump->GetId() : ZPUID();
        m.map = uid;
        // Both bits are cleared before they are set, so a repeated call drops one that no longer
        // applies; the other bits keep their stored values.
        m.first = uint8_t((m.first & ~(HEXMAT_TILES_ALPHA_MASK | HEXMAT_LIGHTMAP)) |
                          (alphaMask ? HEXMAT_TILES_ALPHA_MASK : 0) |
                          (HasAttribute(mesh->attributes, "lightmap") ? HEXMAT_LIGHTMAP : 0));
        SetHexMaterial(record, m);
        mesh->SetMainXShader(kHexNodeShader);
    }
}

// Two steps that may touch different trees: the full setup runs on the given object, then the
// paint set's texture goes to the meshes below the cell's modelObject.
void ZPHexmap::SetupHexObjectMaterials(const ZPUID& object, bool underground, uint32_t cell)
{
    SetupObjectMaterials(ZPIGObject::FromUid(object), underground, 0);
    // Every mesh of the cell's object takes the land's texture.
    ZPIGObject* placed = IsInside(cell) ? ZPIGObject::FromUid(cells[cell].modelObject) : nullptr;
    GENERAL_TEXTURE* texture = placed ? GetPaintSetTexture(cells[cell].paintSet, false) : nullptr;
    if (!texture)
        return;
    std::vector<ZPMesh*> meshes;
    CollectMeshes(placed, 0, meshes);
    for (ZPMesh* mesh : meshes)
    {
        // Reading the stored parameters back keeps the flags set so far; only the texture id
        // changes.
        HexMaterialParams m = MaterialOf(*mesh);
        m.paintSetTexture = texture->GetId();
        SetHexMaterial(&mesh->GetMeshRecord(), m);
    }
}

// Material parameters are looked up by the address of the mesh record, so this has to run while
// the object and its children still exist.
void ZPHexmap::ForgetObjectMaterials(ZPIGObject* object)
{
    std::vector<ZPMesh*> meshes;
    CollectMeshes(object, 0, meshes);
    if (ZPMesh* self = AsMesh(object))
        meshes.push_back(self);
    for (ZPMesh* mesh : meshes)
        ClearHexMaterial(&mesh->GetMeshRecord());
}

// Walks the object and its descendants, rebuilding each mesh's flag bytes and shaders from its
// attributes. The underground argument passes down unchanged; an "underground" attribute marks its
// own mesh only.
void ZPHexmap::SetupObjectMaterials(ZPIGObject* object, bool underground, int depth)
{
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    if (ZPMesh* mesh = AsMesh(object))
    {
        ZP_ATTRIBUTES& a = mesh->attributes;
        const GeometryNodeRecord* record = &mesh->GetMeshRecord();
        HexMaterialParams m = MaterialOf(*mesh);
        m.map = uid;
        // These bits survive a repeated setup; the rest of the first byte is worked out anew from
        // the conditions below.
        m.first &= 0x01 | HEXMAT_HIDDEN | HEXMAT_TILES_ALPHA_MASK;
        m.second &= uint8_t(~(HEXMAT2_NO_LIGHT | HEXMAT2_UNDERGROUND));
        if (HasAttribute(a, "dlighting") && a.GetInt("dlighting") == 0)
            m.second |= HEXMAT2_NO_LIGHT;
        if (underground || HasAttribute(a, "underground"))
            m.second |= HEXMAT2_UNDERGROUND;
        if (MeshTextureCount(*mesh) > 1)
            m.first |= HEXMAT_LIGHTMAP;
        if (HasAttribute(a, "sm_alpha_mask"))
            m.first |= HEXMAT_SHADOW_RECEIVER | HEXMAT_ALPHA_MASK;
        if (g_hexmapSettings.ForceSelfShadows != 0)
            m.first |= HEXMAT_SHADOW_RECEIVER;
        // Comes last so that the attribute overrides both sources above: with ForceSelfShadows at
        // 1 and "shadow_receiver" at 0 the receiver bit ends clear.
        if (HasAttribute(a, "shadow_receiver"))
            m.first = uint8_t(a.GetInt("shadow_receiver") != 0 ? m.first | HEXMAT_SHADOW_RECEIVER
                                                               : m.first & ~HEXMAT_SHADOW_RECEIVER);
        if (NonZero(a, "alpha"))
        {
            m.first |= HEXMAT_ALPHA_BLEND;
            mesh->SetForceTransparent(true);
        }
        if (NonZero(a, "alpha_test"))
            m.first |= HEXMAT_ALPHA_TEST;
        const struct
        {
            const char* name;
            uint8_t bit;
        } lights[] = {{"self_illumination", HEXMAT2_SELF_ILLUMINATION},
                      {"specular", HEXMAT2_SPECULAR},
                      {"reflection", HEXMAT2_REFLECTION}};
        // Presence decides, not the value: "specular" at 0 still sets its bit, and a missing
        // attribute clears it.
        for (const auto& l : lights)
            m.second = uint8_t(HasAttribute(a, l.name) ? m.second | l.bit : m.second & ~l.bit);
        // The mesh's own material learns the light bits and loads what they
        // need.
        if (m.second & (HEXMAT2_SELF_ILLUMINATION | HEXMAT2_SPECULAR | HEXMAT2_REFLECTION))
            mesh->TellMaterialFlags(m.second);
        bool scrolls = false;
        for (int32_t channel = 0; channel < 4; ++channel)
            scrolls = scrolls || mesh->IsAnimateUV(channel);
        m.second = uint8_t(scrolls ? m.second | HEXMAT2_SCROLL_UV : m.second & ~HEXMAT2_SCROLL_UV);
        // The shader: the model's, a hill's, or the scene's own; the last
        // that applies wins.
        CString shader("System\\XShader\\HexMapModel");
        if (NonZero(a, "hill"))
            shader = "System\\XShader\\hill";
        if (NonZero(a, "hill_sm"))
            shader = "System\\XShader\\hill_sm";
        // Goes by presence and beats both hill shaders: a value of "ice" gives
        // "System\XShader\HexmapObj_ice.xshader" once the ending is added.
        if (HasAttribute(a, "scene_shader"))
            shader = CString("System\\XShader\\HexmapObj_") + a.GetString("scene_shader");
        shader += ".xshader";
        const bool ignore = HasAttribute(a, "ignore_shader");
        mesh->ClearFlags(kShadowCasterFlag, false);
        if (NonZero(a, "shadow_caster"))
            mesh->SetFlags(kShadowCasterFlag, false);
        if (HasAttribute(a, "inshadow_shader"))
        {
            char name[512];
            std::snprintf(name, sizeof name, "System\\XShader\\%s.xshader", a.GetString("inshadow_shader"));
            mesh->SetAuxXShader(name);
        }
        // Until here m is only a local copy; it is stored before the main shader is set and the
        // shaders are rebuilt.
        SetHexMaterial(record, m);
        if (!HasAttribute(a, "transparent_slice"))
        {
            if (!ignore)
                mesh->SetMainXShader(shader.GetText());
            mesh->RebuildShaders(false);
        }
        else
        {
            // Drawn in slices among the transparent objects.
            mesh->SetForceTransparent(true);
            mesh->RebuildShaders(false);
            // Here the main shader is set after the rebuild, the reverse of the branch above, and
            // the slice shader takes the place of the name chosen earlier.
            if (!ignore)
                mesh->SetMainXShader(kSliceShader);
        }
    }
    // Children are visited even when the object is no mesh, so meshes inside plain groups are
    // reached too.
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        SetupObjectMaterials(ZPIGObject::FromUid(object->children[i]), underground, depth + 1);
}
