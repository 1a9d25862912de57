// Drawing one object: deferral, group draws with fades, visibility, the pass
// filter, the frame stamp, follow-camera and the dispatch by type with the
// mesh route.

#include "geometry/zp_geometry.h"
#include "geometry/zp_igmesh.h"
#include "kernel/zp_cpu.h"
#include "mesh/zp_mesh_shading.h"
#include "mesh/zp_rc_mesh.h"
#include "mesh/zp_rc_mesh_splitter.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "Headers/zp_xshader_params.h"
#include "Headers/zpx_shaderclass.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Takes one object id from a draw request down to device calls. RenderObject defers the object,
// expands it into a sorted group whose members are queued one by one, or runs it through the pass
// filter and dispatches on its kind. Kind 3 goes to RenderMesh, which wraps one of several draw
// routes in the techniques the object's flags ask for. The pass is read from shared members such
// as renderingShadowMap, drawingContour and glowPass, which must be set before the call, and a
// group's fade reaches its members through the fade fields.
int32_t GhostHasShadowSetting();

namespace {

constexpr uint32_t FLAG_VISIBLE = 1u << 0;
constexpr uint32_t FLAG_FOLLOW_CAMERA = 1u << 3;
constexpr uint32_t FLAG_GLOW = 1u << 5;
constexpr uint32_t FLAG_LIGHTING = 1u << 6;
constexpr uint32_t FLAG_NO_Z_WRITE = 1u << 8;
constexpr uint32_t FLAG_FOG = 1u << 10;
constexpr uint32_t FLAG_NO_CULL = 1u << 11;
constexpr uint32_t FLAG_ALWAYS_VISIBLE = 1u << 14;
constexpr uint32_t FLAG_SPECULAR = 1u << 16;
constexpr uint32_t FLAG_NO_Z = 1u << 19;
constexpr uint32_t FLAG_CASTS_SHADOW = 1u << 20;
constexpr uint32_t FLAG_HIDDEN = 1u << 24;
constexpr uint32_t FLAG_CLOCKWISE = 1u << 28;
constexpr uint32_t FLAG_FOLLOW_CAMERA_XZ = 1u << 29;

// Groups nested deeper than this are not followed further.
constexpr int32_t kMaxGroupDepth = 64;

} // namespace

// The tests are in order of precedence: minimum mode wins over additive, and additive over alpha.
// An additive, transparent object therefore gets contour_color_add.
const char* ChooseContourXShader(bool contourMinMode, bool additive, bool alphaTest, bool transparent)
{
    if (contourMinMode)
        return "system\\xshader\\contour_color_min.xshader";
    if (additive)
        return "system\\xshader\\contour_color_add.xshader";
    if (alphaTest || transparent)
        return "system\\xshader\\contour_alpha.xshader";
    return "system\\xshader\\contour.xshader";
}

// Returns the stored id by the same precedence as ChooseContourXShader; the two must change
// together, or a path and its id would stand for different cases.
const ZPUID& ZP_GEOMETRY::ContourXShader(bool contourMinMode, bool additive, bool alphaTest, bool transparent) const
{
    if (contourMinMode)
        return contourMinXShader;
    if (additive)
        return contourAddXShader;
    if (alphaTest || transparent)
        return contourAlphaXShader;
    return contourXShader;
}

// Uses graphics without testing it, so a caller must already know it is set, as RenderObject does
// by returning early. Each begin needs an EndTechnique with the same id.
void ZP_GEOMETRY::BeginTechnique(int32_t id)
{
    graphics->BeginTechnique(nullptr, id);
}

void ZP_GEOMETRY::EndTechnique(int32_t id)
{
    graphics->EndTechnique(nullptr, id);
}

// A skinned object is placed by its skeleton's matrix when the bones id resolves, otherwise by its
// own. The shadow and contour draws of a mesh part use this; its other routes set the mesh's own
// matrix directly.
void ZP_GEOMETRY::SetDrawWorldMatrix(ZPIGObject* object)
{
    if (!object || !graphics)
        return;
    ZPUID bones;
    ZPIGObject* skeleton = object->GetBonesUid(bones) ? ZPIGObject::FromUid(bones) : nullptr;
    graphics->SetWorldMatrix(*(skeleton ? skeleton : object)->GetWorldMatrix());
}

void ZP_GEOMETRY::AddGroupMember(ZPIGObject* object, bool withChildren, const Vector3& eye, int32_t depth)
{
    // Only members with a render group that are not reflective need a distance; the rest keep key
    // 0.
    const bool keyed = !(object->listBits & LIST_REFLECTIVE) && object->renderGroup != 0;
    float key = 0.0f;
    if (keyed)
    {
        Vector3 centre = object->GetBoundingBox() ? object->GetBoundingBox()->worldCentre
                                                  : object->GetWorldMatrix()->GetRow(3);
        const Vector3 d = centre - eye;
        // The squared distance sorts the same way as the distance and needs no root: a centre at
        // (3, 4, 0) seen from the origin gives 25.
        key = Vec3Dot(d, d);
    }
    groupBuckets.Add(object, key);
    // The object is added before its children, so the root comes first. Without withChildren, the
    // walk still goes below an object whose transparency is effective. Depths 0 to 64 are added,
    // so a chain of children that loops back on itself ends instead of recursing forever.
    if (!(withChildren || (object->transparencyBits & TRANSPARENCY_EFFECTIVE)) || depth >= kMaxGroupDepth)
        return;
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        if (ZPIGObject* child = ZPIGObject::FromUid(object->children[i]))
            AddGroupMember(child, withChildren, eye, depth + 1);
}

// isChild turns the meaning of RENDER_ALWAYS_VISIBLE round: a direct call skips objects with that
// bit, and a child call skips those without it. The order of the tests matters, because deferral
// and group expansion return before the pass filter and the frame stamp are reached.
void ZP_GEOMETRY::RenderObject(const ZPUID& id, bool useTechnique, int32_t technique, bool force,
                               bool ignoreVisibility, bool withChildren, bool isChild)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object || !graphics || IsSwitchedOut(*object))
        return;
    // Only the id is kept, not the technique or the other arguments. drawingDeferred must be set
    // when the list is drawn, or the object would be put back on the list instead of drawn.
    if ((object->transparencyBits & TRANSPARENCY_DEFERRED) && !drawingDeferred)
    {
        deferredObjects.Add(id);
        return;
    }
    const uint32_t flags = object->dwflags;
    const bool visibilityTested = !(flags & FLAG_ALWAYS_VISIBLE) && currentVisibilitySet;
    if (!isChild)
    {
        if (object->renderBits & RENDER_ALWAYS_VISIBLE)
            return;
        const uint8_t bits = object->transparencyBits;
        // drawingGroup keeps this branch from being entered again: a member that comes back here
        // during the walk is handled singly, and the shared group records are not refilled under
        // the loop.
        if ((withChildren || (bits & TRANSPARENCY_EFFECTIVE)) && !drawingGroup)
        {
            if (renderingShadowMap)
            {
                if ((bits & TRANSPARENCY_FORCED) && GhostHasShadowSetting() == 0)
                    return;
                // An object below half opacity casts no shadow: alpha 0.49 returns here, 0.5 goes
                // on.
                if ((bits & TRANSPARENCY_OPACITY) && object->GetAlpha() < 0.5f)
                    return;
            }
            groupBuckets.Empty();
            Vector3 eye, target, up;
            graphics->GetCameraPosition(&eye, &target, &up);
            AddGroupMember(object, withChildren, eye, 0);
            // The opaque list goes by draw order, while the two distance groups go farthest first
            // so that nearer blended surfaces land on top of what lies behind them. The reflective
            // list keeps the order in which it was filled.
            std::sort(groupBuckets.opaque.begin(), groupBuckets.opaque.begin() + groupBuckets.opaque.GetCount(),
                      CompareByOrder);
            for (auto* group : {&groupBuckets.groupOne, &groupBuckets.groupTwo})
                std::sort(group->begin(), group->begin() + group->GetCount(), FartherFirst);
            drawingGroup = 1;
            // The shadow map takes no fade, so there the members go through a single opaque pass.
            const bool fade = !renderingShadowMap && (bits & (TRANSPARENCY_FORCED | TRANSPARENCY_OPACITY));
            const int32_t t = useTechnique ? technique : -1;
            // The members move to a record of their own for the walk (their
            // storage changes hands, nothing is copied): whatever the drawing
            // collects into groupBuckets cannot disturb it.
            groupMembers.Swap(groupBuckets);
            const ::RenderBuckets& members = groupMembers;
            if (fade)
                fadeFirstPass = 1;
            for (ZPRenderable* member : members.opaque)
                member->QueueRender(t, force, ignoreVisibility);
            if (fade)
            {
                fadeFirstPass = 0;
                fadeOpacity = (bits & TRANSPARENCY_OPACITY) != 0;
                fadeGhost = (bits & TRANSPARENCY_FORCED) != 0;
                // The opaque members go round a second time, now with the fade fields set. Force
                // is true because they were already queued this frame, and the queueStamp test
                // further down would drop them again.
                for (ZPRenderable* member : members.opaque)
                    member->QueueRender(t, true, ignoreVisibility);
                fadeLaterPass = 1;
            }
            for (ZPRenderable* member : members.reflective)
                member->QueueRender(t, force, ignoreVisibility);
            for (auto* group : {&members.groupOne, &members.groupTwo})
                for (const RenderBucketEntry& entry : *group)
                    entry.object->QueueRender(t, force, ignoreVisibility);
            // The fade fields stay set through the reflective and distance groups and are cleared
            // only here; left set, they would carry over to objects outside the group.
            if (fade)
                fadeOpacity = fadeGhost = fadeLaterPass = 0;
            // Nothing may return between setting drawingGroup and this point. If the flag stayed
            // set, later groups would no longer be expanded, and stale members would remain in the
            // records.
            groupMembers.Empty();
            groupBuckets.Empty();
            drawingGroup = 0;
            // The object itself was drawn as the group's first member.
            return;
        }
        if (visibilityTested && !(object->visibilityMask & currentVisibilitySet->bit) && !ignoreVisibility)
            return;
    }
    else
    {
        if (!(object->renderBits & RENDER_ALWAYS_VISIBLE))
            return;
        // Children are drawn before their parent and inherit isChild. A child without
        // RENDER_ALWAYS_VISIBLE returns at the test above, so whatever hangs below it is not
        // reached through it.
        if (withChildren)
            for (uint32_t i = 0; i < object->children.GetCount(); ++i)
                RenderObject(object->children[i], useTechnique, technique, force, ignoreVisibility, withChildren,
                             isChild);
    }

    // Pass filter.
    if (!(object->renderBits & RENDER_ACTIVE) || (flags & FLAG_HIDDEN))
        return;
    // An invisible object still passes during the shadow map if it casts shadows, so it can throw
    // a shadow without being seen.
    if (!(flags & FLAG_VISIBLE) && !(renderingShadowMap && (flags & FLAG_CASTS_SHADOW)))
        return;
    if (renderingReflection && !(object->renderBits & RENDER_IN_REFLECTION))
        return;
    // The mark tells whether the object's latest accepted draw went into a shadow map. A
    // non-caster returns before the assignment and keeps its old value.
    if (renderingShadowMap)
    {
        if (!(flags & FLAG_CASTS_SHADOW))
            return;
        object->drawnIntoShadowMap = true;
    }
    else
        object->drawnIntoShadowMap = false;
    if (glowPass && !(flags & FLAG_GLOW))
        return;

    // An object is drawn once per frameCounter value unless forced. The stamp comes after the pass
    // filter, so an object refused by one pass can still be drawn by another in the same frame; a
    // forced draw is stamped too.
    if (object->queueStamp == frameCounter && !force)
        return;
    object->queueStamp = frameCounter;

    // The move comes before the dispatch so that the draw uses the new position. If both flags are
    // set, the full follow wins. The XZ form keeps the object's height: with the eye at (10, 50,
    // 20) and the object at y 5, it goes to (10, 5, 20).
    if (flags & (FLAG_FOLLOW_CAMERA | FLAG_FOLLOW_CAMERA_XZ))
    {
        Vector3 eye, target, up;
        graphics->GetCameraPosition(&eye, &target, &up);
        if (flags & FLAG_FOLLOW_CAMERA)
            object->SetPosition(eye);
        else
        {
            Vector3 p;
            object->GetPosition(p);
            object->SetPosition(Vector3(eye.x, p.y, eye.z));
        }
    }

    const bool repeatTest = !isChild && visibilityTested;
    // For a direct call, outside can be true here only if ignoreVisibility let the object past the
    // earlier test. Kind 10 and the default case still refuse it then, while the other kinds draw.
    const bool outside = repeatTest && !(object->visibilityMask & currentVisibilitySet->bit);
    // The kind comes from the id that was passed in. Kinds that skip the contour pass test
    // drawingContour themselves; kind 54 draws in whichever pass got this far, and kind 4 draws
    // nothing.
    switch (id.kind)
    {
    case 54:
        object->Render();
        break;
    case 3:
        if (auto* mesh = dynamic_cast<ZPIGMesh*>(object))
            RenderMesh(*mesh, useTechnique ? technique : -1);
        break;
    case 4:
        break;
    case 8:
        if (!drawingContour)
        {
            graphics->SetWorldMatrix(*object->GetWorldMatrix());
            object->Render();
        }
        break;
    case 9:
    case 11:
        if (!drawingContour && !renderingShadowMap)
        {
            graphics->SetWorldMatrix(*object->GetWorldMatrix());
            object->Render();
        }
        break;
    case 10:
    {
        if (drawingContour || outside)
            break;
        const bool lighting = flags & FLAG_LIGHTING, fog = flags & FLAG_FOG;
        if (lighting)
            BeginTechnique(techLighting);
        if (fog)
            BeginTechnique(techFog);
        object->Render();
        if (fog)
            EndTechnique(techFog);
        if (lighting)
            EndTechnique(techLighting);
        break;
    }
    case 12:
        if (!drawingContour && !renderingShadowMap)
        {
            graphics->SetWorldMatrix(*object->GetWorldMatrix());
            Vector3 target, up;
            // The eye is written straight into the cameraPosition member, so it is up to date
            // before the object's own Render runs.
            graphics->GetCameraPosition(&cameraPosition, &target, &up);
            object->Render();
        }
        break;
    default:
        if (!drawingContour && !outside)
            object->Render();
        break;
    }
}

namespace {

// Hands every part of a compiled mesh to a material's draw and counts what
// was drawn.
class MaterialPartQueue final : public MeshPartQueue
{
public:
    explicit MaterialPartQueue(ZPXShaderClass& material) : m_material(material) {}
    void Add(RcMeshSplitter* part, GeometryNodeRecord* record) override
    {
        // This local hides the member of the same name, hence the this-> below. A part with no
        // index buffer is neither drawn nor counted.
        uint32_t triangles = 0;
        if (!part || !part->GetIndexBuffer(triangles))
            return;
        m_material.Render(part, record);
        this->triangles += triangles;
        ++draws;
    }

    uint32_t triangles = 0;
    uint32_t draws = 0;

private:
    ZPXShaderClass& m_material;
};

} // namespace

void ZP_GEOMETRY::DrawPartsThroughMaterial(ZPMeshResource& resource, ZPXShaderClass& material,
                                           GeometryNodeRecord& record)
{
    MaterialPartQueue queue(material);
    // Materials that draw through xshaders take the object's matrix from
    // the xshader manager.
    if (const MeshShadingLink& link = GetMeshShadingLink(); link.setObjectMatrix && graphics)
        link.setObjectMatrix(graphics->GetWorldMatrix());
    material.Begin(&record, false);
    resource.SubmitParts(&queue, &record);
    material.End();
    if (queue.draws > 0)
    {
        // The first counter grows by triangles and the second by one per mesh, however many parts
        // it has: five parts of 200 triangles add 1000 and 1. A mesh with no drawn part changes
        // neither.
        g_drawCounters[0] += queue.triangles;
        g_drawCounters[1] += 1;
    }
}

// A technique of -1 means that the caller gave none and the mesh may choose. The mesh reference
// picks the resource, and whether that has a draw part decides between the compiled route and the
// part routes. Every route runs between the opening and closing loops over the switches, so a
// return in the middle would leave techniques open.
void ZP_GEOMETRY::RenderMesh(ZPIGMesh& mesh, int32_t technique)
{
    int32_t pair[2];
    mesh.GetMeshRef(pair);
    ZPMeshResource* resource = meshes.GetMeshPart(pair);
    if (!resource)
        return;
    ZPMeshPart* part = resource->GetDrawPart();
    const uint32_t flags = mesh.dwflags;
    const bool transparent = mesh.IsTransparent();
    MeshRenderRecord& record = mesh.GetMeshRecord();
    // The object's nearest lights, chosen again when it has none yet (made
    // before the scene's lights), go to the device's light slots; the
    // first three are the ones its materials read.
    if (!ZPIGObject::FromUid(record.lights[0]) && record.lightCount > 0)
    {
        Vector3 at;
        mesh.GetPosition(at);
        record.lights.SetSize(0);
        lights.CollectNearestLights(record.lights, mesh.uid, at, record.lightCount);
    }
    lights.SelectLights(&record.lights, false);
    // Slots beyond the object's lights get a null id, so no light from an earlier draw stays in
    // the record: with two lights, the third slot is null.
    for (uint32_t i = 0; i < 3; ++i)
        record.lightsA[i] = i < record.lights.GetCount() ? record.lights[i] : ZPUID();
    mesh.GetBonesUid(record.bones);
    AdvanceMeshChannels(mesh, record);
    // The object's own texture factor belongs to its plain draw when no
    // technique was given: a caller that gives one (a projected shadow
    // drawing its casters) sets the factor itself.
    int32_t factor = -1;
    // With a technique given, the override is not even asked for, and ownFactor stays false on all
    // routes.
    const bool ownFactor = technique == -1 && mesh.GetTextureFactorOverride(factor);
    // A skinned part without a skeleton to follow: every bone takes the
    // object's own world matrix.
    if (part && device && part->GetBonePaletteSize() > 0 && !ZPIGObject::FromUid(record.bones))
        for (uint32_t i = 0; i < part->GetBonePaletteSize(); ++i)
            device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_WORLD + i),
                                 reinterpret_cast<const D3DMATRIX*>(mesh.GetWorldMatrix()->m));

    struct Switch
    {
        bool on;
        int32_t id;
    };
    // A transparent object also stops writing depth, even without its flag, so it does not hide
    // what is drawn behind it later. The techniques begin in table order.
    const Switch switches[] = {{(flags & FLAG_NO_Z) != 0, techNoZ},
                               {(flags & FLAG_NO_Z_WRITE) != 0 || transparent, techNoZWrite},
                               {(flags & FLAG_SPECULAR) != 0, techSpecular},
                               {(flags & FLAG_LIGHTING) != 0, techLighting},
                               {(flags & FLAG_FOG) != 0, techFog},
                               {(flags & FLAG_CLOCKWISE) != 0, techClockwise},
                               {(flags & FLAG_NO_CULL) != 0, techNoCull}};
    for (const Switch& s : switches)
        if (s.on)
            BeginTechnique(s.id);

    const bool noCull = (flags & FLAG_NO_CULL) != 0;
    OrientedBox& box = mesh.GetObjectBox();
    const int32_t own = mesh.GetTechniqueId();
    if (!part)
    {
        // A compiled mesh: the object's values go into the resource's
        // per-draw fields, then the resource draws itself.
        mesh.PrepareResourceDraw(*resource);
        resource->objectFlags = flags;
        // The resource wants transparency, the opposite of alpha: alpha 0.25 gives 0.75.
        resource->transparency = 1.0f - mesh.GetAlpha();
        resource->drawBox = &box;
        if (renderingShadowMap)
            resource->RenderShadowMap(nullptr, &record, nullptr, &box, false);
        else if (drawingContour)
        {
            // The contour pass's mask: the mesh in white through the contour
            // xshader (alpha-tested for a transparent object).
            graphics->SetWorldMatrix(*mesh.GetWorldMatrix());
            BeginTechnique(techContour);
            resource->RenderWithXShader(ContourXShader(false, false, false, transparent), &record, &box, true);
            EndTechnique(techContour);
        }
        else
        {
            graphics->SetWorldMatrix(*mesh.GetWorldMatrix());
            // The caller's technique wins over the mesh's own; the fading rules below may still
            // replace it.
            int32_t chosen = technique != -1 ? technique : own;
            // A mesh faded by its own alpha blends with what lies behind it
            // through its transparent technique. A member of a fading group
            // first only fills the depth buffer, then blends in the group's
            // alpha through its alpha-pass technique, so that only the
            // nearest faces show.
            const bool groupFade = (mesh.transparencyBits & TRANSPARENCY_OPACITY) && mesh.GetAlpha() < 1.0f;
            const bool ownFade = transparent && mesh.GetAlpha() < 1.0f;
            const int32_t fading =
                groupFade ? mesh.GetAlphaPassTechniqueId() : ownFade ? mesh.GetTransparentTechniqueId() : -1;
            // In the group's first pass this overrides even a technique given by the caller.
            // Otherwise the fading technique steps in only when the caller gave none and the
            // mesh's own does not already blend: alpha 0.4 with an opaque own technique takes the
            // fading one, while a blended own technique stays.
            if (groupFade && fadeFirstPass)
                chosen = techNoDraw;
            else if (technique == -1 && fading != -1 && !(own != -1 && graphics->IsTechniqueBlended(own)))
                chosen = fading;
            record.technique = own;
            ++meshObjectsDrawn;
            // An object with a material is drawn part by part through it; one
            // made transparent by its active xshader through that xshader;
            // every other one by its technique.
            const ZPUID& active = record.ActiveXShader(mesh.transparencyBits);
            const MeshShadingLink& link = GetMeshShadingLink();
            record.xshader = active;
            ZPXShaderClass* material = mesh.GetXShaderClass();
            // All four conditions are needed. Without the xshaderBlends hook the answer is false,
            // and the object is drawn by its technique.
            const bool throughXShader =
                transparent && !active.IsNull() && link.xshaderBlends && link.xshaderBlends(active);
            const bool plain = !material && !blockRender && !throughXShader;
            // The texture factor carries the object's alpha, or on its plain
            // draw the object's own factor; a technique given by the caller
            // comes with the caller's factor.
            if (plain && ownFactor)
                graphics->SetRenderState(D3DRS_TEXTUREFACTOR, uint32_t(factor));
            else if (technique == -1)
                graphics->SetRenderState(D3DRS_TEXTUREFACTOR,
                                         uint32_t(mesh.GetAlpha() * 255.0f + 0.5f) << 24 | 0xFFFFFFu);
            // The order is the precedence: a material wins over the block route, and that over an
            // xshader that blends. The plain flag above must name the same cases, or the texture
            // factor would not match the route.
            if (material)
                DrawPartsThroughMaterial(*resource, *material, record);
            else if (blockRender)
                RenderMeshBlock(mesh, *resource, nullptr, record);
            else if (throughXShader)
                resource->RenderWithXShader(active, &record, &box, true);
            else
            {
                resource->showNormals = (flags & (1u << 7)) != 0;
                resource->Render(*mesh.GetWorldMatrix(), &box, chosen, true, &record, nullptr);
            }
        }
        // These two fields describe a single draw. They are put back so that a later draw of the
        // same resource does not inherit this object's box pointer or fade.
        resource->drawBox = nullptr;
        resource->transparency = 0.0f;
    }
    else if (renderingShadowMap)
    {
        SetDrawWorldMatrix(&mesh);
        BeginTechnique(techInShadow);
        if (noCull)
            BeginTechnique(techNoCull);
        // The record belongs to the mesh and outlives the draw, so the pass's technique is stored
        // only around Draw and the mesh's own is put back after it.
        record.technique = techInShadow;
        part->Draw(nullptr, &record);
        record.technique = own;
        if (noCull)
            EndTechnique(techNoCull);
        EndTechnique(techInShadow);
    }
    else if (drawingContour)
    {
        // The xshader objects come with the xshader manager; until then an
        // object's xshader has none of the contour flags set. The record's
        // attributes stay the object's own: the contour xshader is bound
        // around the part's draw.
        SetDrawWorldMatrix(&mesh);
        BeginTechnique(techContour);
        if (noCull)
            BeginTechnique(techNoCull);
        const ZPUID& xshader = ContourXShader(false, false, false, transparent);
        const MeshShadingLink& link = GetMeshShadingLink();
        // Both hooks must be present, so an xshader is not begun without a way to end it.
        // Otherwise the part is drawn under the contour technique alone.
        const bool bound = link.beginXShader && link.endXShader && !xshader.IsNull();
        if (bound)
            link.beginXShader(xshader, ZPXShaderParams(), &record);
        part->Draw(nullptr, &record);
        if (bound)
            link.endXShader(xshader);
        if (noCull)
            EndTechnique(techNoCull);
        EndTechnique(techContour);
    }
    else if (ZPXShaderClass* material = mesh.GetXShaderClass())
    {
        graphics->SetWorldMatrix(*mesh.GetWorldMatrix());
        // This route has a third fallback, the part's default technique, when neither the caller
        // nor the mesh names one. The plain route below has none and draws without a technique at
        // -1.
        const int32_t chosen = technique != -1 ? technique : own != -1 ? own : part->GetDefaultTechnique();
        record.technique = chosen;
        material->Begin(&record, false);
        part->Draw(material, &record);
        material->End();
        record.technique = own;
    }
    else if (blockRender)
        RenderMeshBlock(mesh, *resource, part, record);
    else
    {
        graphics->SetWorldMatrix(*mesh.GetWorldMatrix());
        const int32_t chosen = technique != -1 ? technique : own;
        if (ownFactor)
            graphics->SetRenderState(D3DRS_TEXTUREFACTOR, uint32_t(factor));
        if (chosen != -1)
            BeginTechnique(chosen);
        record.technique = chosen;
        part->Draw(nullptr, &record);
        record.technique = own;
        if (chosen != -1)
            EndTechnique(chosen);
    }

    // Closes in the reverse of the opening order, so that nested techniques unwind from the
    // innermost. It tests the same table, which pairs each end with its begin.
    for (int i = int(sizeof(switches) / sizeof(switches[0])) - 1; i >= 0; --i)
        if (switches[i].on)
            EndTechnique(switches[i].id);
}

void ZP_GEOMETRY::AdvanceMeshChannels(ZPIGMesh& mesh, GeometryNodeRecord& record)
{
    float step = 0.0f;
    // Time moves on once per frameSerial. A mesh drawn again in the same frame, say for a shadow
    // and then for the scene, gets step 0 and the same texture positions; otherwise it would
    // animate faster the more often it was drawn.
    if (mesh.channelFrame != frameSerial)
    {
        mesh.channelFrame = frameSerial;
        step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    }
    for (int32_t k = 0; k < 4; ++k)
    {
        StageAnimation& stage = record.stages[k];
        // Each stage is reset first, so a channel that is missing or has stopped leaves no old
        // scroll or rotation in the record.
        stage = StageAnimation();
        MeshUvChannel* channel = mesh.GetUvChannel(k);
        if (!channel || !(channel->animate || channel->rotate))
            continue;
        channel->phase += step;
        const float t = channel->phase;
        if (channel->animate)
        {
            stage.scroll = 1;
            // A sine wave plus a steady drift, both taken from the phase: amplitude 0.1, rate 2,
            // offset 0 and du 0.5 at t = 1 give 0.1 * sin(2) + 0.5, about 0.59.
            stage.uOffset = channel->waveA[0] * std::sin(channel->waveA[1] * t + channel->waveA[2]) + channel->du * t;
            stage.vOffset = channel->waveB[0] * std::sin(channel->waveB[1] * t + channel->waveB[2]) + channel->dv * t;
        }
        if (channel->rotate)
        {
            stage.rotate = 1;
            stage.pivotU = channel->centreU;
            stage.pivotV = channel->centreV;
            // The angle is worked out from the whole phase, not added up step by step. A change of
            // speed therefore makes it jump: at t = 10, going from speed 2 to 3 moves it from 20
            // to 30.
            channel->angle = channel->speed * t;
            stage.angle = channel->angle;
        }
    }
}

// Draws a mesh through its active xshader when block rendering is on. A null part means a compiled
// mesh that the resource draws itself; otherwise the part is drawn between the xshader's begin and
// end. A mesh without blockDraw is left out entirely while this route is chosen.
void ZP_GEOMETRY::RenderMeshBlock(ZPIGMesh& mesh, ZPMeshResource& resource, ZPMeshPart* part,
                                  GeometryNodeRecord& record)
{
    if (!mesh.blockDraw)
        return;
    resource.showNormals = (mesh.dwflags & (1u << 7)) != 0;
    graphics->SetWorldMatrix(*mesh.GetWorldMatrix());
    if (mesh.blockBlending)
        BeginTechnique(techHexmapBlending);
    // The object's current xshader, over the box the object gives.
    const ZPUID& xshader = mesh.GetMeshRecord().ActiveXShader(mesh.transparencyBits);
    record.xshader = xshader;
    // The box is a copy, so the operation on it does not alter the box the mesh keeps.
    OrientedBox box = mesh.GetObjectBox();
    ObjectObbOperation(&mesh, box);
    if (!part)
        resource.RenderWithXShader(xshader, &record, &box, true);
    else
    {
        const MeshShadingLink& link = GetMeshShadingLink();
        const bool bound = link.beginXShader && link.endXShader && !xshader.IsNull();
        if (bound)
            link.beginXShader(xshader, ZPXShaderParams(), &record);
        part->Draw(nullptr, &record);
        if (bound)
            link.endXShader(xshader);
    }
    if (mesh.blockBlending)
        EndTechnique(techHexmapBlending);
}
