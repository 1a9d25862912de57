// Reads any input as a map-object profile, as the map-object database does,
// and reads an inline reward from its action block. The action class is never
// empty unless the input named an empty one, and the block text lies inside
// the input. "main.mobj" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_mapobject_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.mobj", data, size);
    gmMRVEffectManager effects;
    gmMRVMapObjectDatabase db;
    db.SetEffects(&effects);
    ZP_PARSER parser(true);
    gmMRVMapObjectDatabase::RegisterKeywords(parser);
    if (!gmMRVMapObjectDatabase::ReadProfiles("main.mobj", db, parser) || db.GetCount() != 1)
        std::abort();
    const MRVMAPOBJECTPROFILE& profile = *db.GetProfile(0);
    if (std::strlen(profile.action_class_desc.GetText()) > size)
        std::abort();
    if (profile.heap_resource < -1 || profile.heap_resource > 7)
        std::abort();
    MRVREWARD reward;
    ParseInlineReward(profile.action_class_desc.GetText(), reward);
    db.Find(profile.id.GetText());
    return 0;
}

} // namespace fuzz_mapobject_reader

ZP_FUZZ_TARGET(fuzz_mapobject_reader)
