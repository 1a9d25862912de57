// The registered kinds of map objects. A kind without behaviour of its own
// is the common class carrying its kind number; a kind that gains its own
// class registers it in its own source and its line here goes.

#include "game/scene/gmMRVActionClass.h"

namespace {

template <int32_t Kind>
GMMRVActionClass* CreateCommonKind()
{
    return new GMMRVActionClass(Kind);
}

#define ZP_COMMON_ACTION_KIND(record, kindNumber, name)                                                       \
    const char* record##TypeName() { return name; }                                                           \
    const ActionClassRegistrar::Functions record##Functions = {&CreateCommonKind<kindNumber>, &record##TypeName}; \
    ActionClassRegistrar record(record##Functions)

ZP_COMMON_ACTION_KIND(s_dungeonKind, MRV_ACTION_KIND_DUNGEON, "dungeon");
ZP_COMMON_ACTION_KIND(s_respKind, MRV_ACTION_KIND_RESP, "resp");
ZP_COMMON_ACTION_KIND(s_magiczoneKind, MRV_ACTION_KIND_MAGICZONE, "magiczone");
ZP_COMMON_ACTION_KIND(s_questKind, MRV_ACTION_KIND_QUEST, "quest");

#undef ZP_COMMON_ACTION_KIND

} // namespace
