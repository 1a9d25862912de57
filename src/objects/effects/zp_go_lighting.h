#pragma once
// ZPGoLighting: a spell line with a lightning look, drawn with lightning
// fragments and given a response time and a lifetime for its shader.

#include "geometry/zp_go_fields.h"
#include "objects/effects/zp_go_line2.h"

class ZPGoLighting : public ZPGoLine2
{
public:
    explicit ZPGoLighting(ZP_GEOMETRY* owner);

    const char* GetClassName() override { return "ZPGoLighting"; }
    void Render() override;
    int32_t GetEditorScrollCount() override { return 9; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void CreateShaders() override;

    float lightingResponse = 0.1f;
    float lightingLifetime = 0.3f;

    // The block's own fields, written after the spell line's.
    static GoFieldTable Fields();

private:
    static bool ReadLightingKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
