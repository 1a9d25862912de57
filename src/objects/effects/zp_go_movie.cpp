/*
 * Plays a recorded animation from a byte stream of commands, each carrying a placement key, a
 * skeleton pose or a parameter for an object chosen by index. Step drives it: it places the
 * objects between their last two keys, then reads one frame for every frame duration that has
 * built up. The cursor readPointer is shared by all of this, and -1 means there is nothing to
 * read. The lists objects and states run in parallel by index. The last part reads and writes the
 * script block through one field table, where objectparam lines need the objects to exist already.
 */
#include "objects/effects/zp_go_movie.h"

#include "geometry/zp_camera_track_base.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_light.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/effects/zp_go_particles_flow.h"
#include "objects/model/zp_go_bones.h"
#include "objects/model/zp_go_mesh.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>

ZP_GO_REGISTER_TYPE(ZPGoMovie, "ZPGoMovie", MOVIE_OBJECT_KIND);

CString CurrentModelFolder;

namespace {

// The flag set on the objects while the movie is paused; Step clears it again when the movie runs.
constexpr uint32_t kMovieHidden1 = 1u << 24;

enum : int32_t
{
    kMovieKeyLookToCamera = 115,
    kMovieKeyFileMovie = 227,
    kMovieKeyObjectParam = 228,
    kMovieKeyParticleTrackNum = 229,
    kMovieKeyParticleTrack = 230,
    kMovieKeyParticleEnd = 231,
    kMovieKeyEnableAlphaTrack = 232,
};

const char* const kMovieObjectPages[] = {"system\\tools\\scrollmovie.rs"};

// The comma expression registers Make during static initialisation and gives the bool its value;
// the constructor mentions the variable so that it counts as used.
const bool s_movieMaker = (ZP_GEOMETRY::SetMovieObjectMaker(&ZPGoMovie::Make), true);

// Builds the value byte by byte, lowest first, so a payload may start at an odd address: the bytes
// 1, 2, 0, 0 give 513.
uint32_t MovieU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bits are copied, not converted: 0x3F800000 becomes 1.0.
float MovieF32(const uint8_t* p)
{
    const uint32_t bits = MovieU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

Vector3 MovieLerp(const Vector3& a, const Vector3& b, float t)
{
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// One shared instance, built on first use, so GetState can return a reference even for an index
// out of range.
const MovieObjectState& DefaultMovieState()
{
    static const MovieObjectState state;
    return state;
}

} // namespace

ZPGoMovie::ZPGoMovie(ZP_GEOMETRY* owner) : geometry(owner)
{
    (void)s_movieMaker;
    uid.kind = MOVIE_OBJECT_KIND;
    SetSceneList(owner, 1);
    // Added first, so it has index 0, which is where PlaceObjects looks for the alpha track.
    tracks.Add("Alpha");
}

ZPGoMovie::~ZPGoMovie()
{
    Clear();
    // The service's list holds a plain pointer, so a movie that Make listed has to take itself out
    // before it is gone.
    if (m_inMovieList && geometry)
        for (uint32_t i = 0; i < geometry->movies.movies.GetCount(); ++i)
            if (geometry->movies.movies[i] == this)
            {
                geometry->movies.movies.RemoveAt(i);
                break;
            }
}

ZPMovieObject* ZPGoMovie::Make(ZP_GEOMETRY* owner)
{
    auto* movie = new ZPGoMovie(owner);
    // A movie made for a file name plays from the service's movie list.
    if (owner)
    {
        owner->movies.movies.Add(movie);
        movie->m_inMovieList = true;
    }
    return movie;
}

ZPGoMovie* ZPGoMovie::FromUid(const ZPUID& id)
{
    // The id of an object of another class gives null as well.
    return dynamic_cast<ZPGoMovie*>(ZPIGObject::FromUid(id));
}

const char* ZPGoMovie::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kMovieObjectPages);
}

const MovieObjectState& ZPGoMovie::GetState(uint32_t index) const
{
    return index < states.size() ? states[index] : DefaultMovieState();
}

// The list holds ids, not pointers, and each call looks the object up again. An object deleted
// elsewhere therefore comes back as null, which callers must check.
ZPIGObject* ZPGoMovie::GetObject(uint32_t index) const
{
    return index < objects.GetCount() ? ZPIGObject::FromUid(objects[index]) : nullptr;
}

// Returns the movie to its empty state: no frame data, no objects, no skeleton and no mesh set.
// The destructor relies on it for releasing what the movie owns.
void ZPGoMovie::Clear()
{
    frameData.clear();
    readPointer = -1;
    frameCount = 0;
    // An id that no longer resolves is skipped. The scene graph does the deleting when there is
    // one, otherwise the geometry does.
    auto remove = [this](const ZPUID& id) {
        if (!ZPIGObject::FromUid(id))
            return;
        if (g_sceneGraph)
            g_sceneGraph->DeleteObject(id);
        else if (geometry)
            geometry->DeleteObject(id);
    };
    // The loop walks a copy, so a deletion that touches the member list cannot upset it.
    const CDynamicArray<ZPUID> owned = objects;
    for (const ZPUID& id : owned)
        remove(id);
    objects.SetSize(0);
    states.clear();
    remove(skeleton);
    skeleton = ZPUID();
    // The mesh set is released after the objects that may use it are deleted, and the -1 below
    // keeps a second Clear from releasing it twice.
    if (geometry && meshSetId >= 0)
        geometry->ReleaseMesh(meshSetId);
    meshSetId = -1;
}

// With rewind, the tracks go back to their start, and are set playing first only if activate is
// given. Without it, activate is handed straight to Play, so false, false is the call EndFrame
// makes to halt them. Only objects of kind 17 are asked for a track.
void ZPGoMovie::ForEachCameraTrack(bool activate, bool rewind)
{
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
    {
        ZPIGObject* object = GetObject(i);
        ZPCameraTrackBase* track = object && objects[i].kind == 17 ? object->GetCameraTrack() : nullptr;
        if (!track)
            continue;
        if (rewind)
        {
            if (activate)
                track->Play(true, true);
            track->Rewind();
        }
        else
            track->Play(activate, true);
    }
}

// Puts cursor, clocks and stop flag back to the start and runs one step at once. The firstFrame
// flag must be set before that step, since the step may already read the first frame.
void ZPGoMovie::Restart()
{
    // Without frame data the cursor stays at -1, and Step then reads nothing.
    readPointer = frameData.empty() ? -1 : 0;
    frameIndex = 0;
    frameAccumulator = 0.0f;
    alphaTime = 0.0f;
    playFlags &= ~MOVIE_PLAY_STOPPED;
    ForEachCameraTrack(true, true);
    firstFrame = true;
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

void ZPGoMovie::Play()
{
    // Play on a running movie does nothing; StartMovie sets paused first to force a restart.
    if (!paused)
        return;
    paused = false;
    Restart();
}

void ZPGoMovie::Stop()
{
    // Nothing is rewound here, but the position is not resumed either, because Play goes through
    // Restart.
    paused = true;
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (ZPIGObject* object = GetObject(i))
            object->SetFlags(kMovieHidden1, false);
}

// Hides the objects without pausing, so the next Step of a running movie shows them again.
void ZPGoMovie::HidePlayback()
{
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (ZPIGObject* object = GetObject(i))
            object->SetFlags(kMovieHidden1, false);
}

void ZPGoMovie::StartMovie(int32_t /*argument*/)
{
    paused = true;
    Play();
}

// Turns the movie about the vertical axis to follow the camera when lookToCamera is set. The new
// rotation is also written back as angles, so position, rotation and matrix stay in agreement.
void ZPGoMovie::FaceCamera()
{
    if (!g_graphics)
        return;
    Vector3 eye;
    g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    if (!lookToCamera)
        return;
    const Vector3 at = worldMatrix.GetRow(3);
    // The height difference is dropped to keep the movie upright: a camera at (0, 5, -10) and a
    // movie at the origin give the direction (0, 0, 1).
    Vector3 forward(at.x - eye.x, 0.0f, at.z - eye.z);
    const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    if (length > 0.0f)
        forward = Vector3(forward.x / length, 0.0f, forward.z / length);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 side(forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                       forward.x * up.y - forward.y * up.x);
    Matrix4 facing = worldMatrix;
    facing.SetRow(0, side);
    facing.SetRow(1, up);
    facing.SetRow(2, forward);
    Matrix4 inverseLocal = parentMatrix;
    inverseLocal.InvertOrthonormal();
    worldMatrix = MatrixMultiply(facing, inverseLocal);
    position = worldMatrix.GetRow(3);
    Vector3 angles;
    EulerFromMatrix(worldMatrix, angles);
    SetRotation(angles);
}

// Blends each object between its previous and next key by the time since that key arrived, and
// puts the result into the movie's space. If the alpha track is on, all objects get the same alpha
// from it.
void ZPGoMovie::PlaceObjects(float dt)
{
    const bool useAlpha = alphaTrackEnabled && tracks.GetTrackCount() > 0;
    float alpha = 0.0f;
    if (useAlpha)
    {
        const SplineTrack* track = tracks.GetTrack(0);
        const float length = float(frameCount) * frameDuration;
        const float u = length > 0.0f ? alphaTime / length : 0.0f;
        const uint32_t n = track ? track->samples.GetCount() : 0;
        // The sample is picked by truncation, not blended: 100 frames of 0.04 s last 4 s, so at 1
        // s with 20 samples 0.25 * 19 = 4.75 picks sample 4. An empty track gives -1, and an index
        // outside the samples gives alpha 0.
        const double at = n > 0 ? std::trunc(double(u) * double(n - 1)) : -1.0;
        alpha = at >= 0.0 && at < double(n) ? track->samples[uint32_t(at)].value : 0.0f;
        // At time zero, the first step after a restart, the objects are kept invisible whatever
        // the track starts with.
        if (alphaTime == 0.0f)
            alpha = 0.0f;
    }
    for (uint32_t i = 0; i < objects.GetCount() && i < states.size(); ++i)
    {
        ZPIGObject* object = GetObject(i);
        if (!object)
            continue;
        MovieObjectState& state = states[i];
        state.elapsed += dt;
        // Without a frame duration the keys stand at their next ends.
        float t = frameDuration > 0.0f ? state.elapsed / frameDuration : 1.0f;
        // A late frame leaves the object at its next key instead of overshooting. With a duration
        // of 0.04, an elapsed 0.01 gives 0.25, while 0.05 is cut to 1. Written as a negation, the
        // test also catches a NaN.
        if (!(t < 1.0f))
            t = 1.0f;
        const Quaternion q = FlowSlerp(state.previousRotation, state.nextRotation, t);
        const Vector3 p = MovieLerp(state.previousPosition, state.nextPosition, t);
        const Vector3 s = MovieLerp(state.previousScale, state.nextScale, t);
        Matrix4 rotationMatrix;
        MatrixFromQuaternion(rotationMatrix, q);
        rotationMatrix.SetRow(3, p);
        Matrix4 scale;
        scale(0, 0) = s.x;
        scale(1, 1) = s.y;
        scale(2, 2) = s.z;
        // Translation sits in row 3, so the leftmost matrix acts first: scale, then the key's
        // rotation and position, then the movie's own placement.
        const Matrix4 placed = MatrixMultiply(MatrixMultiply(scale, rotationMatrix), worldMatrix);
        object->SetPosition(placed.GetRow(3));
        object->SyncFromMatrix(placed);
        if (useAlpha)
            object->SetAlpha(alpha, true);
    }
}

void ZPGoMovie::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

// Advances playback by dt seconds. It can be entered again from within itself, because reading the
// first frame leads to EndFrame, which runs two more steps.
void ZPGoMovie::Step(float dt)
{
    // Done before the pause test, so a paused movie has its objects hidden again on every step.
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (ZPIGObject* object = GetObject(i))
        {
            if (paused)
                object->SetFlags(kMovieHidden1, false);
            else
                object->ClearFlags(kMovieHidden1, false);
        }
    FaceCamera();
    if (paused)
        return;
    // A movie stopped at its end stays unpaused but with alpha 0 and no cursor. Restart clears the
    // flag and sets the cursor again.
    if (playFlags & MOVIE_PLAY_STOPPED)
    {
        alphaTime = 0.0f;
        frameAccumulator = 0.0f;
        readPointer = -1;
        for (uint32_t i = 0; i < objects.GetCount(); ++i)
            if (ZPIGObject* object = GetObject(i))
                object->SetAlpha(0.0f, true);
        return;
    }
    // The skeleton follows the movie's matrix directly; its bone poses come from the frame data.
    if (ZPIGObject* bones = ZPIGObject::FromUid(skeleton))
    {
        bones->SyncFromMatrix(worldMatrix);
        bones->worldMatrix = worldMatrix;
    }
    // The objects are placed from the keys read so far; frames read further down show from the
    // next placement on.
    PlaceObjects(dt);
    alphaTime += dt;
    frameAccumulator += dt;
    if (!(frameDuration > 0.0f))
    {
        // A movie without a frame duration shows its first frame and stays.
        frameAccumulator = 0.0f;
        if (firstFrame && readPointer >= 0)
        {
            // Cleared before the read, so EndFrame does not run its two extra steps, which have no
            // use without a frame duration.
            firstFrame = false;
            ReadOneFrame();
        }
        return;
    }
    // A long step catches up by reading several frames: 0.1 s at a duration of 0.04 reads two and
    // keeps 0.02 for the next step.
    while (frameAccumulator >= frameDuration)
    {
        frameAccumulator -= frameDuration;
        // Tested on each round, because the frame just read may have stopped the movie or hit a
        // data error.
        if (readPointer < 0 || (playFlags & MOVIE_PLAY_STOPPED))
            break;
        ReadOneFrame();
    }
    // Time that could not be used (no frame data, or stopped) is not kept.
    if (readPointer < 0 && frameAccumulator > frameDuration)
        frameAccumulator = std::fmod(frameAccumulator, frameDuration);
}

// Ends reading by setting the cursor to -1. The message is logged only while the flag is unset, so
// damaged data does not flood the log on each replay.
void ZPGoMovie::FrameDataError()
{
    if (!m_reportedFrameError)
        LogError("movie frame data error: %s", movieFileName.GetText() ? movieFileName.GetText() : "");
    m_reportedFrameError = true;
    readPointer = -1;
}

// Runs commands up to and including the next end-of-frame command. An error inside ReadCommand has
// already been reported and ends the frame early.
void ZPGoMovie::ReadOneFrame()
{
    // A frame cannot hold more commands than its bytes allow.
    for (size_t guard = frameData.size() / MOVIE_COMMAND_HEADER_BYTES + 1; guard > 0 && readPointer >= 0; --guard)
    {
        uint32_t code = 0;
        if (!ReadCommand(code))
            return;
        if (code == MOVIE_COMMAND_END_FRAME)
        {
            EndFrame();
            return;
        }
    }
    FrameDataError();
}

// Reads one command at the cursor: a header of object index, code and payload length, then the
// payload. On success the cursor moves past both; on an error it becomes -1 and the result is
// false.
bool ZPGoMovie::ReadCommand(uint32_t& code)
{
    const size_t size = frameData.size();
    size_t at = size_t(readPointer);
    if (at + MOVIE_COMMAND_HEADER_BYTES > size)
    {
        FrameDataError();
        return false;
    }
    const uint8_t* header = frameData.data() + at;
    const int32_t index = int32_t(MovieU32(header));
    code = MovieU32(header + 4);
    const uint32_t length = MovieU32(header + 8);
    at += MOVIE_COMMAND_HEADER_BYTES;
    // The check above keeps at within size, so this cannot wrap, and comparing used with left
    // avoids a sum that could overflow.
    const size_t left = size - at;
    const uint8_t* payload = frameData.data() + at;
    // An index of -1 or past the list gives no object; the command's bytes are still consumed,
    // which keeps the stream in step.
    ZPIGObject* object = index != -1 && index >= 0 && uint32_t(index) < objects.GetCount() ? GetObject(uint32_t(index))
                                                                                              : nullptr;
    size_t used = 0;
    switch (code)
    {
    // These two move the cursor by the header alone, whatever length says.
    case MOVIE_COMMAND_NONE:
    case MOVIE_COMMAND_END_FRAME:
        break;
    case MOVIE_COMMAND_KEY:
    case MOVIE_COMMAND_KEY_SCALED:
        // Four rotation and three position floats make 28 bytes; three more for the scale make 40.
        // The size follows from the code, not from the length field.
        used = code == MOVIE_COMMAND_KEY ? 28 : 40;
        if (used > left)
        {
            FrameDataError();
            return false;
        }
        ApplyKey(index, code, payload);
        break;
    case MOVIE_COMMAND_POSE:
    {
        auto* bones = dynamic_cast<ZPBones*>(ZPIGObject::FromUid(skeleton));
        // Without a skeleton the pose has no size of its own: its length says.
        used = bones ? size_t(std::max(bones->GetBoneCount(), 0)) * MOVIE_BONE_KEY_BYTES : length;
        if (used > left)
        {
            FrameDataError();
            return false;
        }
        // With no bones there is no pose to hand over, and the payload is only skipped.
        if (bones && used)
        {
            std::vector<TrackKey> pose(used / MOVIE_BONE_KEY_BYTES);
            for (size_t b = 0; b < pose.size(); ++b)
            {
                const uint8_t* key = payload + b * MOVIE_BONE_KEY_BYTES;
                pose[b].rotation = Quaternion(MovieF32(key), MovieF32(key + 4), MovieF32(key + 8), MovieF32(key + 12));
                pose[b].position = Vector3(MovieF32(key + 16), MovieF32(key + 20), MovieF32(key + 24));
            }
            bones->SetMoviePose(pose.data());
        }
        break;
    }
    // Any other code is taken as a parameter for the object, and its length field says how far to
    // skip even if nobody takes it.
    default:
        used = length;
        if (used > left)
        {
            FrameDataError();
            return false;
        }
        if (object)
            PassParameter(*object, code, payload, length);
        break;
    }
    // Reached only by a command that was read whole, so a failed one never moves the cursor
    // forward.
    readPointer = int64_t(at + used);
    return true;
}

// Takes a key as the object's new target. The payload must hold 28 bytes, or 40 for a scaled key,
// which ReadCommand has checked.
void ZPGoMovie::ApplyKey(int32_t index, uint32_t code, const uint8_t* payload)
{
    if (index < 0 || size_t(index) >= states.size())
        return;
    MovieObjectState& state = states[size_t(index)];
    const Quaternion q(MovieF32(payload), MovieF32(payload + 4), MovieF32(payload + 8), MovieF32(payload + 12));
    const Vector3 p(MovieF32(payload + 16), MovieF32(payload + 20), MovieF32(payload + 24));
    const Vector3 s = code == MOVIE_COMMAND_KEY_SCALED ? Vector3(MovieF32(payload + 28), MovieF32(payload + 32), MovieF32(payload + 36))
                                                       : Vector3(1.0f, 1.0f, 1.0f);
    // On the first frame both ends get the same key, so the object appears in place instead of
    // gliding in from the default state.
    if (firstFrame)
    {
        state.previousRotation = state.nextRotation = q;
        state.previousPosition = state.nextPosition = p;
        state.previousScale = code == MOVIE_COMMAND_KEY_SCALED ? s : Vector3(1.0f, 1.0f, 1.0f);
        state.nextScale = s;
    }
    else
    {
        // The old target becomes the new start, even if PlaceObjects had not quite reached it.
        state.previousRotation = state.nextRotation;
        state.previousPosition = state.nextPosition;
        if (code == MOVIE_COMMAND_KEY_SCALED)
            state.previousScale = state.nextScale;
        state.nextRotation = q;
        state.nextPosition = p;
        state.nextScale = s;
    }
    // Restarts the blend, since PlaceObjects measures its fraction from the arrival of the latest
    // key.
    state.elapsed = 0.0f;
}

// Hands a parameter on in the form the object's class takes: raw records for a particle flow, six
// floats for a light, and one integer with the length for the others.
void ZPGoMovie::PassParameter(ZPIGObject& object, uint32_t code, const uint8_t* payload, uint32_t length)
{
    // The alpha track has priority, under the same condition PlaceObjects uses; otherwise the
    // recorded transparency would fight with it.
    if (alphaTrackEnabled && tracks.GetTrackCount() > 0 && code == MOVIE_COMMAND_TRANSPARENCY)
        code = MOVIE_COMMAND_NONE;
    if (auto* flow = dynamic_cast<ZPParticlesFlow*>(&object))
    {
        // A flow takes this one code and ignores all others.
        if (code == uint32_t(PARTICLES_FLOW_FRAME_PARAM))
            flow->SetFrameRecords(payload, length);
        return;
    }
    if (auto* light = dynamic_cast<ZPLight*>(&object))
    {
        // The light reads six values; a shorter payload is not read past.
        if (length >= 24)
        {
            float values[6];
            for (int i = 0; i < 6; ++i)
                values[i] = MovieF32(payload + 4 * i);
            light->SetShaderParam(int32_t(code), values);
        }
        return;
    }
    int32_t first = 0;
    // A payload shorter than four bytes passes 0 as the value, along with its true length.
    if (length >= 4)
        first = int32_t(MovieU32(payload));
    object.SetShaderParam(int32_t(code), first, int32_t(length));
}

// Closes a frame: counts it, handles the end of the movie by stopping or looping, and after the
// first frame primes the keys.
void ZPGoMovie::EndFrame()
{
    ++frameIndex;
    ++framesRead;
    // Frame data that ends before "AnimationFrames" says ends the movie there.
    if (frameIndex >= frameCount || size_t(readPointer) >= frameData.size())
    {
        // Rewound in both cases; if the movie stops, the next Step sets the cursor to -1 on seeing
        // the flag.
        readPointer = 0;
        frameIndex = 0;
        if (playFlags & MOVIE_PLAY_STOP_AT_END)
        {
            // Step's reading loop tests this flag, so no frame of a new round is read while it
            // catches up.
            playFlags |= MOVIE_PLAY_STOPPED;
            if (g_kernel)
                g_kernel->DeclareEvent("MovieStop", "p", &uid);
            ForEachCameraTrack(false, false);
        }
        else
            ForEachCameraTrack(false, true);
    }
    if (firstFrame)
    {
        // Must be cleared before the steps below: they read frames and come back to this method,
        // which would otherwise prime again without end.
        firstFrame = false;
        const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
        // Each run sets a full frame duration, so it reads at least one frame. With a duration of
        // 0.04 and a dt of 0.01, the runs read frames 2 and 3 and leave 0.01, and the objects then
        // have two recorded keys to move between.
        for (int run = 0; run < 2; ++run)
        {
            frameAccumulator = frameDuration;
            Step(dt);
        }
    }
}

// Tests the ray against the boxes of the movie's objects and gives the id of the nearest one hit.
// Without a hit the result is -1 and out is left alone; distances of 1000000 or more do not count.
float ZPGoMovie::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* /*hit*/)
{
    float best = 1000000.0f;
    bool found = false;
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
    {
        ZPIGObject* object = GetObject(i);
        OrientedBox box;
        if (!object || !object->GetObb(box))
            continue;
        const float d = box.IntersectSegment(start, end, nullptr, true);
        if (d != -1.0f && d >= 0.0f && d < best)
        {
            best = d;
            out = objects[i];
            found = true;
        }
    }
    return found ? best : -1.0f;
}

// ---------------------------------------------------------------------------
// The object block

namespace {

// The cast is unchecked, so the field table may be used only on objects of this class.
ZPGoMovie& MovieObjectOf(ZPIGObject& object)
{
    return static_cast<ZPGoMovie&>(object);
}

} // namespace

// One table serves keyword registration, reading and writing, so a field added here takes part in
// all three. The filemovie row stands before objectparam because the latter finds its objects by
// index.
GoFieldTable ZPGoMovie::Fields()
{
    using M = ZPGoMovie;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        // The file's name is the next token as it stands.
        GoCustomField(
            kMovieKeyFileMovie, "filemovie",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                GoValue value;
                value.text = MovieObjectOf(o).movieFileName;
                WriteGoLine(o, "filemovie", GoFieldKind::Text, value, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                parser.GetToken();
                const std::string file = parser.GetTokenText();
                // The movie file is processed as soon as its name is read, not at the end of the
                // block.
                MovieObjectOf(o).ProcessFile(file.c_str());
                return true;
            }),
        GoMemberField<&M::lookToCamera>(kMovieKeyLookToCamera, "looktocamera"),
        GoCustomField(
            kMovieKeyObjectParam, "objectparam",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                MovieObjectOf(o).WriteObjectParams(buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) { return MovieObjectOf(o).ReadObjectParam(parser); }),
        // The words inside an "objectparam" line, read there.
        GoValueField(kMovieKeyParticleTrackNum, "particle_tracknum", GoFieldKind::Int),
        GoValueField(kMovieKeyParticleTrack, "particle_track", GoFieldKind::Int),
        GoValueField(kMovieKeyParticleEnd, "particle_end", GoFieldKind::Flag),
        GoSharedBonesLink(),
        GoMemberField<&M::alphaTrackEnabled>(kMovieKeyEnableAlphaTrack, "enablealphatrack", GoFieldKind::Flag)
            .Ends(';')
            .Unregistered(),
        GoCustomField(
            PS_SPLINE_TRACK, "ps_spline_track",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                MovieObjectOf(o).tracks.Write(o, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                MovieObjectOf(o).tracks.ReadLine(parser);
                // PlaceObjects reads samples, not keys, so they are refreshed after every track
                // line.
                MovieObjectOf(o).tracks.Resample(20);
                return true;
            })
            .Unregistered(),
    };
    return rows;
}

void ZPGoMovie::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_CHILD,
                           GOKEY_BONESLINK});
    RegisterGoFields(Fields(), parser);
}

// Reads what WriteObjectParams writes: an object index, a kind word and the settings for that
// object. The result is true even when nothing could be applied, so a missing object does not fail
// the block.
bool ZPGoMovie::ReadObjectParam(ZP_PARSER& parser)
{
    const int32_t index = parser.GetInt();
    parser.GetToken();
    const std::string kind = parser.GetTokenText();
    ZPIGObject* object = index >= 0 && uint32_t(index) < objects.GetCount() ? GetObject(uint32_t(index)) : nullptr;
    if (strcasecmp(kind.c_str(), "particles_flow") == 0)
    {
        auto* flow = object ? dynamic_cast<ZPParticlesFlow*>(object) : nullptr;
        if (!flow)
            return true;
        // Token 0 ends the loop too, so a block without its closing word cannot hang the reader.
        for (int32_t token = parser.GetToken(); token != 0 && token != kMovieKeyParticleEnd; token = parser.GetToken())
        {
            if (token == kMovieKeyParticleTrackNum)
            {
                const int32_t count = parser.GetInt();
                flow->ResizeTracks(count > 0 ? uint32_t(count) : 0);
            }
            else if (token == kMovieKeyParticleTrack)
            {
                const int32_t trackIndex = parser.GetInt();
                // The track's name is skipped; the index alone picks the track.
                parser.GetToken();
                int32_t keyCount = parser.GetInt();
                keyCount = std::clamp(keyCount, 0, SPLINE_MAX_KEYS);
                SplineTrack* track = trackIndex >= 0 ? flow->GetTrack(uint32_t(trackIndex)) : nullptr;
                if (track)
                    track->SetKeyCount(keyCount);
                // The values are consumed even without a matching track, so that they are not
                // taken for keywords afterwards.
                for (int32_t k = 0; k < keyCount; ++k)
                {
                    const float value = parser.GetFloat();
                    if (track && uint32_t(k) < track->keys.GetCount())
                        track->keys[uint32_t(k)].value = value;
                }
            }
        }
        return true;
    }
    if (strcasecmp(kind.c_str(), "mesh") != 0)
        return true;
    // A null mesh does not stop the loop: the pairs are still parsed to get past them, just not
    // stored.
    auto* mesh = object && objects[uint32_t(index)].kind == 3 ? dynamic_cast<ZPMesh*>(object) : nullptr;
    for (;;)
    {
        if (parser.GetToken() == 0)
            break;
        const std::string pairName = parser.GetTokenText();
        if (parser.GetToken() == 0 || std::strcmp(parser.GetTokenText(), "=") != 0)
        {
            parser.UngetToken();
            break;
        }
        parser.GetToken();
        const std::string value = parser.GetTokenText();
        if (mesh)
        {
            // This name is a bit on the mesh, not an attribute, and only the value 1 sets it.
            if (strcasecmp(pairName.c_str(), "transparent_final") == 0)
            {
                if (strcasecmp(value.c_str(), "1") == 0)
                    mesh->transparencyBits |= TRANSPARENCY_FINAL;
                else
                    mesh->transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
                // Taken out and put back after the bit has changed, so that whatever the scene
                // derives on adding sees the new state.
                mesh->RemoveFromScene();
                mesh->AddToScene();
            }
            else
                mesh->attributes.SetString(pairName.c_str(), value.c_str());
        }
        // Token 31 leads on to another pair; anything else is given back for the block's reader.
        if (parser.GetToken() != 31)
        {
            parser.UngetToken();
            break;
        }
    }
    // Done once after the last pair, so the flags are derived from the complete attributes.
    if (mesh)
        mesh->ParseMaterialFlags(mesh->attributes);
    return true;
}

bool ZPGoMovie::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    return ReadBlock(newUid, parser, links, reader, false, [](ZPIGObject& self, int32_t token, ZP_PARSER& p) {
        return ReadGoField(Fields(), self, token, p);
    });
}

// Writes the settings of flows and meshes by their index in objects, in the form ReadObjectParam
// takes back. Other objects, and ids that no longer resolve, get no line.
void ZPGoMovie::WriteObjectParams(char*& buffer, uint32_t& length)
{
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
    {
        ZPIGObject* object = GetObject(i);
        if (!object)
            continue;
        if (auto* flow = dynamic_cast<ZPParticlesFlow*>(object))
        {
            WriteText(FormatCString("objectparam %u particles_flow\n", i).GetText(), buffer, length, 0);
            WriteText(FormatCString("particle_tracknum %u\n", flow->GetTrackCount()).GetText(), buffer, length, 0);
            for (uint32_t t = 0; t < flow->GetTrackCount(); ++t)
            {
                const SplineTrack* track = flow->GetTrack(t);
                const uint32_t keys = track ? track->keys.GetCount() : 0;
                WriteText(FormatCString("particle_track %u \"%s\" %u\n", t,
                                        track && track->name.GetText() ? track->name.GetText() : "(null)", keys)
                              .GetText(),
                          buffer, length, 0);
                // Only the key values are written, one per line, and the reader sets only these.
                for (uint32_t k = 0; k < keys; ++k)
                    WriteText(FormatCString("%f\n", double(track->keys[k].value)).GetText(), buffer, length, 0);
            }
            WriteText("particle_end\n", buffer, length, 0);
            continue;
        }
        auto* mesh = objects[i].kind == 3 ? dynamic_cast<ZPMesh*>(object) : nullptr;
        if (!mesh)
            continue;
        const int32_t ref[2] = {meshSetId, int32_t(i)};
        (void)ref;
        const ZPMeshResource* part = nullptr;
        if (geometry && meshSetId >= 0)
            if (const MeshEntry* entry = geometry->meshes.GetEntry(meshSetId))
            {
                // The part the mesh was built from: the one with its name.
                for (const auto& resource : entry->parts)
                {
                    auto& own = const_cast<ZP_ATTRIBUTES&>(resource->attributes);
                    const char* partName = own.GetString("name");
                    const char* meshName = mesh->name.GetText();
                    // A missing name counts as empty on either side, so an unnamed mesh matches
                    // the first unnamed part.
                    if ((partName ? partName : std::string()) == std::string(meshName ? meshName : ""))
                    {
                        part = resource.get();
                        break;
                    }
                }
            }
        std::string pairs;
        for (int32_t a = 0; a < mesh->attributes.GetCount(); ++a)
        {
            const char* key = mesh->attributes.GetNameAt(a);
            const char* value = mesh->attributes.GetStringAt(a, key);
            if (!key)
                continue;
            auto& own = const_cast<ZP_ATTRIBUTES&>(part ? part->attributes : mesh->attributes);
            // Without a matching part there is nothing to compare with, and all of the mesh's
            // attributes are written.
            const int32_t at = part ? own.Find(key) : -1;
            const char* partValue = at >= 0 ? own.GetStringAt(at, key) : nullptr;
            // Only differences from the part are kept: if the part has a=1 and the mesh a=1 and
            // b=2, the line holds b=2 alone.
            if (partValue && value && std::strcmp(partValue, value) == 0)
                continue;
            pairs += (pairs.empty() ? "" : ",") + std::string(key) + "=" + (value ? value : "");
        }
        if (mesh->transparencyBits & TRANSPARENCY_FINAL)
            pairs += (pairs.empty() ? "" : ",") + std::string("transparent_final=1");
        if (!pairs.empty())
        {
            GoValue line;
            // For object 3 with that difference and the final bit set, the text is 3 mesh
            // b=2,transparent_final=1.
            line.text = (std::to_string(i) + " mesh " + pairs).c_str();
            WriteGoLine(*this, "objectparam", GoFieldKind::Word, line, buffer, length, ';');
        }
    }
}

bool ZPGoMovie::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Written whatever the flags say; no attribute lines.
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoMovie\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    // Children follow the fields, and one that no longer resolves is left out, as are all of them
    // when there is no writer.
    for (const ZPUID& child : children)
        if (ZPIGObject::FromUid(child) && writer)
        {
            WriteText("\tchild ", buffer, length, 0);
            writer->WriteChild(child, buffer, length);
        }
    WriteText("}\r\n", buffer, length, 0);
    return true;
}
