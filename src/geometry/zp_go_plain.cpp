/*
 * Gives simple scene objects their scene entry, block reading and writing, a bones link and a ray
 * search over children. The link is made in two steps: ReadOwnKey stores the saved ids and empties
 * the live uid, then ResolveLinks swaps them for the uid found in the link records. Setting the
 * bones directly cancels a link still waiting, so a later resolve cannot overwrite it.
 */
#include "geometry/zp_go_plain.h"

#include "geometry/zp_geometry.h"
#include "script/zp_parser.h"

PlainSceneObject::PlainSceneObject(ZP_GEOMETRY* owner, const char* blockClass)
    : m_owner(owner), m_blockClass(blockClass ? blockClass : "")
{
}

void PlainSceneObject::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, -1);
}

void PlainSceneObject::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 0);
}

void PlainSceneObject::SetBonesUid(const ZPUID& bones)
{
    m_bones = bones;
    m_hasSaved = false;
}

bool PlainSceneObject::GetBonesUid(ZPUID& out)
{
    // Fails when the uid no longer leads to an object, leaving out untouched.
    if (!FromUid(m_bones))
        return false;
    out = m_bones;
    return true;
}

void PlainSceneObject::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    if (!m_hasSaved)
        return;
    const GoLinkRecord* record = FindLinkRecord(links, m_savedObject, m_savedSerial);
    // An id without a record ends as an empty uid and is not tried again.
    m_bones = record ? record->object : ZPUID();
    m_hasSaved = false;
}

bool PlainSceneObject::ReadOwnKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    if (token != GOKEY_BONESUID)
        return false;
    auto& self = static_cast<PlainSceneObject&>(object);
    self.m_savedSerial = uint32_t(parser.GetInt());
    self.m_savedObject = uint32_t(parser.GetInt());
    self.m_hasSaved = true;
    self.m_bones = ZPUID();
    return true;
}

bool PlainSceneObject::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                      ZPSceneReader* reader)
{
    return ReadBlock(newUid, parser, links, reader, true, &PlainSceneObject::ReadOwnKey);
}

bool PlainSceneObject::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    return WriteBlock(GetClassName(), buffer, length, writer, true);
}

float PlainSceneObject::NearestChildHit(ZPUID* out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    float best = -1.0f;
    for (const ZPUID& id : children)
    {
        ZPIGObject* child = FromUid(id);
        if (!child)
            continue;
        Vector3 point;
        ZPUID picked = id;
        const float d = out ? child->PickByRay(picked, start, end, &point) : child->RayHitDistance(start, end, &point);
        // Zero counts as a hit and negative as a miss. Distances -1, 5, 3 give 3; on a tie the
        // earlier child stays.
        if (d >= 0.0f && (best < 0.0f || d < best))
        {
            best = d;
            if (out)
                *out = picked;
            if (hit)
                *hit = point;
        }
    }
    return best;
}
