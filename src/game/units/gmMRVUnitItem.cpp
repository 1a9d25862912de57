/*
 * Ties an item's lifetime to the object registry: construction, copying included, registers it
 * when a registry exists, destruction removes it, and holders keep ids that FromId turns back into
 * items.
 */
#include "game/units/gmMRVUnitItem.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

MRVUNITITEM::MRVUNITITEM()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
}

MRVUNITITEM::MRVUNITITEM(const MRVUNITITEM& other)
    : wear(other.wear), name(other.name), count(other.count), profile(other.profile),
      reserved{other.reserved[0], other.reserved[1]}
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
}

MRVUNITITEM::~MRVUNITITEM()
{
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
}

MRVUNITITEM* MRVUNITITEM::FromId(const ZPUID& itemId)
{
    if (itemId.IsNull() || itemId.kind != 0)
        return nullptr;
    // The cast is unchecked, so objects registered under kind 0 must be items.
    return static_cast<MRVUNITITEM*>(itemId.GetObject());
}
