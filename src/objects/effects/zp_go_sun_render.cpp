// The sun's drawing: the disc as a camera-facing quad in the world, then in
// screen space the flares along the line through the screen centre, the halo
// and the fan of streaks.

#include "objects/effects/zp_go_sun.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kSunTwoPi = 6.28318530718f;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The colour of an alpha: the low 8 bits of the truncated value in the alpha
// byte, white below it.
uint32_t AlphaColour(float alphaValue)
{
    const int32_t a = std::isfinite(alphaValue) && std::fabs(alphaValue) < 2.0e9f ? int32_t(alphaValue) : 0;
    return (uint32_t(a & 0xFF) << 24) | 0xFFFFFFu;
}

int32_t Trunc(float v)
{
    return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int32_t(v) : 0;
}

struct SunScreen
{
    float width = 0.0f, height = 0.0f;
    float px = 0.0f, py = 0.0f;  // the sun's screen point
    float cx = 0.0f, cy = 0.0f;  // the screen centre
    float closeness = 0.0f;      // 1 at the centre, 0 at a corner's distance
    bool front = false;
    bool inside = false;
};

SunScreen MeasureScreen(ZP_GRAPHICS& graphics, const Vector3& sun)
{
    SunScreen s;
    RECT r{};
    graphics.GetScreenRect(r);
    s.width = float(r.right - r.left);
    s.height = float(r.bottom - r.top);
    POINT p{0, 0};
    s.front = graphics.ProjectToScreenInt(sun, &p, nullptr);
    if (!s.front)
        p = POINT{0, 0};
    s.px = float(p.x);
    s.py = float(p.y);
    s.cx = float(r.left + r.right) / 2.0f;
    s.cy = float(r.top + r.bottom) / 2.0f;
    const float centreLength = std::sqrt(s.cx * s.cx + s.cy * s.cy);
    const float dx = s.px - s.cx, dy = s.py - s.cy;
    s.closeness = centreLength > 0.0f ? (centreLength - std::sqrt(dx * dx + dy * dy)) / centreLength : 0.0f;
    s.inside = p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
    return s;
}

} // namespace

float ZPGoSun::ScreenAngle(const Vector3& sun, float* distance)
{
    if (!graphics)
        return 0.0f;
    RECT r{};
    graphics->GetScreenRect(r);
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    const float cx = float(r.left) + w / 2.0f, cy = float(r.top) + h / 2.0f;
    POINT p{0, 0};
    if (!graphics->ProjectToScreenInt(sun, &p, nullptr))
        p = POINT{0, 0};
    const float px = float(p.x), py = float(p.y);
    if (w <= 0.0f || h <= 0.0f)
    {
        if (distance)
            *distance = 0.0f;
        return 0.0f;
    }
    const float angle = ((cx - px) / w + 0.5f) + 0.5f * ((cy - py) / h + 0.5f);
    if (distance)
    {
        const float ox = (px - cx) / w, oy = (py - cy) / w;
        *distance = std::sqrt(ox * ox + oy * oy);
    }
    return angle;
}

void ZPGoSun::BuildSunQuad(const Vector3& sun)
{
    quad[0] = Vector3(-0.5f, -0.5f, 0.0f);
    quad[1] = Vector3(-0.5f, 0.5f, 0.0f);
    quad[2] = Vector3(0.5f, 0.5f, 0.0f);
    quad[3] = Vector3(0.5f, -0.5f, 0.0f);
    Vector3 camera;
    graphics->GetCameraPosition(&camera, nullptr, nullptr);
    const float d = Vec3Length(sun - camera);
    const float scale = d != 0.0f ? 1.0f + 0.2f * d : 1.0f;
    Matrix4 cameraWorld = graphics->GetViewMatrix();
    cameraWorld.InvertOrthonormal();
    float k = 0.0f;
    const float roll = ScreenAngle(sun, &k);
    Matrix4 turn;
    MatrixFromEuler(turn, 0.0f, 0.0f, roll, 0.0f, 0.0f, 0.0f);
    const Matrix4 orientation = MatrixMultiply(turn, cameraWorld);
    const float h = sizeFalloff != 0.0f ? sunSize * std::fmax(0.0f, (sizeFalloff - k * k) / sizeFalloff) : 0.0f;
    for (Vector3& corner : quad)
        corner = Vec3TransformDirection(corner * (scale * h), orientation) + sun;
}

bool ZPGoSun::DrawSunQuad(const float uv[4], float alphaValue)
{
    RECT r{};
    graphics->GetScreenRect(r);
    int projected = 0, onScreen = 0;
    for (const Vector3& corner : quad)
    {
        POINT p{0, 0};
        if (graphics->ProjectToScreenInt(corner, &p, nullptr))
            ++projected;
        else
            p = POINT{0, 0};
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
            ++onScreen;
    }
    if (projected == 0 || onScreen == 0 || !sunTexture)
        return false;
    const float rect[4] = {uv[0], uv[1], uv[2], uv[3]};
    // DrawTexturedQuad3D puts its first corner at (u0, v0), its second at
    // (u0, v1), its third at (u1, v1), its fourth at (u1, v0): the quad's
    // corner order.
    graphics->DrawTexturedQuad3D(quad[0], quad[1], quad[2], quad[3], AlphaColour(alphaValue * 255.0f), rect);
    return true;
}

void ZPGoSun::BuildStreakQuad(uint8_t*& write, float px, float py, float thickness, float alphaValue, float angle,
                              float lengthPixels)
{
    const float x0 = float(Trunc(px));
    const float x1 = x0 + float(Trunc(lengthPixels));
    const float y0 = float(Trunc(py - thickness / 2.0f));
    const float y1 = y0 + float(Trunc(thickness));
    const float c = std::cos(angle), s = std::sin(angle);
    const uint32_t colour = AlphaColour(alphaValue * 255.0f);
    auto vertex = [&](float x, float y, float u, float v) {
        const float dx = x - px, dy = y - py;
        const float out[4] = {px + dx * c - dy * s, py + dx * s + dy * c, 0.0f, 1.0f};
        std::memcpy(write, out, 16);
        std::memcpy(write + 16, &colour, 4);
        std::memcpy(write + 20, &u, 4);
        std::memcpy(write + 24, &v, 4);
        write += 28;
    };
    vertex(x1, y0, 0.0f, 0.0f);
    vertex(x0, y0, -1.0f, 0.0f);
    vertex(x1, y1, 0.0f, 1.0f);
    vertex(x1, y1, 0.0f, 1.0f);
    vertex(x0, y1, -1.0f, 1.0f);
    vertex(x0, y0, -1.0f, 0.0f);
}

bool ZPGoSun::PlaceFlares(float dt)
{
    const Vector3 sun = SunPosition();
    const SunScreen s = MeasureScreen(*graphics, sun);
    screenX = s.px;
    screenY = s.py;
    flareDraws.SetSize(flares.GetCount());
    if (!s.front)
    {
        for (uint32_t i = 0; i < flareDraws.GetCount(); ++i)
            flareDraws[i] = SunFlareDraw();
        return false;
    }
    const float mx = 2.0f * s.cx - s.px, my = 2.0f * s.cy - s.py;
    const float f2 = 1.0f - s.closeness * s.closeness;
    // A fade time of 0 or below switches a flare at once.
    const float step = flareFadeTime > 0.0f ? dt / flareFadeTime : 1.0f;
    for (uint32_t i = 0; i < flares.GetCount(); ++i)
    {
        SunFlareElement& f = flares[i];
        const float size = Clamp01(s.closeness * f.size);
        f.fade = Clamp01(size < flareMinSize ? f.fade - step : f.fade + step);
        SunFlareDraw& d = flareDraws[i];
        d.x = (1.0f - f.position) * s.px + f.position * mx;
        d.y = (1.0f - f.position) * s.py + f.position * my;
        d.size = float(Trunc(size * 512.0f));
        d.alpha = float(Trunc(f.fade * f.brightness * visibility * f2 * 255.0f) & 0xFF);
    }
    return true;
}

void ZPGoSun::DrawStreaks(float dt, float px, float py, float cx, float cy, bool inside)
{
    RECT r{};
    graphics->GetScreenRect(r);
    const float width = float(r.right - r.left), height = float(r.bottom - r.top);
    Vector3 d(px - cx, py - cy, 0.0f);
    const float radiusShare = width > 0.0f ? Vec3Length(d) / width * 0.5f : 0.0f;
    Vec3Normalize(d);
    const float step = streakHideTime > 0.0f ? dt / streakHideTime : 1.0f;
    streakVisibility = Clamp01(inside ? streakVisibility + step : streakVisibility - step);
    const uint32_t n = streaks.GetCount();
    if (!streakBuffer || n == 0)
        return;
    void* memory = nullptr;
    if (FAILED(streakBuffer->Lock(0, n * kStreakBytes, &memory, D3DLOCK_DISCARD)) || !memory)
        return;
    uint8_t* write = static_cast<uint8_t*>(memory);
    const Vector3 sun = SunPosition();
    const float screenAngle = ScreenAngle(sun);
    for (uint32_t j = 0; j < n; ++j)
    {
        SunStreak& streak = streaks[j];
        if (inside)
            streak.baseAngle = (float(j) / float(n) - 1.0f) * kSunTwoPi;
        const float angle = streak.rotation + streak.baseAngle - screenAngle;
        if (inside)
        {
            streak.directionCos = std::cos(angle);
            streak.directionSin = std::sin(angle);
        }
        const Vector3 v(streak.directionCos + d.x, streak.directionSin + d.y, 0.0f);
        const float l = -Vec3Length(v) * radiusShare;
        const float w = std::fmin(streak.widthFactor * l, -streakMinWidth);
        BuildStreakQuad(write, px, py, height * streak.heightFactor,
                        streak.alpha * streakVisibility * radiusShare * 0.8f, angle, width * w);
    }
    streakBuffer->Unlock();
    graphics->SetRenderState(D3DRS_ZENABLE, 0);
    if (IDirect3DDevice9* device = graphics->GetDevice())
        device->SetStreamSource(0, streakBuffer, 0, 28);
    graphics->SetVertexDeclById(2);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * n);
    graphics->SetRenderState(D3DRS_ZENABLE, 1);
}

void ZPGoSun::Render()
{
    if (!graphics)
        return;
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    Vector3 camera;
    graphics->GetCameraPosition(&camera, nullptr, nullptr);
    StepVisibility(dt, IsHidden(camera, SunPosition()));
    StepSunAngle(dt);

    const Vector3 sun = SunPosition();
    BuildSunQuad(sun);
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (sunTexture)
    {
        graphics->SetTexture(sunTexture, 0);
        graphics->BeginTechnique("sunnodepth", -1);
        DrawSunQuad(kWhole, visibility);
        graphics->EndTechnique("sunnodepth", -1);
        graphics->BeginTechnique("lenseflare", -1);
        DrawSunQuad(kWhole, 1.0f - visibility);
        graphics->EndTechnique("lenseflare", -1);
    }

    graphics->BeginTechnique("lenseflare", -1);
    const SunScreen s = MeasureScreen(*graphics, sun);
    if (s.front && flareTexture)
    {
        if (IsHidden(camera, sun))
        {
            graphics->EndTechnique("lenseflare", -1);
            return;
        }
        graphics->SetTexture(flareTexture, 0);
        PlaceFlares(dt);
        const float angle = ScreenAngle(sun);
        for (uint32_t i = 0; i < flares.GetCount(); ++i)
        {
            const SunFlareDraw& d = flareDraws[i];
            RECT rect;
            rect.left = Trunc(d.x - d.size / 2.0f);
            rect.top = Trunc(d.y - d.size / 2.0f);
            rect.right = rect.left + Trunc(d.size);
            rect.bottom = rect.top + Trunc(d.size);
            graphics->DrawRotatedQuad(rect, AlphaColour(d.alpha), flares[i].uv, angle, nullptr);
        }
    }
    if (haloTexture)
    {
        graphics->SetTexture(haloTexture, 0);
        const float k4 = s.closeness * s.closeness * s.closeness * s.closeness;
        RECT rect;
        rect.left = Trunc(s.px - 125.0f);
        rect.top = Trunc(s.py - 125.0f);
        rect.right = rect.left + 250;
        rect.bottom = rect.top + 250;
        graphics->DrawRotatedQuad(rect, AlphaColour(haloAlpha * visibility * k4 * 255.0f), kWhole, 0.0f, nullptr);
    }
    if (streakTexture && s.front)
    {
        graphics->SetTexture(streakTexture, 0);
        DrawStreaks(dt, s.px, s.py, s.cx, s.cy, s.inside);
    }
    graphics->EndTechnique("lenseflare", -1);
}
