#pragma once
// ZP_LIGHT_MANAGER: the geometry service's register of the scene's lights.
// It lists them in creation order, advances them each drawn frame, names
// the main (sun-like) light, finds lights by name, chooses the lights
// nearest an object, programs chosen lights into the device's light slots,
// estimates a lit colour on the processor and dims every light at once.

#include "geometry/zp_light.h"
#include "kernel/zp_array.h"
#include "kernel/zp_object_registry.h"

class ZP_GEOMETRY;

class ZP_LIGHT_MANAGER : public HandleList
{
public:
    ZP_LIGHT_MANAGER() = default;

    void SetOwner(ZP_GEOMETRY* owner) { m_owner = owner; }
    // Empties the list and switches every device light slot off; the
    // objects themselves are the geometry service's to delete.
    void Clear();
    // Every device light slot off, every slot record 0 (after a device loss).
    void DisableDeviceLights();
    // A new light with that owner (not yet listed: the service lists it once
    // it has an id); null without a device.
    ZPLight* CreateLight(ZP_GEOMETRY* owner);
    void AddLight(const ZPUID& id) { Add(id, true); }
    void RemoveLight(const ZPUID& id) { Remove(id, true); }
    // Process of every light in list order.
    void ProcessLights();
    // The first light neither hidden nor excluded; the first light when every
    // light is; null for an empty list.
    ZPLight* GetMainLight();
    // The first light not excluded with exactly that name.
    ZPLight* FindLight(const char* lightName);
    // The ids of the lights nearest the position (each light object's own
    // position, hidden and excluded ones included), nearest first, at most
    // maximum of them, appended to out. Ties keep the order of the exchange
    // sort below.
    void CollectNearestLights(CDynamicArray<ZPUID>& out, const ZPUID& caller, const Vector3& position,
                              int32_t maximum);
    // Device light slot i from entry i of ids; slots past the list that this
    // manager turned on are turned off. Black sends the lights without
    // colour.
    void SelectLights(const CDynamicArray<ZPUID>* ids, bool black);
    // The summed light of every light at a point with the normal as
    // 0xAARRGGBB; 0 without lights.
    uint32_t ComputeLightColor(const Vector3& point, const Vector3& normal);
    // Every light's intensity, and the device ambient colour as the render
    // parameters' ambient scaled by x (each channel held within 0..255).
    void SetLightsIntensity(float x);

    // The number of device light slots the manager uses (at most 16).
    uint32_t GetDeviceLightCount();
    // 1 where the slot was last turned on through this manager.
    const CDynamicArray<uint32_t>& GetSlotRecords() const { return m_slots; }

private:
    ZP_GEOMETRY* m_owner = nullptr;
    CDynamicArray<uint32_t> m_slots;
};
