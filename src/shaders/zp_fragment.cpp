// The fragment classes of the fragment-shader library: the fragment names
// each adds for a case and the constants each sets for a draw, and the
// registrar list that makes their instances.

#include "shaders/zp_fragment.h"

#include "Headers/zp_geometry_node_record.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_xshader_manager.h"

namespace {

// Supplies the fragment names and shader constants for the vertex programs that compositions link.
// Static registrars chain themselves into a list through Head() at program start, and CreateAll
// later makes one shared instance for each. A composition finds an instance by GetId, runs
// Configure and then AddFragmentNames to get the names to link, and calls SetConstants before a
// draw. Owner must point at the drawing composition by then, because the skinned transform asks it
// for the linked program.
ZPFragmentRegistrar*& Head()
{
    // Already null when the first registrar constructor runs, whichever source file that registrar
    // is in, so linking does not depend on the order in which files are initialised.
    static ZPFragmentRegistrar* head = nullptr;
    return head;
}

void SetVector(const char* name, float x, float y, float z, float w)
{
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Vector(x, y, z, w));
}

void SetTransposed(const char* name, const Matrix4& matrix)
{
    // MatrixTranspose works in place, so a copy is turned and the caller's matrix stays as it was.
    Matrix4 transposed = matrix;
    MatrixTranspose(transposed);
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Matrix(transposed));
}

// Multiplied anew on each call from the current view and projection, so both must be set before
// the constants are.
Matrix4 ViewProjection() { return MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix()); }

// The lights a draw record names, in list order.
std::vector<ZPLight*> RecordLights(GeometryNodeRecord* object)
{
    std::vector<ZPLight*> lights;
    if (!object || !g_kernel)
        return lights;
    // Null ids, ids of objects that are gone and objects that are no ZPLight are skipped without
    // leaving a gap: null, light A, dead id, light B gives A, B. CountLights in the manager
    // filters the same way; keep the two in step, or the program's light counts and the constants
    // set here will disagree. The pointers are borrowed for the call.
    for (const ZPUID& id : object->lightsA)
        if (!id.IsNull() && g_kernel->IsObjectValid(id))
            if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
                lights.push_back(light);
    return lights;
}

// A fragment class of one HLSL fragment and the fixed answers of its table
// row.
template <int32_t Id, bool P6, bool P7, bool P8, bool P9>
class TableFragment : public ZPFragment
{
public:
    // Keeps the two pointers without copying the text, so they must outlive the instance; the
    // classes here pass string literals.
    TableFragment(const char* name, const char* fragment, bool needsNormal)
        : m_name(name), m_fragment(fragment), m_needsNormal(needsNormal)
    {
    }
    int32_t GetId() override { return Id; }
    const char* GetName() override { return m_name; }
    void Configure(ZPFragmentRequirements& requirements) override
    {
        // Raises the flag and never clears it, so a fragment that needs no normal cannot undo the
        // wish of another in the same composition.
        if (m_needsNormal)
            requirements.NeedsNormal = 1;
    }
    void AddFragmentNames(CDynamicArray<CString>& names, const ZPFragmentRequirements&) override
    {
        // One name whatever the case is: the weights and light counts make no difference to these
        // classes.
        names.Add(CString(m_fragment));
    }
    bool Property6() override { return P6; }
    bool Property7() override { return P7; }
    bool Property8() override { return P8; }
    bool Property9() override { return P9; }

private:
    const char* m_name;
    const char* m_fragment;
    bool m_needsNormal;
};

// The one class here whose fragment changes with the bone weights. It feeds a rigid part one world
// matrix and a skinned part the bone palette.
class TransformFragment : public ZPFragment
{
public:
    int32_t GetId() override { return 1000; }
    const char* GetName() override { return "Transform"; }
    void AddFragmentNames(CDynamicArray<CString>& names, const ZPFragmentRequirements& requirements) override
    {
        AddTransformNames(names, requirements);
    }
    void SetConstants(const ZPFragmentRequirements& requirements, ZPMeshPart*, GeometryNodeRecord*) override
    {
        // Weights is the case Apply picked, not the raw count of the part: a part with one weight
        // and a palette of one bone arrives here as 0 and takes the world matrix.
        if (requirements.Weights == 0)
        {
            SetTransposed("mWorldTranspose", g_graphics->GetWorldMatrix());
            return;
        }
        // The palette of the xshader manager, stored transposed, three rows a
        // bone, when the program of the case takes one.
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(g_graphics->GetXShaderManager());
        // The palette's register belongs to a linked program, which is reached only through Owner;
        // Apply sets it just before this call.
        if (!Owner || !manager)
            return;
        // Must give the index Apply draws with. It does, because Apply writes the picked case back
        // into the requirements: 2 weights, 1 directional and 3 point lights give 2 * 15 + 1 * 5 +
        // 3 = 38 in both places.
        const int32_t index =
            FragmentProgramIndex(requirements.Weights, requirements.DirLights, requirements.PointLights);
        // Asked of the program of this case, as each case is linked from its own names. A negative
        // register means that program takes no palette, and nothing is uploaded.
        const int32_t base = ZP_SHADER_LIBRARY::GetConstantRegister(Owner->Program(index), "mWorldArrayTranspose");
        IDirect3DDevice9* device = g_graphics->GetDevice();
        if (base < 0 || !device)
            return;
        const CDynamicArray<Matrix4>& bones = *manager->GetBoneMatrices();
        for (uint32_t i = 0; i < bones.GetCount(); ++i)
        {
            // A copy again, so the manager's palette is not turned in place and stays right for
            // the next part drawn with it.
            Matrix4 transposed = bones[i];
            MatrixTranspose(transposed);
            // Three registers are enough for an affine bone, whose fourth transposed row is always
            // 0 0 0 1. With base 10, bone 0 fills registers 10 to 12 and bone 5 starts at 10 + 3 *
            // 5 = 25.
            device->SetVertexShaderConstantF(UINT(base + 3 * int32_t(i)), transposed.m, 3);
        }
    }
    // Property6 and Property8 are the reverse of the ZPFragment defaults; Property7 stays true and
    // Property9 false.
    bool Property6() override { return false; }
    bool Property8() override { return true; }
};

class GlobalAmbientFragment : public TableFragment<1001, true, true, false, false>
{
public:
    GlobalAmbientFragment() : TableFragment("Global Ambient", "fsh_light_globalambient", false) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord*) override
    {
        // The colour is packed with alpha in the top byte, then red, green and blue. 0x80FF4000
        // becomes red 1.0, green 64 / 255 = 0.251, blue 0 and alpha 128 / 255 = 0.502.
        const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
        SetVector("vGlobalAmbientColor", float((packed >> 16) & 0xff) / 255.0f, float((packed >> 8) & 0xff) / 255.0f,
                  float(packed & 0xff) / 255.0f, float(packed >> 24) / 255.0f);
    }
};

// Directions go to "vLightDirDirection0".."2" and point colours to
// "vLightPointColor0".."2", which the sample fragment files read.
class LightDiffuseFragment : public ZPFragment
{
public:
    int32_t GetId() override { return 1002; }
    const char* GetName() override { return "Light Diffuse"; }
    // Makes the transform fragment of the same composition choose a variant with a normal, even
    // when it stands earlier in the list.
    void Configure(ZPFragmentRequirements& requirements) override { requirements.NeedsNormal = 1; }
    void AddFragmentNames(CDynamicArray<CString>& names, const ZPFragmentRequirements& requirements) override
    {
        // One fragment per light slot, numbered from 0 for each kind. Two directional lights and
        // one point light add fsh_light_dir_diffuse0, fsh_light_dir_diffuse1 and
        // fsh_light_point_diffuse0; a case without lights adds nothing.
        for (int32_t d = 0; d < requirements.DirLights; ++d)
            names.Add(FormatCString("fsh_light_dir_diffuse%d", d));
        for (int32_t p = 0; p < requirements.PointLights; ++p)
            names.Add(FormatCString("fsh_light_point_diffuse%d", p));
    }
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord* object) override
    {
        // Each kind has its own counter, so the numbers match the fragment names however the kinds
        // are mixed in the record: point, directional, point fills point slots 0 and 1 and
        // directional slot 0.
        int32_t d = 0;
        int32_t p = 0;
        for (ZPLight* light : RecordLights(object))
        {
            const D3DLIGHT9& l = light->light;
            if (l.Type == D3DLIGHT_DIRECTIONAL && d < 3)
            {
                SetVector(FormatCString("vLightDirColor%d", d).GetText(), l.Diffuse.r, l.Diffuse.g, l.Diffuse.b,
                          l.Diffuse.a);
                SetVector(FormatCString("vLightDirAmbient%d", d).GetText(), l.Ambient.r, l.Ambient.g, l.Ambient.b,
                          l.Ambient.a);
                // The vector comes from the light's Position, not its Direction, with the signs
                // flipped and no normalising: Position (0, 2, 0) is sent as (0, -2, 0).
                SetVector(FormatCString("vLightDirDirection%d", d).GetText(), -l.Position.x, -l.Position.y,
                          -l.Position.z, 1.0f);
                ++d;
            }
            else if (l.Type == D3DLIGHT_POINT && p < 3)
            {
                SetVector(FormatCString("vLightPointAmbient%d", p).GetText(), l.Ambient.r, l.Ambient.g, l.Ambient.b,
                          l.Ambient.a);
                // The constant, linear and quadratic factors of the Direct3D falloff 1 / (a0 + a1
                // * d + a2 * d * d), in x, y and z.
                SetVector(FormatCString("vLightPointAttenuation%d", p).GetText(), l.Attenuation0, l.Attenuation1,
                          l.Attenuation2, 0.0f);
                SetVector(FormatCString("vLightPointPos%d", p).GetText(), l.Position.x, l.Position.y, l.Position.z,
                          1.0f);
                SetVector(FormatCString("vLightPointColor%d", p).GetText(), l.Diffuse.r, l.Diffuse.g, l.Diffuse.b,
                          l.Diffuse.a);
                ++p;
            }
        }
    }
};

// One of four classes that send mViewProjTranspose, with 1008, 1009 and 1010. The same four answer
// true to Property9 and false to Property7.
class FinalFragment : public TableFragment<1003, true, false, false, true>
{
public:
    FinalFragment() : TableFragment("Final", "fsh_final", false) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord*) override
    {
        SetTransposed("mViewProjTranspose", ViewProjection());
    }
};

// Asks for a normal, so the transform it is linked with becomes the fsh_transform_normal variant,
// or the tangent frame one if that is wanted too.
class AlphaByNormalFragment : public TableFragment<1006, true, true, false, false>
{
public:
    AlphaByNormalFragment() : TableFragment("Alpha by Normal", "fsh_alphabynormal", true) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord*) override
    {
        SetTransposed("mViewTranspose", g_graphics->GetViewMatrix());
    }
};

class AlphaTransparentFragment : public TableFragment<1007, true, true, false, false>
{
public:
    AlphaTransparentFragment() : TableFragment("Alpha Transparent", "fsh_alphatransparent", false) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord* object) override
    {
        // Only x carries a value, taken from the record for each draw; without a record it is 1.
        SetVector("vTransparent", object ? object->value : 1.0f, 0.0f, 0.0f, 0.0f);
    }
};

class ToShadowMapFragment : public TableFragment<1008, true, false, false, true>
{
public:
    ToShadowMapFragment() : TableFragment("To ShadowMap", "fsh_toshadowmap", true) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord* object) override
    {
        SetTransposed("mViewProjTranspose", ViewProjection());
        // The same constant, from the same field, as AlphaTransparentFragment sets, so a
        // composition holding both classes writes one value twice.
        SetVector("vTransparent", object ? object->value : 1.0f, 0.0f, 0.0f, 0.0f);
    }
};

class ShadowMapFragment : public TableFragment<1009, true, false, false, true>
{
public:
    ShadowMapFragment() : TableFragment("ShadowMap", "fsh_shadowmap", false) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord*) override
    {
        SetTransposed("mViewProjTranspose", ViewProjection());
    }
};

// Differs from FinalFragment in its fragment, in asking for a normal and in sending the view
// matrix as well as the combined one.
class FinalDeathFragment : public TableFragment<1010, true, false, false, true>
{
public:
    FinalDeathFragment() : TableFragment("Final Death", "fsh_finaldeath", true) {}
    void SetConstants(const ZPFragmentRequirements&, ZPMeshPart*, GeometryNodeRecord*) override
    {
        SetTransposed("mViewProjTranspose", ViewProjection());
        SetTransposed("mViewTranspose", g_graphics->GetViewMatrix());
    }
};

// Gives each class a plain function that fits ZPFragmentRegistrar::Factory. The registrar owns the
// result, and DestroyAll deletes it through the virtual destructor of ZPFragment.
template <class T>
ZPFragment* Make()
{
    return new T();
}

// Base of the classes that have only a table row. They inherit the empty SetConstants of
// ZPFragment, so they add a name to the program and send nothing at a draw.
template <int32_t Id, bool P6, bool P7, bool P8, bool P9>
struct Plain : TableFragment<Id, P6, P7, P8, P9>
{
    using TableFragment<Id, P6, P7, P8, P9>::TableFragment;
};

struct Diffuse2X : Plain<1004, true, true, false, false>
{
    Diffuse2X() : Plain("Diffuse 2X", "fsh_diffuse2x", false) {}
};
struct DiffuseOne : Plain<1005, true, true, false, false>
{
    DiffuseOne() : Plain("Diffuse One", "fsh_diffuseone", false) {}
};
struct UvFragment : Plain<1011, true, true, false, false>
{
    UvFragment() : Plain("Uv", "fsh_uv", false) {}
};
struct UvTransformFragment : Plain<1012, true, true, false, false>
{
    UvTransformFragment() : Plain("Uv Transform", "fsh_uv_transform", false) {}
};
// The id is what a ".fr" file refers to, so it must stay fixed once files use it. No class here
// answers to 1013, and Build passes over an id that no instance has.
struct PlanarUvFragment : Plain<1014, true, true, false, false>
{
    PlanarUvFragment() : Plain("PLanar Uv", "fsh_planaruv", false) {}
};

// In reverse: each registrar goes to the head, so the list runs 1000 first.
ZPFragmentRegistrar s_planarUv(Make<PlanarUvFragment>);
// C++ initialises the statics of one file in the order they are written, which makes the list
// order dependable. It decides only between classes with the same id, where Build takes the one
// nearer the head.
ZPFragmentRegistrar s_uvTransform(Make<UvTransformFragment>);
ZPFragmentRegistrar s_uv(Make<UvFragment>);
ZPFragmentRegistrar s_finalDeath(Make<FinalDeathFragment>);
ZPFragmentRegistrar s_shadowMap(Make<ShadowMapFragment>);
ZPFragmentRegistrar s_toShadowMap(Make<ToShadowMapFragment>);
ZPFragmentRegistrar s_alphaTransparent(Make<AlphaTransparentFragment>);
ZPFragmentRegistrar s_alphaByNormal(Make<AlphaByNormalFragment>);
ZPFragmentRegistrar s_diffuseOne(Make<DiffuseOne>);
ZPFragmentRegistrar s_diffuse2x(Make<Diffuse2X>);
ZPFragmentRegistrar s_final(Make<FinalFragment>);
ZPFragmentRegistrar s_lightDiffuse(Make<LightDiffuseFragment>);
ZPFragmentRegistrar s_globalAmbient(Make<GlobalAmbientFragment>);
ZPFragmentRegistrar s_transform(Make<TransformFragment>);

} // namespace

// m_next takes the old head before the body replaces it, so registering A and then B leaves B, A,
// null. Nothing unlinks a registrar, so it has to live as long as the list is used.
ZPFragmentRegistrar::ZPFragmentRegistrar(Factory create) : m_create(create), m_next(Head())
{
    Head() = this;
}

ZPFragmentRegistrar* ZPFragmentRegistrar::First() { return Head(); }

namespace {
// Managers holding the instances: two services may live at once.
int32_t s_instanceUsers = 0;
} // namespace

void ZPFragmentRegistrar::CreateAll()
{
    // Counts each caller, even one that finds all instances made, so that every CreateAll can be
    // paired with one DestroyAll.
    ++s_instanceUsers;
    // An existing instance is kept, so a second manager shares the objects of the first, their
    // Owner field included.
    for (ZPFragmentRegistrar* r = Head(); r; r = r->m_next)
        if (!r->m_instance && r->m_create)
            r->m_instance = r->m_create();
}

void ZPFragmentRegistrar::DestroyAll()
{
    // With two users the first call lowers the count to 1 and returns; the second reaches 0 and
    // goes on to delete. The test above 0 keeps the count from turning negative on an extra call.
    if (s_instanceUsers > 0 && --s_instanceUsers > 0)
        return;
    for (ZPFragmentRegistrar* r = Head(); r; r = r->m_next)
    {
        // Setting the pointer to null lets a later CreateAll make the instance again. Compositions
        // hold these pointers in Fragments, so they must be gone before the last user gets here.
        delete r->m_instance;
        r->m_instance = nullptr;
    }
}

void AddTransformNames(CDynamicArray<CString>& names, const ZPFragmentRequirements& requirements)
{
    if (requirements.Weights < 0 || requirements.Weights > 4)
        return;
    // The tangent frame wins when both flags are set, so a request for a normal alone never takes
    // it away.
    const char* base = requirements.NeedsTangentFrame ? "fsh_transform_ntb"
                       : requirements.NeedsNormal     ? "fsh_transform_normal"
                                                      : "fsh_transform";
    // The rigid variant has no suffix: with a normal wanted, 0 weights gives fsh_transform_normal
    // and 3 weights gives fsh_transform_normal_b3.
    if (requirements.Weights == 0)
        names.Add(CString(base));
    else
        names.Add(FormatCString("%s_b%d", base, requirements.Weights));
}
