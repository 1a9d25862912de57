#pragma once
// ZPForest: a container of the trees and plants of a forest. It has no
// geometry and is not in the render lists; its children are. Scenes hold it
// by its class name as a block of the shared lines and its children.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"

constexpr int32_t FOREST_KIND = 38;

class ZPForest : public PlainSceneObject
{
public:
    explicit ZPForest(ZP_GEOMETRY* owner);

    const char* GetClassName() override { return "ZPForest"; }
    // The forest itself is never drawn.
    void AddToScene() override {}
    void RemoveFromScene() override {}
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override { m_panel = panel; }
    int32_t GetPanel() const { return m_panel; }

private:
    static bool ReadForestKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    int32_t m_panel = -1;
};
