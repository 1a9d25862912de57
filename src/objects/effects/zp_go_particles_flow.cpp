/*
 * Plays back recorded lists of particles, one list per frame, and draws them as textured quads
 * that face the camera. Loading takes the frame rate, slot count, quad limit and texture from
 * attributes. Step then turns elapsed time into a current frame and a fraction, and a new list
 * moves the current records to the previous ones before filling them. Render blends the two record
 * arrays by that fraction and writes the quads straight into a locked vertex buffer. Both arrays
 * are indexed by particle id, so a slot means the same particle in each.
 */
#include "objects/effects/zp_go_particles_flow.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_manager.h"
#include "geometry/zp_track_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

ZP_GO_REGISTER_TYPE(ZPParticlesFlow, "ZPParticlesFlow", PARTICLES_FLOW_KIND);

namespace {

const char* const kFlowPages[] = {"system\\tools\\scrollparticleflow.rs"};

// Builds the value byte by byte, lowest byte first, so it works at any alignment and on any host
// byte order: 0A 00 00 00 gives 10. Each byte is widened to unsigned before its shift, since
// shifting a promoted int by 24 could reach the sign bit.
uint32_t FlowU32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float FlowF32At(const uint8_t* p)
{
    // The bits are copied with memcpy because reading an integer through a float pointer would
    // break the aliasing rules.
    const uint32_t bits = FlowU32At(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void FlowPutU32At(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void FlowPutF32At(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    FlowPutU32At(p, bits);
}

float FlowLerp(float a, float b, float h)
{
    // This form returns exactly a at h = 0 and exactly b at h = 1 for finite values, so a blend
    // meets its end frames without rounding error.
    return a * (1.0f - h) + b * h;
}

Vector3 FlowLerp(const Vector3& a, const Vector3& b, float h)
{
    return Vector3(FlowLerp(a.x, b.x, h), FlowLerp(a.y, b.y, h), FlowLerp(a.z, b.z, h));
}

Quaternion FlowRollQuaternion(float roll)
{
    Matrix4 m;
    MatrixFromEuler(m, 0.0f, 0.0f, roll, 0.0f, 0.0f, 0.0f);
    return QuaternionFromMatrix(m);
}

uint8_t FlowChannel(float value)
{
    // Truncates, so 0.5 becomes 127 and 1.0 becomes 255. The input is expected in 0 to 1: the mask
    // wraps larger values instead of saturating them, and 1.5 would give 382 & 0xFF = 126.
    return uint8_t(int32_t(value * 255.0f) & 0xFF);
}

void FlowPutVertex(uint8_t* out, const Vector3& p, uint32_t colour, float u, float v)
{
    FlowPutF32At(out, p.x);
    FlowPutF32At(out + 4, p.y);
    FlowPutF32At(out + 8, p.z);
    FlowPutU32At(out + 12, colour);
    FlowPutF32At(out + 16, u);
    FlowPutF32At(out + 20, v);
}

} // namespace

// Decodes bytes 0 to 39: id at 0, position at 4, scale at 16, roll at 28, alive at 32, three
// unused bytes, phase at 36. No length is checked here, so the caller must guarantee a whole
// record. WriteFlowRecord must keep the same offsets.
FlowRecord ReadFlowRecord(const uint8_t* bytes)
{
    FlowRecord r;
    r.id = int32_t(FlowU32At(bytes));
    r.position = Vector3(FlowF32At(bytes + 4), FlowF32At(bytes + 8), FlowF32At(bytes + 12));
    r.scale = Vector3(FlowF32At(bytes + 16), FlowF32At(bytes + 20), FlowF32At(bytes + 24));
    r.roll = FlowF32At(bytes + 28);
    r.alive = bytes[32] != 0;
    std::memcpy(r.unused, bytes + 33, 3);
    r.phase = FlowF32At(bytes + 36);
    return r;
}

void WriteFlowRecord(const FlowRecord& r, uint8_t* bytes)
{
    FlowPutU32At(bytes, uint32_t(r.id));
    FlowPutF32At(bytes + 4, r.position.x);
    FlowPutF32At(bytes + 8, r.position.y);
    FlowPutF32At(bytes + 12, r.position.z);
    FlowPutF32At(bytes + 16, r.scale.x);
    FlowPutF32At(bytes + 20, r.scale.y);
    FlowPutF32At(bytes + 24, r.scale.z);
    FlowPutF32At(bytes + 28, r.roll);
    // Reading accepts any nonzero byte as alive, but writing gives 1, so a record holding another
    // nonzero value does not come back byte for byte. The three unused bytes do.
    bytes[32] = r.alive ? 1 : 0;
    std::memcpy(bytes + 33, r.unused, 3);
    FlowPutF32At(bytes + 36, r.phase);
}

// Turns from one rotation to the other, with t = 0 giving previous (possibly negated) and t = 1
// giving next. Both inputs are expected to be unit quaternions.
Quaternion FlowSlerp(const Quaternion& previous, const Quaternion& next, float t)
{
    Quaternion a = previous;
    float dot = a.x * next.x + a.y * next.y + a.z * next.z + a.w * next.w;
    // A quaternion and its negative describe the same rotation. Flipping one when the dot product
    // is negative makes the blend take the shorter way round.
    if (dot < 0.0f)
    {
        a = Quaternion(-a.x, -a.y, -a.z, -a.w);
        dot = -dot;
    }
    float wa = 1.0f - t, wb = t;
    // For a dot product of 0.9 or more the plain weights 1 - t and t are kept, which avoids
    // dividing by a sine close to zero. Below that the arc weights apply: a dot of 0.5 is an angle
    // of 60 degrees, and at t = 0.5 both weights are sin 30 / sin 60, about 0.577.
    if (1.0f - std::fabs(dot) > 0.1f)
    {
        const float angle = std::acos(std::min(dot, 1.0f));
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return Quaternion(a.x * wa + next.x * wb, a.y * wa + next.y * wb, a.z * wa + next.z * wb, a.w * wa + next.w * wb);
}

ZPParticlesFlow::ZPParticlesFlow(ZP_GEOMETRY* geometry) : owner(geometry)
{
    SetSceneList(owner, 1);
    dwflags = 0x1;
    uid.kind = PARTICLES_FLOW_KIND;
    // Must be the first track: BuildQuads reads opacity from track 0, and Render draws nothing
    // when it is absent.
    tracks.push_back(std::make_unique<SplineTrack>("Visibility"));
    std::memset(static_cast<void*>(&bounds), 0, sizeof bounds);  // every field zero, the axes too
}

ZPParticlesFlow::~ZPParticlesFlow()
{
    ReleaseResources();
    tracks.clear();
}

ZPParticlesFlow* ZPParticlesFlow::FromUid(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    // The kind is compared before the cast, so an id that belongs to another sort of object gives
    // null, just like an unknown id.
    return object && object->uid.kind == PARTICLES_FLOW_KIND ? dynamic_cast<ZPParticlesFlow*>(object) : nullptr;
}

void* ZPParticlesFlow::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    if (strcasecmp(interfaceName, "particles_flow") == 0)
        return this;
    // This name is matched with exact case, unlike the one above. The cast to the base comes
    // before the conversion to void*, so the caller must cast back to ModelLoadTarget and not to
    // the flow class.
    if (std::strcmp(interfaceName, MODEL_TARGET_INTERFACE) == 0)
        return static_cast<ModelLoadTarget*>(this);
    return nullptr;
}

const char* ZPParticlesFlow::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kFlowPages);
}

void ZPParticlesFlow::RebuildWorld()
{
    Matrix4 placed;
    MatrixFromEuler(placed, rotation.x, rotation.y, rotation.z, position.x, position.y, position.z);
    // The object's own placement is applied first and the parent's after it. The bounds get the
    // same matrix at once, so they never lag behind a move made through the setters.
    worldMatrix = MatrixMultiply(placed, parentMatrix);
    bounds.SetTransform(worldMatrix);
}

void ZPParticlesFlow::SetPosition(const Vector3& p)
{
    position = p;
    RebuildWorld();
}

void ZPParticlesFlow::SetRotation(const Vector3& r)
{
    rotation = r;
    RebuildWorld();
}

void ZPParticlesFlow::SyncFromMatrix(const Matrix4& m)
{
    // Takes the matrix as final and leaves position, rotation and parentMatrix as they were. A
    // later SetPosition or SetRotation rebuilds the world matrix from those and replaces this one.
    worldMatrix = m;
    bounds.SetTransform(worldMatrix);
}

SplineTrack* ZPParticlesFlow::GetTrack(uint32_t index)
{
    return index < tracks.size() ? tracks[index].get() : nullptr;
}

int32_t ZPParticlesFlow::FindTrack(const char* trackName)
{
    if (!trackName)
        return -1;
    // The first match wins, ignoring case. A track without text compares as an empty name, and
    // empty pointers left by ResizeTracks are passed over.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i] && strcasecmp(tracks[i]->name.GetText() ? tracks[i]->name.GetText() : "", trackName) == 0)
            return int32_t(i);
    return -1;
}

void ZPParticlesFlow::ResizeTracks(uint32_t count)
{
    // Growing adds null pointers, not tracks, so GetTrack may return null even for an index in
    // range. Shrinking to zero removes the visibility track and with it all drawing.
    tracks.resize(std::min<uint32_t>(count, SPLINE_MAX_KEYS));
}

// Each handle is cleared after its release, so a repeated call, such as the one from the
// destructor, does not release twice. The entry points into the mesh data and must be dropped
// together with resourceId.
void ZPParticlesFlow::ReleaseResources()
{
    if (g_graphics && vertexBuffer)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    if (texture)
        texture->Release();
    texture = nullptr;
    previousRecords.clear();
    currentRecords.clear();
    RemoveFromScene();
    if (owner && resourceId >= 0)
        owner->ReleaseMesh(resourceId);
    resourceId = -1;
    entry = nullptr;
}

void ZPParticlesFlow::TakeFps()
{
    const int32_t fps = attributes.GetInt("fps");
    // 25 frames per second gives a period of 0.04 s. Zero or a negative rate leaves the earlier
    // period in force.
    if (fps > 0)
        framePeriod = 1.0f / float(fps);
}

void ZPParticlesFlow::CreateBuffer()
{
    if (g_graphics && vertexBuffer)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    const int32_t wanted = attributes.GetInt("born");
    // born is both the buffer size in quads and the limit at which BuildQuads stops, so the two
    // must change together. A value out of range becomes 0, which leaves no buffer and makes
    // Render return early.
    born = wanted > 0 && uint32_t(wanted) <= FLOW_MAX_SLOTS ? uint32_t(wanted) : 0;
    // Direct3D keeps a system copy of managed resources and restores them after a device loss, so
    // this buffer needs no rebuilding then.
    if (born != 0 && g_graphics)
        g_graphics->CreateVertexBuffer(born * FLOW_QUAD_BYTES, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer,
                                       "zp_go_particles_flow", __LINE__);
}

void ZPParticlesFlow::TakeSlots()
{
    const int32_t wanted = attributes.GetInt("maxparticle");
    // Valid record ids run from 0 to maxParticles - 1. This limit is independent of born: a flow
    // may track more particles than it has quads to draw.
    maxParticles = wanted > 0 && uint32_t(wanted) <= FLOW_MAX_SLOTS ? uint32_t(wanted) : 0;
    previousRecords.clear();
    currentRecords.clear();
    if (maxParticles != 0)
    {
        previousRecords.assign(maxParticles, FlowRecord());
        currentRecords.assign(maxParticles, FlowRecord());
    }
}

void ZPParticlesFlow::TakeTexture()
{
    // Without a texture attribute the current texture stays. The technique name is handled
    // separately below, so either may change alone.
    if (attributes.Find("texture") >= 0 && g_graphics)
    {
        const CString name = CString("resources\\") + attributes.GetString("texture");
        if (texture)
            texture->Release();
        texture = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
    }
    if (attributes.Find("tech") >= 0)
        techniqueName = attributes.GetString("tech");
}

// Lets go of the earlier mesh before loading the new one, so a failed load leaves no entry and
// ApplyFrame does nothing. If only entryIndex is bad, the mesh just loaded stays held until the
// next load or ReleaseResources.
bool ZPParticlesFlow::LoadResource(const char* modelFile, int32_t entryIndex)
{
    if (owner && resourceId >= 0)
        owner->ReleaseMesh(resourceId);
    resourceId = -1;
    entry = nullptr;
    frameCount = 0;
    resourceId = owner ? owner->LoadMeshFile(modelFile) : -1;
    if (resourceId == -1)
    {
        ZP_LOG_CHECK_FAILED("zp_go_particles_flow");
        return false;
    }
    const MeshEntry* model = owner->meshes.GetEntry(resourceId);
    if (!model || entryIndex < 0 || size_t(entryIndex) >= model->particleFlows.size())
    {
        ZP_LOG_CHECK_FAILED("zp_go_particles_flow");
        return false;
    }
    entry = model->particleFlows[size_t(entryIndex)].get();
    frameCount = uint32_t(entry->lists.size());
    // Must come before the four calls below, which read their values from attributes and not from
    // the entry.
    attributes.Copy(&entry->attributes);
    TakeFps();
    CreateBuffer();
    TakeTexture();
    TakeSlots();
    return true;
}

void ZPParticlesFlow::LoadFromAttributes()
{
    // From here on Step moves the clock but applies no stored lists; the records come in through
    // SetFrameRecords. The attributes must be filled in before this call.
    externalFrames = true;
    TakeFps();
    CreateBuffer();
    TakeSlots();
    TakeTexture();
}

void ZPParticlesFlow::ApplyRecords(const uint8_t* records, uint32_t count)
{
    previousRecords = currentRecords;
    // Only the alive mark is cleared, so a particle missing from the new list disappears. The rest
    // of the slot stays because its roll is needed below.
    for (FlowRecord& slot : currentRecords)
        slot.alive = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const FlowRecord r = ReadFlowRecord(records + size_t(i) * FLOW_RECORD_BYTES);
        if (!r.alive)
            continue;
        // A slot the flow does not have is refused, not written past the end.
        if (r.id < 0 || uint32_t(r.id) >= maxParticles)
        {
            ++refusedRecords;
            continue;
        }
        FlowRecord& slot = currentRecords[size_t(r.id)];
        // The roll in a record is a change, not an angle: a slot at 0.3 that receives 0.1 ends at
        // 0.4. The sum is taken before the slot is overwritten, and an id listed twice adds both
        // changes while its other fields come from the last record.
        const float roll = slot.roll + r.roll;
        slot = r;
        slot.roll = roll;
    }
}

void ZPParticlesFlow::ApplyFrame(uint32_t index)
{
    if (externalFrames)
        return;
    // Only an entry still held gives frames.
    if (!entry || resourceId < 0)
        return;
    // An index past the last list counts as an empty frame: the records still shift to previous
    // and every current slot goes dead.
    if (index >= entry->lists.size())
    {
        ApplyRecords(nullptr, 0);
        return;
    }
    const std::vector<uint8_t>& frame = entry->lists[index];
    // The division drops trailing bytes that do not make up a whole record.
    ApplyRecords(frame.data(), uint32_t(frame.size() / FLOW_RECORD_BYTES));
}

bool ZPParticlesFlow::SetFrameRecords(const uint8_t* bytes, uint32_t length)
{
    // The first four bytes hold the record count, so anything shorter is refused; this also keeps
    // length - 4 below from wrapping.
    if (!bytes || length < 4)
        return false;
    const uint32_t count = FlowU32At(bytes);
    // The product is formed in 64 bits, because a huge count could wrap in 32 bits and pass the
    // test. Surplus bytes after the last record are accepted.
    if (uint64_t(count) * FLOW_RECORD_BYTES > uint64_t(length - 4))
        return false;
    ApplyRecords(bytes + 4, count);
    // Drawing starts at the older of the two frames until the next Step works out the fraction
    // from frameTime again.
    fraction = 0.0f;
    return true;
}

void ZPParticlesFlow::Step(float dt)
{
    frameTime += dt;
    // Without a frame period the flow stands still at its frame.
    if (!(framePeriod > 0.0f))
    {
        fraction = 0.0f;
        return;
    }
    bool advanced = false;
    const uint32_t before = previousFrame;
    if (frameTime >= framePeriod)
    {
        // With a period of 0.04 and 0.09 s gathered, this is 2 steps, leaving 0.01 s and a
        // fraction of 0.25. The count is capped before the conversion, since a double too large
        // for uint32_t has no defined result.
        const double steps = std::floor(double(frameTime) / double(framePeriod));
        const uint32_t n = steps >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(steps);
        previousFrame = currentFrame;
        const uint64_t next = uint64_t(currentFrame) + n;
        // Running past the end restarts at frame 0 and does not carry the surplus over: with 10
        // frames, going 5 on from frame 8 lands on 0, not 3. The sum is 64-bit so that it cannot
        // wrap.
        currentFrame = next >= frameCount ? 0 : uint32_t(next);
        frameTime -= float(double(n) * double(framePeriod));
        // Rounding in the subtraction can leave a tiny negative rest, which would make the blend
        // fraction negative.
        if (frameTime < 0.0f)
            frameTime = 0.0f;
        advanced = true;
    }
    fraction = frameTime / framePeriod;
    if (advanced && previousFrame != before && !externalFrames)
        ApplyFrame(currentFrame);
}

void ZPParticlesFlow::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

// Writes one quad for each visible slot and returns their number. The memory at out must hold born
// quads; they are packed without gaps, so a quad's place says nothing about its slot.
uint32_t ZPParticlesFlow::BuildQuads(uint8_t* out, const Matrix4& camera)
{
    const SplineTrack* visibility = GetTrack(0);
    if (!visibility)
        return 0;
    const uint32_t slots = std::min<uint32_t>(uint32_t(previousRecords.size()), uint32_t(currentRecords.size()));
    const float h = fraction;
    uint32_t quads = 0;
    for (uint32_t i = 0; i < slots && quads < born; ++i)
    {
        const FlowRecord& a = previousRecords[i];
        const FlowRecord& b = currentRecords[i];
        // A blend needs both ends, so a particle first appears one frame after its birth and
        // vanishes as soon as the newer frame lacks it.
        if (!a.alive || !b.alive)
            continue;
        const Vector3 p = Vec3TransformPoint(FlowLerp(a.position, b.position, h), worldMatrix);
        const Vector3 s = FlowLerp(a.scale, b.scale, h);
        const float v = FlowLerp(a.phase, b.phase, h);
        // The blended phase is the place on the visibility track, and the value found there
        // becomes the opacity.
        const float alpha = KeyTrack::Evaluate(visibility, v);
        // Blending the rolls as rotations takes the short way round: from just under a full turn
        // to just over zero it passes through zero instead of spinning back through the half turn.
        const Quaternion q = FlowSlerp(FlowRollQuaternion(a.roll), FlowRollQuaternion(b.roll), h);
        Matrix4 r;
        MatrixFromQuaternion(r, q);
        Matrix4 scale;
        scale(0, 0) = s.x;
        scale(1, 1) = s.y;
        scale(2, 2) = s.z;
        // Scale comes first, then roll, then the camera's orientation, which turns the quad
        // towards the viewer. Rows 0 and 1 of the result are the quad's two edge directions in
        // world space.
        Matrix4 m = MatrixMultiply(MatrixMultiply(scale, r), camera);
        m.SetRow(3, p);
        const Vector3 row0 = m.GetRow(0), row1 = m.GetRow(1);
        // The shading direction: (0.5, 0.5, 0) turned back by the roll.
        Matrix4 inverse = r;
        // The transpose serves as the inverse because r holds rotation only; m would not do, since
        // scale is mixed into it.
        inverse.Transpose3x3();
        const Vector3 d = Vec3TransformDirection(Vector3(0.5f, 0.5f, 0.0f), inverse);
        const uint32_t alphaBits = uint32_t(FlowChannel(alpha)) << 24;
        auto corner = [&](float ca, float cb, float u, float tv, uint8_t* at) {
            // The corner signs run from -1 to 1, so each side reaches 0.005 times the scale from
            // the centre: a scale of 100 gives an edge of 2 * 0.005 * 100 = 1 world unit.
            const Vector3 c(p.x + 0.005f * (ca * row0.x + cb * row1.x), p.y + 0.005f * (ca * row0.y + cb * row1.y),
                            p.z + 0.005f * (ca * row0.z + cb * row1.z));
            // With no roll d is (0.5, 0.5), so for a shadeBase of 0.5 the corner (1, 1) gets 1.0,
            // the opposite one 0.0 and the other two 0.5. The clamp is needed because FlowChannel
            // wraps.
            const float grey = std::clamp(shadeBase + 0.5f * (ca * d.x + cb * d.y), 0.0f, 1.0f);
            // Multiplying by 0x010101 copies the grey byte into all three colour channels, 0x7F
            // becoming 0x7F7F7F, below the alpha in the top byte.
            FlowPutVertex(at, c, alphaBits | uint32_t(FlowChannel(grey)) * 0x010101u, u, tv);
        };
        uint8_t* quad = out + size_t(quads) * FLOW_QUAD_BYTES;
        // Two triangles written as six vertices, since no index buffer is used. The corners (-1,
        // -1) and (1, 1) lie on the shared diagonal and appear twice.
        corner(-1.0f, -1.0f, 0.0f, 0.0f, quad);
        corner(-1.0f, 1.0f, 0.0f, 1.0f, quad + FLOW_VERTEX_BYTES);
        corner(1.0f, 1.0f, 1.0f, 1.0f, quad + 2 * FLOW_VERTEX_BYTES);
        corner(1.0f, 1.0f, 1.0f, 1.0f, quad + 3 * FLOW_VERTEX_BYTES);
        corner(1.0f, -1.0f, 1.0f, 0.0f, quad + 4 * FLOW_VERTEX_BYTES);
        corner(-1.0f, -1.0f, 0.0f, 0.0f, quad + 5 * FLOW_VERTEX_BYTES);
        ++quads;
    }
    return quads;
}

void ZPParticlesFlow::Render()
{
    // Reset first, so each early return below reports zero quads drawn.
    quadsDrawn = 0;
    ZP_GRAPHICS* graphics = g_graphics;
    // The current frame is lower than the previous one only after a restart. Nothing is drawn for
    // that interval, because blending the last frame into the first would sweep particles across
    // the scene.
    if (!graphics || !vertexBuffer || currentFrame < previousFrame || !GetTrack(0))
        return;
    IDirect3DDevice9* device = graphics->GetDevice();
    if (!device)
        return;
    void* memory = nullptr;
    // A buffer that cannot be locked is not written through.
    if (FAILED(vertexBuffer->Lock(0, born * FLOW_QUAD_BYTES, &memory, D3DLOCK_DISCARD)) || !memory)
        return;
    Matrix4 camera = graphics->GetViewMatrix();
    // Inverting the view matrix gives the camera's axes in world space, which BuildQuads uses to
    // orient the quads. This shortcut holds only for a view matrix without scale.
    camera.InvertOrthonormal();
    const uint32_t quads = BuildQuads(static_cast<uint8_t*>(memory), camera);
    vertexBuffer->Unlock();
    graphics->SetTexture(texture, 0);
    const char* technique = techniqueName.IsEmpty() ? "particlesflow" : techniqueName.GetText();
    graphics->BeginTechnique(technique, -1);
    device->SetStreamSource(0, vertexBuffer, 0, FLOW_VERTEX_BYTES);
    device->SetIndices(nullptr);
    // The vertices are already in world space, so the object's own matrix must not be applied to
    // them again.
    graphics->SetObjectTransform(Matrix4());
    graphics->SetVertexDeclById(8);
    if (quads)
        graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * quads);
    graphics->EndTechnique(technique, -1);
    // Takes the texture off stage 0 so that later draws do not pick it up by accident.
    if (texture)
        graphics->SetTexture(nullptr, 0);
    quadsDrawn = quads;
}
