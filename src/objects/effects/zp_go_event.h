#pragma once
// ZPGoEvent: an invisible scene object that sends one named message when it
// is played: a timeline starts it at its start fraction, and it tells its
// target (the unit an effect hits) or the game core that something happened
// ("cam_shake", "grasswave", "Damage"...). Stop arms it; the next play fires
// once, unless the object is hidden, and disarms it.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

constexpr uint32_t EVENT_OBJECT_KIND = 52;

class ZPGoEvent final : public ZPIGObject
{
public:
    explicit ZPGoEvent(ZP_GEOMETRY* owner);

    const char* GetClassName() override { return "ZPGoEvent"; }
    void Process() override {}
    void SetTargetUid(const ZPUID& newTarget) override { target = newTarget; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void Play() override { Fire(); }
    void Pause() override {}
    void Stop() override { armed = true; }
    bool OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t b) override;

    // Sends the message when armed and shown, then disarms; true when a
    // message was sent.
    bool Fire();
    // The editor's text change of a control (1000 name, 1001 and 1002 the
    // parameters).
    bool SetEditorText(int32_t control, const char* text);

    ZPUID target;
    CString eventName{"Damage"};
    bool armed = false;
    CString firstParameter;
    CString secondParameter;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    static bool ReadEventKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
