#pragma once
// Stand-in for the light manager until the scenery objects bring it: the
// list of light objects (kind 4) and "ZPLight", a directional light whose
// "diffuse", "specular" and "ambient" lines fill its Direct3D light record.
// Its direction is the third row of its world matrix. The main light is the
// first light of the list.

#include "geometry/zp_go_plain.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3d9/d3d9.h"

class ZP_GEOMETRY;
class ZPLight;

class ZPLight : public PlainSceneObject
{
public:
    explicit ZPLight(ZP_GEOMETRY* owner);

    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void Process() override;

    // The light's pointing axis from its world matrix, or the direction a
    // tool set in its place.
    Vector3 GetDirection();
    void SetDirectionOverride(const Vector3& direction);

    D3DLIGHT9 light;
    // The light scale of the frame.
    float scale = 1.0f;
    uint32_t processCount = 0;

private:
    bool m_hasDirection = false;
    Vector3 m_direction;
    static bool ReadLightKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};

class ZP_LIGHT_MANAGER : public HandleList
{
public:
    ZP_LIGHT_MANAGER() = default;

    void SetOwner(ZP_GEOMETRY* owner) { m_owner = owner; }
    // Per-frame step of the scene draw: the main light onto device light 0.
    void Process();
    // Process of every light of the list.
    void ProcessLights();
    ZPLight* GetMainLight();
    ZPLight* FindLight(const char* lightName);
    // Stores the factor in every light and sets the ambient render state to
    // the render parameters' ambient colour scaled by it.
    void SetLightScale(float factor);
    // The lights an object is drawn with: every light, up to three.
    void SelectLights(ZPIGObject* object, ZPUID out[3]);
    // Switches off every device light slot (at most 16), so that a scene
    // without lights is not lit by the one before it.
    void DisableDeviceLights();
    // The ids of the lights nearest the position (by each light object's own
    // position, hidden ones included), nearest first, at most maximum of
    // them, appended to out.
    void CollectNearestLights(CDynamicArray<ZPUID>& out, const Vector3& position, int32_t maximum);
    // The summed light at a point with the normal as 0xAARRGGBB: per light
    // its ambient plus its diffuse by the angle (directional) or by the
    // attenuation within its range (point), each channel at most 1.0; 0
    // without lights.
    uint32_t ComputeLightColor(const Vector3& point, const Vector3& normal);

private:
    ZP_GEOMETRY* m_owner = nullptr;
};
