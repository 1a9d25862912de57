/*
 * Emits expanding rings from a fixed pool of slots and draws them as one triangle list. Process
 * calls Step, which starts rings through Births, ages the living ones, reads their radii, heights,
 * colour and alpha from the spline tracks, and has RebuildMesh write the vertices on the CPU.
 * Render then draws that mesh, with Placement giving the matrix and WouldDraw choosing the passes.
 * RebuildMesh and Placement share the work of positioning, so a change to localWave or
 * lookToCamera handling in one needs its match in the other. The table from Fields drives reading,
 * writing and copying.
 */
#include "objects/effects/zp_go_shockwave.h"
#include "objects/effects/zp_effect_reading.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "shaders/zp_postfx.h"

#include <algorithm>
#include <cmath>

ZP_GO_REGISTER_CLASS(ZPGoShockWave, "ZPGoShockWave");

namespace {

// The new object passes to the caller, which owns it.
ZPIGObject* MakeShockWave(ZP_GEOMETRY* owner)
{
    auto* wave = new ZPGoShockWave(owner);
    wave->name = "?";
    return wave;
}

// The row of type 26 builds shock waves.
const bool s_shockWaveRow = (ZP_GEOMETRY::SetTypeConstructor(26, &MakeShockWave), true);

constexpr int32_t kWaveSamples = 50;
constexpr int32_t kDefaultRings = 10;
constexpr const char* kWaveVS = "system\\shaders\\SpellShockWaveDist.fx";
constexpr const char* kWavePS = "system\\shaders\\SpellShockWaveDistPS.fx";
constexpr float kWaveInvRand = 1.0f / 32767.0f;

enum : int32_t
{
    // Token numbers of the block's keys; Fields pairs each with its word, for example 296 with
    // teselation.
    kWaveKeyTexture = 106,
    kWaveKeyAge = 107,
    kWaveKeyTimeResp = 108,
    kWaveKeyTimeRespRandom = 109,
    kWaveKeyLoop = 110,
    kWaveKeyLookToCamera = 115,
    kWaveKeyBaseRender = 207,
    kWaveKeyTech = 211,
    kWaveKeyTeselation = 296,
    kWaveKeyTextureTeselation = 297,
    kWaveKeyAngleRandomX = 298,
    kWaveKeyAngleRandomZ = 299,
    kWaveKeyNumWave = 300,
    kWaveKeyCylinderNormal = 301,
    kWaveKeyDistortion = 302,
    kWaveKeyNormalAlpha = 303,
    kWaveKeyAlphaBlend = 304,
    kWaveKeyVerTile = 305,
    kWaveKeyIgnoreParent = 306,
    kWaveKeyLocalWave = 307,
    kWaveKeyDontDie = 308,
    kWaveKeyNoRotate = 309,
    kWaveKeyRotate90 = 310,
    kWaveKeyFogOfWar = 311,
    kWaveKeyAlwaysInFrustum = 527,
};

const char* const kWavePages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollshockwave.rs"};

// A channel of 0 to 1 as the low 8 bits of its value times 255; what cannot
// be measured gives 0.
uint32_t WaveChannel(float v)
{
    const float scaled = v * 255.0f;
    // The mask wraps and does not saturate: 1.5 gives 382, of which the low 8 bits are 126, and
    // -0.1 gives -25, which becomes 231. Curves that should reach full strength must therefore
    // stop at 1.
    return std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f ? uint32_t(int32_t(scaled)) & 0xFFu : 0u;
}

Matrix4 WaveRotY(float angle)
{
    Matrix4 m;
    MatrixFromEuler(m, 0.0f, angle, 0.0f, 0.0f, 0.0f, 0.0f);
    return m;
}

float WaveTrack(const SplineTrack* track, float t)
{
    return KeyTrack::Evaluate(track, t);
}

// Takes the pointer by reference so that it can be cleared, which keeps a second call harmless.
void ReleaseWaveShader(ShaderProgram*& shader)
{
    if (shader)
        shader->Release();
    shader = nullptr;
}

// Null while no distortion effect is active.
GENERAL_TEXTURE* WaveSceneCopy()
{
    return ActiveDifractEffect ? ActiveDifractEffect->sceneCopy : nullptr;
}

} // namespace

ZPGoShockWave::ZPGoShockWave(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    plvl = 510;
    className = "ZPGoShockWave";
    techniqueName = "particles";
    // Step and ResampleTracks look the tracks up by these exact names, so a renamed track must be
    // renamed there too.
    tracks.Add("Radius0", 0.0f);
    tracks.Add("Radius1");
    tracks.Add("RotateSpeed");
    tracks.Add("Alpha");
    tracks.Add("Height0", 0.0f);
    tracks.Add("Height1", 0.0f);
    tracks.Add("r");
    tracks.Add("g");
    tracks.Add("b");
    tracks.Add("ScrollVerUV", 0.0f);
    tracks.Add("RotateU", 0.0f, 0.0f, 0.0f);
    rings.resize(kDefaultRings);
    if (g_graphics)
    {
        // The same two shader files are loaded with different defines: one pair for the distortion
        // pass, one for the fog of war map, and an extra pixel shader for the second layer under
        // fog.
        distortionVertexShader = g_graphics->LoadVertexShader(kWaveVS, "DIFRACTION");
        distortionPixelShader = g_graphics->LoadPixelShader(kWavePS, "DIFRACTION");
        fogVertexShader = g_graphics->LoadVertexShader(kWaveVS, "PLANAR_MAP");
        fogPixelShader = g_graphics->LoadPixelShader(kWavePS, "PLANAR_MAP");
        fogSecondPixelShader = g_graphics->LoadPixelShader(kWavePS, "PLANAR_MAP, X2");
    }
    // Comes last because it reads the tracks added above; it also gives the box its first size.
    ResampleTracks();
}

ZPGoShockWave::~ZPGoShockWave()
{
    if (texture)
        texture->Release();
    texture = nullptr;
    ReleaseWaveShader(distortionVertexShader);
    ReleaseWaveShader(fogVertexShader);
    ReleaseWaveShader(distortionPixelShader);
    ReleaseWaveShader(fogPixelShader);
    ReleaseWaveShader(fogSecondPixelShader);
}

// Null drops the texture but keeps textureName, while an empty string is stored as the name and
// loads nothing.
void ZPGoShockWave::SetTexture(const char* name)
{
    if (texture)
        texture->Release();
    texture = nullptr;
    if (!name)
        return;
    textureName = name;
    if (*name && g_graphics)
        texture = g_graphics->LoadTexture(name, nullptr, false, false);
}

// The name is stored even without graphics, so it can still be written out; the handle is then -1.
void ZPGoShockWave::SetTechnique(const char* name, bool)
{
    if (!name)
        return;
    techniqueName = name;
    techniqueHandle = g_graphics ? g_graphics->FindTechnique(name) : -1;
}

// Shrinking drops the rings at the end, living or not; growing adds fresh ones and leaves the
// others as they are.
void ZPGoShockWave::SetRingCount(int32_t count)
{
    rings.resize(size_t(std::clamp(count, 0, kMaxRings)));
}

// A count of 0 is allowed: RebuildMesh then finds no triangles and returns before it divides by
// the count.
void ZPGoShockWave::SetTeselation(int32_t count)
{
    teselation = uint32_t(std::clamp(count, 0, kMaxTeselation));
}

// Acts only on a stopped wave. Clearing bornCount gives a wave that does not loop its full number
// of births again.
void ZPGoShockWave::Play()
{
    if (stopped)
    {
        stopped = false;
        bornCount = 0;
    }
}

void ZPGoShockWave::SetLocalTime(float seconds, bool)
{
    // The inner max keeps the upper bound at 0 or more, because std::clamp needs its bounds in
    // order.
    birthTimer = std::clamp(seconds, 0.0f, std::max(timeResp, 0.0f));
    // A ring's age is a share of its life, so 0.5 seconds of a 2 second life gives 0.25. All
    // living rings get the same age.
    for (ShockWaveRing& ring : rings)
        if (ring.alive)
            ring.age = seconds / age;
}

uint32_t ZPGoShockWave::AliveCount() const
{
    uint32_t n = 0;
    for (const ShockWaveRing& ring : rings)
        n += ring.alive ? 1u : 0u;
    return n;
}

// Must run again when the tracks change, as ReadFromScript does, or the box keeps the old extent.
// A null track counts as 0.
void ZPGoShockWave::ResampleTracks()
{
    tracks.Resample(kWaveSamples);
    auto sampleMax = [this](const char* name) {
        const SplineTrack* t = tracks.GetTrack(uint32_t(tracks.FindTrack(name)));
        return t ? t->sampledMax : 0.0f;
    };
    auto sampleMin = [this](const char* name) {
        const SplineTrack* t = tracks.GetTrack(uint32_t(tracks.FindTrack(name)));
        return t ? t->sampledMin : 0.0f;
    };
    const float r = std::max(sampleMax("Radius0"), sampleMax("Radius1"));
    const float h0 = std::min(sampleMin("Height0"), sampleMin("Height1"));
    const float h1 = std::max(sampleMax("Height0"), sampleMax("Height1"));
    // The box spans the largest radius on both horizontal axes and the full range of heights: a
    // top radius of 5 with heights from 0 to 2 gives (-5, 0, -5) to (5, 2, 5) before the world
    // matrix.
    ObbFromMinMax(box, worldMatrix, Vector3(-r, h0, -r), Vector3(r, h1, r));
}

// Starts rings in free slots. A birth resets the timer, so the next pass of the loop normally
// returns and a call gives one ring; with an interval of 0 it can fill several slots at once.
void ZPGoShockWave::Births()
{
    const size_t n = rings.size();
    for (ShockWaveRing& ring : rings)
    {
        // The interval is shared among the slots: 1 second with 10 rings gives a birth every 0.1
        // seconds. With no rings the loop does not run, so there is no division by 0.
        if (birthTimer < birthInterval / float(n))
            return;
        // A wave that does not loop ends after as many births as it has slots.
        if (!loop && n <= bornCount)
            return;
        if (ring.alive)
            continue;
        if (stopped)
            return;
        ++bornCount;
        ++bornTotal;
        ring.alive = true;
        ring.age = 0.0f;
        // The centre is taken at birth, so a ring stays where it began while the object moves on;
        // localWave overrides this in RebuildMesh.
        ring.centre = worldMatrix.GetRow(3);
        // The factor is a full turn divided by 32767, so the start angle lies between 0 and about
        // 6.2832.
        ring.angle = float(crt_rand()) * 0.00019175345f;
        // Spreads the tilt evenly about 0: with angleRandomX at 0.2, a draw of 0 gives -0.2 and
        // one of 32767 gives 0.2.
        ring.tiltX = -angleRandomX + float(crt_rand()) * (2.0f * angleRandomX) * kWaveInvRand;
        ring.tiltZ = -angleRandomZ + float(crt_rand()) * (2.0f * angleRandomZ) * kWaveInvRand;
        birthInterval = timeResp + float(crt_rand()) * timeRespRandom * kWaveInvRand;
        birthTimer = 0.0f;
    }
}

// Suspending freezes the birth clock, the ages and the mesh together. Births come before ageing,
// so a new ring already ages by dt in the step that starts it.
void ZPGoShockWave::Step(float dt)
{
    if (suspended)
        return;
    birthTimer += dt;
    Births();
    const SplineTrack* radius0 = tracks.GetTrack(uint32_t(tracks.FindTrack("Radius0")));
    const SplineTrack* radius1 = tracks.GetTrack(uint32_t(tracks.FindTrack("Radius1")));
    const SplineTrack* rotateSpeed = tracks.GetTrack(uint32_t(tracks.FindTrack("RotateSpeed")));
    const SplineTrack* alpha = tracks.GetTrack(uint32_t(tracks.FindTrack("Alpha")));
    const SplineTrack* height0 = tracks.GetTrack(uint32_t(tracks.FindTrack("Height0")));
    const SplineTrack* height1 = tracks.GetTrack(uint32_t(tracks.FindTrack("Height1")));
    const SplineTrack* red = tracks.GetTrack(uint32_t(tracks.FindTrack("r")));
    const SplineTrack* green = tracks.GetTrack(uint32_t(tracks.FindTrack("g")));
    const SplineTrack* blue = tracks.GetTrack(uint32_t(tracks.FindTrack("b")));
    const SplineTrack* scroll = tracks.GetTrack(uint32_t(tracks.FindTrack("ScrollVerUV")));
    const SplineTrack* rotateU = tracks.GetTrack(uint32_t(tracks.FindTrack("RotateU")));
    for (ShockWaveRing& ring : rings)
    {
        if (!ring.alive)
            continue;
        // A life of 0 or less ends the ring at once.
        ring.age += age > 0.0f ? dt / age : 2.0f;
        // Written as a negated test so that an age that is not a number also ends the ring.
        if (!(ring.age <= 1.0f))
        {
            // With dontDie the ring starts its life over in the same slot, without counting as a
            // birth and without a new centre or tilt.
            if (dontDie)
                ring.age = 0.0f;
            else
                ring.alive = false;
        }
        const float t = ring.age;
        ring.radius0 = WaveTrack(radius0, t);
        ring.radius1 = WaveTrack(radius1, t);
        ring.height0 = WaveTrack(height0, t);
        ring.height1 = WaveTrack(height1, t);
        ring.angle += WaveTrack(rotateSpeed, t) * dt;
        ring.alpha = WaveTrack(alpha, t);
        ring.red = WaveTrack(red, t);
        ring.green = WaveTrack(green, t);
        ring.blue = WaveTrack(blue, t);
        ring.vScroll += WaveTrack(scroll, t) * dt;
        ring.uTurn += WaveTrack(rotateU, t);
    }
    // Runs even when no ring lives, so that primitiveCount drops to 0 and WouldDraw turns false.
    RebuildMesh();
}

void ZPGoShockWave::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

// Works in two passes: the first counts the triangles that fit, the second writes them. The rings
// all have the same number of triangles, so once one does not fit no later one does, and the first
// drawnRings living rings of the second pass are exactly those counted.
void ZPGoShockWave::RebuildMesh()
{
    primitiveCount = 0;
    uint32_t drawnRings = 0;
    for (ShockWaveRing& ring : rings)
    {
        // A local wave keeps its rings around the origin, and Placement adds the object's position
        // at draw time.
        if (localWave)
            ring.centre = Vector3();
        if (ring.alive && primitiveCount + 2 * teselation <= kMaxTriangles)
        {
            primitiveCount += 2 * teselation;
            ++drawnRings;
        }
    }
    if (primitiveCount == 0)
        return;
    // Three vertices for each triangle and no index buffer: 3 rings of 16 segments make 96
    // triangles and 288 vertices.
    vertices.resize(size_t(primitiveCount) * 3);
    const float s = 6.2831855f / float(teselation);
    Vector3 eye, lookAt, d;
    if (g_graphics)
        g_graphics->GetCameraPosition(&eye, &lookAt, nullptr);
    // Unit direction from the point looked at to the eye. With a zero length it is left at zero,
    // which avoids a division by 0.
    d = eye - lookAt;
    if (const float length = Vec3Length(d); length > 0.0f)
        d = d * (1.0f / length);
    // Rotation only: the position comes from ring.centre in place, and leaving it in here would
    // risk counting it twice.
    Matrix4 turn = worldMatrix;
    turn.SetRow(3, Vector3());
    if (noRotate)
        turn.SetIdentity();
    ShockWaveVertex* out = vertices.data();
    for (const ShockWaveRing& ring : rings)
    {
        if (!ring.alive || drawnRings == 0)
            continue;
        --drawnRings;
        const float U = 0.1f * ring.uTurn, V = ring.vScroll;
        Matrix4 tilt;
        MatrixFromEuler(tilt, ring.tiltX, 0.0f, ring.tiltZ, 0.0f, 0.0f, 0.0f);
        Matrix4 r;
        if (!noRotate)
            r = MatrixMultiply(WaveRotY(ring.angle), tilt);
        // Adds a quarter turn about Y and then applies the tilt a second time.
        if (rotate90)
            r = MatrixMultiply(MatrixMultiply(r, WaveRotY(1.5707964f)), tilt);
        const Vector3 axis = Vec3TransformDirection(Vec3TransformDirection(Vector3(0.0f, 1.0f, 0.0f), r), turn);
        // Squared cosine between the ring's axis and the view direction, used to fade rings seen
        // from the side: along the axis it is 1, at 60 degrees 0.25 and at a right angle 0.
        // Squaring makes views from above and below equal.
        float facing = axis.x * d.x + axis.y * d.y + axis.z * d.z;
        facing *= facing;
        if (cylinderNormal || lookToCamera || !normalAlpha)
            facing = 1.0f;
        const uint32_t rgb = (WaveChannel(ring.red) << 16) | (WaveChannel(ring.green) << 8) | WaveChannel(ring.blue);
        // Turns a radius, height and angle into a vertex. For lookToCamera the object's rotation
        // and the centre are left out, because Placement supplies the camera's orientation and the
        // position.
        auto place = [&](float radius, float height, float a) {
            Vector3 p = Vec3TransformDirection(Vector3(radius * std::cos(a), height, radius * std::sin(a)), r);
            if (!lookToCamera)
                p = Vec3TransformDirection(p, turn) + ring.centre;
            return p;
        };
        // Fades along the circle by the squared cosine between the horizontal view direction and
        // the radial direction. With d at (1, 0, 0) the colour is at full alpha at angle 0 and
        // clear at a quarter turn.
        auto edgeColour = [&](float a) {
            const float c = d.x * std::cos(a) + d.z * std::sin(a);
            return (WaveChannel(c * c * ring.alpha) << 24) | rgb;
        };
        const uint32_t plain = (WaveChannel(facing * ring.alpha) << 24) | rgb;
        float a0 = 0.0f;
        for (uint32_t k = 0; k < teselation; ++k)
        {
            const float a1 = a0 + s;
            // Corners of one segment: p0 and p3 lie on the Radius0 edge, p1 and p2 on the Radius1
            // edge. They become the triangles p0, p3, p2 and p2, p1, p0, so c0 belongs to angle a0
            // and c1 to a1.
            const Vector3 p0 = place(ring.radius0, ring.height0, a0), p1 = place(ring.radius1, ring.height1, a0),
                          p2 = place(ring.radius1, ring.height1, a1), p3 = place(ring.radius0, ring.height0, a1);
            const uint32_t c0 = cylinderNormal ? edgeColour(a0) : plain;
            const uint32_t c1 = cylinderNormal ? edgeColour(a1) : plain;
            // The constant is 1 / (2 pi), so u grows by textureTeselation over a full circle: with
            // 4, half a circle gives 2. Across the ring v grows by verTile.
            const float u0 = textureTeselation * a0 * 0.15915494f + U, u1 = textureTeselation * a1 * 0.15915494f + U;
            const float v1 = verTile + V;
            *out++ = {p0.x, p0.y, p0.z, c0, u0, V};
            *out++ = {p3.x, p3.y, p3.z, c1, u1, V};
            *out++ = {p2.x, p2.y, p2.z, c1, u1, v1};
            *out++ = {p2.x, p2.y, p2.z, c1, u1, v1};
            *out++ = {p1.x, p1.y, p1.z, c0, u0, v1};
            *out++ = {p0.x, p0.y, p0.z, c0, u0, V};
            a0 += s;
        }
    }
}

bool ZPGoShockWave::IsInFrustum(const Frustum& frustum)
{
    return alwaysInFrustum || frustum.TestBox(box, false);
}

// With ignoreLookToCameraParent set the base method is bypassed, so this path must update the box
// and the children itself.
void ZPGoShockWave::UpdateWorldMatrix()
{
    if (!ignoreLookToCameraParent)
    {
        ZPIGObject::UpdateWorldMatrix();
        return;
    }
    Matrix4 local;
    MatrixFromEuler(local, rotation.x + rotationAngle[0], rotation.y + rotationAngle[1], rotation.z + rotationAngle[2],
                    position.x + fluctuationOffset[0], position.y + fluctuationOffset[1],
                    position.z + fluctuationOffset[2]);
    Matrix4 parent;
    ZPIGObject* bones = ZPIGObject::FromUid(parentUid);
    // The parent's rotation counts only when it is an object of kind 9.
    if (bones && bones->uid.kind == 9)
    {
        const Vector3 at = bones->worldMatrix.GetRow(3);
        MatrixFromEuler(parent, bones->rotation.x, bones->rotation.y, bones->rotation.z, at.x, at.y, at.z);
    }
    // The translation comes from parentMatrix whether or not such a parent was found.
    parent.SetRow(3, parentMatrix.GetRow(3));
    parent.InvertOrthonormal();
    worldMatrix = MatrixMultiply(local, parent);
    box.SetTransform(worldMatrix);
    UpdateChildTransforms();
}

// Gives the matrix the finished mesh is drawn with. In the plain case that is the identity, as
// RebuildMesh has already put the vertices in world space.
void ZPGoShockWave::Placement(Matrix4& w) const
{
    w.SetIdentity();
    Matrix4 attachment;
    const ZPIGObject* bones = ZPIGObject::FromUid(parentUid);
    const bool skeletonParent = bones && bones->uid.kind == 9;
    if (skeletonParent)
        attachment = bones->worldMatrix;
    if (lookToCamera && g_graphics)
    {
        Matrix4 camera = g_graphics->GetViewMatrix();
        // The inverse of the view matrix holds the camera's axes in the world. The quarter turn
        // about X first brings the ring's Y axis onto the camera's viewing axis, so the ring lies
        // flat to the screen.
        camera.InvertOrthonormal();
        Matrix4 upright;
        MatrixFromEuler(upright, 1.5707964f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        w = MatrixMultiply(upright, camera);
        w.SetRow(3, worldMatrix.GetRow(3));
    }
    else if (ignoreLookToCameraParent && skeletonParent)
        w.SetRow(3, attachment.GetRow(3));
    // Makes up for the zero centres that RebuildMesh gives a local wave.
    if (localWave)
        w.SetRow(3, w.GetRow(3) + worldMatrix.GetRow(3));
}

bool ZPGoShockWave::WouldDraw() const
{
    if (suspended || primitiveCount == 0 || (owner && owner->IsRenderingShadowMap()))
        return false;
    // The mask is compared as a whole value, so a combination such as 9 draws nothing.
    const uint32_t pass = PostEffectPassMask;
    if (pass == 8)
        return distortion;
    if (pass != 1)
        return false;
    // A distorting wave draws its base layers in pass 8, right after the distortion; drawing them
    // here too would double them. The glow pass is the exception.
    if (distortion && !(owner && owner->IsGlowPass()))
        return false;
    return baseRender;
}

// A null handle begins with -1 and drops the returned value; otherwise the value is kept for the
// next draw. The vertices are read straight from memory, so they must hold primitiveCount * 3
// entries.
void ZPGoShockWave::DrawWith(const char* technique, int32_t* handle)
{
    const int32_t begun = g_graphics->BeginTechnique(technique, handle ? *handle : -1);
    g_graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, primitiveCount, vertices.data(), sizeof(ShockWaveVertex));
    const int32_t ended = g_graphics->EndTechnique(technique, begun);
    if (handle)
        *handle = ended;
    // The first counter adds up triangles, the second draw calls.
    g_drawCounters[0] += primitiveCount;
    g_drawCounters[1] += 1;
}

// The caller sets the matrices, declaration and shaders beforehand. Without alphaBlend there is
// one layer with the chosen technique, and techniqueHandle is used and updated in pass 1 alone;
// with alphaBlend two fixed techniques draw the same mesh one after the other.
void ZPGoShockWave::DrawLayers(uint32_t pass, bool fog)
{
    if (!alphaBlend)
    {
        if (pass == 1)
            DrawWith(techniqueName.GetText(), &techniqueHandle);
        else
            DrawWith(techniqueName.GetText(), nullptr);
    }
    else
    {
        DrawWith("spel_line_ab1", &firstLayerHandle);
        if (pass == 1 && fog)
            g_graphics->SetPixelShader(fogSecondPixelShader);
        DrawWith("spel_line_ab2", &secondLayerHandle);
    }
    g_graphics->SetPixelShader(nullptr);
}

void ZPGoShockWave::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !WouldDraw())
        return;
    const uint32_t pass = PostEffectPassMask;
    // The vertices or Placement already carry the position, so no other world matrix may apply.
    graphics->SetWorldMatrix(IdentityMatrixStatic());
    graphics->SetVertexShader(nullptr);
    if (texture)
        graphics->SetTexture(texture, 0);
    Matrix4 w;
    Placement(w);
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(w, graphics->GetViewMatrix()), graphics->GetProjectionMatrix());
    MatrixTranspose(wvp);
    if (pass == 8)
    {
        graphics->SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(wvp));
        graphics->SetTexture(WaveSceneCopy(), 1);
        graphics->SetVertexDecl(8);
        graphics->SetVertexShader(distortionVertexShader);
        graphics->SetPixelShader(distortionPixelShader);
        DrawWith("spel_line_dif", &distortionHandle);
        // Unbinds the scene copy before the base layers are drawn, so that stage 1 does not keep
        // it.
        graphics->SetTexture(nullptr, 1);
        if (baseRender)
        {
            graphics->SetObjectTransform(w);
            graphics->SetVertexDeclById(8);
            graphics->SetPixelShader(nullptr);
            DrawLayers(pass, false);
        }
        graphics->SetPixelShader(nullptr);
        graphics->SetVertexShader(nullptr);
        return;
    }
    if (!fogOfWar)
    {
        graphics->SetObjectTransform(w);
        graphics->SetVertexDeclById(8);
        graphics->SetPixelShader(nullptr);
    }
    else
    {
        // Under fog the vertex shader gets two matrices, the full transform and the world matrix
        // alone, both transposed.
        graphics->ApplyPlanarMap(2);
        Matrix4 world = w;
        MatrixTranspose(world);
        graphics->SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(wvp));
        graphics->SetShaderConstant(1 /* mWorldTranspose */, ZPShaderValue::Matrix(world));
        graphics->SetVertexShader(fogVertexShader);
        graphics->SetPixelShader(fogPixelShader);
        graphics->SetVertexDecl(8);
    }
    DrawLayers(pass, fogOfWar);
    graphics->SetVertexShader(nullptr);
}

void ZPGoShockWave::AddToScene()
{
    if (g_geometry)
        g_geometry->AddObjectToScene(this, 1);
}

void ZPGoShockWave::RemoveFromScene()
{
    if (g_geometry)
        g_geometry->RemoveObjectFromScene(this, 1);
}

const char* ZPGoShockWave::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kWavePages);
}

bool ZPGoShockWave::CopySettingsTo(ZPGoShockWave* target) const
{
    if (!target)
        return false;
    // Runs the copy rule of each table row, so a setting without a row is not copied.
    CopyGoFields(Fields(), *this, *target);
    return true;
}

namespace {

// The casts are unchecked: both overloads need an object that really is a ZPGoShockWave.
ZPGoShockWave& WaveOf(ZPIGObject& object)
{
    return static_cast<ZPGoShockWave&>(object);
}

const ZPGoShockWave& WaveOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoShockWave&>(object);
}

} // namespace

GoFieldTable ZPGoShockWave::Fields()
{
    using W = ZPGoShockWave;
    // Built once and shared by all waves. Rows that go through a setter keep its clamping for
    // values from a file, so a teselation above the limit is cut there.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoSharedPlvl().When(nullptr),
        GoMemberField<&W::textureName>(kWaveKeyTexture, "texture")
            .Reads([](ZPIGObject& o, const GoValue& v) { WaveOf(o).SetTexture(v.text.GetText()); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                // Copies the name and lets the target load its own texture; copying the pointer
                // would have both destructors release one reference.
                WaveOf(to).SetTexture(WaveOf(from).textureName.GetText());
            }),
        GoMemberField<&W::techniqueName>(kWaveKeyTech, "tech")
            .Named("TECHNIQUE")
            .Reads([](ZPIGObject& o, const GoValue& v) { WaveOf(o).SetTechnique(v.text.GetText(), false); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                // Goes through the setter so that the target's technique handle matches its new
                // name.
                WaveOf(to).SetTechnique(WaveOf(from).techniqueName.GetText(), false);
            }),
        GoSetterField<&W::teselation, &W::SetTeselation>(kWaveKeyTeselation, "teselation", GoFieldKind::Int),
        GoMemberField<&W::textureTeselation>(kWaveKeyTextureTeselation, "textureteselation"),
        GoMemberField<&W::age>(kWaveKeyAge, "age"),
        GoMemberField<&W::timeResp>(kWaveKeyTimeResp, "timeresp"),
        GoMemberField<&W::timeRespRandom>(kWaveKeyTimeRespRandom, "timeresprandom"),
        GoMemberField<&W::angleRandomX>(kWaveKeyAngleRandomX, "anglerandomx"),
        GoMemberField<&W::angleRandomZ>(kWaveKeyAngleRandomZ, "anglerandomz"),
        // A copy gets as many rings, all unborn.
        GoValueField(kWaveKeyNumWave, "numwave", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(WaveOf(o).rings.size()); })
            .Reads([](ZPIGObject& o, const GoValue& v) { WaveOf(o).SetRingCount(v.i[0]); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                WaveOf(to).rings.assign(WaveOf(from).rings.size(), ShockWaveRing());
            }),
        GoMemberField<&W::loop>(kWaveKeyLoop, "loop"),
        GoMemberField<&W::cylinderNormal>(kWaveKeyCylinderNormal, "cilindernormal"),
        GoMemberField<&W::distortion>(kWaveKeyDistortion, "distortion"),
        GoMemberField<&W::normalAlpha>(kWaveKeyNormalAlpha, "normalalpha"),
        GoMemberField<&W::baseRender>(kWaveKeyBaseRender, "baserender"),
        GoMemberField<&W::alphaBlend>(kWaveKeyAlphaBlend, "alphablend"),
        GoMemberField<&W::verTile>(kWaveKeyVerTile, "vertile"),
        GoMemberField<&W::lookToCamera>(kWaveKeyLookToCamera, "looktocamera"),
        GoMemberField<&W::fogOfWar>(kWaveKeyFogOfWar, "fog_of_war"),
        GoMemberField<&W::ignoreLookToCameraParent>(kWaveKeyIgnoreParent, "ignorelooktocameraparent"),
        GoMemberField<&W::localWave>(kWaveKeyLocalWave, "localwave"),
        GoMemberField<&W::dontDie>(kWaveKeyDontDie, "dontdie"),
        GoMemberField<&W::noRotate>(kWaveKeyNoRotate, "norotate"),
        GoMemberField<&W::rotate90>(kWaveKeyRotate90, "rotate90"),
        GoMemberField<&W::alwaysInFrustum>(kWaveKeyAlwaysInFrustum, "always_in_frustum"),
        GoSharedBonesLink(),
        GoTrackListField<&W::tracks>(PS_SPLINE_TRACK),
        GoSharedAttributes(),
        // The birth clock goes with a copy, so a clone keeps its source's beat.
        GoCopiedMember<&W::birthTimer>(),
        GoCopiedMember<&W::birthInterval>(),
    };
    return rows;
}

bool ZPGoShockWave::ReadWaveKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoShockWave::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_PROCESS_LEVEL});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoShockWave::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    // Checked first, so a refused read leaves the parser and the fields untouched by ReadBlock.
    if (!EffectHasGeometryToRead(owner, "zp_go_shockwave", 787))
        return false;
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoShockWave::ReadWaveKey);
    // The block may have replaced the curves, so the samples and the box are worked out again,
    // even after a failed read.
    ResampleTracks();
    return read;
}

bool ZPGoShockWave::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // A wave marked as not saved counts as written, and the buffer stays as it was.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoShockWave\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
