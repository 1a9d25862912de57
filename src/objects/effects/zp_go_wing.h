#pragma once
// ZPGoWing: a spell line whose ribbons lie along the object's x axis and bend
// like a trailing wing: a chain of joints follows the object's movement on
// springs that weaken toward the tip, and the vertex shader places each
// vertex by the matrices of the two joints it names.

#include "geometry/zp_go_fields.h"
#include "objects/effects/zp_go_line2.h"

#include <vector>

class ZPGoWing : public ZPGoLine2
{
public:
    explicit ZPGoWing(ZP_GEOMETRY* owner);

    const char* GetClassName() override { return "ZPGoWing"; }
    void Process() override;
    void Render() override;
    int32_t GetEditorScrollCount() override { return 9; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void CreateShaders() override;

    // The ribbons rebuilt along the x axis and the joints at rest.
    void Reset();
    // One step of the springs by dt seconds.
    void UpdateJoints(float dt);
    // Joint i's matrix as the shader gets it (rows x, y, z and the joint),
    // for joints 0 to the second last.
    Matrix4 JointMatrix(uint32_t index) const;

    void OnNormalShaderBound() override;

    float wingLength = 5.0f;
    std::vector<Vector3> joints;
    std::vector<Vector3> restPositions;
    std::vector<Vector3> velocities;
    // Debug points and lines need the graphics service's debug drawing, which
    // this program does not have yet.
    bool showJoints = true;

    // The block's own fields, written after the spell line's.
    static GoFieldTable Fields();

private:
    static bool ReadWingKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
