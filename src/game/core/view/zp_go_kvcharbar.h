#pragma once
// ZPGoKVCharBar: the small overlay an arena unit shows over its ground
// position: a life bar tinted by side, arrows for active buffs and debuffs,
// a stance icon and, on request, the unit's name and class. A unit in arena
// mode makes it under the name "bar" and hands it its uid; the bar reads the
// unit and the game core each frame and never changes them.

#include "game/units/zp_unit_bar.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GENERAL_TEXTURE;
class MRVUNIT;
class ZP_GEOMETRY;

// What the bar shows beside the life bar.
enum class CharBarStance : int32_t
{
    None,
    Run,
    Defence,
    Wait,
};

const char* GetCharBarStanceName(CharBarStance stance);

// One picture of the overlay: where each part goes on the screen and with
// which colour, worked out from the unit and the core before anything is
// drawn.
struct CharBarLayout
{
    bool own = false;
    uint32_t colour = 0;
    // left, top, right, bottom
    int32_t bar[4] = {};
    int32_t life[4] = {};
    float lifeU = 0.0f;
    bool showBuff = false;
    bool showDebuff = false;
    int32_t buff[4] = {};
    int32_t debuff[4] = {};
    CharBarStance stance = CharBarStance::None;
    int32_t stanceRect[4] = {};
    bool showText = false;
    CString text;
    int32_t textAt[2] = {};
};

class ZPGoKVCharBar : public PlainSceneObject, public UnitBar
{
public:
    explicit ZPGoKVCharBar(ZP_GEOMETRY* owner);
    ~ZPGoKVCharBar() override;

    const char* GetClassName() override { return "ZPGoKVCharBar"; }
    void Process() override;
    void Render() override;
    // Drawn in screen space wherever the camera looks.
    bool IsInFrustum(const Frustum&) override { return true; }

    // Stores the uid; whether it still names a live object.
    bool SetUnitUid(const ZPUID& unit) override;
    const ZPUID& GetUnitUid() const { return m_unit; }
    // The update of one frame of dt seconds (Process takes the kernel's).
    void Step(float dt);
    // The picture for the unit projected at screen pixel (x, y); false when
    // nothing is drawn (hidden mode, suppressed bars, no unit).
    bool Layout(int32_t x, int32_t y, CharBarLayout& out);
    // The fading amount the picture uses (0 full strength, 1 invisible).
    float GetFadeAmount() const;

    // The three marks of the last update.
    bool markBuff = false;
    bool markDebuff = false;
    bool markRun = false;
    uint32_t barWidth = 96;
    uint32_t barHeight = 14;
    float deadTime = 0.0f;
    float deadFadeTime = 3.0f;
    float baseFade = 0.8f;
    float currentFade = 0.8f;
    float fadeSpeed = 4.0f;
    int32_t showClass = 0;

private:
    void ReadTunables();
    void WriteTunables() const;
    MRVUNIT* Unit() const;

    ZPUID m_unit;
    int32_t m_technique = -1;
    // Own life and empty, enemy life and empty, buff, debuff, defence, wait,
    // run.
    GENERAL_TEXTURE* m_textures[9] = {};
};
