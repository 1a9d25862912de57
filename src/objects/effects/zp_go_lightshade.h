#pragma once
// ZPGoLightShade: draws nothing. Over its lifetime it dims or brightens the
// scene's lights by two tracks, "Shade" for every light and "GroupShade" for
// the lights that are its own children, once or in a loop.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_track_list.h"

class ZPGoLightShade : public ZPIGObject
{
public:
    explicit ZPGoLightShade(ZP_GEOMETRY* owner);

    static constexpr uint32_t kKind = 32;

    const char* GetClassName() override { return "ZPGoLightShade"; }
    void Process() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void HidePlayback() override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    SplineTrack* GetTrack(uint32_t index) const { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return tracks.FindTrack(trackName); }

    ZP_GEOMETRY* owner = nullptr;
    SplineTrackList tracks;
    bool stopped = false;
    float lifetime = 3.0f;
    bool loop = true;
    float time = 0.0f;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    static bool ReadShadeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
