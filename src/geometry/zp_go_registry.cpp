// The list of scene-object class registrars and creation by class name.

#include "Headers/zp_igobject.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"

#include <cstring>

ZPGoClassRegistrar*& GoClassListHead()
{
    // Built on first use: registrars run before main in any order.
    static ZPGoClassRegistrar* s_head = nullptr;
    return s_head;
}

ZPGoClassRegistrar::ZPGoClassRegistrar(ZPGoClassRegistrar** listHead)
{
    if (listHead)
    {
        next = *listHead;
        *listHead = this;
    }
}

void ZPGoClassRegistrar::Announce()
{
    const char* className = GetClassName();
    id = className ? ElfHash(className) : 0;
    // During static initialisation there is no scene yet.
    if (className && g_sceneGraph)
        g_sceneGraph->GetKeywordId(className, className);
}

bool MergeRegistrarList(ZPGoClassRegistrar* chain)
{
    if (!chain)
        return false;
    // A chain merged a second time would close the list into a loop.
    for (ZPGoClassRegistrar* r = GoClassListHead(); r; r = r->GetNext())
        if (r == chain)
        {
            LogError("ERROR: %s, %d", "zp_geometry", __LINE__);
            return false;
        }
    ZPGoClassRegistrar* last = chain;
    // A chain that loops back on itself is cut at the repeat rather than
    // walked forever.
    for (ZPGoClassRegistrar* r = chain; r; r = r->GetNext())
    {
        const char* className = r->GetClassName();
        r->SetId(className ? ElfHash(className) : 0);
        if (className && g_sceneGraph)
            g_sceneGraph->GetKeywordId(className, className);
        last = r;
        if (r->GetNext() == chain)
            break;
    }
    last->SetNext(GoClassListHead());
    GoClassListHead() = chain;
    return true;
}

ZPIGObject* CreateGameObjectByName(ZP_GEOMETRY* owner, const char* className)
{
    if (!className)
        return nullptr;
    uint32_t hash = ElfHash(className);
    for (ZPGoClassRegistrar* r = GoClassListHead(); r; r = r->GetNext())
    {
        if (r->GetId() != hash)
            continue;
        const char* name = r->GetClassName();
        if (!name || std::strcmp(name, className) != 0)
            continue;
        ZPIGObject* object = r->Create(owner);
        if (!object)
            LogError("ERROR: %s, %d", "zp_geometry", 4964);
        return object;
    }
    return nullptr;
}
