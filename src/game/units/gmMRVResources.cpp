/*
 * Holds the constant table of a side's resources and the lookups over it. The resource id is the
 * row index, so going from id to row is a bounds check and an array read, while going from name to
 * id scans the rows. The plain C-string lookup wraps its text in a slice and runs the same scan.
 */
#include "game/units/gmMRVResources.h"

#include <cstring>

namespace {

// Rows must stay in the order of MRV_RESOURCE_ID; a swapped pair would give both ids the wrong
// name and icons. The mira row has null icons, so callers must check them.
constexpr MRVRESOURCEINFO kResources[MRV_RESOURCE_COUNT] = {
    {"gold", "", "tips_gold", "Resources\\Interface\\Icons\\resources\\icon_resource_gold.t",
     "Resources\\Interface\\signs\\sign_resource_gold.t"},
    {"stone", "", "tips_stone", "Resources\\Interface\\Icons\\resources\\icon_resource_stone.t",
     "Resources\\Interface\\signs\\sign_resource_stone.t"},
    {"mira", "", "tips_mira", nullptr, nullptr},
    {"life_mana", "life mana", "tips_mlife", "Resources\\Interface\\Icons\\resources\\icon_resource_mlife.t",
     "Resources\\Interface\\signs\\sign_resource_manalife.t"},
    {"infernal_mana", "infernal mana", "tips_mfire", "Resources\\Interface\\Icons\\resources\\icon_resource_mfire.t",
     "Resources\\Interface\\signs\\sign_resource_manahell.t"},
    {"grove_mana", "grove mana", "tips_mearth", "Resources\\Interface\\Icons\\resources\\icon_resource_mearth.t",
     "Resources\\Interface\\signs\\sign_resource_manaearth.t"},
    {"runstone_mana", "runstone mana", "tips_mrune", "Resources\\Interface\\Icons\\resources\\icon_resource_mrunes.t",
     "Resources\\Interface\\signs\\sign_resource_managnom.t"},
    {"death_mana", "death mana", "tips_mdeath", "Resources\\Interface\\Icons\\resources\\icon_resource_mdeath.t",
     "Resources\\Interface\\signs\\sign_resource_manaundead.t"},
};

} // namespace

const MRVRESOURCEINFO* GetResourceInfo(int32_t id)
{
    return id >= 0 && id < MRV_RESOURCE_COUNT ? &kResources[id] : nullptr;
}

const char* GetResourceName(int32_t id) { return id >= 0 && id < MRV_RESOURCE_COUNT ? kResources[id].name : nullptr; }

int32_t GetResourceId(TextSlice word)
{
    for (int32_t i = 0; i < MRV_RESOURCE_COUNT; ++i)
        if (word.EqualNoCase(kResources[i].name) || word.EqualNoCase(kResources[i].displayName))
            return i;
    return -1;
}

int32_t GetResourceIdByName(const char* name)
{
    // strlen must not get null, so a null name becomes a zero-length slice.
    TextSlice word{name ? name : "", uint32_t(name ? std::strlen(name) : 0)};
    return GetResourceId(word);
}
