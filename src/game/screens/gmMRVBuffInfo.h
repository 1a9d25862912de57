#pragma once
// The effect tooltip ("BuffInfo"): an effect's name, picture, description,
// duration or time left and element beside the mouse while a button is
// held; an effect of a skill opens the skill's tooltip below it.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

struct MRVEFFECT;
class MRVUNIT;

// The three texts of the tooltip's blocks; an empty one is hidden.
struct EffectInfoTexts
{
    CString name;
    CString description;
    CString duration;
    CString element;
};
EffectInfoTexts BuildEffectInfoTexts(const MRVEFFECT& effect, const MRVUNIT* unit, int32_t timeLeft,
                                     bool hasTimeLeft);

class GMMRV_BUFF_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_BUFF_INFO_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    // "p" the effect, "u" the time left, "n" the unit; 1 when shown.
    int32_t OnMessage(MESSAGE& message) override;

    // False (and the screen closed) without an effect.
    bool ShowEffect(const MRVEFFECT* effect, const MRVUNIT* unit, int32_t timeLeft, bool hasTimeLeft);

    CDynamicArray<ZPUID> windows;
};
