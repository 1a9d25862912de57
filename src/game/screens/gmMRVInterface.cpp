// The screen base: the global list and the name.

#include "game/screens/gmMRVInterface.h"

#include "kernel/zp_hash.h"

namespace {
GMMRV_INTERFACE* s_firstScreen = nullptr;
} // namespace

GMMRV_INTERFACE::GMMRV_INTERFACE() : next(s_firstScreen)
{
    s_firstScreen = this;
}

GMMRV_INTERFACE::~GMMRV_INTERFACE()
{
    GMMRV_INTERFACE** link = &s_firstScreen;
    while (*link && *link != this)
        link = &(*link)->next;
    if (*link)
        *link = next;
}

void GMMRV_INTERFACE::SetName(const char* text)
{
    name = text ? text : "";
    nameHash = ElfHashNoCase(name.GetText());
}

GMMRV_INTERFACE* GMMRV_INTERFACE::GetFirst()
{
    return s_firstScreen;
}

void GMMRV_INTERFACE::SetFirst(GMMRV_INTERFACE* first)
{
    s_firstScreen = first;
}
