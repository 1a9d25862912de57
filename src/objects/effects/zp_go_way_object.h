#pragma once
// ZPGoWayObject: moves copies of other scene objects along the trajectories
// of its line base. At every rebuild it deletes its old copies and makes one
// copy ("system clone", not saved) of every source for every trajectory,
// hiding the sources; while it plays it puts each copy on its trajectory's
// point at the run's time, shown and playing while the trajectory exists and
// paused while it does not. A run lasts the generator's duration; with loop
// it starts again with fresh copies, without loop it pauses the copies and,
// with "setfrom", starts the timelines beside it.

#include "geometry/zp_track_list.h"
#include "objects/effects/zp_line_effect.h"

#include <cstdint>

class ZP_GEOMETRY;

constexpr uint32_t WAY_OBJECT_KIND = 33;
// Sources a block may list; further "uidcloneobj" lines are skipped.
constexpr uint32_t WAY_MAX_SOURCES = 64;
// Copies a rebuild makes at most (trajectories x sources); the rest of the
// list stays empty.
constexpr uint32_t WAY_MAX_COPIES = 1024;

class ZPGoWayObject final : public ZPLineEffectInterface, public ZPLineBase
{
public:
    explicit ZPGoWayObject(ZP_GEOMETRY* owner);
    ~ZPGoWayObject() override;

    const char* GetClassName() override { return "ZPGoWayObject"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    // 1500002 rebuilds; the end points need a pointer (ProcessCommandValue).
    int32_t ProcessCommand(int32_t command, int32_t value, int32_t extra) override;
    // 1500000 from position, 1500001 to position (value points to a
    // Vector3), 1500002 rebuild. Always 0.
    int32_t ProcessCommandValue(int32_t command, const void* value) override;
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    void SetFlags(uint32_t mask, bool recursive) override;
    void ClearFlags(uint32_t mask, bool recursive) override;
    int32_t GetEditorScrollCount() override { return 7; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void Play() override;
    void Pause() override {}
    void Stop() override;
    void HidePlayback() override { DeleteClones(); }
    // Playing, or any live copy still playing.
    bool IsPlaying() override;
    void FillEditorPanel(int32_t panel) override;
    // (message, window, control, value) as the editor panels send them.
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    SplineTrack* GetTrack(uint32_t index) override { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() override { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) override { return tracks.FindTrack(trackName); }

    // From position = own world position, new radius factors, rebuild.
    void OnParamsChanged() override;

    void DeleteClones();
    // One copy per source and trajectory: copy k = j x S + i is source i's
    // copy on trajectory j.
    void RebuildClones();
    // Every live copy k on the point of trajectory k / S at t.
    void UpdateClones(float t);
    // The trajectory copy k follows.
    uint32_t TrajectoryOf(uint32_t copy) const;
    // The editor's selection pick: the next selected object becomes a source.
    void PickSource();

    ZP_GEOMETRY* geometry;
    bool finishing = false;
    bool started = false;
    bool setFrom = false;
    int32_t panel = -1;
    SplineTrackList tracks;
    CDynamicArray<ZPUID> sources;
    bool pickSourcePending = false;
    CDynamicArray<ZPUID> copies;
    float time = 0.0f;
    bool renderTrajectory = true;
    bool paused = false;
    bool loop = true;
    bool playing = false;
    bool needsRestart = true;
    bool stoppedOnce = false;
    CString customBone;
    // The y angle given to the timelines started at the end of the last run.
    float lastHeading = 0.0f;

    // The block's fields, in their written order, the line base's among them.
    static GoFieldTable Fields();

private:
    static bool ReadWayKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void EndRun();
    void StartTimelinesBeside();
};
