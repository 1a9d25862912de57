#pragma once
// PlainSceneObject: a scene object that is nothing but the shared block form
// (header, uid, coords, flags, attributes, animation lines, children) and a
// linked bones object kept by its save id until the links of a load are
// resolved. The scene's root and tool and test classes are made of it.

#include "Headers/zp_igobject.h"

class PlainSceneObject : public ZPIGObject
{
public:
    // The block class is the class name the block's header names (static
    // text).
    explicit PlainSceneObject(ZP_GEOMETRY* owner, const char* blockClass = "");

    const char* GetClassName() override { return m_blockClass; }
    void AddToScene() override;
    void RemoveFromScene() override;
    void SetBonesUid(const ZPUID& bones) override;
    bool GetBonesUid(ZPUID& out) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;

protected:
    static bool ReadOwnKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    // The nearest hit among the children along the segment, with its point in
    // hit; -1 for none. With out, each child is picked and the id it reports
    // goes to out; without, each is asked only for its ray hit distance.
    float NearestChildHit(ZPUID* out, const Vector3& start, const Vector3& end, Vector3* hit);

private:

    ZP_GEOMETRY* m_owner;
    const char* m_blockClass;
    ZPUID m_bones;
    // The save id of a "bonesuid" line, until the links resolve it.
    uint32_t m_savedObject = 0xFFFFFFFFu;
    uint32_t m_savedSerial = 0xFFFFFFFFu;
    bool m_hasSaved = false;
};
