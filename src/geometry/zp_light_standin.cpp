// The light manager stand-in and the ZPLight class.

#include "geometry/zp_light_standin.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Registers the ZPLight scene class, then implements it and the list that manages lights. A
// light's colours come from its script block into a Direct3D light record, while its direction
// comes from its world matrix or an override and is copied into that record. The manager stores
// ids, not pointers, so each walk resolves them again and skips those whose object is gone. From
// that list it feeds device slot 0, scales the ambient colour, picks lights by order or distance
// and sums a lit colour on the processor.
ZP_GO_REGISTER_CLASS(ZPLight, "ZPLight");

namespace {

// Keyword ids of the light's own lines, given by the scene reader.
int32_t s_diffuseKey = -1;
// These stay -1 until ReadFromScript gets a reader. All lights share them, so a read without a
// reader uses the ids left by the last one.
int32_t s_specularKey = -1;
int32_t s_ambientKey = -1;

// Reads r, g, b, a in that order. The token taken between two numbers is the comma WriteToScript
// puts there; it is dropped unchecked.
void ReadColour(ZP_PARSER& parser, D3DCOLORVALUE& out)
{
    float v[4];
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            parser.GetToken();
        v[i] = parser.GetFloat();
    }
    out = {v[0], v[1], v[2], v[3]};
}

// Takes the byte at shift, scales it and clamps before the cast, because converting an
// out-of-range float to uint8_t is undefined. 128 times 1.5 gives 192; 128 times 2 is 256 and is
// held at 255.
uint8_t ScaledByte(uint32_t colour, int shift, float factor)
{
    const float value = float((colour >> shift) & 0xFFu) * factor;
    return uint8_t(value <= 0.0f ? 0.0f : value >= 255.0f ? 255.0f : value);
}

} // namespace

ZPLight::ZPLight(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPLight")
{
    uid.kind = 4;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // Equals the third row of an identity matrix, so the record agrees with GetDirection for an
    // unrotated light.
    light.Direction = {0.0f, 0.0f, 1.0f};
}

Vector3 ZPLight::GetDirection()
{
    // An override wins over the matrix, and nothing here clears it again, so later turns of the
    // object no longer steer the light. Normalizing removes any scale held in the matrix row.
    return Vec3Normalized(m_hasDirection ? m_direction : worldMatrix.GetRow(2));
}

void ZPLight::SetDirectionOverride(const Vector3& direction)
{
    m_direction = direction;
    m_hasDirection = true;
    // Goes through GetDirection so that the record gets a unit vector: (0, -2, 0) is stored as
    // given but reaches the record as (0, -1, 0).
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

// The callback ReadBlock is given for the light's lines. The cast is unchecked, so the object must
// be a ZPLight; words other than the three colours go on to ReadOwnKey.
bool ZPLight::ReadLightKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPLight&>(object);
    if (token == s_diffuseKey)
        ReadColour(parser, self.light.Diffuse);
    else if (token == s_specularKey)
        ReadColour(parser, self.light.Specular);
    else if (token == s_ambientKey)
        ReadColour(parser, self.light.Ambient);
    else
        return ReadOwnKey(object, token, parser);
    return true;
}

bool ZPLight::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    // The scene's parser learns the light's own words before its block.
    if (reader)
    {
        // The rows hold references to the file's key variables, so assigning key.id below updates
        // what ReadLightKey compares with.
        const struct
        {
            int32_t& id;
            const char* word;
            const char* tokenName;
        } keys[] = {{s_diffuseKey, "diffuse", "LIGHT_DIFFUSE"},
                    {s_specularKey, "specular", "LIGHT_SPECULAR"},
                    {s_ambientKey, "ambient", "LIGHT_AMBIENT"}};
        for (const auto& key : keys)
        {
            key.id = reader->GetKeywordId(key.word, key.tokenName);
            parser.AddKeyword(key.id, key.word, key.tokenName);
        }
    }
    const bool read = ReadBlock(newUid, parser, links, reader, true, &ZPLight::ReadLightKey);
    // Done after the block, which may have changed the matrix, and whether or not the read
    // succeeded.
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
    return read;
}

bool ZPLight::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Leaving out an unsaved light counts as success, so the caller does not take it for a write
    // error.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"%s\" \"%s\" \n{", GetClassName(), name.GetText());
    ZPIGObject::WriteToScript(buffer, length, writer);
    WriteSharedLines(buffer, length);
    const struct
    {
        const char* word;
        const D3DCOLORVALUE& c;
    } lines[] = {{"diffuse", light.Diffuse}, {"specular", light.Specular}, {"ambient", light.Ambient}};
    // Words and commas must match the keywords ReadFromScript registers and the separators
    // ReadColour skips, or saved scenes won't read back.
    for (const auto& line : lines)
        WriteLine(buffer, length, "\t%s %f,%f,%f,%f", line.word, double(line.c.r), double(line.c.g),
                  double(line.c.b), double(line.c.a));
    // Children go before the closing brace, so they are nested in this light's block.
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

void ZPLight::Process()
{
    ++processCount;
    PlainSceneObject::Process();
}

// ---------------------------------------------------------------------------
// The manager

void ZP_LIGHT_MANAGER::Process()
{
    ZPLight* main = GetMainLight();
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    // Slot 0 keeps its earlier state on this path; DisableDeviceLights is what clears it.
    if (!main || !device)
        return;
    // Refreshed on each call because the light's matrix may have turned since the record was last
    // filled.
    const Vector3 d = main->GetDirection();
    main->light.Direction = {d.x, d.y, d.z};
    device->SetLight(0, &main->light);
    device->LightEnable(0, TRUE);
}

void ZP_LIGHT_MANAGER::ProcessLights()
{
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
        if (ZPIGObject* light = ZPIGObject::FromUid(id))
            light->Process();
}

// List order decides: the first id that resolves to a ZPLight wins, hidden or not.
ZPLight* ZP_LIGHT_MANAGER::GetMainLight()
{
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            if (auto* light = dynamic_cast<ZPLight*>(object))
                return light;
    return nullptr;
}

// Ignores case and returns the first match when names repeat; a null name matches nothing.
ZPLight* ZP_LIGHT_MANAGER::FindLight(const char* lightName)
{
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
            if (lightName && light->name.EqualNoCase(lightName))
                return light;
    return nullptr;
}

void ZP_LIGHT_MANAGER::SetLightScale(float factor)
{
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id)))
            light->scale = factor;
    if (!g_graphics)
        return;
    // Starts from the render parameters' ambient rather than an earlier result. With 0x00406080
    // and factor 0.5 the state becomes 0xFF203040; alpha is forced to 255.
    const uint32_t ambient = g_graphics->GetRenderParamsRef().ambientColor;
    const uint32_t value = 0xFF000000u | uint32_t(ScaledByte(ambient, 16, factor)) << 16 |
                           uint32_t(ScaledByte(ambient, 8, factor)) << 8 | ScaledByte(ambient, 0, factor);
    g_graphics->SetRenderState(139, value);
}

void ZP_LIGHT_MANAGER::SelectLights(ZPIGObject* /*object*/, ZPUID out[3])
{
    // Cleared first so that entries beyond the lights found hold a default id. The object plays no
    // part in the choice.
    for (int i = 0; i < 3; ++i)
        out[i] = ZPUID();
    int count = 0;
    ZPUID id;
    for (bool more = First(id); more && count < 3; more = Next(id))
        if (ZPIGObject::FromUid(id))
            out[count++] = id;
}

void ZP_LIGHT_MANAGER::DisableDeviceLights()
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device)
        return;
    // Every slot the device offers (at most 16), not only the main light's:
    // a reset must not bring back a light another draw switched on.
    D3DCAPS9 caps{};
    // If the caps query fails the count is 0 and no slot is touched. A device offering 8 lights
    // gets slots 0 to 7 switched off.
    const DWORD count = device->GetDeviceCaps(&caps) == D3D_OK ? std::min<DWORD>(caps.MaxActiveLights, 16) : 0;
    for (DWORD slot = 0; slot < count; ++slot)
        device->LightEnable(slot, FALSE);
}

void ZP_LIGHT_MANAGER::CollectNearestLights(CDynamicArray<ZPUID>& out, const Vector3& position, int32_t maximum)
{
    struct Entry
    {
        ZPUID id;
        float distance;
    };
    std::vector<Entry> table;
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
        if (ZPIGObject* light = ZPIGObject::FromUid(id))
        {
            Vector3 at;
            light->GetPosition(at);
            const Vector3 d = at - position;
            table.push_back(Entry{id, std::sqrt(Vec3Dot(d, d))});
        }
    // This exchange order decides among equal distances, as the lights'
    // users expect it.
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = 0; j < table.size(); ++j)
            if (table[j].distance > table[i].distance)
                std::swap(table[i], table[j]);
    // The table is now ascending: distances 5, 2, 9 pass through 9, 2, 5 and 2, 9, 5 to end as 2,
    // 5, 9. Testing maximum first keeps a negative value from becoming a huge size_t.
    const size_t count = maximum > 0 ? std::min(table.size(), size_t(maximum)) : 0;
    for (size_t i = 0; i < count; ++i)
        out.Add(table[i].id);
}

uint32_t ZP_LIGHT_MANAGER::ComputeLightColor(const Vector3& point, const Vector3& normal)
{
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ZPUID id;
    for (bool more = First(id); more; more = Next(id))
    {
        auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id));
        if (!light)
            continue;
        const D3DLIGHT9& l = light->light;
        // Stays 0 for types other than directional and point, which then add only their ambient.
        float k = 0.0f;
        if (l.Type == D3DLIGHT_DIRECTIONAL)
        {
            // The direction points away from the light, hence the minus: normal (0, 1, 0) under
            // direction (0, -1, 0) gives 1, and a surface turned away gives 0.
            k = std::clamp(-Vec3Dot(normal, light->GetDirection()), 0.0f, 1.0f);
        }
        else if (l.Type == D3DLIGHT_POINT)
        {
            Vector3 at;
            light->GetPosition(at);
            const Vector3 delta = at - point;
            const float d = std::sqrt(Vec3Dot(delta, delta));
            const float attenuation = l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d;
            // The normal is not used for point lights. Attenuation 1 + 0.5 * d at distance 2 is 2,
            // so k is 0.5; at the range or beyond it is 0. The test for a positive value also
            // prevents a division by zero.
            k = d < l.Range && attenuation > 0.0f ? std::clamp(1.0f / attenuation, 0.0f, 1.0f) : 0.0f;
        }
        const float diffuse[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        const float ambient[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        // Each light is capped before summing and the sum again below: two lights of 0.75 make
        // 1.5, which ends as 255.
        for (int c = 0; c < 4; ++c)
            sum[c] += std::min(ambient[c] + diffuse[c] * k, 1.0f);
    }
    // The fraction is cut off, so 0.5 becomes 127.
    auto channel = [&](int c) { return uint32_t(int32_t(std::min(sum[c], 1.0f) * 255.0f)) & 0xFFu; };
    return channel(3) << 24 | channel(0) << 16 | channel(1) << 8 | channel(2);
}
