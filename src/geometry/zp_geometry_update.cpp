// The service's object updates of each frame, the octree queries, drawing one
// mesh part with flags, rendering into a texture, the shadow-lookup
// constants and the fill mode.

#include "geometry/zp_geometry.h"

#include "geometry/zp_ioctree.h"
#include "geometry/zp_update_standin.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"

#include <cmath>


namespace {

// Steps live scene objects once per frame and brackets special draws so that the state they change
// is put back. The update walks hold ids rather than pointers and look each object up just before
// use, so an id whose object has gone is passed over. The draws into a texture share one order:
// begin the scene, make a depth surface, save the old target, bind the new one, replace camera and
// projection, draw, then undo. Early returns come before the scene is begun, so every begin meets
// its end.
constexpr uint32_t kHidden = 1u << 24;
constexpr uint32_t kAlwaysVisible = 1u << 14;
// The second movie class is updated whether it is seen or not.
constexpr uint32_t kMovieKind = 28;

// Both tests must hold: the active render bit set and the hidden flag clear. Callers add their own
// exceptions for objects that run regardless.
bool IsShownActive(const ZPIGObject& object)
{
    return (object.renderBits & RENDER_ACTIVE) && !(object.dwflags & kHidden);
}

} // namespace

void UpdateSoundEmitter(ZPIGObject* object, const Vector3& cameraPosition)
{
    // GetInterface finds the interface by its string and the result is cast without a check, so
    // the string and the cast type must be kept in step. An object without the interface is left
    // alone.
    if (!object)
        return;
    if (auto* emitter = static_cast<ZPSoundEmitter*>(object->GetInterface("ZPSoundEmitter")))
        emitter->UpdateFromListener(cameraPosition);
}

void ZP_GEOMETRY::UpdateObjects()
{
    // The glow, shadow-map and reflection passes draw the same frame again. Stepping objects there
    // too would advance them more than once a frame.
    if (glowPass || renderingShadowMap || renderingReflection)
        return;
    const float zeroPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Done before any Process call, so a cloud shadow set by an object during this update is not
    // wiped by this line.
    SetCloudShadow(nullptr, zeroPlane, zeroPlane);
    ProcessMovieObjects();

    // Two sources for the main step: the ids collected as visible, or the whole object set.
    // Locators, particle systems and sounds below are walked in both modes.
    if (!updateAllObjects)
    {
        // Process may change the set; walk by index over what is there now.
        for (uint32_t i = 0; i < visibleObjects.GetCount(); ++i)
        {
            // The count is read again on each turn and the id looked up afresh, because an earlier
            // Process call may have shortened the list or removed this object.
            ZPIGObject* object = ZPIGObject::FromUid(visibleObjects[i]);
            if (object && (IsShownActive(*object) || (object->dwflags & kAlwaysVisible) ||
                           object->uid.kind == kMovieKind))
                object->Process();
        }
    }
    else
    {
        ZPUID id;
        for (bool more = allObjects.First(id); more; more = allObjects.Next(id))
        {
            // The list holds live objects only; the lookup is the id's table
            // entry, which a stale id would not have.
            ZPIGObject* object = ZPIGObject::FromUid(id);
            // The always-visible flag is not consulted in this mode, so a hidden object with that
            // flag is processed from the visible list but not from here.
            if (object && (object->uid.kind == kMovieKind || IsShownActive(*object)))
                object->Process();
        }
    }

    ZPUID id;
    // Locators are stepped with no test of visibility or activity.
    for (bool more = locators.First(id); more; more = locators.Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            object->Process();

    // The walk's cursor is already on the next entry, so deleting the
    // current one is safe.
    for (bool more = particleSystems.First(id); more; more = particleSystems.Next(id))
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        // A failed lookup and an object without the particle interface both give null here, and
        // the next test leaves such entries in place.
        auto* state = object ? static_cast<ZPParticleSystemState*>(object->GetInterface("ZPParticleSystem")) : nullptr;
        if (!state || !state->IsFinished())
            continue;
        // With a scene graph present the deletion goes through it; otherwise this service deletes
        // the object itself.
        if (g_sceneGraph)
            g_sceneGraph->DeleteObject(id);
        else
            DeleteObject(id);
    }

    // Sounds come last, after the objects have been stepped, and are given the camera position as
    // the listener.
    for (bool more = sounds.First(id); more; more = sounds.Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            UpdateSoundEmitter(object, cameraPosition);
}

// ---------------------------------------------------------------------------
// Octree queries

int32_t ZP_GEOMETRY::CollectOctreeTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip,
                                            bool faceTest, const Vector3* direction)
{
    // The first octree that is not hidden answers for all: its count is returned even when it is
    // 0, and later octrees are not asked. With no such octree the result is 0 and out is not
    // touched.
    ZPUID id;
    for (bool more = octrees.First(id); more; more = octrees.Next(id))
    {
        auto* octree = dynamic_cast<IOCTREE*>(ZPIGObject::FromUid(id));
        if (octree && !(octree->dwflags & kHidden))
            return octree->CollectTriangles(box, out, capacity, clip, faceTest, direction);
    }
    return 0;
}

float ZP_GEOMETRY::RayTestOctrees(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest)
{
    // -1 means no hit so far, and it is also the result when nothing is hit. Distances of 12, -1
    // and 7 from three octrees give 12 first, skip the miss, then settle on 7.
    float best = -1.0f;
    Vector3 keptNormal;
    ZPUID id;
    for (bool more = octrees.First(id); more; more = octrees.Next(id))
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object)
            break;
        auto* octree = dynamic_cast<IOCTREE*>(object);
        if (!octree)
            continue;
        // Each octree is handed the caller's own normal to write into, so a later, farther hit
        // could overwrite the nearest one's normal.
        const float d = octree->RayTest(start, end, normal, faceTest);
        if (d >= 0.0f && (best == -1.0f || d < best))
        {
            // The normal is kept together with its distance, so the pair written back at the end
            // belongs to the same hit.
            best = d;
            if (normal)
                keptNormal = *normal;
        }
    }
    if (normal)
        *normal = keptNormal;
    return best;
}

// ---------------------------------------------------------------------------
// Drawing one part

void ZP_GEOMETRY::DrawMeshPartWithFlags(const int32_t pair[2], const Matrix4& world, uint32_t flags,
                                        int32_t technique, float value)
{
    if (!graphics)
        return;
    ZPMeshResource* part = meshes.GetMeshPart(pair);
    if (!part)
        return;
    // Each flag bit opens one optional technique. Flags of 0x10440 have bits 16, 10 and 6 set, so
    // specular, lighting and fog are on while culling is left as it is.
    const bool specular = flags & (1u << 16), lighting = flags & (1u << 6), fog = flags & (1u << 10),
               noCull = flags & (1u << 11);
    if (specular)
        BeginTechnique(techSpecular);
    if (lighting)
        BeginTechnique(techLighting);
    if (fog)
        BeginTechnique(techFog);
    // In the shadow pass the no-cull technique is begun here whatever the flags say. If the flag
    // is set as well it is begun a second time below, and each begin has its own end.
    if (renderingShadowMap)
    {
        BeginTechnique(techInShadow);
        BeginTechnique(techNoCull);
        graphics->SetPixelShader(hexmapShadowShader);
    }
    if (noCull)
        BeginTechnique(techNoCull);
    graphics->SetWorldMatrix(world);
    // A technique of -1 selects the one stored with the part; any other value, 0 included,
    // overrides it.
    const int32_t use = technique != -1 ? technique : part->techniqueId;
    // The box is copied before it is placed in the world, so the part keeps its own box for the
    // next draw.
    OrientedBox placed = part->box;
    placed.SetTransform(world);
    // The value is stored on the mesh part itself, not passed along, so it must be set before
    // Render and stays there after the call.
    part->drawValue = value;
    part->Render(world, &placed, use, true, nullptr, nullptr);
    // Techniques are ended in the reverse of the order they were begun. A new one must be added at
    // matching places in both sequences.
    if (noCull)
        EndTechnique(techNoCull);
    if (renderingShadowMap)
    {
        graphics->SetPixelShader(nullptr);
        EndTechnique(techNoCull);
        EndTechnique(techInShadow);
    }
    if (fog)
        EndTechnique(techFog);
    if (lighting)
        EndTechnique(techLighting);
    if (specular)
        EndTechnique(techSpecular);
}

// ---------------------------------------------------------------------------
// Rendering into a texture

namespace {

// The depth surface of a render-to-texture draw, released on every path.
struct TargetDepth
{
    ~TargetDepth() { Release(); }
    void Release()
    {
        // Clearing the pointer makes a second call do nothing, which the callers need: they
        // release early and the destructor runs later. Pass this struct by reference, since a copy
        // would release the same surface again.
        if (surface)
            surface->Release();
        surface = nullptr;
    }
    IDirect3DSurface9* surface = nullptr;
};

bool HasDeviceTexture(GENERAL_TEXTURE* target)
{
    return target && target->GetD3DTexture();
}

bool CreateTargetDepth(IDirect3DDevice9* device, GENERAL_TEXTURE* target, TargetDepth& depth)
{
    // The depth surface takes the target's exact size, because Direct3D 9 does not accept one
    // smaller than the render target. The surface pointer is overwritten, so depth must be empty
    // on entry.
    return device && SUCCEEDED(device->CreateDepthStencilSurface(target->GetWidth(), target->GetHeight(),
                                                                 D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                                 &depth.surface, nullptr)) &&
           depth.surface;
}

} // namespace

bool ZP_GEOMETRY::RenderObjectToTarget(const CDynamicArray<ZPUID>& ids, GENERAL_TEXTURE* target, const Vector3& eye,
                                       const Vector3& at, int32_t technique, const Vector3* orthoSize,
                                       int32_t /*ignored*/, uint32_t clearColour)
{
    if (!graphics || !HasDeviceTexture(target))
        return false;
    // Only the near and far planes are used from this copy, and only for the perspective case.
    GLOBALSETTINGS params;
    graphics->GetRenderParams(params);
    const RECT savedViewport = graphics->GetViewport();
    graphics->BeginScene();
    bool drawn = false;
    TargetDepth depth;
    if (CreateTargetDepth(device, target, depth) && graphics->SaveRenderTarget())
    {
        if (graphics->SetRenderTarget(target, depth.surface, nullptr))
        {
            // Eye, target and up are saved besides the matrices because SetCameraLookAt replaces
            // the camera as a whole.
            Vector3 savedEye, savedTarget, savedUp;
            graphics->GetCameraPosition(&savedEye, &savedTarget, &savedUp);
            const Matrix4 view = graphics->GetViewMatrix(), projection = graphics->GetProjectionMatrix(),
                          world = graphics->GetWorldMatrix();
            // Looking straight up or down, the usual up vector is the view axis.
            const Vector3 up = eye.x == at.x && eye.z == at.z ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
            // With eye (0,10,0) and at (0,0,0), x and z agree, so up becomes +Z; a fixed +Y would
            // be parallel to the view and give no sideways axis.
            graphics->SetCameraLookAt(eye, at, up);
            const float width = float(target->GetWidth()), height = float(target->GetHeight());
            Matrix4 p;
            if (orthoSize)
            {
                const Vector3 d = at - eye;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        p(r, c) = 0.0f;
                // The size is the full extent of the view, so half of it maps to 1: a width of 4
                // gives 0.5, and x from -2 to 2 fills -1 to 1.
                p(0, 0) = 1.0f / (0.5f * orthoSize->x);
                p(1, 1) = 1.0f / (0.5f * orthoSize->y);
                // Depth runs from the eye to the looked-at point plus the z size. At distance 10
                // with z 5, a depth of 15 maps to 1. Distance and z must not add up to zero.
                p(2, 2) = 1.0f / (std::sqrt(Vec3Dot(d, d)) + orthoSize->z);
                p(3, 3) = 1.0f;
            }
            else
                PerspectiveFovLH(p, 1.0f, width, height, params.nearPlane, params.farPlane);
            graphics->SetViewport(RECT{0, 0, LONG(target->GetWidth()), LONG(target->GetHeight())});
            graphics->SetProjectionMatrix(p);
            // Clear with no rectangles covers only the current viewport, so the viewport has to be
            // set to the target's size first.
            graphics->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0, nullptr);
            for (const ZPUID& id : ids)
                QueueObjectRender(id, true, technique, true, true, false);
            depth.Release();
            graphics->SetViewMatrix(view);
            graphics->SetProjectionMatrix(projection);
            graphics->SetWorldMatrix(world);
            // Comes after the matrices are put back, so the saved camera has the last word on the
            // view.
            graphics->SetCameraLookAt(savedEye, savedTarget, savedUp);
            RECT screen;
            graphics->GetScreenRect(screen);
            graphics->SetViewport(screen);
            drawn = true;
        }
        // Pairs with the successful SaveRenderTarget, so it also runs when binding the new target
        // failed.
        graphics->RestoreRenderTarget();
    }
    depth.Release();
    ApplyViewport();
    // Runs on the failure paths too, and after ApplyViewport, so the viewport found on entry is
    // the one left in force.
    graphics->SetViewport(savedViewport);
    graphics->EndScene();
    return drawn;
}

bool ZP_GEOMETRY::RenderMeshToTarget(const int32_t pair[2], GENERAL_TEXTURE* target, const Vector3& eye,
                                     int32_t /*ignored*/, const Vector3& at, const Vector3& angles)
{
    if (!graphics || !HasDeviceTexture(target))
        return false;
    graphics->BeginScene();
    bool drawn = false;
    TargetDepth depth;
    if (CreateTargetDepth(device, target, depth) && graphics->SaveRenderTarget())
    {
        if (graphics->SetRenderTarget(target, depth.surface, nullptr))
        {
            const Matrix4 view = graphics->GetViewMatrix(), projection = graphics->GetProjectionMatrix();
            graphics->SetCameraLookAt(eye, at, Vector3(0.0f, 1.0f, 0.0f));
            // The size is taken from the mesh, the first of the pair, so all parts of one mesh are
            // drawn at the same scale.
            const float s = meshes.GetMeshSize(pair[0]);
            Matrix4 p;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    p(r, c) = 0.0f;
            // An unknown mesh has no size: the part is not drawn, the target
            // is only cleared.
            if (s > 0.0f)
            {
                // An orthographic fit around the mesh: with s of 5, x and y from -5 to 5 fill -1
                // to 1, and depths from 0 to 10 map to 0 to 1.
                p(0, 0) = p(1, 1) = 1.0f / s;
                p(2, 2) = 1.0f / (2.0f * s);
            }
            p(3, 3) = 1.0f;
            graphics->SetProjectionMatrix(p);
            graphics->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0, nullptr);
            Matrix4 w;
            MatrixFromEuler(w, angles.x, angles.y, angles.z, 0.0f, 0.0f, 0.0f);
            // With no such part the target still ends up cleared to opaque black and the function
            // returns true.
            if (ZPMeshPart* part = meshes.GetDrawPart(pair))
            {
                graphics->SetWorldMatrix(w);
                GeometryNodeRecord record;
                record.technique = 0;
                part->Draw(nullptr, &record);
            }
            depth.Release();
            graphics->SetViewMatrix(view);
            graphics->SetProjectionMatrix(projection);
            drawn = true;
        }
        graphics->RestoreRenderTarget();
    }
    depth.Release();
    graphics->EndScene();
    return drawn;
}

// ---------------------------------------------------------------------------
// Shadow lookups and the fill mode

void ZP_GEOMETRY::ApplyShadowMap(uint32_t stage)
{
    if (!graphics)
        return;
    const auto set = [this](const char* name, const ZPShaderValue& value) {
        // Constants that are not found have a negative id and are skipped, so a missing one does
        // not stop the others.
        const int32_t id = FindStandardShaderConstant(name);
        if (id >= 0)
            graphics->SetShaderConstant(id, value);
    };
    set("mShadowTranspose", ZPShaderValue::Matrix(GetShadowViewProjection()));
    // Twelve floats, sent below as three vectors of four in the order they are filled.
    float offsets[12];
    GetShadowMapTexelOffsets(offsets);
    set("vShadowMapping", ZPShaderValue::Vector(offsets[0], offsets[1], offsets[2], offsets[3]));
    set("vShadowMappingAdd1", ZPShaderValue::Vector(offsets[4], offsets[5], offsets[6], offsets[7]));
    set("vShadowMappingAdd2", ZPShaderValue::Vector(offsets[8], offsets[9], offsets[10], offsets[11]));
    const GLOBALSETTINGS& params = graphics->GetRenderParamsRef();
    // The colour is unpacked as red, green and blue from the high byte down, with the top byte
    // unused: 0x00FF8000 gives 1.0, 0.502 and 0.0. The fourth component carries the intensity
    // instead of an alpha.
    const uint32_t c = params.shadowColor;
    set("vShadowColor", ZPShaderValue::Vector(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                              float(c & 0xFF) / 255.0f, params.shadowIntensity));
    // Stages from 8 up are ignored, while the constants above are set regardless.
    if (stage < 8 && device)
        device->SetTexture(stage, GetShadowMapTexture());
}

void ZP_GEOMETRY::SetFillMode(bool solid)
{
    if (!graphics)
        return;
    // Modes 0 and 1 force one fill for every caller; only mode 2 heeds the argument. Any other
    // mode leaves the render state as it was.
    switch (wireframeMode)
    {
    case 0: graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
    case 1: graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case 2: graphics->SetRenderState(D3DRS_FILLMODE, solid ? D3DFILL_SOLID : D3DFILL_WIREFRAME); break;
    default: break;
    }
}
