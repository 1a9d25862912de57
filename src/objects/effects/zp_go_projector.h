#pragma once
// ZPGoProjector: a light projected onto the ground around a point: a colour,
// a radius and an intensity kept within a range. It keeps, edits, reads and
// writes these values; the geometry service has no projected-light manager
// to hand them to, so a projector draws nothing.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"

class ZPGoProjector : public ZPIGObject
{
public:
    explicit ZPGoProjector(ZP_GEOMETRY* owner);

    static constexpr uint32_t kKind = 48;

    const char* GetClassName() override { return "ZPGoProjector"; }
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    virtual void SetDiffuse(uint32_t colour);
    virtual void SetRadius(float value);
    // Clears dirty and works out the level: the intensity held within its
    // range, as a share of that range in 0..255. An empty range (minimum
    // equal to maximum) gives 0.
    uint8_t Apply();
    void SetIntensity(float value);
    bool IsDirty() const { return dirty; }

    bool dirty = true;
    uint32_t diffuse = 0xFFFFFFFFu;
    float radius = 1.0f;
    float intensity = 1.0f;
    float intensityMin = 0.2f;
    float intensityMax = 0.7f;
    // The level and the colour the last Apply would hand to a manager.
    uint8_t level = 0;
    uint32_t appliedColour = 0;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    static bool ReadProjectorKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    ZP_GEOMETRY* m_owner = nullptr;
};
