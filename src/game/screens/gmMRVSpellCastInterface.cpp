// The spell book, learning and casting screen ("SpellCastInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SPELL_CAST_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SPELL_CAST_INTERFACE s_spellCastInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_spellCastInterfaceScreenName(s_spellCastInterfaceScreen, "SpellCastInterface");

} // namespace
