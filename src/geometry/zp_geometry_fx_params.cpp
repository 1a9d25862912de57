// The values an FX hands to the effect objects it plays: the source and
// target points, the movie and the two objects, by parameter id.
#include "geometry/zp_geometry.h"

namespace {

template <class List>
auto* FindFxParameter(List& list, uint32_t id)
{
    for (auto& entry : list)
        if (entry.id == id)
            return &entry;
    return static_cast<decltype(&list[0])>(nullptr);
}

} // namespace

void ZP_GEOMETRY::SetFxParameter(uint32_t id, const Vector3& point)
{
    FxParameter* entry = FindFxParameter(fxParameters, id);
    if (!entry)
        entry = &fxParameters.emplace_back();
    *entry = FxParameter{id, false, point, ZPUID()};
}

void ZP_GEOMETRY::SetFxParameter(uint32_t id, const ZPUID& object)
{
    FxParameter* entry = FindFxParameter(fxParameters, id);
    if (!entry)
        entry = &fxParameters.emplace_back();
    *entry = FxParameter{id, true, Vector3(), object};
}

bool ZP_GEOMETRY::GetFxParameter(uint32_t id, Vector3& out) const
{
    const FxParameter* entry = FindFxParameter(fxParameters, id);
    if (!entry || entry->isObject)
        return false;
    out = entry->point;
    return true;
}

bool ZP_GEOMETRY::GetFxParameter(uint32_t id, ZPUID& out) const
{
    const FxParameter* entry = FindFxParameter(fxParameters, id);
    if (!entry || !entry->isObject)
        return false;
    out = entry->object;
    return true;
}
