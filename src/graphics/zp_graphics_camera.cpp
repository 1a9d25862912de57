// The camera of the frame: look-at, the three matrices, projection and
// viewport, and the conversions between screen pixels and world space.

#include "graphics/zp_graphics.h"

#include <cmath>

namespace {

// Keeps the view, world and projection matrices both in members and on the device, and converts
// points between world space and pixels. Where a device exists the setters pass the matrix on; the
// member copies let the conversions work without one. A new view goes through ViewChanged, which
// brings the frustum and cull map up to date, while the projection setters mark the matrices as
// changed themselves. The conversions read the members, so camera, projection and screen size must
// be set before them.
const D3DMATRIX* AsD3D(const Matrix4& m)
{
    return reinterpret_cast<const D3DMATRIX*>(m.m);
}

// The inverse of a view matrix without scale applied to a view-space point.
Vector3 ViewToWorld(const Vector3& q, const Matrix4& m)
{
    // Undoes the translation in row 3 first, then multiplies by the transposed rotation, which is
    // its inverse only while the axes are perpendicular and of unit length. With no rotation and a
    // translation of (0, 0, 5), the view point (0, 0, 5) becomes the world origin.
    float x = q.x - m(3, 0);
    float y = q.y - m(3, 1);
    float z = q.z - m(3, 2);
    return Vector3(x * m(0, 0) + y * m(0, 1) + z * m(0, 2), x * m(1, 0) + y * m(1, 1) + z * m(1, 2),
                   x * m(2, 0) + y * m(2, 1) + z * m(2, 2));
}

} // namespace

void ZP_GRAPHICS::ViewChanged()
{
    // Copies m_view, so callers must have stored the new view before calling this.
    m_frustum.view = m_view;
    UpdateCullMap();
    m_matricesChanged = true;
}

bool ZP_GRAPHICS::SetCameraLookAt(Vector3 eye, Vector3 target, Vector3 up)
{
    m_eye = eye;
    m_target = target;
    m_up = up;
    if (!MatrixLookAt(m_view, eye, target, up))
        return false;
    if (m_device && FAILED(m_device->SetTransform(D3DTS_VIEW, AsD3D(m_view))))
        return false;
    ViewChanged();
    return true;
}

void ZP_GRAPHICS::GetCameraPosition(Vector3* eye, Vector3* target, Vector3* up)
{
    if (eye)
        *eye = m_eye;
    if (target)
        *target = m_target;
    if (up)
        *up = m_up;
}

void ZP_GRAPHICS::SetViewMatrix(const Matrix4& matrix)
{
    if (m_device)
        m_device->SetTransform(D3DTS_VIEW, AsD3D(matrix));
    // The stored eye, target and up are not touched here; SetCameraMatrix is the one that derives
    // them from the matrix.
    m_view = matrix;
    ViewChanged();
    m_identityView = false;
}

void ZP_GRAPHICS::SetViewIdentity()
{
    SetViewMatrix(Matrix4());
    // Has to follow SetViewMatrix, which clears the flag.
    m_identityView = true;
}

void ZP_GRAPHICS::SetCameraMatrix(const Matrix4& m)
{
    // The eye is the point the view maps to zero: the negated translation turned back by the
    // transposed rotation. With no rotation and a translation of (0, 0, 5) it is (0, 0, -5).
    m_eye = -Vector3(m(3, 0) * m(0, 0) + m(3, 1) * m(0, 1) + m(3, 2) * m(0, 2),
                     m(3, 0) * m(1, 0) + m(3, 1) * m(1, 1) + m(3, 2) * m(1, 2),
                     m(3, 0) * m(2, 0) + m(3, 1) * m(2, 1) + m(3, 2) * m(2, 2));
    // The third column is the viewing direction in world space, so the target lies one unit ahead
    // of the eye; the second column is the up direction.
    m_target = m_eye + Vector3(m(0, 2), m(1, 2), m(2, 2));
    m_up = Vector3(m(0, 1), m(1, 1), m(2, 1));
    m_view = m;
    if (m_device)
        m_device->SetTransform(D3DTS_VIEW, AsD3D(m_view));
    ViewChanged();
}

void ZP_GRAPHICS::SetWorldMatrix(const Matrix4& matrix)
{
    if (m_device)
        m_device->SetTransform(D3DTS_WORLD, AsD3D(matrix));
    m_world = matrix;
}

void ZP_GRAPHICS::SetProjectionMatrix(const Matrix4& matrix)
{
    if (m_device)
        m_device->SetTransform(D3DTS_PROJECTION, AsD3D(matrix));
    m_projection = matrix;
    m_matricesChanged = true;
}

bool ZP_GRAPHICS::SetPerspective(float fov, float aspect)
{
    m_fov = fov;
    m_params.fov = fov;
    // Aspect means height over width, and a negative value asks for that of the screen: 1024 x 768
    // gives 0.75.
    m_aspect = aspect < 0.0f ? float(m_height) / float(m_width) : aspect;
    m_frustum.SetPerspective(m_params.nearPlane, fov, m_aspect, m_params.farPlane);
    PerspectiveFovLH(m_projection, fov, float(m_width), float(m_height), m_params.nearPlane, m_params.farPlane);
    m_matricesChanged = true;
    return !m_device || SUCCEEDED(m_device->SetTransform(D3DTS_PROJECTION, AsD3D(m_projection)));
}

bool ZP_GRAPHICS::SetViewportFov(const RECT& rect, float fov, float aspect)
{
    if (m_viewRect.right == m_viewRect.left)
        return false;
    m_viewRect = rect;
    SetViewport(m_viewRect);
    m_fov = fov;
    float width = float(rect.right - rect.left);
    float height = float(rect.bottom - rect.top);
    m_aspect = aspect < 0.0f ? height / width : aspect;
    m_frustum.SetPerspective(m_params.nearPlane, fov, m_aspect, m_params.farPlane);
    PerspectiveFovLH(m_projection, fov, width, height, m_params.nearPlane, m_params.farPlane);
    m_matricesChanged = true;
    return !m_device || SUCCEEDED(m_device->SetTransform(D3DTS_PROJECTION, AsD3D(m_projection)));
}

void ZP_GRAPHICS::SetViewport(const RECT& rect)
{
    m_viewportRect = rect;
    D3DVIEWPORT9 viewport;
    viewport.X = DWORD(rect.left);
    viewport.Y = DWORD(rect.top);
    viewport.Width = DWORD(rect.right - rect.left);
    viewport.Height = DWORD(rect.bottom - rect.top);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    if (m_device)
        m_device->SetViewport(&viewport);
    // An empty viewport gives 0 here instead of a division by zero.
    float iw = viewport.Width ? 1.0f / float(viewport.Width) : 0.0f;
    float ih = viewport.Height ? 1.0f / float(viewport.Height) : 0.0f;
    // Scale and offset that take pixels to the range -1 to 1, with y turned over. For left 100 and
    // width 200 the x scale is 0.01 and the offset -2, so pixel 100 gives -1 and pixel 300 gives
    // 1.
    SetShaderConstant(SHADER_CONSTANT_SCREEN_TO_VIEWPORT,
                      ZPShaderValue::Vector(2.0f * iw, -2.0f * ih, -1.0f - 2.0f * float(rect.left) * iw,
                                            1.0f + 2.0f * float(rect.top) * ih));
}

void ZP_GRAPHICS::SetScreenSize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_viewRect = RECT{0, 0, width, height};
}

void ZP_GRAPHICS::GetScreenRect(RECT& rect)
{
    rect = RECT{0, 0, m_width, m_height};
}

void ZP_GRAPHICS::GetScreenRectOpt(RECT* rect)
{
    if (rect)
        GetScreenRect(*rect);
}

bool ZP_GRAPHICS::ProjectToScreen(const Vector3& point, Vector3* screen, bool* offscreen)
{
    Vector3 v = Vec3TransformPoint(point, m_view);
    // A point behind the eye is refused before anything is written, so screen and offscreen keep
    // their old values.
    if (v.z < 0.0f)
        return false;
    const Matrix4& p = m_projection;
    float cx = v.x * p(0, 0) + v.y * p(1, 0) + v.z * p(2, 0) + p(3, 0);
    float cy = v.x * p(0, 1) + v.y * p(1, 1) + v.z * p(2, 1) + p(3, 1);
    float cz = v.x * p(0, 2) + v.y * p(1, 2) + v.z * p(2, 2) + p(3, 2);
    float cw = v.x * p(0, 3) + v.y * p(1, 3) + v.z * p(2, 3) + p(3, 3);
    float k = 1.0f / cw;
    // After the division by w, x and y run from -1 to 1 across the screen and y points up, hence
    // the reversed sign: 0 lands at 512 on a screen 1024 wide.
    Vector3 s((k * cx + 1.0f) * (float(m_width) * 0.5f), (1.0f - k * cy) * (float(m_height) * 0.5f), k * cz);
    if (screen)
        *screen = s;
    // A point beside the screen still returns true; only this flag tells, and the right and bottom
    // edges count as inside.
    if (offscreen)
        *offscreen = s.x < 0.0f || s.x > float(m_width) || s.y < 0.0f || s.y > float(m_height);
    return true;
}

bool ZP_GRAPHICS::ProjectToScreenInt(const Vector3& point, POINT* screen, bool* offscreen)
{
    Vector3 s;
    if (!ProjectToScreen(point, &s, nullptr))
        return false;
    // A point in the eye plane has no screen position; converting it would
    // be undefined.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || std::fabs(s.x) >= 2147483520.0f ||
        std::fabs(s.y) >= 2147483520.0f)
        return false;
    // The cast cuts towards zero, so -0.5 becomes 0 and counts as on screen here, though
    // ProjectToScreen would call it off screen.
    LONG x = LONG(s.x);
    LONG y = LONG(s.y);
    if (screen)
        *screen = POINT{x, y};
    if (offscreen)
        *offscreen = x < 0 || x > m_width || y < 0 || y > m_height;
    return true;
}

bool ZP_GRAPHICS::ScreenToWorld(int32_t x, int32_t y, Vector3* world)
{
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
        return false;
    float hw = float(m_viewRect.right - m_viewRect.left) * 0.5f;
    float hh = float(m_viewRect.bottom - m_viewRect.top) * 0.5f;
    // Measured from the middle of the view rectangle: with a width of 800 from 0, x = 600 gives
    // (600 - 400) / 400 = 0.5.
    float nx = (float(x - m_viewRect.left) - hw) / hw;
    float ny = -(float(y - m_viewRect.top) - hh) / hh;
    float f = m_params.farPlane;
    const Matrix4& p = GetProjectionMatrix();
    // Dividing by the projection's scales undoes them at depth 1, and multiplying by f carries the
    // point out to the far plane, so the result is the far end of the pixel's ray.
    Vector3 q(nx / p(0, 0) * f, ny / p(1, 1) * f, f);
    if (world)
        *world = ViewToWorld(q, m_view);
    return true;
}

bool ZP_GRAPHICS::CursorToWorld(Vector3* world)
{
    int32_t x = 0;
    int32_t y = 0;
    GetCursorPosClamped(&x, &y);
    return ScreenToWorld(x, y, world);
}

bool ZP_GRAPHICS::ScreenToCameraPoint(int32_t x, int32_t y, Vector3* world)
{
    // Gives the pixel's point on the near plane, where ScreenToWorld gives it on the far plane,
    // and accepts pixels outside the screen. The half height at depth 1 is t; as aspect is height
    // over width, the half width is t / aspect, for example 1 / 0.75 = 1.33.
    float t = std::tan(m_fov / 2.0f);
    float hw = float((m_viewRect.right - m_viewRect.left) / 2);
    float hh = float((m_viewRect.bottom - m_viewRect.top) / 2);
    float n = m_params.nearPlane;
    Vector3 q((float(x) - hw - float(m_viewRect.left)) * (t / m_aspect) * n / hw,
              (float(y) - hh - float(m_viewRect.top)) / (-hh) * t * n, n);
    if (world)
        *world = ViewToWorld(q, m_view);
    return true;
}

bool RayPlaneIntersect(const Vector3& origin, Vector3& direction, const float plane[4], Vector3* out)
{
    // Changes the caller's vector, and makes t below a distance in world units.
    Vec3Normalize(direction);
    Vector3 n(plane[0], plane[1], plane[2]);
    float denominator = Vec3Dot(direction, n);
    if (denominator == 0.0f)
        return false;
    // From (0, 5, 0) straight down onto the plane y = 0 the denominator is -1 and t is -5 / -1 =
    // 5. A negative t means the plane lies behind the origin.
    float t = -(Vec3Dot(origin, n) + plane[3]) / denominator;
    if (t < 0.0f)
        return false;
    if (out)
        *out = origin + direction * t;
    return true;
}
