#pragma once
// ZPGoMovie2: a timeline object. It plays no movie file; it starts and stops
// other scene objects (particle systems, sounds, meshes, events) at set
// fractions of its own length, can follow a bone of a caster skeleton and can
// pin listed objects to named bones of that skeleton. An effect scene holds
// one, named "Movie"; the FX manager shows and starts it and treats the
// effect as running while IsDone is false.

#include "Headers/zp_igobject.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class ZP_GEOMETRY;

constexpr uint32_t MOVIE2_OBJECT_KIND = 28;
// The command that hands a timeline its caster skeleton (data points to the
// skeleton's ZPUID); it is passed on to the timeline's children as well.
constexpr int32_t MOVIE2_COMMAND_CASTER = 1500003;
// The most entries a timeline block may list.
constexpr uint32_t MOVIE2_MAX_ENTRIES = 4096;

// One listed object of a timeline.
struct Movie2Entry
{
    ZPUID object{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float start = 0.0f;
    float end = 1.0f;
    bool renderOnly = false;
    bool linkToCaster = false;
    CString casterBone;
    // 0 waiting, 1 started, 2 ended.
    uint32_t state = 0;
};

// The timeline operations the FX manager and the way object use.
class ZPMovie2Interface : public ZPIGObject
{
public:
    virtual void Start(bool on) = 0;
    virtual bool IsIdle() = 0;
    virtual bool IsDone() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetAutoDelete(bool on) = 0;
};

class ZPGoMovie2 final : public ZPMovie2Interface
{
public:
    explicit ZPGoMovie2(ZP_GEOMETRY* owner);
    ~ZPGoMovie2() override;

    // The timeline an id names, or null.
    static ZPGoMovie2* FromUid(const ZPUID& id);

    const char* GetClassName() override { return "ZPGoMovie2"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    int32_t ProcessCommand(int32_t command, int32_t a, int32_t b) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();
    void RegisterKeywords(ZP_PARSER& parser) override;
    void Play() override {}
    void Pause() override {}
    void Stop() override { Start(true); }
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t b) override;

    // --- The timeline operations. ---
    void Start(bool on) override;
    bool IsIdle() override;
    bool IsDone() override;
    void Show() override;
    void Hide() override;
    void SetAutoDelete(bool on) override { autoDelete = on; }

    // One step of the timeline by dt seconds (Process takes the kernel's
    // time step).
    void Step(float dt);
    // The command with a pointer argument: 1500003 takes the caster skeleton
    // from the ZPUID that data points to; every command goes on to the
    // children.
    int32_t ProcessCommandData(int32_t command, const void* data, int32_t x);
    // True for the timeline's own id and the ids of its listed objects.
    bool ContainsUid(const ZPUID& id) const;
    // The entry at an index; a shared default entry outside the list.
    const Movie2Entry& GetEntry(uint32_t index) const;

    ZP_GEOMETRY* geometry;
    bool playInPivot = true;
    CDynamicArray<Movie2Entry> entries;
    float length = 10.0f;
    bool playing = false;
    bool loop = false;
    bool autoDelete = false;
    float time = 0.0f;
    bool linkToBones = false;
    CString boneName;
    ZPUID casterSkeleton;
    bool pickCaster = false;
    bool fade = true;
    float fadeTime = 1.0f;
    bool startedByEditor = false;

private:
    static bool ReadMovieKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void StartListed(bool on);
    void PinToCaster();
    bool m_starting = false;
};
