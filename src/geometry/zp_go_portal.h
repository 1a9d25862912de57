#pragma once
// ZPPortal: a rectangular opening between two numbered sectors, kept in the
// geometry service's portal list and stored as a "portal" block. The editor
// shows it as two wire boxes and its two face normals.

#include "kernel/math/zp_bounds.h"
#include "Headers/zp_igobject.h"

class Frustum;
class ZP_GEOMETRY;
class ZP_GRAPHICS;

class ZPPortalBase : public ZPIGObject
{
public:
    virtual void SetWidth(float value) = 0;
    virtual void SetHeight(float value) = 0;
    virtual float GetWidth() = 0;
    virtual float GetHeight() = 0;
    virtual void SetSectorA(int32_t value) = 0;
    virtual int32_t GetSectorA() = 0;
    virtual void SetSectorB(int32_t value) = 0;
    virtual int32_t GetSectorB() = 0;
};

class ZPPortal : public ZPPortalBase
{
public:
    explicit ZPPortal(ZP_GEOMETRY* owner);
    ~ZPPortal() override;

    const char* GetClassName() override { return "ZPPortal"; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void Render() override { DrawOutline(); }
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    float GetBoundingRadius() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them, and the editor
    // page's boxes.
    static std::span<const GoField> Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t a, int32_t b) override;

    void SetWidth(float value) override;
    void SetHeight(float value) override;
    float GetWidth() override { return width; }
    float GetHeight() override { return height; }
    void SetSectorA(int32_t value) override { sectorA = value; }
    int32_t GetSectorA() override { return sectorA; }
    void SetSectorB(int32_t value) override { sectorB = value; }
    int32_t GetSectorB() override { return sectorB; }
    void DetachFromScene() { RemoveFromScene(); }
    // The editor drawing: nothing outside the view volume or while hidden.
    void DrawOutline();

    float width;
    float height;
    OrientedBox boundsBox;
    OrientedBox planeBox;
    int32_t sectorA = -1;
    int32_t sectorB = -1;
    Vector3 normalA;
    Vector3 normalB;
    Vector3 corners[16];
    int32_t cornerCount = 4;
    ZP_GEOMETRY* owner;
    ZP_GRAPHICS* graphics;
    const Frustum* viewVolume = nullptr;

private:
    void PlaceBoxes();
    void ComputeCorners();
    void ResizePlaneBox();
    static bool ReadPortalKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
