#pragma once
// ZPLocator: a named point of a scene, a position and rotation with a small
// box around it that draws nothing. Other code finds it by name to read its
// placement; under a skeleton it can follow a bone, and its own children move
// with it.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "Headers/zp_model_source.h"
#include "kernel/math/zp_bounds.h"
#include "objects/model/zp_model_flag_block.h"

class ZP_GEOMETRY;

class ZPLocator : public PlainSceneObject, public ModelFlagBlock, public ModelLoadTarget
{
public:
    // The box is sized from the tools scale of this moment and keeps it.
    explicit ZPLocator(ZP_GEOMETRY* owner);
    ~ZPLocator() override;

    const char* GetClassName() override { return "ZPLocator"; }
    // A locator neither fluctuates nor moves by itself.
    void Process() override {}
    OrientedBox* GetBoundingBox() override { return &m_box; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    // The angles are wrapped into [0, 2 pi).
    void SetRotation(const Vector3& r) override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    // The nearest answer of the children; the locator's own box is not tested.
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    // Twice the tools scale of the moment of the call.
    float GetBoundingRadius() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& parentUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();

    // Leaves the scene and deletes every child through the owner.
    virtual void DeleteChildren();

    void TakeModelNode(const ModelRecord& model, int32_t nodeIndex) override;
    bool ReadModelData(const char*, int32_t) override { return false; }

protected:
    uint32_t& FlagWord() override { return dwflags; }

private:
    static bool ReadLocatorKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void Compose();

    OrientedBox m_box;
    ZP_GEOMETRY* m_owner;
};
