// The light manager of the geometry service.

#include "geometry/zp_light_manager.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Walks the list of light ids and decides which lights act on the device, on a computed colour or
// on a caller's query. Ids are resolved to objects on each walk, and those that do not lead to a
// ZPLight are passed over. SelectLights fills the device slots from a caller's id list, such as
// one made by CollectNearestLights, while m_slots remembers which slots it switched on.
// ComputeLightColor does its own lighting sum without the device, and SetLightsIntensity stores a
// factor that SelectLights later multiplies into the colours.
constexpr uint32_t kLightHidden = 1u << 24;
constexpr uint32_t kMaxDeviceLights = 16;

IDirect3DDevice9* LightDevice()
{
    return g_graphics ? g_graphics->GetDevice() : nullptr;
}

// The visitor returns true to go on and false to stop the walk, which is how the searches below
// end at their first match.
template <typename Visit>
void ForEachLight(ZP_LIGHT_MANAGER& manager, Visit visit)
{
    ZPUID id;
    for (bool more = manager.First(id); more; more = manager.Next(id))
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
            if (!visit(id, *light))
                return;
}

// The row of type 4: the light manager makes lights (none without a
// device); the service names them "light".
ZPIGObject* MakeLight(ZP_GEOMETRY* owner)
{
    return owner ? owner->lights.CreateLight(owner) : nullptr;
}

// The comma expression runs the registration while static objects are initialised; the bool exists
// only to give it a place to run.
const bool s_lightRow = (ZP_GEOMETRY::SetTypeConstructor(4, &MakeLight), true);

} // namespace

uint32_t ZP_LIGHT_MANAGER::GetDeviceLightCount()
{
    IDirect3DDevice9* device = LightDevice();
    D3DCAPS9 caps{};
    // Without a device, or when the caps query fails, the count is 0 and the slot loops do
    // nothing. A device reporting 32 active lights is held to 16.
    const uint32_t count =
        device && device->GetDeviceCaps(&caps) == D3D_OK ? std::min<uint32_t>(caps.MaxActiveLights, kMaxDeviceLights)
                                                         : 0;
    // The marks only ever grow here, so an index below the returned count is always valid in
    // m_slots.
    if (m_slots.GetCount() < count)
        m_slots.SetSize(count);
    return count;
}

void ZP_LIGHT_MANAGER::Clear()
{
    HandleList::Clear();
    if (IDirect3DDevice9* device = LightDevice())
        for (uint32_t slot = 0, count = GetDeviceLightCount(); slot < count; ++slot)
            device->LightEnable(slot, FALSE);
}

void ZP_LIGHT_MANAGER::DisableDeviceLights()
{
    IDirect3DDevice9* device = LightDevice();
    const uint32_t count = GetDeviceLightCount();
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        if (device)
            device->LightEnable(slot, FALSE);
        // The mark is cleared along with the device state because SelectLights enables a slot only
        // when its mark is 0.
        m_slots[slot] = 0;
    }
}

ZPLight* ZP_LIGHT_MANAGER::CreateLight(ZP_GEOMETRY* owner)
{
    if (!LightDevice())
        return nullptr;
    return new (std::nothrow) ZPLight(owner);
}

void ZP_LIGHT_MANAGER::ProcessLights()
{
    ForEachLight(*this, [](const ZPUID&, ZPLight& light) {
        light.Process();
        return true;
    });
}

// Returns the first light that is neither hidden nor excluded. If there is none, the first light
// in the list serves even though it is hidden or excluded, so null means the list holds no light.
ZPLight* ZP_LIGHT_MANAGER::GetMainLight()
{
    ZPLight* first = nullptr;
    ZPLight* main = nullptr;
    ForEachLight(*this, [&](const ZPUID&, ZPLight& light) {
        if (!first)
            first = &light;
        if ((light.dwflags & kLightHidden) || light.excluded)
            return true;
        main = &light;
        return false;
    });
    return main ? main : first;
}

ZPLight* ZP_LIGHT_MANAGER::FindLight(const char* lightName)
{
    // A null name is replaced so that strcmp never receives a null pointer.
    const char* wanted = lightName ? lightName : "";
    ZPLight* found = nullptr;
    ForEachLight(*this, [&](const ZPUID&, ZPLight& light) {
        if (light.excluded || std::strcmp(light.name.GetText(), wanted) != 0)
            return true;
        found = &light;
        return false;
    });
    return found;
}

void ZP_LIGHT_MANAGER::CollectNearestLights(CDynamicArray<ZPUID>& out, const ZPUID& /*caller*/,
                                            const Vector3& position, int32_t maximum)
{
    struct Entry
    {
        ZPUID id;
        float distance;
    };
    std::vector<Entry> table;
    ForEachLight(*this, [&](const ZPUID& id, ZPLight& light) {
        const Vector3 d = light.position - position;
        table.push_back(Entry{id, std::sqrt(Vec3Dot(d, d))});
        return true;
    });
    // This exchange order (not a stable sort) decides among equal distances,
    // as the lights' users expect it.
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = 0; j < table.size(); ++j)
            if (table[j].distance > table[i].distance)
                std::swap(table[i], table[j]);
    // The table now runs from nearest to farthest. Equal distances may change places: A at 2, B at
    // 2 and C at 1 come out as C, B, A, because C is exchanged with A. A maximum of zero or less
    // selects nothing. The ids are appended, so what out already held stays in front.
    const size_t count = maximum > 0 ? std::min(table.size(), size_t(maximum)) : 0;
    for (size_t i = 0; i < count; ++i)
        out.Add(table[i].id);
}

// The index in ids is also the device slot, so a hidden light leaves its slot dark instead of
// moving later lights down. A null list changes nothing, while an empty one switches off the slots
// marked as on.
void ZP_LIGHT_MANAGER::SelectLights(const CDynamicArray<ZPUID>* ids, bool black)
{
    if (!ids)
        return;
    IDirect3DDevice9* device = LightDevice();
    const uint32_t count = GetDeviceLightCount();
    for (uint32_t i = 0; i < ids->GetCount(); ++i)
    {
        const ZPUID& id = (*ids)[i];
        auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id));
        if (!light || (light->dwflags & kLightHidden))
        {
            if (device)
                device->LightEnable(i, FALSE);
            if (i < m_slots.GetCount())
                m_slots[i] = 0;
            continue;
        }
        if (i >= count)
            continue;
        const int32_t type = int32_t(light->light.Type);
        if (type < ZPLIGHT_POINT || type > ZPLIGHT_DIRECTIONAL)
            continue;
        D3DLIGHT9 record{};
        // Direct3D numbers point, spot and directional lights 1, 2 and 3, so a spot light stored
        // as 1 is sent as 2.
        record.Type = D3DLIGHTTYPE(type + 1);
        // When black is set the colours stay zero, but the slot is still filled and enabled.
        // Intensity scales only this temporary record, so the light's own colours survive repeated
        // calls.
        if (!black)
        {
            const float k = light->intensity;
            const D3DCOLORVALUE& d = light->light.Diffuse;
            const D3DCOLORVALUE& s = light->light.Specular;
            record.Diffuse = {d.r * k, d.g * k, d.b * k, d.a * k};
            record.Specular = {s.r * k, s.g * k, s.b * k, s.a * k};
        }
        const Vector3 direction = light->GetDirection();
        light->light.Direction = {direction.x, direction.y, direction.z};
        record.Direction = light->light.Direction;
        // The place comes from the translation row of the world matrix, not from the position
        // member.
        const Vector3 at = light->worldMatrix.GetRow(3);
        record.Position = {at.x, at.y, at.z};
        record.Range = light->light.Range;
        record.Falloff = light->light.Falloff;
        record.Attenuation0 = light->light.Attenuation0;
        record.Attenuation1 = light->light.Attenuation1;
        record.Attenuation2 = light->light.Attenuation2;
        record.Theta = light->light.Theta;
        record.Phi = light->light.Phi;
        if (device)
            device->SetLight(i, &record);
        // LightEnable is called only when the slot goes from off to on; a slot already lit just
        // receives its new record.
        if (m_slots[i] == 0)
        {
            if (device)
                device->LightEnable(i, TRUE);
            m_slots[i] = 1;
        }
    }
    // Slots beyond the list may still be lit from an earlier, longer selection. With 2 ids and 8
    // slots, slots 2 to 7 are checked here.
    for (uint32_t slot = ids->GetCount(); slot < count; ++slot)
        if (m_slots[slot] == 1)
        {
            if (device)
                device->LightEnable(slot, FALSE);
            m_slots[slot] = 0;
        }
}

uint32_t ZP_LIGHT_MANAGER::ComputeLightColor(const Vector3& point, const Vector3& normal)
{
    // Channels are summed as red, green, blue, alpha. A new light with default values at distance
    // 10 gives k = 1 / (0.2 * 10) = 0.5, so each colour channel gets 0.1 + 1 * 0.5 = 0.6, or 153
    // as a byte.
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ForEachLight(*this, [&](const ZPUID&, ZPLight& light) {
        const D3DLIGHT9& l = light.light;
        float k = 0.0f;
        if (l.Type == D3DLIGHTTYPE(ZPLIGHT_DIRECTIONAL))
        {
            // The direction points away from the light, so the dot product is negated to make
            // surfaces facing the light positive; those turned away clamp to 0.
            k = std::clamp(-Vec3Dot(normal, light.GetDirection()), 0.0f, 1.0f);
        }
        else if (l.Type == D3DLIGHTTYPE(ZPLIGHT_POINT))
        {
            const Vector3 delta = light.position - point;
            const float d = std::sqrt(Vec3Dot(delta, delta));
            if (d < l.Range)
                k = std::clamp(1.0f / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d), 0.0f, 1.0f);
        }
        // A light whose k stayed 0, such as a point light out of range, still adds its ambient
        // part.
        const float diffuse[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        const float ambient[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        for (int c = 0; c < 4; ++c)
            sum[c] += std::min(ambient[c] + diffuse[c] * k, 1.0f);
        return true;
    });
    auto channel = [&](int c) {
        const float value = std::min(sum[c], 1.0f) * 255.0f;
        // No lower limit on the sum (a negative ambient wraps as the byte of
        // its whole part); a sum beyond any whole number gives 0.
        return value > -2147483520.0f ? uint32_t(int32_t(value)) & 0xFFu : 0u;
    };
    // Packed with alpha in the top byte, then red, green and blue.
    return channel(3) << 24 | channel(0) << 16 | channel(1) << 8 | channel(2);
}

void ZP_LIGHT_MANAGER::SetLightsIntensity(float x)
{
    ForEachLight(*this, [x](const ZPUID&, ZPLight& light) {
        light.intensity = x;
        return true;
    });
    // The intensities are already stored at this point; only the ambient render state needs the
    // graphics service.
    if (!g_graphics)
        return;
    GLOBALSETTINGS params;
    g_graphics->GetRenderParams(params);
    const uint32_t ambient = params.ambientColor;
    // Each channel saturates: a light brighter than 1 must not wrap round to
    // a dark ambient.
    auto scaled = [x](uint32_t colour, int shift) {
        // With x at 1.5, a channel of 128 becomes 192, while 200 would become 300 and is held at
        // 255.
        const float value = std::trunc(float((colour >> shift) & 0xFFu) * x);
        return uint32_t(value <= 0.0f ? 0.0f : value >= 255.0f ? 255.0f : value);
    };
    const uint32_t value = 0xFF000000u | scaled(ambient, 16) << 16 | scaled(ambient, 8) << 8 | scaled(ambient, 0);
    g_graphics->SetRenderState(139, value);
}
