// The post-process effects: screen blur, glow, distortion background,
// character outline and glow halo.

#include "shaders/zp_postfx.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_rc_mesh.h"
#include "script/zp_global_variables.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Works on a rendered frame through Direct3D 9 by drawing it, or parts of it, into small textures
// and laying the result back over it. A static registrar gives the post-process manager a factory
// that turns an effect id into an object; Init then stores the owning geometry and makes what the
// effect needs, and Render draws. A true result from Render does not prove that something was
// drawn, since a switched-off effect returns it too. Redirected drawing sits between
// SaveRenderTarget and RestoreRenderTarget, which nest and have to balance on each way out.
int32_t GlowBlurSize = 3;
int32_t GlowDebugKey = 0;
ZP_SETTING(GlowBlurSize);
ZP_SETTING(GlowDebugKey);


namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The texture manager's kinds of colour targets.
constexpr int32_t kTargetKind = 4;
constexpr int32_t kPreferredTargetKind = 5;

// An empty size gives null rather than a texture: a screen 1 pixel wide makes w / 2 equal 0, so
// the half-size targets of the glow are refused here. Callers have to test the result.
GENERAL_TEXTURE* MakeTarget(int32_t kind, int32_t width, int32_t height)
{
    if (!g_graphics || width <= 0 || height <= 0)
        return nullptr;
    return g_graphics->CreateTexture(kind, width, height, 1, true, false, false, false);
}

// The graphics service frees what it made when it ends first; then there is
// nothing left to release.
void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture && g_graphics)
        texture->Release();
    // Cleared even when the service is already gone, so that a second call does nothing. The
    // destructors rely on this, as Release may have run before them.
    texture = nullptr;
}

// Called from destructors alone, unlike ReleaseTexture: a lost device drops the targets but leaves
// the shader programs loaded.
void ReleaseProgram(ShaderProgram*& program)
{
    if (program && g_graphics)
        program->Release();
    program = nullptr;
}

// A texture object can exist with no Direct3D texture behind it, so testing the pointer alone is
// not enough before drawing into it.
bool IsUsable(GENERAL_TEXTURE* texture)
{
    return texture && texture->GetD3DTexture();
}

// The frame texture the service handed over, as the texture object it owns.
GENERAL_TEXTURE* FrameTextureObject(ZP_GEOMETRY* owner, IDirect3DTexture9* frameTexture)
{
    // The two are matched by their Direct3D pointer. A frame texture that is not the owner's
    // current one gives null, and callers must cope with that: the blur then takes the source size
    // as 0.
    if (!owner || !frameTexture || !owner->frameTexture ||
        owner->frameTexture->GetD3DTexture() != static_cast<IDirect3DBaseTexture9*>(frameTexture))
        return nullptr;
    return owner->frameTexture;
}

RECT ScreenRect()
{
    // Stays empty without the graphics service, and MakeTarget refuses the zero size that follows
    // from it.
    RECT screen = {0, 0, 0, 0};
    if (g_graphics)
        g_graphics->GetScreenRect(screen);
    return screen;
}

void SetPixelConstant(IDirect3DDevice9* device, uint32_t reg, float x, float y, float z, float w)
{
    // One register holds four floats, and the count passed to Direct3D is in registers, hence 1
    // and not 4.
    const float value[4] = {x, y, z, w};
    if (device)
        device->SetPixelShaderConstantF(reg, value, 1);
}

// The rectangle of an object's bounding box on the screen: false when the
// object has none. A corner behind the camera counts as the point (0, 0).
bool ObjectScreenRect(const ZPUID& id, RECT& out)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    OrientedBox* box = object ? object->GetBoundingBox() : nullptr;
    if (!box || !g_graphics)
        return false;
    // The bounds start inside out, so the first corner sets both the minimum and the maximum.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3 local = box->GetCornerLocal(i);
        // The corner is given along the box's own axes; scaling each axis by its coordinate and
        // adding the centre carries it into the world, rotation included.
        const Vector3 corner =
            box->worldCentre + box->axis[0] * local.x + box->axis[1] * local.y + box->axis[2] * local.z;
        Vector3 screen;
        bool offscreen = false;
        // The replacement point still takes part in the bounds: with the other corners between x
        // 300 and 400, one failed corner stretches the rectangle to run from 0 to 400.
        if (!g_graphics->ProjectToScreen(corner, &screen, &offscreen))
            screen = Vector3();
        minX = std::min(minX, screen.x);
        minY = std::min(minY, screen.y);
        maxX = std::max(maxX, screen.x);
        maxY = std::max(maxY, screen.y);
    }
    // A corner far outside the screen must not overflow the rectangle.
    const auto pixel = [](float v) { return LONG(std::isfinite(v) ? std::clamp(v, -65536.0f, 65536.0f) : 0.0f); };
    // The cast cuts off the fraction, so 10.9 becomes 10; 70000 is held at 65536, and NaN or
    // infinity becomes 0.
    out = RECT{pixel(minX), pixel(minY), pixel(maxX), pixel(maxY)};
    return true;
}

// Uses g_graphics without a test, so callers check it first.
void ApplyViewportProjection(const RECT& rect, float aspect)
{
    g_graphics->SetViewportFov(rect, g_graphics->GetRenderParamsRef().fov, aspect);
}

ZPPostEffect* MakeEffect(int32_t id)
{
    return MakePostEffect(id);
}

// The constructor runs during static initialisation, so no other code has to call anything to
// install the factory.
struct FactoryRegistrar
{
    FactoryRegistrar() { ZP_PROSTPROCESS_MANAGER::SetEffectFactory(MakeEffect); }
} s_factoryRegistrar;

} // namespace

// ---------------------------------------------------------------------------
// Shared rules

const float* GlowKernel(int32_t blurSize)
{
    // One buffer serves all callers: a later call overwrites the weights, and a larger size may
    // move them. Use the pointer before the next call and do not keep it. With a size of 0 there
    // is nothing to read behind it.
    static std::vector<float> weights;
    const int32_t n = blurSize > 0 ? blurSize * 4 : 0;
    if (weights.size() < size_t(n))
        weights.resize(size_t(n));
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        // A tent that peaks in the middle. For blurSize 3, n is 12: tap 0 gets 12 - 5.5 = 6.5, tap
        // 5 gets 11.5, and taps 6 to 11 mirror them. The sum is 108, so the final weights run from
        // about 0.060 to 0.106.
        weights[size_t(i)] = float(n) - std::fabs(float(i) + 0.5f - float(n) / 2.0f);
        sum += weights[size_t(i)];
    }
    // Dividing by the sum makes the weights add up to 1, so the blur itself neither brightens nor
    // darkens; k is applied apart from this.
    for (int32_t i = 0; i < n && sum > 0.0f; ++i)
        weights[size_t(i)] /= sum;
    return weights.data();
}

bool GlowStrength(float threshold, float strength, float& quarter, float& k)
{
    // Turning away thresholds near 1 also keeps the division by 1 - threshold below from reaching
    // zero.
    if (threshold >= 0.999f || strength <= 0.0f)
        return false;
    float scale = 1.0f;
    if (strength > 1.0f - threshold)
    {
        // With threshold 0.6 and strength 0.8 the room is 0.4: scale becomes 2, strength is cut to
        // 0.4, quarter is 0.1 and k about 1.414. The root is taken because both blur passes
        // multiply by k, which together gives back the 2.
        scale = strength / (1.0f - threshold);
        strength = 1.0f - threshold;
    }
    quarter = strength * 0.25f;
    k = std::sqrt(scale);
    return true;
}

uint32_t BlurBlendColour(int32_t factor)
{
    // Only the low eight bits of the factor survive the shift: 128 gives 0x80FFFFFF, while 256
    // gives alpha 0 again.
    return (uint32_t(factor) << 24) | 0x00FFFFFFu;
}

// The case values have to equal what GetId of the class returns. They are single bits, but a
// combination such as 6 builds nothing, and 16 has no effect either.
ZPPostEffect* MakePostEffect(int32_t id)
{
    switch (id)
    {
    case 2:
        return new ZPPostFxBlur;
    case 4:
        return new ZP_POSTFX_GLOW2;
    case 8:
        return new ZPPostFxDifract;
    case 32:
        return new ZPPostFxZFail;
    case 64:
        return new ZPPostFxGlowZone;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Blur

bool ZPPostFxBlur::Init(ZP_GEOMETRY* owner)
{
    // Stored before the test for the service, because Process_DeviceRestored passes m_owner back
    // into Init.
    m_owner = owner;
    if (!g_graphics)
        return false;
    device = g_graphics->GetDevice();
    int32_t factor = 0;
    if (g_kernel)
    {
        // Without the kernel the factor stays 0 and the sample size keeps its defaults of 128 by
        // 64.
        g_kernel->QueryIntVar("TXSampleBlendFactor", factor);
        g_kernel->QueryIntVar("TXSampleFrame_X", sampleWidth);
        g_kernel->QueryIntVar("TXSampleFrame_Y", sampleHeight);
    }
    blendColour = BlurBlendColour(factor);
    // The old pointers are overwritten, so Release has to come before a repeated Init, as it does
    // when the device is lost and restored. A target that could not be made does not change the
    // result.
    a = MakeTarget(kTargetKind, sampleWidth, sampleHeight);
    b = MakeTarget(kTargetKind, sampleWidth, sampleHeight);
    return true;
}

void ZPPostFxBlur::Release()
{
    ReleaseTexture(a);
    ReleaseTexture(b);
}

// One direction of the blur from source into target: the picture, then the
// picture moved by one texel and by none, each at half weight.
bool ZPPostFxBlur::BlurPass(GENERAL_TEXTURE* target, GENERAL_TEXTURE* source, bool across)
{
    // False means that the save failed. A target that cannot be set skips the drawing but still
    // returns true, after the restore.
    if (!g_graphics->SaveRenderTarget())
        return false;
    if (g_graphics->SetRenderTarget(target, nullptr, nullptr))
    {
        g_graphics->BeginTechnique("overclamp", -1);
        g_graphics->SetTexture(source, 0);
        if (across)
            g_graphics->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0, nullptr);
        const RECT rect = {0, 0, sampleWidth, sampleHeight};
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        g_graphics->DrawTexturedRect(rect, kWhite, whole);
        // At a width of 128 the first draw is shifted by 1 / 128 = 0.0078125 and the second by 0.
        // The alpha 0x80 is 128 of 255, about half.
        for (int n = 1; n >= 0; --n)
        {
            const float du = across ? float(n) / float(sampleWidth) : 0.0f;
            const float dv = across ? 0.0f : float(n) / float(sampleHeight);
            const float uv[4] = {du, dv, du + 1.0f, dv + 1.0f};
            g_graphics->DrawTexturedRect(rect, 0x80FFFFFFu, uv);
        }
        g_graphics->EndTechnique("overclamp", -1);
    }
    g_graphics->RestoreRenderTarget();
    return true;
}

bool ZPPostFxBlur::Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* /*frameDepth*/)
{
    // The flag is reached through a pointer that may be null, which counts as switched off.
    if (!m_owner || !g_graphics || !m_owner->PostProcessBlurFlag() || *m_owner->PostProcessBlurFlag() == 0)
        return true;
    PostEffectPassMask = 1;
    RECT viewport;
    m_owner->GetViewportRect(viewport);
    const RECT screen = ScreenRect();
    GENERAL_TEXTURE* source = FrameTextureObject(m_owner, frameTexture);
    // This outer save stays open through the four stages, with their own saves nested inside it,
    // so the exits below have to restore it as well.
    if (!g_graphics->SaveRenderTarget())
        return true;
    const int32_t sourceWidth = source ? int32_t(source->GetWidth()) : 0;
    const int32_t sourceHeight = source ? int32_t(source->GetHeight()) : 0;
    // The frame texture can be larger than the screen, and then only the covered part is sampled:
    // a 1280 wide screen in a 2048 wide texture gives a right edge of 1280 / 2048 = 0.625.
    const int32_t copyWidth = std::min<int32_t>(sourceWidth, screen.right - screen.left);
    const int32_t copyHeight = std::min<int32_t>(sourceHeight, screen.bottom - screen.top);
    const int32_t viewWidth = viewport.right - viewport.left;
    ApplyViewportProjection(viewport, viewWidth != 0 ? float(viewport.bottom - viewport.top) / float(viewWidth)
                                                     : -1.0f);
    // Stage 1: the frame into A.
    if (!g_graphics->SaveRenderTarget())
    {
        g_graphics->RestoreRenderTarget();
        return true;
    }
    if (g_graphics->SetRenderTarget(a, nullptr, nullptr))
    {
        g_graphics->BeginTechnique("overclamp", -1);
        g_graphics->SetTexture(source, 0);
        const RECT rect = {0, 0, sampleWidth, sampleHeight};
        const float uv[4] = {0.0f, 0.0f, sourceWidth > 0 ? float(copyWidth) / float(sourceWidth) : 0.0f,
                             sourceHeight > 0 ? float(copyHeight) / float(sourceHeight) : 0.0f};
        // No clear comes before this draw, so what the target holds from the last run lies under
        // the new picture, which is drawn in blendColour.
        g_graphics->DrawTexturedRect(rect, blendColour, uv);
        g_graphics->EndTechnique("overclamp", -1);
    }
    g_graphics->RestoreRenderTarget();
    // Stages 2 and 3: across into B, down into A.
    if (BlurPass(b, a, true))
        BlurPass(a, b, false);
    // Stage 4: A over the frame.
    const bool saved = g_graphics->SaveRenderTarget();
    // Two levels are open here if the save worked and one if it did not, which is why the inner
    // restore depends on saved and the outer one does not.
    if (!saved || !g_graphics->SetRenderTarget(source, nullptr, nullptr))
    {
        if (saved)
            g_graphics->RestoreRenderTarget();
        g_graphics->RestoreRenderTarget();
        return false;
    }
    g_graphics->BeginTechnique("overclamp", -1);
    g_graphics->SetTexture(a, 0);
    g_graphics->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    g_graphics->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    g_graphics->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8);
    // The small target is stretched over the whole screen. Its alpha 0x70 is 112 of 255, about 44
    // percent.
    g_graphics->DrawTexturedRect(screen, 0x70FFFFFFu, nullptr);
    g_graphics->EndTechnique("overclamp", -1);
    g_graphics->RestoreRenderTarget();
    g_graphics->RestoreRenderTarget();
    return true;
}

// ---------------------------------------------------------------------------
// Glow

ZP_POSTFX_GLOW2::~ZP_POSTFX_GLOW2()
{
    ZP_POSTFX_GLOW2::Release();
    ReleaseProgram(braidShader);
    ReleaseProgram(blurShader);
}

bool ZP_POSTFX_GLOW2::CreateTargets()
{
    // Dropping the old targets first lets this serve as a rebuild too. Sizes follow the current
    // screen, for example 1280 by 1024 with halves of 640 by 512.
    Release();
    const RECT screen = ScreenRect();
    const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
    full = MakeTarget(kPreferredTargetKind, w, h);
    half1 = MakeTarget(kPreferredTargetKind, w / 2, h / 2);
    half2 = MakeTarget(kPreferredTargetKind, w / 2, h / 2);
    // Three targets also prove that g_graphics is set, since MakeTarget gives null without it, so
    // the lookups below need no test. After a failure the targets that were made stay until the
    // next Release.
    if (!full || !half1 || !half2)
        return false;
    techBlurAdd = g_graphics->FindTechnique("blur_add");
    techBlurFill = g_graphics->FindTechnique("blur_fill");
    return true;
}

bool ZP_POSTFX_GLOW2::Init(ZP_GEOMETRY* owner)
{
    m_owner = owner;
    if (!g_graphics)
        return false;
    CreateTargets();
    // Programs survive Release, so a repeated Init loads only those still absent.
    if (!braidShader)
        braidShader = g_graphics->LoadPixelShader("System\\Shaders\\glow2_braid.fx", nullptr);
    if (!blurShader)
        blurShader = g_graphics->LoadPixelShader("System\\Shaders\\glow2_blur.fx", nullptr);
    // Render retries absent targets by itself, but it does not load the shaders again.
    return braidShader && blurShader && full && half1 && half2;
}

void ZP_POSTFX_GLOW2::Release()
{
    ReleaseTexture(full);
    ReleaseTexture(half1);
    ReleaseTexture(half2);
}

void ZP_POSTFX_GLOW2::Process_DeviceLost()
{
    LogWarning("ZP_POSTFX_GLOW2::Process_DeviceLost");
    Release();
    LogWarning("Ok");
}

void ZP_POSTFX_GLOW2::Process_DeviceRestored()
{
    LogWarning("ZP_POSTFX_GLOW2::Process_DeviceRestored");
    // Builds only the targets: m_owner and the programs were kept through the loss, so Init is not
    // needed.
    LogWarning("%s", CreateTargets() ? "Ok" : "Error");
}

// The back buffer into F, inside one save of the render target that Render
// restores at its end.
bool ZP_POSTFX_GLOW2::CopyBackBuffer()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    IDirect3DSurface9* colour = nullptr;
    IDirect3DSurface9* level = nullptr;
    if (device && FAILED(device->GetRenderTarget(0, &colour)))
        colour = nullptr;
    IDirect3DBaseTexture9* base = full->GetD3DTexture();
    // The type is checked before the cast because cube and volume textures share the base class
    // but not this interface.
    if (base && base->GetType() == D3DRTYPE_TEXTURE &&
        FAILED(static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(0, &level)))
        level = nullptr;
    // The save comes last in the chain, so a false result leaves no save open and Render can
    // return at once. A null device ends here too, as colour then stays null.
    const bool ok = colour && level && g_graphics->SaveRenderTarget();
    if (ok)
        device->StretchRect(colour, nullptr, level, nullptr, D3DTEXF_NONE);
    // GetRenderTarget and GetSurfaceLevel both add a reference, which must be given back whether
    // or not the copy took place.
    if (colour)
        colour->Release();
    if (level)
        level->Release();
    return ok;
}

void ZP_POSTFX_GLOW2::BlurPass(GENERAL_TEXTURE* target, GENERAL_TEXTURE* source, bool across, const float* kernel,
                               int32_t taps, float k)
{
    if (!g_graphics->SetRenderTarget(target, nullptr, nullptr))
        return;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    g_graphics->SetTexture(source, 0);
    // Both passes measure a texel on half1, which works because half1 and half2 are made with the
    // same size.
    const float w = float(half1->GetWidth()), h = float(half1->GetHeight());
    const RECT rect = {0, 0, LONG(target->GetWidth()), LONG(target->GetHeight())};
    for (int32_t g = 0; g * 4 < taps; ++g)
    {
        const bool first = g == 0;
        // The shader takes four taps at a time: the first group fills the target and later ones
        // add to it, so 12 taps need three draws. Adding from the start would mix in what the
        // target held before.
        g_graphics->BeginTechnique(first ? "blur_fill" : "blur_add", first ? techBlurFill : techBlurAdd);
        float offset[4][2];
        float weight[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            // With 12 taps the offsets run from -6 to 5 texels; on a target 640 wide the first is
            // -6 / 640 = -0.009375.
            const float d = float(4 * g + i) - float(taps) / 2.0f;
            offset[i][0] = across && w > 0.0f ? d / w : 0.0f;
            offset[i][1] = !across && h > 0.0f ? d / h : 0.0f;
            weight[i] = kernel[4 * g + i] * k;
        }
        // Registers 0 and 2 carry two offsets each and register 1 the four weights; the blur
        // program has to read them in this layout.
        SetPixelConstant(device, 0, offset[0][0], offset[0][1], offset[1][0], offset[1][1]);
        SetPixelConstant(device, 1, weight[0], weight[1], weight[2], weight[3]);
        SetPixelConstant(device, 2, offset[2][0], offset[2][1], offset[3][0], offset[3][1]);
        g_graphics->DrawScreenPass(blurShader, rect);
        g_graphics->EndTechnique(first ? "blur_fill" : "blur_add", first ? techBlurFill : techBlurAdd);
    }
}

bool ZP_POSTFX_GLOW2::Render(IDirect3DTexture9* /*frameTexture*/, IDirect3DSurface9* /*frameDepth*/)
{
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (!g_graphics || !geometry || !geometry->IsPostProcessGlowEnabled())
        return true;
    const GLOBALSETTINGS& params = g_graphics->GetRenderParamsRef();
    float quarter = 0.0f, k = 1.0f;
    if (!params.postProcessGlow || !GlowStrength(params.glowOffset, params.blurBurn, quarter, k))
        return true;
    const float threshold = params.glowOffset;
    // Covers targets that were never made or whose rebuild after a device loss failed: they are
    // tried again on the next frame drawn.
    if (!IsUsable(full) || !IsUsable(half1) || !IsUsable(half2))
    {
        if (!CreateTargets())
            return false;
    }
    // Success leaves a render target save open. Nothing between here and the restore below may
    // return early.
    if (!CopyBackBuffer())
        return false;
    techPostfx = g_graphics->BeginTechnique("postfx", techPostfx);
    IDirect3DDevice9* device = g_graphics->GetDevice();
    const float fw = float(full->GetWidth()), fh = float(full->GetHeight());
    const int32_t taps = GlowBlurSize > 0 ? GlowBlurSize * 4 : 0;
    const float* kernel = GlowKernel(GlowBlurSize);
    // Bright pass: F into H1.
    if (g_graphics->SetRenderTarget(half1, nullptr, nullptr))
    {
        g_graphics->SetTexture(full, 0);
        SetPixelConstant(device, 0, quarter, quarter, quarter, quarter);
        SetPixelConstant(device, 1, threshold, threshold, threshold, threshold);
        // Half a texel of the full-size copy towards two diagonals; at 1280 wide, 0.5 / 1280 is
        // about 0.00039.
        SetPixelConstant(device, 2, 0.5f / fw, 0.5f / fh, -0.5f / fw, 0.5f / fh);
        g_graphics->DrawScreenPass(braidShader, RECT{0, 0, LONG(half1->GetWidth()), LONG(half1->GetHeight())});
    }
    // The picture goes from half1 to half2 and back, since a texture cannot be read while it is
    // the target. The result therefore ends in half1, which is the one added to the frame.
    BlurPass(half2, half1, true, kernel, taps, k);
    BlurPass(half1, half2, false, kernel, taps, k);
    g_graphics->SetPixelShader(nullptr);
    // Closes the save that CopyBackBuffer opened, so the draw below lands in the frame and not in
    // half1.
    g_graphics->RestoreRenderTarget();
    techAdd = g_graphics->BeginTechnique("add", techAdd);
    g_graphics->SetTexture(half1, 0);
    // A quad over the frame, not a GUI rectangle: the GUI's scaling has no
    // part in it.
    g_graphics->DrawScreenPass(nullptr, ScreenRect());
    g_graphics->EndTechnique("add", techAdd);
    g_graphics->EndTechnique("postfx", techPostfx);
    return true;
}

// ---------------------------------------------------------------------------
// Distortion background

ZPPostFxDifract::ZPPostFxDifract()
{
    // The first object built stays the active one. A second neither replaces it nor clears it when
    // destroyed, as the destructor compares the pointer first.
    if (!ActiveDifractEffect)
        ActiveDifractEffect = this;
}

ZPPostFxDifract::~ZPPostFxDifract()
{
    if (ActiveDifractEffect == this)
        ActiveDifractEffect = nullptr;
    ZPPostFxDifract::Release();
}

bool ZPPostFxDifract::Init(ZP_GEOMETRY* owner)
{
    m_owner = owner;
    if (!sceneCopy)
        sceneCopy = MakeTarget(kTargetKind, 256, 256);
    return sceneCopy != nullptr;
}

void ZPPostFxDifract::Release()
{
    ReleaseTexture(sceneCopy);
}

// The scene is drawn into the current target (the back buffer), not into
// the frame texture: the copy is taken from that target, and the distorting
// objects are drawn over the scene there, where they are seen.
bool ZPPostFxDifract::Render(IDirect3DTexture9* /*frameTexture*/, IDirect3DSurface9* /*frameDepth*/)
{
    if (!m_owner || !g_graphics)
        return false;
    RECT viewport;
    m_owner->GetViewportRect(viewport);
    IDirect3DDevice9* device = g_graphics->GetDevice();
    // Has to be fetched before the target is switched below; afterwards slot 0 would be the copy
    // itself.
    IDirect3DSurface9* screen = nullptr;
    if (!device || FAILED(device->GetRenderTarget(0, &screen)))
        screen = nullptr;
    if (!g_graphics->SaveRenderTarget())
    {
        if (screen)
            screen->Release();
        return false;
    }
    const bool copied = g_graphics->SetRenderTarget(sceneCopy, nullptr, nullptr);
    if (copied && screen)
    {
        IDirect3DSurface9* level = nullptr;
        IDirect3DBaseTexture9* base = sceneCopy ? sceneCopy->GetD3DTexture() : nullptr;
        if (base && base->GetType() == D3DRTYPE_TEXTURE &&
            SUCCEEDED(static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(0, &level)) && level)
        {
            // Only the viewport is copied, squeezed into the 256 by 256 texture; linear filtering
            // is there for the change of size.
            device->StretchRect(screen, &viewport, level, nullptr, D3DTEXF_LINEAR);
            level->Release();
        }
    }
    g_graphics->RestoreRenderTarget();
    if (screen)
        screen->Release();
    // Tested only after the restore and the surface release, so this exit leaves nothing open.
    if (!copied)
        return false;
    ApplyViewportProjection(viewport, -1.0f);
    m_owner->NextFrame();
    PostEffectPassMask = 8;
    // Mesh parts draw here only what their records mark for this pass, so
    // that the finished picture (the glow added to it) is not drawn over
    // again.
    const MeshDrawState meshState = g_meshDraw;
    g_meshDraw.glowPostProcess = true;
    // The mask is this effect's own id, the same 8 as in PostEffectPassMask; both must be set
    // before RenderScene.
    g_meshDraw.glowPassMask = 8;
    m_owner->RenderScene();
    // Just the two fields set above are put back; other changes RenderScene makes to g_meshDraw
    // remain.
    g_meshDraw.glowPostProcess = meshState.glowPostProcess;
    g_meshDraw.glowPassMask = meshState.glowPassMask;
    // The next frame's main draw is an ordinary pass again.
    PostEffectPassMask = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Character outline

bool ZPPostFxZFail::Init(ZP_GEOMETRY* owner)
{
    m_owner = owner;
    // No targets are made here, because the outline draws into the owner's frame texture.
    return owner != nullptr;
}

// Has to run before Render, which walks the list built here. The list is emptied first, so a
// missing scene graph or service leaves nothing to outline instead of old ids.
void ZPPostFxZFail::PrepareFrame()
{
    objects.RemoveAll();
    if (!g_sceneGraph || !m_owner || !g_graphics)
        return;
    ZPUID root, id;
    g_sceneGraph->GetRoot(root);
    g_sceneGraph->FindObject(id, "char", root);
    // The search may find nothing, so the id is added only if it leads to an object; the list
    // holds one entry at most.
    if (ZPIGObject::FromUid(id))
        objects.Add(id);
    const int32_t stencil = g_graphics->FindTechnique("charstencil");
    for (const ZPUID& object : objects)
        m_owner->QueueObjectRender(object, true, stencil, false, false, false);
}

bool ZPPostFxZFail::Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth)
{
    if (!m_owner || !g_graphics)
        return true;
    GENERAL_TEXTURE* frame = FrameTextureObject(m_owner, frameTexture);
    for (const ZPUID& id : objects)
    {
        RECT r;
        // Ends the whole pass, not just this object, and does not count as a failure.
        if (!ObjectScreenRect(id, r))
            return true;
        if (!g_graphics->SaveRenderTarget())
            return false;
        if (!g_graphics->SetRenderTarget(frame, frameDepth, nullptr))
        {
            g_graphics->RestoreRenderTarget();
            return false;
        }
        // Clears colour alone: depth and stencil in frameDepth stay as they were for the draw
        // below to test against.
        g_graphics->Clear(D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0, nullptr);
        g_graphics->SetTexture(nullptr, 0);
        g_graphics->BeginTechnique("charzfail", -1);
        g_graphics->DrawTexturedRect(r, 0xCCFF0000u, nullptr);
        g_graphics->EndTechnique("charzfail", -1);
        g_graphics->RestoreRenderTarget();
        // Four pixels on each side leave room for a border outside the box: 100 to 200 becomes 96
        // to 204. The texture coordinates grow along with it, so the picture keeps its scale.
        const RECT grown = {r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
        const float fw = frame ? float(frame->GetWidth()) : 0.0f, fh = frame ? float(frame->GetHeight()) : 0.0f;
        const float uv[4] = {fw > 0 ? float(grown.left) / fw : 0.0f, fh > 0 ? float(grown.top) / fh : 0.0f,
                             fw > 0 ? float(grown.right) / fw : 0.0f, fh > 0 ? float(grown.bottom) / fh : 0.0f};
        // Possible only after the restore above, since the frame was the render target until then.
        g_graphics->SetTexture(frame, 0);
        g_graphics->BeginTechnique("charborder", -1);
        g_graphics->DrawTexturedRect(grown, kWhite, uv);
        g_graphics->EndTechnique("charborder", -1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Glow halo

ZPPostFxGlowZone::~ZPPostFxGlowZone()
{
    ZPPostFxGlowZone::Release();
    ReleaseProgram(blurShader);
}

bool ZPPostFxGlowZone::Init(ZP_GEOMETRY* owner)
{
    m_owner = owner;
    if (!g_graphics)
        return false;
    // Existing targets are kept, so Init can run again without leaking them; after Release they
    // are null and are made anew.
    if (!picture)
        picture = MakeTarget(kPreferredTargetKind, 128, 128);
    if (!scratch)
        scratch = MakeTarget(kPreferredTargetKind, 128, 128);
    if (!blurShader)
        blurShader = g_graphics->LoadPixelShader("System/shaders/blur.fx", nullptr);
    return picture && scratch;
}

void ZPPostFxGlowZone::Release()
{
    ReleaseTexture(picture);
    ReleaseTexture(scratch);
}

bool ZPPostFxGlowZone::Render(IDirect3DTexture9* /*frameTexture*/, IDirect3DSurface9* /*frameDepth*/)
{
    if (!m_owner || !g_graphics)
        return true;
    CDynamicArray<ZPUID> ids;
    m_owner->CollectGlowObjects(ids);
    // Stays on for the whole loop, so each early return below has to switch it off again.
    m_owner->SetGlowPass(true);
    m_owner->NextFrame();
    for (const ZPUID& id : ids)
    {
        RECT r;
        if (!ObjectScreenRect(id, r))
        {
            m_owner->SetGlowPass(false);
            return true;
        }
        if (!g_graphics->SaveRenderTarget())
        {
            m_owner->SetGlowPass(false);
            return false;
        }
        if (!g_graphics->SetRenderTarget(picture, nullptr, nullptr))
        {
            g_graphics->RestoreRenderTarget();
            m_owner->SetGlowPass(false);
            return false;
        }
        g_graphics->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0, nullptr);
        m_owner->QueueObjectRender(id, false, -1, false, false, false);
        g_graphics->RestoreRenderTarget();
        // An edge at x 320 gives 320 / 1280 = 0.25, and one at y 256 gives 256 / 1024 = 0.25.
        const float uv[4] = {float(r.left) / 1280.0f, float(r.top) / 1024.0f, float(r.right) / 1280.0f,
                             float(r.bottom) / 1024.0f};
        g_graphics->SetTexture(picture, 0);
        g_graphics->SetPixelShader(nullptr);
        g_graphics->BeginTechnique("glowzone", -1);
        g_graphics->DrawTexturedRect(r, kWhite, uv);
        g_graphics->EndTechnique("glowzone", -1);
    }
    m_owner->SetGlowPass(false);
    g_graphics->DebugPrintAt(100, 100, "GHBlur: %0.3f | GHAlpha: %0.3f", blurSpread, haloAlpha);
    return true;
}
