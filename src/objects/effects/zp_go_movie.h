#pragma once
// ZPGoMovie: plays a movie file, the engine's own binary animation format.
// The file names the objects that take part (meshes, lights, one skeleton,
// camera tracks, particle flows) and holds a stream of per-frame commands
// that move them, pose the skeleton and change their parameters. The movie
// owns those objects as its children, interpolates their transforms between
// frames, can fade them by an alpha spline track and, when it stops at its
// end, broadcasts the kernel event "MovieStop".

#include "geometry/zp_go_fields.h"
#include "geometry/zp_movie_object.h"
#include "geometry/zp_track_list.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class ZP_GEOMETRY;

constexpr uint32_t MOVIE_OBJECT_KIND = 24;
constexpr uint32_t MOVIE_PLAY_STOPPED = 1u << 0;
constexpr uint32_t MOVIE_PLAY_STOP_AT_END = 1u << 1;

// Chunk ids of a movie file.
enum : uint32_t
{
    MOVIE_CHUNK_MESH = 2,
    MOVIE_CHUNK_LIGHT = 5,
    MOVIE_CHUNK_SKELETON = 9,
    MOVIE_CHUNK_CAMERA_TRACK = 10,
    MOVIE_CHUNK_HEADER = 11,
    MOVIE_CHUNK_END = 12,
    MOVIE_CHUNK_PARTICLE_FLOW = 13,
};

// Frame command codes with a meaning of their own; any other code is a
// parameter handed to the object.
enum : uint32_t
{
    MOVIE_COMMAND_NONE = 0,
    MOVIE_COMMAND_KEY = 2,
    MOVIE_COMMAND_TRANSPARENCY = 30,
    MOVIE_COMMAND_POSE = 31,
    MOVIE_COMMAND_KEY_SCALED = 34,
    MOVIE_COMMAND_END_FRAME = 255,
};

constexpr uint32_t MOVIE_COMMAND_HEADER_BYTES = 12;
constexpr uint32_t MOVIE_LIGHT_RECORD_BYTES = 104;
constexpr uint32_t MOVIE_BONE_KEY_BYTES = 28;

// The interpolation state of one object of a movie.
struct MovieObjectState
{
    Quaternion previousRotation;
    Quaternion nextRotation;
    Vector3 previousPosition;
    Vector3 nextPosition;
    Vector3 previousScale{1.0f, 1.0f, 1.0f};
    Vector3 nextScale{1.0f, 1.0f, 1.0f};
    float elapsed = 0.0f;
};

class ZPGoMovie final : public ZPMovieObject
{
public:
    explicit ZPGoMovie(ZP_GEOMETRY* owner);
    ~ZPGoMovie() override;
    ZPGoMovie(const ZPGoMovie&) = delete;
    ZPGoMovie& operator=(const ZPGoMovie&) = delete;

    static ZPGoMovie* FromUid(const ZPUID& id);
    // Makes the geometry service's movie objects (CreateMovieObject).
    static ZPMovieObject* Make(ZP_GEOMETRY* owner);

    const char* GetClassName() override { return "ZPGoMovie"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void Play() override;
    void Pause() override { paused = true; }
    void Stop() override;
    void HidePlayback() override;

    // The geometry service's maker interface.
    bool LoadMovie(const char* fileName) override { return ProcessFile(fileName); }
    void StartMovie(int32_t argument) override;

    // --- The movie's own operations. ---
    int32_t Reserved0() { return 0; }
    SplineTrack* GetTrack(uint32_t index) { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) { return tracks.FindTrack(trackName); }
    bool IsAlphaTrackEnabled() { return alphaTrackEnabled; }
    void EnableAlphaTrack(bool on) { alphaTrackEnabled = on; }
    // Reads a movie file through the file service.
    bool ProcessFile(const char* fileName);
    // The same from bytes in memory, named fileName in messages.
    bool ProcessBytes(const uint8_t* data, uint32_t size, const char* fileName);

    // Destroys the objects and the frame data and releases the mesh set.
    void Clear();
    // Back to the first frame, playing.
    void Restart();
    // One playback step of dt seconds (Process takes the kernel's step).
    void Step(float dt);
    // The state of object i; a shared default state outside the list.
    const MovieObjectState& GetState(uint32_t index) const;
    // The object at index i when it is live.
    ZPIGObject* GetObject(uint32_t index) const;
    bool HasFrameData() const { return !frameData.empty(); }
    bool IsStopped() const { return (playFlags & MOVIE_PLAY_STOPPED) != 0; }

    SplineTrackList tracks;
    float alphaTime = 0.0f;
    bool alphaTrackEnabled = false;
    bool lookToCamera = false;
    bool paused = false;
    bool firstFrame = true;
    uint32_t playFlags = MOVIE_PLAY_STOP_AT_END;
    int32_t meshSetId = -1;
    CDynamicArray<ZPUID> objects;
    ZPUID skeleton;
    std::vector<MovieObjectState> states;
    std::vector<uint8_t> frameData;
    // Offset of the next command in the frame data; -1 for none.
    int64_t readPointer = -1;
    uint32_t frameIndex = 0;
    uint32_t frameCount = 0;
    float frameAccumulator = 0.0f;
    float frameDuration = 1.0f;
    ZP_GEOMETRY* geometry;
    // Frames read since the object was made (for tools and tests).
    uint64_t framesRead = 0;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    bool ReadChunks(const uint8_t* data, uint32_t size, const char* fileName);
    void ReadOneFrame();
    bool ReadCommand(uint32_t& code);
    void ApplyKey(int32_t index, uint32_t code, const uint8_t* payload);
    void PassParameter(ZPIGObject& object, uint32_t code, const uint8_t* payload, uint32_t length);
    void EndFrame();
    void PlaceObjects(float dt);
    void FaceCamera();
    void FrameDataError();
    void ForEachCameraTrack(bool activate, bool rewind);
    bool ReadObjectParam(ZP_PARSER& parser);
    void WriteObjectParams(char*& buffer, uint32_t& length);
    bool m_inMovieList = false;
    bool m_stepping = false;
    bool m_reportedFrameError = false;
};
