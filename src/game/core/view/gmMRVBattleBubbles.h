#pragma once
// BattleBubbles: the short texts that rise and fade above units (damage and
// healing numbers, "miss" and "crit" marks, refused actions). Each line of a
// text is one GUI "text" window that the set creates, moves and fades every
// frame and destroys when its time is over. The game core owns one set.

#include "kernel/zp_array.h"
#include "kernel/math/zp_vector.h"

#include <cstdint>

// The bubbles' settings (typed globals with their defaults), registered
// here with the set the core owns; the screens' settings header names them
// too.
namespace ScreenSettings {
extern float BubleMaxAlpha;
extern float BubleDistance;
extern float BubleTime;
extern float BubleFadeOut;
extern float BubleFadeIn;
extern float BubleShake;
extern float BubleShakeAmplitude;
extern float BubleShakePeriod;
extern float BubleGap;
extern float BubleOffset;
extern int32_t BubleScreenMargin;
} // namespace ScreenSettings

struct BattleBubble
{
    int32_t window = -1;
    uint32_t colour = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    float world[3] = {0.0f, 0.0f, 0.0f};
    float elapsed = 0.0f;
    float stagger = 0.0f;
    bool screenAnchored = false;
    int32_t halfWidth = 0;
    int32_t offsetY = 0;
    float duration = 0.0f;
};

// Where a bubble stands in a frame and how opaque it is.
struct BubblePlacement
{
    int32_t x = 0;
    int32_t y = 0;
    float alpha = 0.0f;
};

class BattleBubbles
{
public:
    BattleBubbles() = default;
    ~BattleBubbles();
    BattleBubbles(const BattleBubbles&) = delete;
    BattleBubbles& operator=(const BattleBubbles&) = delete;

    // One bubble per line of the text that holds a character above 32;
    // false when none was shown (empty text, blank lines, the set off).
    // A duration at or below 0.001 means BubleTime.
    bool ShowText(const char* text, const char* font, int32_t screenX, int32_t screenY, const Vector3& world,
                  bool screenAnchored, uint32_t colour, float duration);
    // Advances every bubble by the kernel's frame step.
    void Update();
    // Advances every bubble by dt seconds: hides them all while the unit
    // information screen is open, drops the expired ones, places the rest.
    void Step(float dt);
    void Clear();

    uint32_t GetCount() const { return bubbles.GetCount(); }
    // The record at an index; a static default record beyond the end.
    const BattleBubble& GetBubble(uint32_t index) const;
    // The place and opacity the last step gave each bubble.
    const BubblePlacement& GetPlacement(uint32_t index) const;
    bool AreShown() const { return shown; }

    // --- The rules, free of windows ---
    // The start delay between lines at one anchor.
    static float StaggerOf(float lineHeight, float duration);
    // The opacity at s seconds of the BubleTime scale.
    static float OpacityAt(float s);
    // The window's top-left corner and opacity for an anchor point in a
    // viewport of that size (scaled from 1280 x 1024).
    static BubblePlacement Place(const BattleBubble& bubble, float anchorX, float anchorY, int32_t viewportWidth,
                                 int32_t viewportHeight);

    // While off, ShowText shows nothing.
    bool enabled = true;

private:
    bool AddLine(const char* line, const char* font, int32_t screenX, int32_t screenY, const Vector3& world,
                 bool screenAnchored, uint32_t colour, float duration);
    void Remove(uint32_t index);

    CDynamicArray<BattleBubble> bubbles;
    CDynamicArray<BubblePlacement> placements;
    int32_t addedCount = 0;
    int32_t removedCount = 0;
    bool shown = true;
};
