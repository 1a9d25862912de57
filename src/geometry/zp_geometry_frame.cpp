// The geometry service as a kernel service: construction and release in
// order, its settings, the technique ids and switches, and the frame.

#include "geometry/zp_geometry.h"

#include "geometry/zp_debug_grid.h"
#include "geometry/zp_projected_shadow.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_global_variables.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Values in force until a setting changes them. The variables are local to this file, so code
// elsewhere reads them through functions such as DebugGridSettings and ContourAlphaSetting.
int32_t TraceOpenFile = 0;
int32_t RealWaterReflection = 0;
float ReflectionDeformationFactor = 0.0f;
int32_t ShadowFrustumList = 0;
int32_t GhostHasShadow = 1;
int32_t ContourDrawStencil = 1;
float ContourAlpha = 0.6f;
int32_t DebugGridHex = 1;
float DebugGridAngle = 1.5707964f;
float DebugGridStep = 1.0f;
int32_t DebugGridSize = 32;
float DebugGridHexRadius = 1.5f;
// The settings are signed, so colours with the top bit set go through a cast: 0xFFFF00FF is held
// as -65281. DebugGridSettings casts back to uint32_t and gets the same bits.
int32_t DebugGridHexColor = int32_t(0xFFFF00FFu);
int32_t DebugGridSquareColor = int32_t(0x80808080u);
int32_t DebugGridAxisColor = int32_t(0xF0FFFFFFu);
ZP_SETTING(TraceOpenFile);
ZP_SETTING(RealWaterReflection);
ZP_SETTING(ReflectionDeformationFactor);
ZP_SETTING(ShadowFrustumList);
ZP_SETTING(GhostHasShadow);
ZP_SETTING(ContourDrawStencil);
ZP_SETTING(ContourAlpha);
ZP_SETTING(DebugGridHex);
ZP_SETTING(DebugGridAngle);
ZP_SETTING(DebugGridStep);
ZP_SETTING(DebugGridSize);
ZP_SETTING(DebugGridHexRadius);
ZP_SETTING(DebugGridHexColor);
ZP_SETTING(DebugGridSquareColor);
ZP_SETTING(DebugGridAxisColor);

// Without a kernel each variable reads as 0, so the switches built from it in the constructor
// start switched off.
int32_t IntVar(const char* name)
{
    return g_kernel ? g_kernel->GetIntVar(name, nullptr) : 0;
}

// The engine's default light direction.
Vector3 s_defaultLightDirection;

// The links that take a ZP_MEL_OBJECT cast it without a check, so whoever calls them must pass a
// ZP_GEOMETRY.
void DeviceLostLink(ZP_MEL_OBJECT* geometry)
{
    static_cast<ZP_GEOMETRY*>(geometry)->Process_DeviceLost();
}
void DeviceRestoredLink(ZP_MEL_OBJECT* geometry)
{
    static_cast<ZP_GEOMETRY*>(geometry)->Process_DeviceRestored();
}
uint8_t* PostProcessLink(ZP_MEL_OBJECT* geometry)
{
    return static_cast<ZP_GEOMETRY*>(geometry)->PostProcessFlag();
}
// The passes of the service that shaders follow (the running one, g_geometry).
bool ReflectionPassLink()
{
    return g_geometry && g_geometry->IsRenderingReflection();
}

// Without a running service the result is a default-built matrix, so callers need no null test of
// their own.
Matrix4 ReflectionMatrixLink()
{
    return g_geometry ? g_geometry->GetReflectionMatrix() : Matrix4();
}

bool ShadowMapPassLink()
{
    return g_geometry && g_geometry->IsRenderingShadowMap();
}

uint8_t* BlurLink(ZP_MEL_OBJECT* geometry)
{
    return static_cast<ZP_GEOMETRY*>(geometry)->PostProcessBlurFlag();
}

// Order counts: the same attributes in a different sequence compare as different. Two missing
// entries at the same index count as equal.
bool SameAttributes(const ZP_ATTRIBUTES& a, const ZP_ATTRIBUTES& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < a.GetCount(); ++i)
    {
        const ZP_ATTRIBUTE* p = a.GetAt(i);
        const ZP_ATTRIBUTE* q = b.GetAt(i);
        if (!p || !q)
        {
            // At least one of the two is null here, so unequal pointers mean that only one side
            // has the entry.
            if (p != q)
                return false;
            continue;
        }
        const ZP_ATTRIBUTE& x = *p;
        const ZP_ATTRIBUTE& y = *q;
        if (x.type != y.type || x.intValue != y.intValue || std::memcmp(&x.floatValue, &y.floatValue, sizeof(float)) ||
            std::strcmp(x.name.GetText(), y.name.GetText()) || std::strcmp(x.text.GetText(), y.text.GetText()))
            return false;
    }
    return true;
}

// Every field that ZP_GRAPHICS::SetRenderParams applies; floats bit for bit.
// A field added to the record must be compared here too.
static_assert(sizeof(GLOBALSETTINGS) == 192, "compare the new render parameter in SameRenderParams");
// The size check above only notices a record that changes size. A new field that fits into
// existing padding passes it, so compare the field here even when the assert stays quiet.
bool SameRenderParams(const GLOBALSETTINGS& a, const GLOBALSETTINGS& b)
{
    // Comparing bits makes a NaN equal to itself, where == would report a change every frame. It
    // also tells 0.0 from -0.0.
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    const auto sameText = [](const CString& x, const CString& y) { return std::strcmp(x.GetText(), y.GetText()) == 0; };
    for (int i = 0; i < 4; ++i)
        if (!sameText(a.timeOfDayMaps[i], b.timeOfDayMaps[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        if (!same(a.glowColor[i], b.glowColor[i]))
            return false;
    return same(a.shadowIntensity, b.shadowIntensity) && same(a.fov, b.fov) && same(a.farPlane, b.farPlane) &&
           same(a.nearPlane, b.nearPlane) && same(a.fogStart, b.fogStart) && same(a.fogEnd, b.fogEnd) &&
           same(a.fogDensity, b.fogDensity) && same(a.toolsScale, b.toolsScale) && a.fogColor == b.fogColor &&
           a.fogKind == b.fogKind && a.ambientColor == b.ambientColor && a.shadowColor == b.shadowColor &&
           a.postProcess == b.postProcess && a.postProcessGlow == b.postProcessGlow &&
           a.postProcessBlur == b.postProcessBlur && a.extraFlags[0] == b.extraFlags[0] &&
           a.extraFlags[1] == b.extraFlags[1] && a.guiScaling == b.guiScaling && same(a.guiScaleX, b.guiScaleX) &&
           same(a.guiScaleY, b.guiScaleY) && same(a.waterLevel, b.waterLevel) &&
           sameText(a.environmentMap, b.environmentMap) &&
           sameText(a.fallbackEnvironmentMap, b.fallbackEnvironmentMap) && a.timeOfDay == b.timeOfDay &&
           same(a.timeOfDayBlend, b.timeOfDayBlend) && same(a.blurBurn, b.blurBurn) &&
           same(a.glowPower, b.glowPower) && same(a.glowOffset, b.glowOffset) && a.loadCounter == b.loadCounter &&
           SameAttributes(a.attributes, b.attributes);
}

} // namespace

// The values are copied at the moment of the call, so a caller that keeps the result does not see
// later changes to the settings.
DebugGridParams DebugGridSettings()
{
    DebugGridParams p;
    p.hex = DebugGridHex != 0;
    p.size = DebugGridSize;
    p.step = DebugGridStep;
    p.radius = DebugGridHexRadius;
    p.angle = DebugGridAngle;
    p.hexColour = uint32_t(DebugGridHexColor);
    p.squareColour = uint32_t(DebugGridSquareColor);
    p.axisColour = uint32_t(DebugGridAxisColor);
    return p;
}

int32_t GhostHasShadowSetting()
{
    return GhostHasShadow;
}
int32_t ShadowFrustumListSetting()
{
    return ShadowFrustumList;
}
float ContourAlphaSetting()
{
    return ContourAlpha;
}
int32_t ContourDrawStencilSetting()
{
    return ContourDrawStencil;
}
float ReflectionDeformationSetting()
{
    return ReflectionDeformationFactor;
}

ZP_GEOMETRY::ZP_GEOMETRY() : frameParams(std::make_unique<GLOBALSETTINGS>())
{
    LinkGeometryToMeshes(this, true);
    // The scene is drawn from the start, and the shadow counts as dirty until it is first worked
    // out. The two shadow camera switches start off; the other bits keep their initial values.
    frameSwitches = uint8_t((frameSwitches | FRAME_SCENE_DRAWING | FRAME_SHADOW_DIRTY) &
                            ~(FRAME_SHADOW_CAMERA | FRAME_SHADOW_PERSPECTIVE));
    fragmentRender = IntVar("bFragmentRender") != 0;
    blockRender = IntVar("bBlockRender") != 0;
    showStats = IntVar("gShowStats") != 0;
    glowPass = 0;
    ReadPostProcessSettings();
    deviceLost = 0;
    meshes.SetOwner(this);
    m_models = &meshes;
    // Lists emptied every frame keep their storage (growable arrays).
    visibleObjects.Reserve(64);
    deferredObjects.Reserve(16);
    contourList.Reserve(16);
    g_meshAnimations = &animations;
    // The lambda captures nothing, so it reaches the service through g_geometry and does nothing
    // while no service is running.
    g_meshDraw.setFillMode = [](bool solid) {
        if (g_geometry)
            g_geometry->SetFillMode(solid);
    };
    particleTemplates.SetOwner(this);
    lights.SetOwner(this);
    s_defaultLightDirection = Vector3(1.0f, -1.0f, 5.0f) * (1.0f / std::sqrt(27.0f));
    // Start-up makes the graphics service first and keeps it in g_graphics.
    graphics = g_graphics;
    // When neither source yields a graphics service, graphics stays null. The device, technique
    // ids, camera and shaders are then skipped, and Process returns before it draws.
    if (!graphics && g_kernel)
        graphics = static_cast<ZP_GRAPHICS*>(g_kernel->GetService("ZP_GRAPHICS"));
    beams.SetGraphics(graphics);
    if (graphics)
    {
        device = graphics->GetDevice();
        // Each row holds a reference to a member, so the loop below writes the ids straight into
        // the service. A new technique needs just a member and a row.
        struct
        {
            int32_t& id;
            const char* name;
        } techniques[] = {{techNoZ, "NoZ"},          {techNoZWrite, "NoZWrite"},   {techNoLighting, "NoLighting"},
                          {techNoCull, "NoCull"},    {techDiffAlpha, "diffalpha"}, {techLighting, "lighting"},
                          {techFog, "fog"},          {techSpecular, "specular"},   {techTransparent, "transparent"},
                          {techOverclamp, "overclamp"}, {techClockwise, "clockwise"}, {techInShadow, "in_shadow"},
                          {techNoDraw, "nodraw"}};
        for (auto& technique : techniques)
            technique.id = graphics->FindTechnique(technique.name);
        // Only the position is kept; target and up are there because the call fills all three.
        Vector3 target, up;
        graphics->GetCameraPosition(&cameraPosition, &target, &up);
        graphics->GetScreenRect(viewportRect);
    }
    useScreenViewport = 1;
    const GeometryDeviceLink link = {DeviceLostLink,     DeviceRestoredLink,    PostProcessLink, BlurLink,
                                     ReflectionPassLink, ReflectionMatrixLink, ShadowMapPassLink};
    SetGeometryDeviceLink(&link);
    postProcessManager.owner = this;
    postProcessManager.CreateEffect(4);
    CreateRenderTargets();
    // CreateRenderTargets above runs with or without a graphics service; loading the shaders needs
    // one.
    if (graphics)
    {
        LoadServiceShaders();
        LoadWaterReflectionDebugShader();
    }
}

// The service owns the shadow and deletes it in its destructor, so callers must not delete the
// pointer they get.
void* ZP_GEOMETRY::AddProjectedShadow(const ZPUID& /*object*/)
{
    auto* shadow = new ZPProjectedShadow;
    projectedShadows.Add(shadow);
    // The count already includes the new shadow, so the first gets -0.00001 and the third
    // -0.00003. Shadows added one after another therefore never share a bias.
    shadow->depthBias = float(projectedShadows.GetCount()) * -0.00001f;
    return shadow;
}

ZP_GEOMETRY::~ZP_GEOMETRY()
{
    LinkGeometryToMeshes(this, false);
    // The animation library goes before the meshes, which then keep their
    // animations' references to it.
    if (g_meshAnimations == &animations)
        g_meshAnimations = nullptr;
    // Effects and projected shadows go while the render targets, textures and shaders are still
    // there.
    postProcessManager.Clear();
    for (ZPProjectedShadow* shadow : projectedShadows)
        delete shadow;
    projectedShadows.RemoveAll();
    // What the graphics service made goes with it when it ended first.
    if (!graphics || g_graphics != graphics)
        DropDeviceResources();
    ReleaseRenderTargets();
    // The loop walks addresses of the members, so each one can be set to null after its release
    // and is not released twice.
    for (GENERAL_TEXTURE** texture : {&noClouds, &noiseGradientBits, &noisePermutation, &cloudShadowTexture})
        if (*texture)
        {
            (*texture)->Release();
            *texture = nullptr;
        }
    for (ShaderProgram** program :
         {&hexmapShadowShader, &shadowCreateShader, &shadowCreateAlphaShader, &shadowPostShader, &shadowProjPostShader,
          &reflectEnvVertexShader, &reflectEnvPixelShader, &contourBlurShader, &contourDrawShader, &contourMaskShader,
          &waterReflectionDebugShader})
        if (*program)
        {
            (*program)->Release();
            *program = nullptr;
        }
    // Whatever the scene left behind goes with the service.
    ZPUID id;
    // Each round starts again from the first entry and removes it before deleting the object. The
    // loop therefore ends, and it copes with a deletion that takes other objects off the same
    // list.
    for (HandleList* list : {static_cast<HandleList*>(&allObjects), &suspended, static_cast<HandleList*>(&lights)})
        while (list->First(id))
        {
            list->Remove(id, true);
            DeleteObject(id);
        }
    lights.Clear();
    particleTemplates.Clear();
    // The link is only taken down while it is still the one made here, so a link set by someone
    // else stays in place.
    if (GetGeometryDeviceLink().deviceLost == DeviceLostLink)
        SetGeometryDeviceLink(nullptr);
}

// Only the value 1 switches an effect on. A value of 2 leaves it off, unlike bFragmentRender and
// its neighbours in the constructor, where any nonzero value will do.
void ZP_GEOMETRY::ReadPostProcessSettings()
{
    postProcessGlow = IntVar("bPostProcessGlow") == 1;
    postProcess = IntVar("bPostProcess") == 1;
    postProcessBlur = IntVar("bPostProcessBlur") == 1;
}

// Marks all three sets stale now and, through the countdown, again in the coming frames: a call
// with 2 also covers the next two runs of ProcessFrame. The countdown is only ever raised, so a
// request for 1 while 3 are left changes nothing, and 0 invalidates just once.
void ZP_GEOMETRY::InvalidateVisibility(int32_t frames)
{
    for (VisibilitySet* set : {&mainSet, &shadowSet, &reflectionSet})
        set->valid = 0;
    if (frames > visibilityCountdown)
        visibilityCountdown = frames;
}

// Switching off skips the drawing block in ProcessFrame, but culling, camera tracks, hooks and
// object updates go on.
void ZP_GEOMETRY::SetSceneDrawing(bool on)
{
    frameSwitches = on ? uint8_t(frameSwitches | FRAME_SCENE_DRAWING) : uint8_t(frameSwitches & ~FRAME_SCENE_DRAWING);
}

// The list holds plain pointers that ProcessFrame calls, so an object must be taken out with
// RemoveUpdateHook before it is destroyed.
void ZP_GEOMETRY::AddUpdateHook(ZPIGObject* object)
{
    updateHooks.Add(object);
}

// Takes out the first match only; an object that is not in the list is ignored.
void ZP_GEOMETRY::RemoveUpdateHook(ZPIGObject* object)
{
    for (uint32_t i = 0; i < updateHooks.GetCount(); ++i)
        if (updateHooks[i] == object)
        {
            updateHooks.RemoveAt(i);
            return;
        }
}

// Returns -1 when loading fails. The null test protects only the log text; the name itself goes to
// the mesh library as it came.
int32_t ZP_GEOMETRY::LoadMeshFile(const char* fileName)
{
    const int32_t id = meshes.LoadAndAcquire(fileName);
    if (id == -1)
        LogError("file not found: %s", fileName ? fileName : "");
    return id;
}

// ---------------------------------------------------------------------------
// The frame

int32_t ZP_GEOMETRY::Process(int32_t phase)
{
    // Nothing happens while the device is lost or outside a scene. The result is 0 on every path,
    // so it tells the caller nothing about whether a frame was drawn.
    if (deviceLost || !graphics || !graphics->IsInScene())
        return 0;
    // A frozen picture replaces the frame in every phase, so ProcessFrame does not run and
    // frameSerial stands still.
    if (renderPictureShown)
    {
        DrawRenderPicture();
        postProcessManager.Render();
        return 0;
    }
    if (phase == 4 && device)
        ProcessFrame();
    return 0;
}

void ZP_GEOMETRY::DrawRenderPicture()
{
    // The frozen picture stretched over the screen.
    RECT screen;
    graphics->GetScreenRect(screen);
    graphics->SetRenderState(28, 0); // fog off
    graphics->BeginTechnique("copy_filter", -1);
    graphics->SetTexture(rttTexture, 0);
    graphics->DrawTexturedRect(screen, 0xFFFFFFFFu, nullptr);
    // Unbound again before the technique ends, so rttTexture does not stay on stage 0 after the
    // picture is drawn.
    graphics->SetTexture(nullptr, 0);
    graphics->EndTechnique("copy_filter", -1);
}

// Runs one frame in a fixed order: refresh the mesh drawing state, move cameras and hooks, cull,
// update the objects, draw, then put the render parameters back. Culling must follow the camera
// tracks, or the visible set would belong to the previous view.
void ZP_GEOMETRY::ProcessFrame()
{
    ++frameSerial;
    meshes.Process();
    meshes.liveMeshes = meshes.CountLiveMeshes();
    g_meshDraw.wireframeMode = wireframeMode;
    g_meshDraw.glowPostProcess = IsPostProcessGlowEnabled();
    g_meshDraw.glowPassMask = IsGlowPass() ? 8 : 1;
    g_meshDraw.shadowMapPass = IsRenderingShadowMap();
    ZPLight* light = GetMainLight();
    g_meshDraw.hasMainLight = light != nullptr;
    // Without a main light the direction keeps its last value, so readers must test hasMainLight
    // first.
    if (light)
        g_meshDraw.mainLightDirection = light->GetDirection();
    // The parameters as the frame begins, applied again as it ends.
    const GLOBALSETTINGS& before = KeepFrameRenderParams();
    if (visibilityCountdown > 0)
    {
        --visibilityCountdown;
        // Passing 0 marks the sets stale without extending the countdown that was just lowered.
        InvalidateVisibility(0);
    }
    else if (visibilityCountdown < 0)
        visibilityCountdown = 0;
    glowPass = 0;
    // The render parameters' second switch byte lets the shadow camera follow
    // the main light (the first shows the shadow camera).
    if (before.extraFlags[1])
        if (ZPLight* light = lights.GetMainLight())
        {
            const Vector3 offset = shadowCameraPosition - shadowCameraTarget;
            const float distance = std::sqrt(Vec3Dot(offset, offset));
            // Keeps the distance to the target and moves the camera to the side the light comes
            // from. With the target at the origin, the camera at (6, 8, 0) and a light direction
            // of (0, -1, 0), the distance is 10 and the camera lands on (0, 10, 0). The distance
            // only holds for a direction of unit length.
            shadowCameraPosition = shadowCameraTarget - light->GetDirection() * distance;
            frameSwitches |= FRAME_SHADOW_DIRTY;
        }
    ApplyViewport();
    // Camera tracks may remove themselves while they are advanced; the list
    // walk keeps its cursor on the next node.
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    ZPUID id;
    for (bool more = cameraTracks.First(id); more; more = cameraTracks.Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            if (ZPCameraTrackBase* track = object->GetCameraTrack())
                track->ApplyToView(step);
    for (uint32_t i = 0; i < updateHooks.GetCount(); ++i)
        updateHooks[i]->Process();
    // Comes after the tracks and hooks and before the first cull, so the sets are already stale
    // when this frame culls them.
    if (updateAllObjects)
        InvalidateVisibility(0);

    collectingVisibility = 1;
    CullVisibilitySet(mainSet, graphics->GetFrustum(), frameBuckets);
    // The reflection needs a request, the setting and at least one clip plane. The answer is fixed
    // here, so culling and drawing agree for the whole frame.
    reflectionActive = reflectionWanted && RealWaterReflection != 0 && graphics->GetMaxClipPlanes() >= 1;
    // The requested height is taken over once per frame, before the mirrored view is built from
    // it. A request made later in the frame counts from the next one.
    waterHeight = waterHeightRequest;
    if (ShadowFrustumList != 0)
    {
        Frustum shadow;
        // Half sizes centre the box on the shadow camera's axis: a size of 40 by 20 spans -20 to
        // 20 and -10 to 10. The depth runs from 0 to 100, so anything farther from the shadow
        // camera is left out of this set.
        const Vector3 half(shadowFrustumSize.x * 0.5f, shadowFrustumSize.y * 0.5f, 0.0f);
        shadow.SetOrthographic(Vector3(-half.x, -half.y, 0.0f), Vector3(half.x, half.y, 100.0f));
        MatrixLookAt(shadow.view, shadowCameraPosition, shadowCameraTarget, Vector3(0.0f, 1.0f, 0.0f));
        CullVisibilitySet(shadowSet, shadow, frameBuckets);
    }
    if (reflectionActive)
    {
        // The reflection view mirrors the camera at the water height.
        Frustum mirrored = graphics->GetFrustum();
        Matrix4 reflect;
        // Together with the next line this maps y to 2 * waterHeight - y: at a height of 3, a
        // point at y = 5 goes to y = 1. The product below puts the mirror ahead of the view, so
        // the flip happens in world space.
        reflect(1, 1) = -1.0f;
        reflect(3, 1) = 2.0f * waterHeight;
        mirrored.view = MatrixMultiply(reflect, mirrored.view);
        CullVisibilitySet(reflectionSet, mirrored, frameBuckets);
    }
    // All sets culled above went into the same buckets, so this list also takes in objects that
    // only the shadow or the reflection view found.
    CollectVisible(frameBuckets, visibleObjects);
    collectingVisibility = 0;

    ZPRenderable::FlushSceneLists();
    UpdateObjects();
    // Reset after the object updates and just before drawing, so both counters start each frame
    // from zero.
    g_drawCounters[0] = 0;
    g_drawCounters[1] = 0;

    if (frameSwitches & FRAME_SCENE_DRAWING)
    {
        drawingDeferred = 0;
        deferredObjects.SetSize(0);
        // The shadow map and the reflection are rendered before the main pass. Contours, deferred
        // objects and the gizmo follow the post-processing, which therefore does not alter them.
        RenderShadowMap();
        if (reflectionActive)
            RenderWaterReflection();
        NextFrame();
        postProcessManager.Render();
        // Wraps at 256 so the value stays small enough for fine float steps: 255.9 plus a step of
        // 0.2 gives about 0.1. It only advances in frames that draw the scene.
        noiseTime = std::fmod(noiseTime + step, 256.0f);
        for (uint32_t i = 0; i < contourList.GetCount(); ++i)
            DrawContour(contourList[i]);
        ClearContours();
        drawingDeferred = 1;
        // Drawing may defer nothing further now, but may append; walk by index.
        for (uint32_t i = 0; i < deferredObjects.GetCount(); ++i)
        {
            // Copied, not referenced, because an append during RenderObject may move the array's
            // storage.
            const ZPUID deferred = deferredObjects[i];
            RenderObject(deferred, false, -1, false, true, false, false);
        }
        deferredObjects.SetSize(0);
        drawingDeferred = 0;
        DrawSelectedGizmo();
    }
    if (before.extraFlags[0])
        DrawShadowCameraMarkers();
    RECT screen;
    graphics->GetScreenRect(screen);
    // Returns the viewport to the full screen with the field of view the frame began with, since
    // the passes above may have changed both.
    graphics->SetViewportFov(screen, before.fov, -1.0f);
    // Unchanged parameters are applied as they stand: that copies nothing.
    const GLOBALSETTINGS& now = graphics->GetRenderParamsRef();
    graphics->SetRenderParams(SameRenderParams(now, before) ? now : before, false);
}

// The copy is renewed only when something differs, which spares copying the texts and attributes
// in most frames. The result refers to the service's own copy, so changes made to the graphics
// parameters during the frame do not reach it; it holds until the next call.
const GLOBALSETTINGS& ZP_GEOMETRY::KeepFrameRenderParams()
{
    const GLOBALSETTINGS& now = graphics->GetRenderParamsRef();
    if (!SameRenderParams(now, *frameParams))
        *frameParams = now;
    return *frameParams;
}
