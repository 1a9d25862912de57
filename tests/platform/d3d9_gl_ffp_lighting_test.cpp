// The fixed-function vertex side of the gl back end: lighting, vertex fog,
// texture coordinate generation and transforms, vertex blending. Each vertex
// is drawn as a one-pixel point on its own pixel and its colour compared with
// Direct3D 9's formulas computed here.
#include "d3d9_gl_ffp_fixture.h"

#include <string>

namespace {

using GlKit::ColorValue;

using Vec3 = std::array<float, 3>;

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

// A zero-length vector comes back unchanged instead of being divided by zero, so no NaN can reach
// the expected colours from here.
Vec3 Normalised(const Vec3& a)
{
    float l = Length(a);
    return l > 0 ? Vec3{a[0] / l, a[1] / l, a[2] / l} : a;
}

Vec3 Scaled(const Vec3& a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

// The view moves the world 10 units away; the projection (PixelProjection)
// maps view x and y of -8..8 onto the 16 pixels and z of 0..100 onto depth.
constexpr float kEyeDistance = 10.0f;

// World position whose point lands on the centre of pixel (x, y).
Vec3 PixelPosition(unsigned x, unsigned y, float z)
{
    // In Direct3D 9 whole numbers are pixel centres, so no half-pixel shift is needed. Pixel (4,
    // 4) gives world (-4, 4), which the projection scales to (-0.5, 0.5) and the 16-pixel viewport
    // maps back to (4, 4). The projection has no perspective, so z can vary freely without moving
    // the point to another pixel.
    return {float(x) - 8.0f, 8.0f - float(y), z};
}

FfpColor Floats(const D3DCOLORVALUE& v)
{
    return {v.r, v.g, v.b, v.a};
}

// The member order is the one Direct3D prescribes for the flags in kLitFvf (position, normal,
// diffuse, specular), and sizeof this struct is the stride of the draw. A change here needs the
// same change in the FVF.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

// One lighting setup, read twice: the test copies it into device states and LightModel computes
// the expected colours from it. Cases are written as aggregates that leave out trailing members,
// so the order of the members and their defaults matter to the initialisers below.
struct LightCase
{
    const char* name;
    std::vector<D3DLIGHT9> lights;
    D3DMATERIAL9 material;
    D3DCOLOR ambient = 0;
    bool specular = false;
    bool localViewer = true;
    bool colorVertex = false;
    bool normalize = true;
};

// Direct3D 9's vertex lighting in view space: the diffuse colour (alpha of
// the diffuse material) and the specular colour.
struct LightModel
{
    // Held by reference, so the case must outlive the model. The test builds the model as a
    // temporary inside the loop over the cases, which satisfies this.
    const LightCase& c;
    D3DCOLOR vertexDiffuse;
    D3DCOLOR vertexSpecular;

    // Sums the contribution of the lights for one world-space vertex and clamps only at the end.
    // The view is a pure translation along z, so positions need shifting into view space while
    // normals and light directions can be used as they are; a rotating view would break that
    // shortcut.
    void Light(const Vec3& position, const Vec3& normalIn, FfpColor& diffuseOut, FfpColor& specularOut) const
    {
        Vec3 pv = Add(position, Vec3{0, 0, kEyeDistance});
        Vec3 n = c.normalize ? Normalised(normalIn) : normalIn;
        // With a local viewer the direction to the eye, which sits at the view-space origin,
        // differs per vertex. Otherwise one fixed direction towards -z serves all vertices.
        Vec3 toEye = c.localViewer ? Normalised(Scaled(pv, -1)) : Vec3{0, 0, -1};
        // Vertex colours replace only the diffuse and specular material. Ambient and emissive stay
        // with the material, which matches Direct3D's default material sources, and the test
        // relies on those defaults.
        FfpColor md = c.colorVertex ? Unpack(vertexDiffuse) : Floats(c.material.Diffuse);
        FfpColor ms = c.colorVertex ? Unpack(vertexSpecular) : Floats(c.material.Specular);
        FfpColor ma = Floats(c.material.Ambient);
        FfpColor me = Floats(c.material.Emissive);
        FfpColor global = Unpack(c.ambient);
        // The global ambient seeds the sum directly, so no light's attenuation scales it.
        Vec3 ambient{global[0], global[1], global[2]}, diffuse{0, 0, 0}, specular{0, 0, 0};
        for (const D3DLIGHT9& light : c.lights)
        {
            Vec3 l;
            float att = 1.0f;
            // Light directions say where the light travels, so they are negated to point from the
            // vertex to the light. Attenuation stays at 1 for this type.
            if (light.Type == D3DLIGHT_DIRECTIONAL)
                l = Normalised(Vec3{-light.Direction.x, -light.Direction.y, -light.Direction.z});
            else
            {
                Vec3 lp = Add(Vec3{light.Position.x, light.Position.y, light.Position.z}, Vec3{0, 0, kEyeDistance});
                Vec3 d = Sub(lp, pv);
                float dist = Length(d);
                // This needs a light that does not coincide with a vertex, since dist would then
                // be zero. The positions in the test's cases keep clear of the vertex grid.
                l = Scaled(d, 1.0f / dist);
                // Past the range the light drops out entirely. For the point light at (1, 2, -3)
                // with range 7.5, the vertex at (0, 0, -1) has distance 3 and factor 1 / (0.4 +
                // 0.3 + 0.18), about 1.14, while the vertex at (-6, 6, -2) is about 8.1 away and
                // gets 0.
                att = dist > light.Range ? 0.0f
                                         : 1.0f / (light.Attenuation0 + light.Attenuation1 * dist +
                                                   light.Attenuation2 * dist * dist);
                if (light.Type == D3DLIGHT_SPOT)
                {
                    // Both vectors point back towards the light, so rho is the cosine of the angle
                    // between the cone's axis and the ray to this vertex. A larger rho means
                    // closer to the axis.
                    float rho = Dot(Normalised(Vec3{-light.Direction.x, -light.Direction.y, -light.Direction.z}), l);
                    // Theta and Phi are full cone angles, hence the halves. For 0.5 and 1.4 the
                    // cosines are about 0.969 and 0.765; rho = 0.9 lies between them and gives
                    // (0.135 / 0.204) to the power 1.7, about 0.5.
                    float inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
                    if (rho <= outer)
                        att = 0;
                    else if (rho < inner)
                        att *= std::pow((rho - outer) / (inner - outer), light.Falloff);
                }
            }
            // Added before the facing test below, so a vertex turned away from the light still
            // receives its attenuated ambient part.
            ambient = Add(ambient, Scaled(Vec3{light.Ambient.r, light.Ambient.g, light.Ambient.b}, att));
            float ndl = Dot(n, l);
            // Skips the specular part as well as the diffuse one; otherwise a highlight could
            // appear on a vertex facing away from the light.
            if (ndl <= 0)
                continue;
            diffuse = Add(diffuse, Scaled(Vec3{light.Diffuse.r, light.Diffuse.g, light.Diffuse.b}, att * ndl));
            Vec3 h = Normalised(Add(l, toEye));
            // The cosine is raised to at least zero first, because a negative base with a
            // fractional power would give NaN.
            float power = std::pow(std::max(Dot(n, h), 0.0f), c.material.Power);
            specular = Add(specular, Scaled(Vec3{light.Specular.r, light.Specular.g, light.Specular.b}, att * power));
        }
        for (int i = 0; i < 3; ++i)
        {
            // Clamping here and not per light lets the sum of several lights exceed 1 before it
            // saturates.
            diffuseOut[i] = std::clamp(me[i] + ma[i] * ambient[i] + md[i] * diffuse[i], 0.0f, 1.0f);
            specularOut[i] = c.specular ? std::clamp(ms[i] * specular[i], 0.0f, 1.0f) : 0.0f;
        }
        // Lights do not affect alpha: it is taken straight from the diffuse source, be that the
        // material or the vertex colour.
        diffuseOut[3] = md[3];
        specularOut[3] = ms[3];
    }
};

D3DLIGHT9 Directional(Vec3 direction, D3DCOLORVALUE diffuse, D3DCOLORVALUE specular = {}, D3DCOLORVALUE ambient = {})
{
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Direction = D3DVECTOR{direction[0], direction[1], direction[2]};
    l.Diffuse = diffuse;
    l.Specular = specular;
    l.Ambient = ambient;
    return l;
}

D3DLIGHT9 Point(Vec3 position, float range, Vec3 attenuation, D3DCOLORVALUE diffuse, D3DCOLORVALUE specular = {},
                D3DCOLORVALUE ambient = {})
{
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_POINT;
    l.Position = D3DVECTOR{position[0], position[1], position[2]};
    l.Range = range;
    l.Attenuation0 = attenuation[0];
    l.Attenuation1 = attenuation[1];
    l.Attenuation2 = attenuation[2];
    l.Diffuse = diffuse;
    l.Specular = specular;
    l.Ambient = ambient;
    return l;
}

// Starts from a point light with range 100 and attenuation (1, 0, 0), whose distance factor is 1
// within range, so only the cone shapes the brightness. Angles are in radians.
D3DLIGHT9 Spot(Vec3 position, Vec3 direction, float theta, float phi, float falloff, D3DCOLORVALUE diffuse)
{
    D3DLIGHT9 l = Point(position, 100.0f, {1.0f, 0.0f, 0.0f}, diffuse);
    l.Type = D3DLIGHT_SPOT;
    l.Direction = D3DVECTOR{direction[0], direction[1], direction[2]};
    l.Theta = theta;
    l.Phi = phi;
    l.Falloff = falloff;
    return l;
}

D3DMATERIAL9 Material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient, D3DCOLORVALUE specular, D3DCOLORVALUE emissive,
                      float power)
{
    D3DMATERIAL9 m;
    m.Diffuse = diffuse;
    m.Ambient = ambient;
    m.Specular = specular;
    m.Emissive = emissive;
    m.Power = power;
    return m;
}

class GlFfpLighting : public GlFfpDeviceTest
{
protected:
    // The base class must run first: it resets the device, and the transforms and states set here
    // have to come after that. Depth testing is off because DrawPoints clears only the colour
    // target.
    void SetUp() override
    {
        GlFfpDeviceTest::SetUp();
        D3DMATRIX view = Translation(0, 0, kEyeDistance);
        D3DMATRIX projection = PixelProjection();
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    // The FVF must describe Vertex exactly, since sizeof(Vertex) is the stride. The target is
    // cleared to 0, so a point that misses its pixel reads back as 0 and fails against its
    // expected colour.
    template <class Vertex>
    std::vector<uint32_t> DrawPoints(const std::vector<Vertex>& points, DWORD fvf)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetFVF(fvf);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(points.size()), points.data(), sizeof(Vertex)),
                  D3D_OK);
        device->EndScene();
        return ReadBack();
    }
};

} // namespace

TEST_F(GlFfpLighting, LightValuesAtChosenVerticesFollowTheLightingFormulas)
{
    const D3DMATERIAL9 material = Material(ColorValue(0.8f, 0.6f, 0.4f, 0.7f), ColorValue(0.3f, 0.5f, 0.2f),
                                           ColorValue(0.9f, 0.9f, 0.5f, 0.6f), ColorValue(0.05f, 0.02f, 0.1f), 12.0f);
    std::vector<LightCase> cases;
    cases.push_back(
        {"directional", {Directional({0.3f, -0.5f, 1.0f}, ColorValue(0.9f, 0.7f, 0.5f))}, material, 0x00202020});
    cases.push_back({"point with range and attenuation",
                     {Point({1.0f, 2.0f, -3.0f}, 7.5f, {0.4f, 0.1f, 0.02f}, ColorValue(1.0f, 0.8f, 0.6f),
                            ColorValue(0.0f, 0.0f, 0.0f), ColorValue(0.2f, 0.1f, 0.3f))},
                     material});
    cases.push_back({"spot with cone and falloff",
                     {Spot({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, 1.4f, 1.7f, ColorValue(1.0f, 1.0f, 0.8f))},
                     material, 0x00101010});
    LightCase specular{"specular, local viewer",
                       {Directional({-0.2f, 0.1f, 1.0f}, ColorValue(0.5f, 0.5f, 0.5f), ColorValue(1.0f, 0.9f, 0.7f)),
                        Point({-3.0f, 3.0f, -2.0f}, 50.0f, {1.0f, 0.05f, 0.0f}, ColorValue(0.3f, 0.4f, 0.5f),
                              ColorValue(0.6f, 0.6f, 0.9f))},
                       material};
    // push_back copies the case, so the same object can be altered and pushed again as the
    // distant-viewer variant.
    specular.specular = true;
    cases.push_back(specular);
    specular.name = "specular, distant viewer";
    specular.localViewer = false;
    cases.push_back(specular);
    LightCase vertexColours{"material from the vertex colours",
                            {Directional({0.0f, 0.0f, 1.0f}, ColorValue(0.8f, 0.8f, 0.8f),
                                         ColorValue(0.7f, 0.7f, 0.7f))},
                            material, 0x00303030};
    vertexColours.colorVertex = true;
    vertexColours.specular = true;
    cases.push_back(vertexColours);
    LightCase unnormalised{
        "normals as given", {Directional({0.0f, -0.3f, 1.0f}, ColorValue(0.4f, 0.3f, 0.2f))}, material};
    unnormalised.normalize = false;
    cases.push_back(unnormalised);
    std::vector<D3DLIGHT9> eight;
    // Fills eight light slots with differing directions and colours, so a dropped or swapped light
    // changes the sum. Light 7, for instance, gets direction (0, 0.5, 1) and diffuse (0.24, 0.35,
    // 0.12).
    for (int i = 0; i < 8; ++i)
        eight.push_back(Directional({float(i % 3) - 1.0f, float(i % 2) - 0.5f, 1.0f},
                                    ColorValue(0.1f + 0.02f * i, 0.05f * i, 0.12f)));
    cases.push_back({"eight lights", eight, material});

    const Vec3 normals[] = {{0.0f, 0.0f, -1.0f}, {0.4f, 0.3f, -1.0f}, {-0.7f, 0.2f, -0.5f},
                            {0.1f, -0.9f, -0.3f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.6f, -0.5f}};
    const D3DCOLOR diffuseColours[] = {0xFF80C040, 0x80FF2060, 0xC0408080};
    for (const LightCase& c : cases)
    {
        device->SetMaterial(&c.material);
        device->SetRenderState(D3DRS_AMBIENT, c.ambient);
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
        device->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, c.normalize);
        // Lights stay enabled between cases. Without this, the second light of the specular cases
        // would still shine in the single-light case that follows them.
        for (DWORD i = 0; i < 8; ++i)
            device->LightEnable(i, FALSE);
        for (DWORD i = 0; i < c.lights.size(); ++i)
        {
            device->SetLight(i, &c.lights[i]);
            device->LightEnable(i, TRUE);
        }
        std::vector<LitVertex> points;
        std::vector<uint32_t> wanted;
        for (unsigned i = 0; i < 36; ++i)
        {
            // Lays the 36 points on a 6 x 6 grid of even pixels from 2 to 12. Vertex 21 lands on
            // pixel (8, 8) with z = -1, which is world (0, 0, -1). The checking loop below repeats
            // this formula, so the two must change together.
            unsigned x = 2 + (i % 6) * 2, y = 2 + (i / 6) * 2;
            Vec3 p = PixelPosition(x, y, float(int(i % 5) - 2));
            Vec3 n = normals[i % std::size(normals)];
            // Gives the normals known lengths from 0.6 to 0.9, so a device that normalises them in
            // spite of the state would produce visibly brighter diffuse light.
            if (!c.normalize)
                n = Scaled(Normalised(n), 0.6f + 0.1f * float(i % 4));
            D3DCOLOR vd = diffuseColours[i % 3];
            D3DCOLOR vs = 0xFF000000 | (i * 0x071327u & 0xFFFFFF);
            points.push_back({p[0], p[1], p[2], n[0], n[1], n[2], vd, vs});
            FfpColor d, s;
            LightModel{c, vd, vs}.Light(p, n, d, s);
            // Default stages (no texture): the lit diffuse colour and alpha,
            // plus the specular colour when it is on.
            FfpColor out{std::min(d[0] + s[0], 1.0f), std::min(d[1] + s[1], 1.0f), std::min(d[2] + s[2], 1.0f), d[3]};
            wanted.push_back(Pack(out));
        }
        std::vector<uint32_t> pixels = DrawPoints(points, kLitFvf);
        for (unsigned i = 0; i < points.size(); ++i)
        {
            unsigned x = 2 + (i % 6) * 2, y = 2 + (i / 6) * 2;
            // A difference of 2 steps out of 255 per channel is allowed for rounding and for
            // shader arithmetic that differs slightly from the CPU's.
            EXPECT_LE(ArgbDifference(pixels[y * kSide + x], wanted[i]), 2)
                << c.name << " vertex " << i << std::hex << ": " << pixels[y * kSide + x] << " against " << wanted[i];
        }
    }
}

TEST_F(GlFfpLighting, UnlitVerticesKeepTheirColoursAndPretransformedOnesIgnoreLights)
{
    // A pure red light shining straight at the vertex normal: if lighting were applied by mistake
    // in either draw, the result could not match 0xFF336699.
    D3DLIGHT9 light = Directional({0, 0, 1}, ColorValue(1, 0, 0));
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    std::vector<LitVertex> points = {{-4.0f, 4.0f, 0.0f, 0, 0, -1, 0xFF336699, 0}};
    EXPECT_EQ(DrawPoints(points, kLitFvf)[4 * kSide + 4], 0xFF336699u);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The position is already in screen pixels, so (4, 4) reaches the same pixel as world (-4, 4)
    // above. Lighting is now on, and the pretransformed format alone must bypass it.
    std::vector<FfpScreenVertex> screen = {{4.0f, 4.0f, 0.5f, 1.0f, 0xFF336699, 0, 0, 0}};
    EXPECT_EQ(DrawPoints(screen, kFfpScreenFvf)[4 * kSide + 4], 0xFF336699u);
}

TEST_F(GlFfpLighting, VertexFogUsesTheEyeDepthOrTheRangeInEachMode)
{
    constexpr D3DCOLOR kFogColour = 0xFF0000FF;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, kFogColour);
    // Render states carry DWORDs, so float settings are passed as their bit patterns. Start and
    // end matter only to the linear mode and density only to the exponential ones, so all three
    // can be set once before the loop.
    device->SetRenderState(D3DRS_FOGSTART, GlKit::FloatBits(8.0f));
    device->SetRenderState(D3DRS_FOGEND, GlKit::FloatBits(14.0f));
    device->SetRenderState(D3DRS_FOGDENSITY, GlKit::FloatBits(0.09f));
    for (DWORD mode : {DWORD(D3DFOG_LINEAR), DWORD(D3DFOG_EXP), DWORD(D3DFOG_EXP2)})
        for (BOOL range : {FALSE, TRUE})
        {
            device->SetRenderState(D3DRS_FOGVERTEXMODE, mode);
            device->SetRenderState(D3DRS_RANGEFOGENABLE, range);
            std::vector<LitVertex> points;
            std::vector<uint32_t> wanted;
            for (unsigned i = 0; i < 12; ++i)
            {
                unsigned x = 1 + i, y = 3 + (i % 4) * 3;
                // World z runs from -4 to 4.8, so eye depth runs from 6 to 14.8 and passes both
                // the fog start at 8 and its end at 14. The linear mode is thus checked at both
                // clamped ends too.
                Vec3 p = PixelPosition(x, y, float(int(i) - 5) * 0.8f);
                points.push_back({p[0], p[1], p[2], 0, 0, -1, 0xFFFF8000, 0});
                Vec3 pv = Add(p, Vec3{0, 0, kEyeDistance});
                // Vertex 0 shows the difference: its view position is (-7, 5, 6), so the depth is
                // 6 and the linear factor clamps to 1 (no fog), while the range is about 10.5 and
                // the factor about 0.59.
                float d = range ? Length(pv) : pv[2];
                float f = mode == D3DFOG_LINEAR ? (14.0f - d) / 6.0f
                          : mode == D3DFOG_EXP  ? std::exp(-0.09f * d)
                                                : std::exp(-(0.09f * d) * (0.09f * d));
                f = std::clamp(f, 0.0f, 1.0f);
                FfpColor colour = Unpack(0xFFFF8000), fog = Unpack(kFogColour), out;
                for (int c = 0; c < 3; ++c)
                    out[c] = f * colour[c] + (1 - f) * fog[c];
                // Fog blends only red, green and blue; alpha keeps the vertex's own value, which
                // is 0xFF here.
                out[3] = 1.0f;
                wanted.push_back(Pack(out));
            }
            std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE |
                                                                  D3DFVF_SPECULAR);
            for (unsigned i = 0; i < points.size(); ++i)
            {
                unsigned x = 1 + i, y = 3 + (i % 4) * 3;
                EXPECT_LE(ArgbDifference(pixels[y * kSide + x], wanted[i]), 2)
                    << "mode " << mode << " range " << range << " vertex " << i << std::hex << " "
                    << pixels[y * kSide + x] << " against " << wanted[i];
            }
        }
}
