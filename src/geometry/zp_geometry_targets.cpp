// The geometry service's render targets and the passes beside the main scene:
// the frame, reflection, shadow-map and render-to-texture targets, the water
// reflection, the contour glow, the height field, the cloud shadow, the
// shadow-map pass, the service's own shaders and device loss.

#include "geometry/zp_geometry.h"
#include "geometry/zp_projected_shadow.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

float ContourAlphaSetting();
int32_t ContourDrawStencilSetting();
float ReflectionDeformationSetting();

namespace {

IDirect3DTexture9* DeviceTexture(GENERAL_TEXTURE* texture)
{
    return texture ? static_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
}

void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

void ReleaseSurface(IDirect3DSurface9*& surface)
{
    if (surface)
        surface->Release();
    surface = nullptr;
}

// A texture with a device texture behind it, else null (and nothing held).
GENERAL_TEXTURE* MakeTarget(ZP_GRAPHICS* graphics, int32_t kind, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    GENERAL_TEXTURE* texture = graphics->CreateTexture(kind, width, height, 1, true, false, false, false);
    if (texture && !texture->GetD3DTexture())
        ReleaseTexture(texture);
    return texture;
}

IDirect3DSurface9* MakeDepth(IDirect3DDevice9* device, int32_t width, int32_t height)
{
    IDirect3DSurface9* surface = nullptr;
    if (!device || width <= 0 || height <= 0 ||
        FAILED(device->CreateDepthStencilSurface(uint32_t(width), uint32_t(height), D3DFMT_D24S8,
                                                 D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr)))
        return nullptr;
    return surface;
}

RECT Grow(const RECT& r, int32_t by, const RECT& clip)
{
    RECT out = {std::max<LONG>(r.left - by, clip.left), std::max<LONG>(r.top - by, clip.top),
                std::min<LONG>(r.right + by, clip.right), std::min<LONG>(r.bottom + by, clip.bottom)};
    return out;
}

void SetConstant(ZP_GRAPHICS* graphics, int32_t id, float x, float y, float z, float w)
{
    graphics->SetShaderConstant(id, ZPShaderValue::Vector(x, y, z, w));
}

// The orthographic projection of the shadow camera and the height field.
Matrix4 Orthographic(float width, float height, float range)
{
    Matrix4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p(r, c) = 0.0f;
    p(0, 0) = 1.0f / (width * 0.5f);
    p(1, 1) = 1.0f / (height * 0.5f);
    p(2, 2) = range != 0.0f ? 1.0f / range : 0.0f;
    p(3, 3) = 1.0f;
    return p;
}

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    return std::sqrt(Vec3Dot(d, d));
}

} // namespace

// ---------------------------------------------------------------------------
// Targets

void ZP_GEOMETRY::CreateRenderTargets()
{
    if (!graphics)
        return;
    ReadShadowMapSettings();
    if (shadowMapSupported)
    {
        const int32_t w = shadowMapRect.right - shadowMapRect.left, h = shadowMapRect.bottom - shadowMapRect.top;
        if (!shadowMapTexture)
        {
            shadowMapTexture = MakeTarget(graphics, 5, w, h);
            if (!shadowMapTexture)
                shadowMapTexture = MakeTarget(graphics, 4, w, h);
        }
        if (shadowMapTexture && !shadowMapDepth)
            shadowMapDepth = MakeDepth(device, w, h);
    }
    RECT screen;
    graphics->GetScreenRect(screen);
    const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
    if (!frameTexture)
        frameTexture = MakeTarget(graphics, 5, w, h);
    if (!reflectionTexture)
        reflectionTexture = MakeTarget(graphics, 5, w, h);
    if (frameTexture && !frameDepth)
        frameDepth = MakeDepth(device, int32_t(frameTexture->GetWidth()), int32_t(frameTexture->GetHeight()));
    if (!noClouds)
        noClouds = graphics->LoadTexture("System\\Resources\\no_clouds.t", nullptr, false, false);
    if (!noiseGradientBits)
        noiseGradientBits = graphics->LoadTexture("System\\Resources\\noisegradientbits.t", nullptr, false, false);
    if (!noisePermutation)
        noisePermutation = graphics->LoadTexture("System\\Resources\\noisepermutation.t", nullptr, false, false);
}

void ZP_GEOMETRY::ReleaseRenderTargets()
{
    ReleaseTexture(frameTexture);
    ReleaseSurface(frameDepth);
    ReleaseTexture(reflectionTexture);
    ReleaseTexture(shadowMapTexture);
    ReleaseSurface(shadowMapDepth);
    ReleaseTexture(rttTexture);
    ReleaseSurface(rttDepth);
}

void ZP_GEOMETRY::DropDeviceResources()
{
    for (GENERAL_TEXTURE** texture : {&frameTexture, &reflectionTexture, &shadowMapTexture, &rttTexture, &noClouds,
                                      &noiseGradientBits, &noisePermutation, &cloudShadowTexture})
        *texture = nullptr;
    for (IDirect3DSurface9** surface : {&frameDepth, &shadowMapDepth, &rttDepth})
        *surface = nullptr;
    for (ShaderProgram** program :
         {&hexmapShadowShader, &shadowCreateShader, &shadowCreateAlphaShader, &shadowPostShader, &shadowProjPostShader,
          &reflectEnvVertexShader, &reflectEnvPixelShader, &contourBlurShader, &contourDrawShader, &contourMaskShader,
          &waterReflectionDebugShader})
        *program = nullptr;
    envVertexDecl.Forget();
}

void ZP_GEOMETRY::GetFrameTarget(IDirect3DTexture9*& colour, IDirect3DSurface9*& depth)
{
    colour = DeviceTexture(frameTexture);
    depth = frameDepth;
}

// ---------------------------------------------------------------------------
// The service's shaders

void ZP_GEOMETRY::LoadServiceShaders()
{
    if (!graphics)
        return;
    struct
    {
        ShaderProgram*& program;
        bool pixel;
        const char* file;
        const char* defines;
    } table[] = {
        {hexmapShadowShader, true, "system\\shaders\\HexmapObj_tosmPS.fx", "SHADOW, ALPHA"},
        {shadowCreateShader, true, "system\\shaders\\ShadowMapCreatePS.fx", nullptr},
        {shadowCreateAlphaShader, true, "system\\shaders\\ShadowMapCreatePSAlpha.fx", nullptr},
        {shadowPostShader, true, "system\\shaders\\ShadowPostPS.fx", nullptr},
        {shadowProjPostShader, true, "system\\shaders\\ShadowProjPostPS.fx", nullptr},
        {reflectEnvVertexShader, false, "system\\shaders\\ReflectEnvironmentVS.fx", nullptr},
        {reflectEnvPixelShader, true, "system\\shaders\\ReflectEnvironmentPS.fx", nullptr},
    };
    for (auto& row : table)
        if (!row.program)
            row.program = row.pixel ? graphics->LoadPixelShader(row.file, row.defines)
                                    : graphics->LoadVertexShader(row.file, row.defines);
    techReflectEnvironment = graphics->FindTechnique("ReflectEnvironment");
    techSeparateAlpha = graphics->FindTechnique("separate_alpha");
    techHexmapBlending = graphics->FindTechnique("hexmap_blending");
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    envVertexDecl.Create(elements);
    techContour = graphics->FindTechnique("contour");
    techContourBlur = graphics->FindTechnique("contour_blur");
    techContourDraw = graphics->FindTechnique("contour_draw");
    techContourFillStencil = graphics->FindTechnique("contour_fill_stencil");
    techContourCheckStencil = graphics->FindTechnique("contour_check_stencil");
    contourXShader = graphics->LoadXShader("system\\xshader\\contour.xshader", nullptr);
    contourAlphaXShader = graphics->LoadXShader("system\\xshader\\contour_alpha.xshader", nullptr);
    contourAddXShader = graphics->LoadXShader("system\\xshader\\contour_color_add.xshader", nullptr);
    contourMinXShader = graphics->LoadXShader("system\\xshader\\contour_color_min.xshader", nullptr);
    if (!contourBlurShader)
        contourBlurShader = graphics->LoadPixelShader("System\\Shaders\\Contour.fx", "BLUR");
    if (!contourDrawShader)
        contourDrawShader = graphics->LoadPixelShader("System\\Shaders\\Contour.fx", "DRAW");
    if (!contourMaskShader)
        contourMaskShader = graphics->LoadPixelShader("System\\Shaders\\Contour.fx", "DRAW, MASK");
    contourOffsetsConstant = graphics->GetShaderConstantRegister(contourBlurShader, "vOffsets");
}

void ZP_GEOMETRY::LoadWaterReflectionDebugShader()
{
    if (graphics && !waterReflectionDebugShader)
        waterReflectionDebugShader = graphics->LoadPixelShader("system\\shaders\\WaterReflectionDebugPS.fx", nullptr);
}

// ---------------------------------------------------------------------------
// Device loss

void ZP_GEOMETRY::Process_DeviceLost()
{
    if (deviceLost)
        return;
    deviceLost = 1;
    LogWarning("ZP_GEOMETRY::Process_DeviceLost");
    meshes.Process_DeviceLost();
    modelLibrary.Process_DeviceLost();
    postProcessManager.Process_DeviceLost();
    for (ZPProjectedShadow* shadow : projectedShadows)
        shadow->Process_DeviceLost();
    ZPUID id;
    for (HandleList* list : {&allObjects, &suspended})
        for (bool more = list->First(id); more; more = list->Next(id))
            if (ZPIGObject* object = ZPIGObject::FromUid(id))
                object->Process_DeviceLost();
    lights.DisableDeviceLights();
    beams.Process_DeviceLost();
    ReleaseRenderTargets();
    LogWarning("ZP_GEOMETRY::Process_DeviceLost complite");
}

void ZP_GEOMETRY::Process_DeviceRestored()
{
    if (!deviceLost)
        return;
    deviceLost = 0;
    LogWarning("ZP_GEOMETRY::Process_DeviceRestored");
    meshes.Process_DeviceRestored();
    modelLibrary.Process_DeviceRestored();
    postProcessManager.Process_DeviceRestored();
    ZPUID id;
    for (HandleList* list : {&allObjects, &suspended})
        for (bool more = list->First(id); more; more = list->Next(id))
            if (ZPIGObject* object = ZPIGObject::FromUid(id))
                object->Process_DeviceRestored();
    for (ZPProjectedShadow* shadow : projectedShadows)
        shadow->Process_DeviceRestored();
    beams.Process_DeviceRestored();
    CreateRenderTargets();
    LoadServiceShaders();
    LoadWaterReflectionDebugShader();
    LogWarning("ZP_GEOMETRY::Process_DeviceRestored - complite");
}

// ---------------------------------------------------------------------------
// Water reflection

IDirect3DTexture9* ZP_GEOMETRY::GetReflectionTexture()
{
    return reflectionActive ? DeviceTexture(reflectionTexture) : nullptr;
}

void ZP_GEOMETRY::BuildReflectionView(Matrix4& out)
{
    Vector3 eye, target, up(0.0f, 1.0f, 0.0f);
    if (graphics)
        graphics->GetCameraPosition(&eye, &target, &up);
    Matrix4 view;
    MatrixLookAt(view, eye, target, up);
    // The view's axes are its columns (row-vector order); mirror each in the
    // plane y = waterHeight.
    Vector3 axis[3];
    for (int c = 0; c < 3; ++c)
    {
        axis[c] = Vector3(view(0, c), view(1, c), view(2, c));
        axis[c].y = -axis[c].y;
    }
    Vector3 mirroredEye = eye;
    mirroredEye.y = eye.y - 2.0f * (eye.y - waterHeight);
    out = Matrix4();
    for (int c = 0; c < 3; ++c)
    {
        out(0, c) = axis[c].x;
        out(1, c) = axis[c].y;
        out(2, c) = axis[c].z;
        out(3, c) = -Vec3Dot(mirroredEye, axis[c]);
    }
}

void ZP_GEOMETRY::RenderWaterReflection()
{
    if (!graphics)
        return;
    IDirect3DTexture9* colour = nullptr;
    IDirect3DSurface9* depth = nullptr;
    GetFrameTarget(colour, depth);
    if (!reflectionTexture || !depth)
        return;
    if (!graphics->SaveRenderTarget())
        return;
    if (!graphics->SetRenderTarget(reflectionTexture, depth, nullptr))
    {
        graphics->RestoreRenderTarget();
        return;
    }
    graphics->Clear(7, 0x00000000u, 1.0f, 0, nullptr);
    Vector3 eye, target, up;
    graphics->GetCameraPosition(&eye, &target, &up);
    const Matrix4 savedView = graphics->GetViewMatrix();
    Matrix4 mirrored;
    BuildReflectionView(mirrored);
    graphics->SetViewMatrix(mirrored);

    // The environment behind the mirrored scene.
    GENERAL_TEXTURE* first = nullptr;
    GENERAL_TEXTURE* second = nullptr;
    const float blend = graphics->GetEnvironmentBlend(&first, &second);
    if (first)
    {
        graphics->SetTexture(first, 0);
        graphics->SetTexture(second, 1);
        SetConstant(graphics, 64, blend, 0.0f, 0.0f, 0.0f);
        graphics->SetVertexShader(reflectEnvVertexShader);
        graphics->SetPixelShader(reflectEnvPixelShader);
        graphics->BeginTechnique(nullptr, techReflectEnvironment);
        envVertexDecl.Apply();
        const Matrix4& projection = graphics->GetProjectionMatrix();
        const float sx = projection(0, 0) != 0.0f ? 1.0f / projection(0, 0) : 1.0f;
        const float sy = projection(1, 1) != 0.0f ? 1.0f / projection(1, 1) : 1.0f;
        struct EnvVertex
        {
            float direction[3];
            float corner[2];
        } fan[4];
        const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
        for (int i = 0; i < 4; ++i)
        {
            // View-space direction through the corner, into world space by the
            // mirrored view's axes (its columns).
            const Vector3 v(corners[i][0] * sx, corners[i][1] * sy, 1.0f);
            for (int k = 0; k < 3; ++k)
                fan[i].direction[k] = v.x * mirrored(k, 0) + v.y * mirrored(k, 1) + v.z * mirrored(k, 2);
            fan[i].corner[0] = corners[i][0];
            fan[i].corner[1] = corners[i][1];
        }
        graphics->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(EnvVertex));
        graphics->EndTechnique(nullptr, techReflectEnvironment);
        graphics->SetVertexShader(nullptr);
        graphics->SetPixelShader(nullptr);
    }

    reflectionTextureMatrix = Matrix4();
    Vector3 forward = target - eye;
    forward.y = 0.0f;
    if (Vec3Normalize(forward) > 0.0f)
    {
        const Vector3 d = forward * ReflectionDeformationSetting();
        reflectionTextureMatrix(1, 0) = -d.x;
        reflectionTextureMatrix(1, 2) = -d.z;
        reflectionTextureMatrix(3, 0) = d.x * waterHeight;
        reflectionTextureMatrix(3, 2) = d.z * waterHeight;
    }

    renderingReflection = 1;
    graphics->EnableClipPlanes(true);
    const float plane[4] = {0.0f, 1.0f, 0.0f, waterHeight};
    graphics->SetClipPlanes(1, plane);
    graphics->BeginTechnique(nullptr, techSeparateAlpha);
    NextFrame();
    RenderScene();
    graphics->EndTechnique(nullptr, techSeparateAlpha);
    graphics->SetClipPlanes(0, nullptr);
    graphics->EnableClipPlanes(false);
    renderingReflection = 0;

    graphics->SetViewMatrix(savedView);
    graphics->SetCameraLookAt(eye, target, up);
    graphics->RestoreRenderTarget();
}

// ---------------------------------------------------------------------------
// Contours

int32_t ContourAlphaCut(uint32_t colour, float objectAlpha)
{
    const float a = objectAlpha < 1.0f ? std::clamp(objectAlpha, 0.0f, 1.0f) : 1.0f;
    return int32_t(std::nearbyint(float(colour >> 24) * ContourAlphaSetting() * a));
}

void ZP_GEOMETRY::AddContour(const ZPUID& object, uint32_t colour)
{
    ZPIGObject* o = ZPIGObject::FromUid(object);
    if (!o)
        return;
    const int32_t alpha = ContourAlphaCut(colour, o->GetAlpha());
    if (alpha <= 16)
        return;
    const uint32_t cut = alpha > 255 ? 255u : uint32_t(alpha);
    contourList.Add(ContourEntry{object, (colour & 0x00FFFFFFu) | (cut << 24)});
}

float ZP_GEOMETRY::ContourScale()
{
    RECT screen = {0, 0, 0, 0};
    if (graphics)
        graphics->GetScreenRect(screen);
    const float w = float(screen.right - screen.left), h = float(screen.bottom - screen.top);
    if (w >= 1280.0f || h >= 1024.0f)
        return 1.0f;
    return std::max(w / 1280.0f, h / 1024.0f);
}

bool ZP_GEOMETRY::GetObjectScreenRect(const ZPUID& object, RECT& out)
{
    if (!graphics || !ZPIGObject::FromUid(object))
        return false;
    RECT screen;
    graphics->GetScreenRect(screen);
    float minX = 1e20f, minY = 1e20f, maxX = -1e20f, maxY = -1e20f;
    bool whole = false;
    CDynamicArray<ZPUID>& pending = screenRectPending;
    if (!pending.IsGrowable())
        pending.Reserve(16);
    pending.SetSize(0);
    pending.Add(object);
    while (!pending.IsEmpty() && !whole)
    {
        const ZPUID id = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        ZPIGObject* o = ZPIGObject::FromUid(id);
        if (!o)
            continue;
        OrientedBox* box = o->uid.kind == 3 ? o->GetBoundingBox() : nullptr;
        if (box)
            for (int i = 0; i < 8 && !whole; ++i)
            {
                const Vector3 local = box->GetCornerLocal(i);
                const Vector3 corner = box->worldCentre + box->axis[0] * local.x + box->axis[1] * local.y +
                                       box->axis[2] * local.z;
                Vector3 projected;
                bool offscreen = false;
                if (!graphics->ProjectToScreen(corner, &projected, &offscreen))
                {
                    whole = true;
                    break;
                }
                minX = std::min(minX, projected.x);
                minY = std::min(minY, projected.y);
                maxX = std::max(maxX, projected.x);
                maxY = std::max(maxY, projected.y);
            }
        for (int32_t i = 0; i < o->GetChildCount(); ++i)
        {
            ZPUID child;
            if (o->GetChild(i, child))
                pending.Add(child);
        }
    }
    if (whole)
    {
        out = screen;
        return true;
    }
    // Nothing with a box under the object: there is no rectangle to give.
    if (minX > maxX || minY > maxY)
        return false;
    out = RECT{LONG(std::floor(minX)), LONG(std::floor(minY)), LONG(std::ceil(maxX)), LONG(std::ceil(maxY))};
    return true;
}

void ZP_GEOMETRY::DrawContour(const ContourEntry& entry)
{
    if (!graphics || !ZPIGObject::FromUid(entry.object) || !frameTexture || !frameDepth)
        return;
    RECT bounds;
    if (!GetObjectScreenRect(entry.object, bounds))
        return;
    RECT screen;
    graphics->GetScreenRect(screen);
    const RECT work = Grow(bounds, 9, screen);
    if (graphics->SaveRenderTarget())
    {
        if (graphics->SetRenderTarget(frameTexture, frameDepth, nullptr))
        {
            const RECT cleared = Grow(work, 9, screen);
            graphics->Clear(7, 0, 1.0f, 0, &cleared);
            drawingContour = 1;
            RenderObject(entry.object, false, -1, true, true, true, false);
            drawingContour = 0;
            ContourBlur(work, 9);
            graphics->RestoreRenderTarget();
            ContourDraw(entry.colour, work);
        }
        else
            graphics->RestoreRenderTarget();
    }
    graphics->SetVertexShader(nullptr);
    graphics->SetPixelShader(nullptr);
}

void ZP_GEOMETRY::ContourBlur(const RECT& rect, int32_t margin)
{
    RECT screen;
    graphics->GetScreenRect(screen);
    const float s = ContourScale();
    const float w = float(screen.right - screen.left), h = float(screen.bottom - screen.top);
    const float u = w > 0.0f ? s / w : 0.0f, v = h > 0.0f ? s / h : 0.0f;
    const bool whole = std::memcmp(&rect, &screen, sizeof rect) == 0;
    graphics->BeginTechnique(nullptr, techContourBlur);
    const auto offsets = [&](float du, float dv) {
        const float values[16] = {1.5f * du, 1.5f * dv, 0, 0, 3.5f * du, 3.5f * dv, 0, 0,
                                  5.5f * du, 5.5f * dv, 0, 0, 7.5f * du, 7.5f * dv, 0, 0};
        if (device && contourOffsetsConstant >= 0)
            device->SetPixelShaderConstantF(uint32_t(contourOffsetsConstant), values, 4);
    };
    if (graphics->SetRenderTarget(reflectionTexture, nullptr, nullptr))
    {
        if (!whole)
        {
            const RECT cleared = Grow(rect, margin, screen);
            graphics->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0, &cleared);
        }
        offsets(u, 0.0f);
        graphics->SetTexture(frameTexture, 0);
        graphics->DrawScreenPass(contourBlurShader, rect);
    }
    if (graphics->SetRenderTarget(frameTexture, nullptr, nullptr))
    {
        offsets(0.0f, v);
        graphics->SetTexture(reflectionTexture, 0);
        graphics->DrawScreenPass(contourBlurShader, rect);
    }
    graphics->EndTechnique(nullptr, techContourBlur);
}

void ZP_GEOMETRY::ContourDraw(uint32_t colour, const RECT& rect)
{
    RECT screen;
    graphics->GetScreenRect(screen);
    const float w = float(screen.right - screen.left), h = float(screen.bottom - screen.top);
    graphics->BeginTechnique(nullptr, techContourDraw);
    const float k = 1.0f / (ContourScale() * 10.0f);
    SetConstant(graphics, 65, float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    SetConstant(graphics, 64, k * w, k * h, noiseTime, 0.0f);
    graphics->SetTexture(frameTexture, 0);
    graphics->SetTexture(noisePermutation, 1);
    graphics->SetTexture(noiseGradientBits, 2);
    if (ContourDrawStencilSetting() != 0)
    {
        graphics->BeginTechnique(nullptr, techContourFillStencil);
        graphics->DrawScreenPass(contourMaskShader, rect);
        graphics->EndTechnique(nullptr, techContourFillStencil);
        graphics->BeginTechnique(nullptr, techContourCheckStencil);
        graphics->DrawScreenPass(contourDrawShader, rect);
        graphics->EndTechnique(nullptr, techContourCheckStencil);
    }
    else
        graphics->DrawScreenPass(contourDrawShader, rect);
    graphics->EndTechnique(nullptr, techContourDraw);
}

// ---------------------------------------------------------------------------
// Render to texture and the height field

void ZP_GEOMETRY::SetRenderToTexture(bool enable, bool show)
{
    ReleaseTexture(rttTexture);
    ReleaseSurface(rttDepth);
    if (enable && graphics)
    {
        rttTexture = MakeTarget(graphics, 4, 256, 256);
        rttDepth = rttTexture ? MakeDepth(device, 256, 256) : nullptr;
        if (rttTexture && rttDepth && graphics->SaveRenderTarget())
        {
            if (graphics->SetRenderTarget(rttTexture, rttDepth, nullptr))
            {
                graphics->Clear(7, 0xFF000000u, 1.0f, 0, nullptr);
                NextFrame();
                RenderScene();
            }
            graphics->RestoreRenderTarget();
        }
    }
    renderPictureShown = show;
}

float* ZP_GEOMETRY::RenderHeightField(const HeightFieldRequest* request)
{
    if (!graphics || !request || request->width <= 0 || request->height <= 0)
        return nullptr;
    const int32_t w = request->width, h = request->height;
    Vector3 eye = request->eye;
    Vector3 toward = request->target - eye;
    if (Vec3Normalize(toward) <= 0.0f)
        return nullptr;
    const Vector3 target = eye + toward * 20.0f;
    GENERAL_TEXTURE* texture = MakeTarget(graphics, 9, w, h);
    IDirect3DSurface9* depth = texture ? MakeDepth(device, w, h) : nullptr;
    const bool pushed = texture && depth && graphics->SaveRenderTarget();
    if (!pushed || !graphics->SetRenderTarget(texture, depth, nullptr))
    {
        if (pushed)
            graphics->RestoreRenderTarget();
        ReleaseSurface(depth);
        ReleaseTexture(texture);
        return nullptr;
    }
    graphics->Clear(7, 0xFF000000u, 1.0f, 0, nullptr);
    Vector3 savedEye, savedTarget, savedUp;
    graphics->GetCameraPosition(&savedEye, &savedTarget, &savedUp);
    const Matrix4 savedView = graphics->GetViewMatrix(), savedProjection = graphics->GetProjectionMatrix();
    const float range = Distance(eye, target) + request->depthOffset;
    Matrix4 view;
    MatrixLookAt(view, eye, target, Vector3(0.0f, 1.0f, 0.0f));
    graphics->SetViewMatrix(view);
    graphics->SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f));
    graphics->SetProjectionMatrix(Orthographic(request->areaWidth, request->areaHeight, range));
    const Vector3 oldPosition = shadowCameraPosition, oldTarget = shadowCameraTarget;
    SetShadowCamera(eye, target);
    shadowDepthOffset = request->depthOffset;
    shadowDepthRange = range;
    renderingShadowMap = 1;
    frameSwitches |= FRAME_SHADOW_DIRTY | FRAME_SHADOW_PERSPECTIVE;
    NextFrame();
    RenderScene();
    frameSwitches = uint8_t((frameSwitches & ~FRAME_SHADOW_PERSPECTIVE) | FRAME_SHADOW_DIRTY);
    renderingShadowMap = 0;
    graphics->SetVertexShader(nullptr);
    graphics->SetPixelShader(nullptr);
    SetShadowCamera(oldPosition, oldTarget);
    graphics->RestoreRenderTarget();

    float* values = static_cast<float*>(MemAlloc(uint32_t(w) * uint32_t(h) * sizeof(float)));
    if (values)
        std::memset(values, 0, size_t(w) * size_t(h) * sizeof(float));
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* deviceTexture = DeviceTexture(texture);
    if (values && device && deviceTexture &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(uint32_t(w), uint32_t(h), D3DFMT_R32F, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr)) &&
        SUCCEEDED(deviceTexture->GetSurfaceLevel(0, &surface)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy)))
    {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(values + size_t(y) * size_t(w), static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            size_t(w) * sizeof(float));
            copy->UnlockRect();
        }
    }
    const float scale = Distance(eye, target);
    if (values)
        for (int32_t i = 0; i < w * h; ++i)
            values[i] *= scale;
    graphics->SetViewMatrix(savedView);
    graphics->SetProjectionMatrix(savedProjection);
    graphics->SetCameraLookAt(savedEye, savedTarget, savedUp);
    ReleaseSurface(surface);
    ReleaseSurface(copy);
    ReleaseSurface(depth);
    ReleaseTexture(texture);
    return values;
}

// ---------------------------------------------------------------------------
// Cloud shadow and the shadow-map lookups

void ZP_GEOMETRY::SetCloudShadow(GENERAL_TEXTURE* texture, const float* plane0, const float* plane1)
{
    if (texture)
        texture->AddRef();
    ReleaseTexture(cloudShadowTexture);
    cloudShadowTexture = texture;
    for (int i = 0; i < 4; ++i)
    {
        cloudPlane0[i] = plane0 ? plane0[i] : 0.0f;
        cloudPlane1[i] = plane1 ? plane1[i] : 0.0f;
    }
}

void ZP_GEOMETRY::GetCloudShadowPlanes(float p0[4], float p1[4])
{
    for (int i = 0; i < 4; ++i)
    {
        p0[i] = cloudPlane0[i];
        p1[i] = cloudPlane1[i];
    }
}

IDirect3DTexture9* ZP_GEOMETRY::GetCloudShadowTexture()
{
    // The texture goes to the device directly, not through the texture
    // manager's binding, so it is loaded again here after a device loss let
    // its device texture go; otherwise the stage would sample nothing and
    // darken every receiver completely.
    GENERAL_TEXTURE* texture = cloudShadowTexture ? cloudShadowTexture : noClouds;
    if (texture)
        texture->EnsureLoaded();
    return DeviceTexture(texture);
}

void ZP_GEOMETRY::ApplyCloudShadow(uint32_t stage)
{
    if (!graphics)
        return;
    SetConstant(graphics, 99, cloudPlane0[0], cloudPlane0[1], cloudPlane0[2], -cloudPlane0[3]);
    SetConstant(graphics, 100, cloudPlane1[0], cloudPlane1[1], cloudPlane1[2], -cloudPlane1[3]);
    if (stage <= 7 && device)
        device->SetTexture(stage, GetCloudShadowTexture());
}

void ZP_GEOMETRY::GetShadowMapTexelOffsets(float out[12])
{
    IDirect3DTexture9* texture = GetShadowMapTexture();
    if (!texture || !shadowMapTexture)
    {
        for (int i = 0; i < 12; ++i)
            out[i] = 0.0f;
        return;
    }
    const float w = float(shadowMapTexture->GetWidth()), h = float(shadowMapTexture->GetHeight());
    const float values[12] = {w,        h,        1.0f / h, 1.0f / w, 0.5f / w, 0.5f / h,
                              0.5f / h, 1.5f / w, 0.5f / w, 1.5f / h, 1.5f / h, 1.5f / w};
    std::memcpy(out, values, sizeof values);
}

// ---------------------------------------------------------------------------
// The shadow map

void ZP_GEOMETRY::ReadShadowMapSettings()
{
    int32_t width = 128, height = 128;
    if (g_kernel)
    {
        g_kernel->QueryIntVar("TXShadowMapFrame_X", width);
        g_kernel->QueryIntVar("TXShadowMapFrame_Y", height);
    }
    shadowMapRect = RECT{0, 0, width, height};
    const int32_t noShadowMap = g_kernel ? g_kernel->GetIntVar("NoShadowMap", nullptr) : 0;
    shadowMapSupported = noShadowMap != 1 && width >= 1 && height >= 1;
}

IDirect3DTexture9* ZP_GEOMETRY::GetShadowMapTexture()
{
    return renderingShadowMap ? nullptr : DeviceTexture(shadowMapTexture);
}

void ZP_GEOMETRY::SetShadowFrustumSize(float w, float h, float d)
{
    shadowFrustumSize = Vector3(w, h, d);
    shadowDepthOffset = 0.0f;
    shadowDepthRange = 100.0f;
    frameSwitches |= FRAME_SHADOW_DIRTY;
}

void ZP_GEOMETRY::BuildShadowView(Matrix4& out)
{
    MatrixLookAt(out, shadowCameraPosition, shadowCameraTarget, Vector3(0.0f, 1.0f, 0.0f));
}

void ZP_GEOMETRY::BuildShadowProjection(Matrix4& out)
{
    if ((frameSwitches & FRAME_SHADOW_PERSPECTIVE) && graphics)
        out = graphics->GetProjectionMatrix();
    else
        out = Orthographic(shadowFrustumSize.x, shadowFrustumSize.y, shadowDepthRange);
}

Matrix4 ZP_GEOMETRY::GetShadowViewProjection()
{
    if (frameSwitches & FRAME_SHADOW_DIRTY)
    {
        frameSwitches &= uint8_t(~FRAME_SHADOW_DIRTY);
        Matrix4 view, projection;
        BuildShadowView(view);
        BuildShadowProjection(projection);
        shadowViewProjection = MatrixMultiply(view, projection);
        MatrixTranspose(shadowViewProjection);
    }
    return shadowViewProjection;
}

bool ZP_GEOMETRY::RenderShadowMap()
{
    if (!graphics || !shadowMapSupported || !shadowMapTexture || !shadowMapDepth)
        return false;
    if (!graphics->SaveRenderTarget())
        return false;
    if (!graphics->SetRenderTarget(shadowMapTexture, shadowMapDepth, nullptr))
    {
        graphics->RestoreRenderTarget();
        return false;
    }
    graphics->Clear(7, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    if (!shadowMapEnabled)
    {
        graphics->RestoreRenderTarget();
        return true;
    }
    for (uint32_t stage = 0; stage < 8; ++stage)
        graphics->SetTexture(nullptr, stage);
    renderingShadowMap = 1;
    const LONG w = LONG(shadowMapTexture->GetWidth()), h = LONG(shadowMapTexture->GetHeight());
    graphics->SetViewport(RECT{2, 2, w - 4, h - 4});
    if (frameSwitches & FRAME_SHADOW_CAMERA)
    {
        Vector3 eye, target, up;
        graphics->GetCameraPosition(&eye, &target, &up);
        const Matrix4 savedProjection = graphics->GetProjectionMatrix();
        graphics->SetCameraLookAt(shadowCameraPosition, shadowCameraTarget, Vector3(0.0f, 1.0f, 0.0f));
        Matrix4 view, projection;
        BuildShadowView(view);
        BuildShadowProjection(projection);
        graphics->SetViewMatrix(view);
        graphics->SetProjectionMatrix(projection);
        NextFrame();
        RenderScene();
        graphics->SetProjectionMatrix(savedProjection);
        graphics->SetCameraLookAt(eye, target, up);
    }
    graphics->RestoreRenderTarget();
    RECT screen;
    graphics->GetScreenRect(screen);
    graphics->SetViewport(screen);
    renderingShadowMap = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Small render-state services

RECT& ZP_GEOMETRY::GetViewportRect(RECT& out)
{
    if (useScreenViewport && graphics)
        graphics->GetScreenRect(out);
    else
        out = viewportRect;
    return out;
}

void ZP_GEOMETRY::DrawMeshPart(const int32_t pair[2], const Matrix4& world, int32_t /*ignored*/, int32_t technique,
                               void* /*arg*/)
{
    ZPMeshPart* part = meshes.GetDrawPart(pair);
    if (!part || !graphics)
        return;
    graphics->SetWorldMatrix(world);
    GeometryNodeRecord record;
    record.technique = technique != -1 ? technique : part->GetDefaultTechnique();
    part->Draw(nullptr, &record);
}
