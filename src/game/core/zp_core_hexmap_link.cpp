#include "game/core/zp_core_hexmap_link.h"

#include "game/core/zp_game_core_standin.h"
#include "hexmap/zp_hexmap_hooks.h"

namespace {

// Answers as a game at morning that hears nothing while no core exists.
class CoreHexmapLink final : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->timeOfDay : 0;
    }
    void Notify(const char* name) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->OnNotify(name);
    }
};

} // namespace

HexmapGame& GameCoreHexmapLink()
{
    static CoreHexmapLink s_link;
    return s_link;
}
