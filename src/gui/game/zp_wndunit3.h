#pragma once
// The unit portrait ("uniticon3"): a unit's picture in the normal, small or
// hex-node layout with its race background, damage overlay, hit-point line,
// dead sign, action panel, frame, movement bar, numbers, signs, selection
// glow and buff markers; clicks reach the game's screens through the
// registered game (zp_widget_game.h).

#include "gui/zp_wndstd.h"
#include "kernel/zp_uid.h"

class MRVUNIT;
class ZP_FONTX;

class ZPWNDUNITICON3 : public ZPWNDSTD
{
public:
    ZPWNDUNITICON3();
    ~ZPWNDUNITICON3() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    void Setup();
    // The damage overlay's rectangle and the clip bottom, for the values
    // held; false when no overlay is drawn.
    bool DamageRect(RECT& rect, float* uv, int32_t& clipBottom) const;
    // The live unit, or null.
    MRVUNIT* Unit() const;
    uint8_t Alpha() const { return uint8_t(backColour >> 24); }

    // Fields (declaration order).
    ZPUID unit;
    GENERAL_TEXTURE* damageImage = nullptr;
    GENERAL_TEXTURE* portraitImage = nullptr;
    GENERAL_TEXTURE* selectFrameImage = nullptr;
    GENERAL_TEXTURE* frameImage = nullptr;
    GENERAL_TEXTURE* initiativeImage = nullptr;
    GENERAL_TEXTURE* initiativeSelectImage = nullptr;
    GENERAL_TEXTURE* moveBarImage = nullptr;
    GENERAL_TEXTURE* actionImage = nullptr;
    GENERAL_TEXTURE* glowImage = nullptr;
    GENERAL_TEXTURE* leadershipImage = nullptr;
    GENERAL_TEXTURE* deadImage = nullptr;
    GENERAL_TEXTURE* coverImage = nullptr;
    GENERAL_TEXTURE* debuffImage = nullptr;
    GENERAL_TEXTURE* hpLineImage = nullptr;
    GENERAL_TEXTURE* buffImage = nullptr;
    GENERAL_TEXTURE* buffDebuffImage = nullptr;
    ZP_FONTX* coverFont = nullptr;
    ZP_FONTX* initiativeFont = nullptr;
    GENERAL_TEXTURE* levelUpImage = nullptr;
    uint8_t mirrored = 1;
    uint8_t bigMode = 1;
    uint8_t showMove = 1;
    uint8_t small = 0;
    uint8_t nodeMode = 0;
    uint8_t fixedHp = 0;
    uint8_t showCover = 0;
    uint8_t showBuffs = 1;
    int32_t storedHp = 0;
    int32_t hp = 0;
    int32_t maxHp = 100;
    int32_t move = 0;
    int32_t maxMove = 0;
    int32_t inset = 0;
    int32_t initiative = 0;
    uint32_t flags = 0;
    float fadeDuration = 0.0f;
    int32_t fadeMode = 0;
    uint8_t forceHighlight = 0;
    uint8_t glow = 0;
    int32_t glowTechnique = -1;
    float glowTime = 0.0f;
    float glowSpeed = -0.15f;
    uint8_t showLeadership = 0;
    int32_t iconTechnique = -1, frameTechnique = -1;
    GENERAL_TEXTURE* damageGlowImage = nullptr;
    uint8_t showDamage = 1;
    uint8_t levelUpSign = 0;
    uint8_t infoMode = 0;

private:
    GENERAL_TEXTURE** CachedField(uint32_t message);
    GENERAL_TEXTURE* CachedLoad(GENERAL_TEXTURE*& field, const char* name);
    void ReleaseCached();
    void LoadIfEmpty(GENERAL_TEXTURE* field, uint32_t message, const char* resourceId);
    void HoverNotice(int32_t x, int32_t y);
    void Draw();
    void DrawText(ZP_FONTX* font, int32_t x, int32_t y, uint32_t colour, const char* text);
    int32_t TextWidth(ZP_FONTX* font, const char* text) const;
    void Click(int32_t x, int32_t y);
    void RightClick(int32_t x, int32_t y);
    void Hover(int32_t x, int32_t y);
    void DoubleClick();
};
