/*
 * Reads chunked animation files into tracks of keys and per-vertex frames, and turns those keys
 * into rotations, positions and matrices. A load runs from LoadAnimationFile through
 * ReadAnimationFile down to the chunk and track readers, and the finished object enters the
 * library's list and the global object registry only after the whole file has parsed. Callers keep
 * a ZPUID, which Resolve turns back into an object for the queries, so a stale id ends in a plain
 * failure value. Generated animations take a second path: GenerateTrack makes tracks without keys,
 * and SetGeneratedPose must run before they can be sampled. The library also puts its keywords
 * into the shared state-definition parser for as long as it exists.
 */
#include "mesh/zp_animation.h"

#include "base/binary_io.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>

namespace {

// Without a registry the id stays default-made. The object can still be stored and found by name,
// but Resolve refuses every id while the registry is absent.
ZPUID Register(void* address, uint32_t kind)
{
    return g_objectRegistry ? g_objectRegistry->Add(address, kind) : ZPUID();
}

void Unregister(const ZPUID& id)
{
    if (g_objectRegistry)
        g_objectRegistry->Remove(id);
}

// A zero-terminated name of length bytes (terminator included); a length of 0
// leaves it empty. Refused past the limit.
bool ReadName(BinaryReader& reader, uint32_t length, uint32_t limit, CString& out)
{
    // The limit is tested before any bytes are taken, so a damaged length is refused even when the
    // file is long enough to supply it.
    if (length > limit)
        return false;
    const unsigned char* bytes = reader.ReadSpan(length);
    if (!bytes)
        return false;
    const char* text = reinterpret_cast<const char*>(bytes);
    // strnlen stops at the first zero or at length, whichever comes first, so a name that lacks
    // its terminator cannot run into the following data. Five bytes "Bip", zero, "x" give "Bip".
    out = CString(text, text + strnlen(text, length));
    return true;
}

bool ReadFloat(BinaryReader& reader, float& out)
{
    uint32_t bits = 0;
    if (!reader.ReadU32(bits))
        return false;
    // Copying the bits keeps the exact stored value and avoids reading an integer through a float
    // pointer, which the language does not define.
    std::memcpy(&out, &bits, sizeof(out));
    return true;
}

bool ReadKeyVector(BinaryReader& reader, Vector3& out)
{
    // The && chain fixes the order in which the components are read and stops at the first short
    // read; out may then be partly filled, so callers drop the whole object on false.
    return ReadFloat(reader, out.x) && ReadFloat(reader, out.y) && ReadFloat(reader, out.z);
}

bool ReadKey(BinaryReader& reader, TrackKey& key)
{
    return ReadFloat(reader, key.rotation.x) && ReadFloat(reader, key.rotation.y) &&
           ReadFloat(reader, key.rotation.z) && ReadFloat(reader, key.rotation.w) &&
           ReadKeyVector(reader, key.position);
}

// Whether count records of size bytes each still fit in the reader.
bool Fits(const BinaryReader& reader, uint64_t count, uint64_t size)
{
    // Dividing the remaining bytes instead of multiplying count by size leaves nothing to
    // overflow. With 100 bytes left and 28-byte records the limit is 3. The size must not be zero.
    return count <= reader.GetRemaining() / size;
}

// A track is a 16-byte head (two name lengths, key count, length), then both names, then all keys.
// An a2 track goes on with all its vectors and after them all its four-float values: three arrays
// in a row, not interleaved per key.
bool ReadTrack(BinaryReader& reader, bool a2, float fps, AnimationTrack& track)
{
    uint32_t nameLength = 0, parentLength = 0, keyCount = 0;
    if (!reader.ReadU32(nameLength) || !reader.ReadU32(parentLength) || !reader.ReadU32(keyCount) ||
        !ReadFloat(reader, track.length))
        return false;
    if (!ReadName(reader, nameLength, ANIMATION_NAME_LIMIT, track.name) ||
        !ReadName(reader, parentLength, ANIMATION_NAME_LIMIT, track.parentName))
        return false;
    // One key costs 28 bytes, or 28 + 12 + 16 = 56 in an a2 file. Testing this before the resize
    // calls makes a damaged key count fail here instead of asking for a huge allocation.
    if (!Fits(reader, keyCount, a2 ? 28 + 12 + 16 : 28))
        return false;
    track.fps = fps;
    track.keyCount = keyCount;
    track.keys.resize(keyCount);
    for (TrackKey& key : track.keys)
        if (!ReadKey(reader, key))
            return false;
    if (!a2)
        return true;
    track.a2Vectors.resize(keyCount);
    for (Vector3& v : track.a2Vectors)
        if (!ReadKeyVector(reader, v))
            return false;
    track.a2Values.resize(keyCount);
    for (auto& value : track.a2Values)
        for (float& f : value)
            if (!ReadFloat(reader, f))
                return false;
    return true;
}

bool ReadAnimationChunk(BinaryReader& reader, bool a2, Animation& animation)
{
    uint32_t trackCount = 0, unused = 0, fps = 0;
    if (!reader.ReadU32(trackCount) || !reader.ReadU32(unused) || !reader.ReadU32(fps))
        return false;
    // A stored rate of 0 keeps the animation's default of 15. The rate must be settled before the
    // loop below, because ReadTrack copies it into the tracks.
    if (fps != 0)
        animation.fps = float(fps);
    // Every track record takes at least its 16-byte head.
    if (!Fits(reader, trackCount, 16))
        return false;
    for (uint32_t i = 0; i < trackCount; ++i)
    {
        auto track = std::make_unique<AnimationTrack>();
        if (!ReadTrack(reader, a2, animation.fps, *track))
            return false;
        if (track->keyCount > animation.maxKeyCount)
            animation.maxKeyCount = track->keyCount;
        animation.tracks.push_back(std::move(track));
    }
    return true;
}

// The body of chunk 14 or 20, kept inside its declared size.
bool ReadVertexAnimationChunk(BinaryReader& chunk, bool twoVectors, VertexAnimation& record)
{
    if (!chunk.ReadU32(record.fps) || !chunk.ReadU32(record.firstCount) || !chunk.ReadU32(record.secondCount) ||
        !chunk.ReadU32(record.nameLength))
        return false;
    if (!ReadName(chunk, record.nameLength, ANIMATION_NAME_LIMIT, record.name))
        return false;
    // Each count below 2^32, so their product fits; the factor two goes into
    // the record size, where it cannot wrap.
    uint64_t entries = uint64_t(record.firstCount) * record.secondCount;
    // One entry is a 12-byte vector, or two of them in the two-vector form. Counts of 10 and 4
    // make 40 entries, which need 480 or 960 bytes.
    if (!Fits(chunk, entries, twoVectors ? 24 : 12))
        return false;
    // The check above bounds entries by the bytes present, so doubling cannot wrap. The 40 entries
    // of the two-vector form become 80 vectors in one flat array.
    uint64_t count = entries * (twoVectors ? 2 : 1);
    record.hasSecondVector = twoVectors ? 1 : 0;
    record.vectors.resize(size_t(count));
    for (Vector3& v : record.vectors)
        if (!ReadKeyVector(chunk, v))
            return false;
    return true;
}

// Compares what follows the last dot and respects case: "walk.a2" matches, "walk.A2" and a name
// without a dot do not. The answer decides the track layout that ReadTrack expects.
bool IsA2Name(const char* fileName)
{
    const char* dot = strrchr(fileName, '.');
    return dot && strcmp(dot + 1, "a2") == 0;
}

} // namespace

// The record registers its own address on construction and takes it out on destruction, so records
// of a refused file leave the registry by themselves. This is why it must stay uncopied and at a
// fixed address, held through a unique_ptr.
VertexAnimation::VertexAnimation() : uid(Register(this, VERTEX_ANIMATION_KIND)) {}

VertexAnimation::~VertexAnimation()
{
    Unregister(uid);
}

AnimationTrack* Animation::GetTrack(int32_t index)
{
    // The sign is tested before the cast to unsigned, which would otherwise turn -1 into a large
    // index.
    return index >= 0 && uint32_t(index) < tracks.size() ? tracks[size_t(index)].get() : nullptr;
}

bool ReadAnimationFile(BinaryReader& reader, bool a2, const char* fileName, Animation& animation)
{
    bool haveAnimation = false;
    uint32_t id = 0, size = 0;
    // The file is a run of id and size pairs, each followed by a body. The loop ends when no full
    // pair is left or a skip runs past the end; that is no error in itself, as only a missing
    // animation chunk refuses the file afterwards.
    while (reader.ReadU32(id) && reader.ReadU32(size))
    {
        if (id == ANIMATION_CHUNK)
        {
            if (haveAnimation)
            {
                // One file is one animation: a second one would have no id.
                LogWarning("second animation chunk ignored: %s", fileName);
                if (!reader.Skip(size))
                    break;
                continue;
            }
            // The counts, not the size field, say how much the chunk holds.
            if (!ReadAnimationChunk(reader, a2, animation))
            {
                LogError("file format error: %s", fileName);
                return false;
            }
            haveAnimation = true;
        }
        else if (id == VERTEX_ANIMATION_CHUNK || id == VERTEX_ANIMATION2_CHUNK)
        {
            // Taking the whole body moves the outer reader to the next chunk, however much of it
            // the inner reader uses. The inner reader cannot see past the declared size.
            const unsigned char* body = reader.ReadSpan(size);
            BinaryReader chunk(body, body ? size : 0);
            auto record = std::make_unique<VertexAnimation>();
            if (!body || !ReadVertexAnimationChunk(chunk, id == VERTEX_ANIMATION2_CHUNK, *record))
            {
                LogError("file format error: %s", fileName);
                return false;
            }
            // The record is parsed before this test, so a malformed one still refuses the file,
            // while a well-formed one that comes too early is only dropped.
            if (!haveAnimation)
            {
                LogWarning("vertex animation before the animation chunk dropped: %s", fileName);
                continue;
            }
            animation.vertexAnimations.push_back(std::move(record));
        }
        else if (!reader.Skip(size))
            break;
    }
    if (!haveAnimation)
    {
        LogError("file format error: %s", fileName);
        return false;
    }
    return true;
}

// A quaternion of (0, 0, 0.7071, 0.7071) gives a first row of about (0, 1, 0) and a second of (-1,
// 0, 0): a quarter turn about z that takes the x axis to y. The formula assumes unit length;
// another length also scales and distorts the result.
void TrackKeyToMatrix(const Quaternion& q, const Vector3& p, Matrix4& out)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    out(0, 1) = 2.0f * (x * y + z * w);
    out(0, 2) = 2.0f * (x * z - y * w);
    out(0, 3) = 0.0f;
    out(1, 0) = 2.0f * (x * y - z * w);
    out(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    out(1, 2) = 2.0f * (y * z + x * w);
    out(1, 3) = 0.0f;
    out(2, 0) = 2.0f * (x * z + y * w);
    out(2, 1) = 2.0f * (y * z - x * w);
    out(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    out(2, 3) = 0.0f;
    out(3, 0) = p.x;
    out(3, 1) = p.y;
    out(3, 2) = p.z;
    out(3, 3) = 1.0f;
}

AnimationLibrary::AnimationLibrary()
{
    ZP_PARSER& parser = GetStateDefinitionParser();
    // A library made after another was destroyed finds the parser cleared:
    // without its standard words it would not read braces across lines.
    if (parser.GetKeywordCount() == 0)
        parser.AddStandardKeywords();
    parser.AddKeyword(STATES_TOKEN_VERSION, "version", "VERSION");
    parser.AddKeyword(STATES_TOKEN_BONE, "bone", "BONE");
    parser.AddKeyword(STATES_TOKEN_STATE, "state", "STATE");
    parser.AddKeyword(STATES_TOKEN_FILE, "file", "TFILE");
    parser.AddKeyword(STATES_TOKEN_FRAME0, "frame0", "FRAME0");
    parser.AddKeyword(STATES_TOKEN_FRAME1, "frame1", "FRAME1");
    parser.AddKeyword(STATES_TOKEN_FPS, "fps", "FPS");
    parser.AddKeyword(STATES_TOKEN_PRIORITY, "priority", "PRIORITY");
    parser.AddKeyword(STATES_TOKEN_EVENT, "event", "EVENT");
    parser.AddKeyword(STATES_TOKEN_LINK, "link", "LINK");
    parser.AddKeyword(STATES_TOKEN_FLAGS, "flags", "FLAGS");
    parser.AddKeyword(STATES_TOKEN_GAESTATE, "gaestate", "GAESTATE");
    parser.AddKeyword(STATES_TOKEN_BLEND, "blend", "BLEND");
    parser.AddKeyword(STATES_TOKEN_EVENT2, "event2", "EVENT2");
}

// The ids leave the registry while their objects still exist; the member vectors free the objects
// only after this body. Vertex animations are not listed here because their own destructors
// unregister them.
AnimationLibrary::~AnimationLibrary()
{
    for (auto& definition : m_stateDefinitions)
        Unregister(definition->uid);
    for (auto& animation : m_animations)
        Unregister(animation->uid);
    GetStateDefinitionParser().Reset();
}

Animation* AnimationLibrary::Resolve(const ZPUID& uid)
{
    if (!g_objectRegistry || uid.kind != ANIMATION_KIND || !g_objectRegistry->IsValid(uid))
        return nullptr;
    // A valid id of the right kind is not enough: the object must be in this library's own list,
    // so an id that was registered elsewhere gives null.
    for (auto& animation : m_animations)
        if (animation->uid == uid)
            return animation.get();
    return nullptr;
}

Animation* AnimationLibrary::FindByName(const char* fileName)
{
    // The hash is a quick filter and the text comparison decides, so two names with equal hashes
    // are not confused. Both ignore case and have to go on doing so together, or names that differ
    // only in case would load twice.
    uint32_t hash = ElfHashNoCase(fileName);
    for (auto& animation : m_animations)
        if (animation->nameHash == hash && TextEqualNoCase(animation->name.GetText(), fileName))
            return animation.get();
    return nullptr;
}

// Unregisters first, since the erase destroys the animation and the uid with it. The caller's
// pointer is dead afterwards.
void AnimationLibrary::Remove(Animation* animation)
{
    Unregister(animation->uid);
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it)
        if (it->get() == animation)
        {
            m_animations.erase(it);
            return;
        }
}

// A name that is already loaded, in whatever case, only gains a reference and returns the same id.
// Each successful call therefore needs its own release. On failure out is untouched and the list
// is unchanged.
bool AnimationLibrary::LoadAnimationFile(const char* fileName, ZPUID& out)
{
    if (!fileName)
        return false;
    if (Animation* loaded = FindByName(fileName))
    {
        ++loaded->references;
        out = loaded->uid;
        return true;
    }
    CDynamicArray<unsigned char> bytes;
    CString reported;
    // Without the I/O service the reader is not touched, and the load ends like one for a file
    // that does not exist.
    const ResourceReadResult read = g_ioService ? GetResourceReader()->ReadWholeResource(fileName, bytes, reported)
                                                : ResourceReadResult::NotFound;
    if (read == ResourceReadResult::NotFound)
    {
        LogError("cant open file: %s", fileName);
        return false;
    }
    if (read != ResourceReadResult::Ok)
    {
        LogError("file format error: %s", fileName);
        return false;
    }
    auto animation = std::make_unique<Animation>();
    BinaryReader reader(bytes.GetData(), bytes.GetCount());
    if (!ReadAnimationFile(reader, IsA2Name(fileName), fileName, *animation))
        return false;
    animation->name = fileName;
    animation->nameHash = ElfHashNoCase(fileName);
    // The registry is given the object's address. Moving the unique_ptr into the vector, or the
    // vector growing later, does not move the object, so the address stays good.
    animation->uid = Register(animation.get(), ANIMATION_KIND);
    animation->references = 1;
    out = animation->uid;
    m_animations.push_back(std::move(animation));
    return true;
}

void AnimationLibrary::Release(Animation* animation)
{
    if (!animation)
        return;
    // With three references two releases only count down and the third removes the animation. Both
    // public release calls end here, and an unknown id or name arrives as null and does nothing.
    if (animation->references > 1)
        --animation->references;
    else
        Remove(animation);
}

void AnimationLibrary::ReleaseAnimation(const ZPUID& uid)
{
    Release(Resolve(uid));
}

void AnimationLibrary::ReleaseAnimationByName(const char* fileName)
{
    Release(fileName ? FindByName(fileName) : nullptr);
}

uint32_t AnimationLibrary::GetTrackCount(const ZPUID& uid)
{
    Animation* animation = Resolve(uid);
    return animation ? animation->GetTrackCount() : 0;
}

// Gives the index of the first track whose name matches without regard to case, for use in the
// calls that take a track index. -1 covers a null name, an unknown id and no match.
int32_t AnimationLibrary::FindTrack(const ZPUID& uid, const char* boneName)
{
    Animation* animation = boneName ? Resolve(uid) : nullptr;
    if (!animation)
        return -1;
    for (size_t i = 0; i < animation->tracks.size(); ++i)
        if (strcasecmp(animation->tracks[i]->name.GetText(), boneName) == 0)
            return int32_t(i);
    return -1;
}

const char* AnimationLibrary::GetTrackName(const ZPUID& uid, int32_t index)
{
    Animation* animation = Resolve(uid);
    AnimationTrack* track = animation ? animation->GetTrack(index) : nullptr;
    return track ? track->name.GetText() : nullptr;
}

// On failure out keeps its earlier text.
bool AnimationLibrary::GetTrackName(const ZPUID& uid, int32_t index, CString& out)
{
    const char* text = GetTrackName(uid, index);
    if (!text)
        return false;
    out = text;
    return true;
}

// Blends two keys of one track: the rotation by slerp, the position along a straight line. Fails
// without touching the outputs for an unknown id, a bad track index or a track that has no keys
// yet.
bool AnimationLibrary::SlerpKeys(const ZPUID& uid, int32_t trackIndex, Quaternion& rotation, Vector3& position,
                                 const void* /*ignored*/, int32_t keyA, float fraction, int32_t keyB)
{
    Animation* animation = Resolve(uid);
    AnimationTrack* track = animation ? animation->GetTrack(trackIndex) : nullptr;
    if (!track || track->keys.empty())
        return false;
    const size_t count = track->keys.size();
    // The unsigned cast makes negative indices too large, so both ends share one test and any
    // index outside the track means key 0. In a track of 10 keys, keyA 9 with keyB 10 blends the
    // last key back into the first, which suits a loop.
    const TrackKey& a = track->keys[uint32_t(keyA) < count ? size_t(uint32_t(keyA)) : 0];
    const TrackKey& b = track->keys[uint32_t(keyB) < count ? size_t(uint32_t(keyB)) : 0];
    if (fraction > 1.0f)
        fraction = 1.0f;
    // At exactly 0 the stored key is returned bit for bit, without the slerp.
    if (fraction == 0.0f)
    {
        rotation = a.rotation;
        position = a.position;
        return true;
    }
    rotation = QuaternionSlerp(a.rotation, b.rotation, fraction);
    // From x = 2 to x = 6, a fraction of 0.25 gives 3.
    position = Vector3(a.position.x + (b.position.x - a.position.x) * fraction,
                       a.position.y + (b.position.y - a.position.y) * fraction,
                       a.position.z + (b.position.z - a.position.z) * fraction);
    return true;
}

bool AnimationLibrary::GetTrackMatrix(Matrix4& out, const ZPUID& uid, int32_t track, int32_t keyA, float fraction,
                                      int32_t keyB)
{
    Quaternion rotation;
    Vector3 position;
    if (!SlerpKeys(uid, track, rotation, position, nullptr, keyA, fraction, keyB))
        return false;
    TrackKeyToMatrix(rotation, position, out);
    return true;
}

// Picks the key at or before the given time, without blending. At 15 fps with 30 keys, time 1.5 is
// frame 22.5 and uses key 22; time 2.0 is frame 30, past the last key, so the caller's time is set
// to 0 and key 0 is used.
bool AnimationLibrary::GetTrackMatrixAtTime(const ZPUID& uid, int32_t trackIndex, float& time, Matrix4& out)
{
    Animation* animation = Resolve(uid);
    AnimationTrack* track = animation ? animation->GetTrack(trackIndex) : nullptr;
    if (!track || track->keys.empty())
        return false;
    float frame = track->fps * time;
    // The range is tested on the float because converting a negative or oversized float to size_t
    // is undefined. A NaN fails both comparisons and also restarts at key 0.
    size_t index = frame >= 0.0f && frame < float(track->keys.size()) ? size_t(frame) : track->keys.size();
    if (index >= track->keys.size())
    {
        time = 0.0f;
        index = 0;
    }
    TrackKeyToMatrix(track->keys[index].rotation, track->keys[index].position, out);
    return true;
}

// The description holds a track count and a frame rate, then for each track a length-prefixed name
// and a length-prefixed parent name. The two length fields alone take 8 bytes, which is the
// minimum used to check the count. Nothing is registered or stored unless all tracks were read.
bool AnimationLibrary::GenerateTrack(const void* poseDescription, uint32_t size, ZPUID& out)
{
    BinaryReader reader(poseDescription, size);
    uint32_t trackCount = 0;
    auto animation = std::make_unique<Animation>();
    if (!reader.ReadU32(trackCount) || !ReadFloat(reader, animation->fps) || !Fits(reader, trackCount, 8))
    {
        LogError("pose description format error");
        return false;
    }
    for (uint32_t i = 0; i < trackCount; ++i)
    {
        auto track = std::make_unique<AnimationTrack>();
        uint32_t nameLength = 0, parentLength = 0;
        if (!reader.ReadU32(nameLength) || !ReadName(reader, nameLength, POSE_NAME_LIMIT, track->name) ||
            !reader.ReadU32(parentLength) || !ReadName(reader, parentLength, POSE_NAME_LIMIT, track->parentName))
        {
            LogError("pose description format error");
            return false;
        }
        track->fps = animation->fps;
        animation->tracks.push_back(std::move(track));
    }
    // The counter is not lowered when an animation is released, so a later one does not take over
    // an earlier generated name. The first is "TrackGen0", which also works for a release by name.
    animation->name = FormatCString("TrackGen%d", int32_t(m_generatedCount));
    ++m_generatedCount;
    animation->nameHash = ElfHashNoCase(animation->name.GetText());
    animation->uid = Register(animation.get(), ANIMATION_KIND);
    animation->references = 1;
    out = animation->uid;
    m_animations.push_back(std::move(animation));
    return true;
}

// Feeds one new pose, which must hold a key for every track, in track order. An unknown id or a
// null pose changes nothing and still returns true.
bool AnimationLibrary::SetGeneratedPose(const ZPUID& uid, const TrackKey* pose)
{
    Animation* animation = Resolve(uid);
    if (!animation || !pose)
        return true;
    for (size_t i = 0; i < animation->tracks.size(); ++i)
    {
        AnimationTrack& track = *animation->tracks[i];
        // The first pose fills both keys, so blending from key 0 to key 1 stands still until a
        // second one arrives. After that key 0 is the previous pose and key 1 the newest: poses A,
        // B, C leave the pairs (A, A), (A, B), (B, C).
        if (track.keys.empty())
            track.keys.assign(2, pose[i]);
        else
        {
            if (track.keys.size() < 2)
                track.keys.resize(2);
            track.keys[0] = track.keys[1];
            track.keys[1] = pose[i];
        }
        track.keyCount = uint32_t(track.keys.size());
    }
    return true;
}

bool AnimationLibrary::GetVertexAnimationCount(uint32_t& count, const ZPUID& uid)
{
    Animation* animation = Resolve(uid);
    if (!animation)
        return false;
    count = uint32_t(animation->vertexAnimations.size());
    return true;
}

bool AnimationLibrary::GetVertexAnimation(VertexAnimation*& out, int32_t index, const ZPUID& uid)
{
    // Cleared before any test, so a failed call cannot leave an old pointer in the caller's hands.
    // A returned record remains owned by its animation and dies with it.
    out = nullptr;
    Animation* animation = Resolve(uid);
    if (!animation || index < 0 || uint32_t(index) >= animation->vertexAnimations.size())
        return false;
    out = animation->vertexAnimations[size_t(index)].get();
    return true;
}

bool AnimationLibrary::SetAnimationFps(float fps, const ZPUID& uid)
{
    Animation* animation = Resolve(uid);
    if (!animation)
        return false;
    animation->fps = fps;
    // The records store whole numbers, so 29.97 becomes 29. The bounds keep the conversion
    // defined: values from just above -1 up to 0 truncate to 0, and anything outside, NaN
    // included, is stored as 0. Going through a 64-bit integer covers the full unsigned range.
    for (auto& record : animation->vertexAnimations)
        record->fps = fps > -1.0f && fps < 4294967296.0f ? uint32_t(int64_t(fps)) : 0;
    return true;
}
