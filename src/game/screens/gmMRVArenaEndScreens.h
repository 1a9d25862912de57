#pragma once
// The screens around the end of a battle: the unseen-battle stand-in for the
// HUD ("ArenaInvisibleInterface"), the summary with both leaders and six
// totals per side ("ArenaEndInterface") and the per-unit details
// ("ArenaEndDetailsInterface"); and their rules free of windows, which the
// tools and tests call directly.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class GMMRVCORE;
class MRVUNIT;

namespace ArenaEndRules {

// The battle counters of a unit, by index: damage dealt (healing done
// included), damage taken, kills, and what the battle end wrote: the
// experience gained, the experience share and the bonus experience.
constexpr int32_t kDamageDealt = 1;
constexpr int32_t kDamageTaken = 4;
constexpr int32_t kKills = 5;
constexpr int32_t kExperienceGained = 3;
constexpr int32_t kExperienceShare = 6;
constexpr int32_t kBonusExperience = 7;

// The six totals the summary shows for the side whose leader belongs to
// ownerSide (compared with the record's first side, then its second):
// first counter, kills, average damage, damage dealt, experience received,
// experience gained. All -1 when neither side matches or while the record
// is initialised and not yet summed.
void SideTotals(const GMMRVCORE& core, const char* ownerSide, int32_t (&out)[6]);

// Whether a template holds exactly two integer conversions ("%d" or "%i",
// flags and widths allowed, "%%" a plain percent) and nothing else to fill.
bool IsTwoIntegerTemplate(const char* format);
// The damage cell: the template filled with damage and kills (the default
// "%d (%d killed)" when the template is not a two-integer one), or the
// damage alone when the unit killed nobody.
CString DamageText(const char* format, int32_t dealt, int32_t kills);
// The experience cell: the level-cap text when nothing was received and the
// unit is at its cap; the share alone without a bonus; else share and bonus
// with its sign ("40-5", "40+5").
CString ExperienceText(int32_t share, int32_t bonus, bool capped, const char* capText);
// The unit's name as the screens show it: its own name, else its
// description's, else its text id.
const char* DisplayName(const MRVUNIT& unit);
// The experience a unit received in the battle (share plus bonus).
int32_t ReceivedExperience(const MRVUNIT& unit);
// The units of the leader's party (leader, members, reserve) that took part
// in the battle (are among tookPart), largest received experience first.
void CollectDetailUnits(const MRVUNIT* leader, const CDynamicArray<ZPUID>& tookPart, std::vector<MRVUNIT*>& out);

} // namespace ArenaEndRules

// "ArenaInvisibleInterface": while open the 3-D scene is not drawn, the
// status window is drawn every frame, and the mouse never reaches the
// arena.
class GMMRV_ARENA_INVISIBLE_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ARENA_INVISIBLE_INTERFACE() { windowList = &windows; }
    ~GMMRV_ARENA_INVISIBLE_INTERFACE() override;
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnMessage(MESSAGE& message) override;
    bool IsMouseOver() override { return true; }
    // Stays while screens are closed around a battle that runs unseen.
    bool IsAutoClosable() override { return false; }

    const ZPUID& GetStatusWindow() const { return statusWindow; }
    // The layout loaded by Open (tests point it at a missing file).
    CString layout = "system\\MRVArenaInvisibleInterface.rs";

private:
    CDynamicArray<ZPUID> windows;
    ZPUID statusWindow;
};

// "ArenaEndInterface": both leaders with portrait and level, the six
// totals of each side, leave and details buttons, the network countdown.
class GMMRV_ARENA_END_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ARENA_END_INTERFACE() { windowList = &windows; }
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    const ZPUID& GetLeader(int32_t index) const { return leaders[index & 1]; }

private:
    void FillLeader(const MRVUNIT* leader, int32_t firstWindow, int32_t firstTotal);
    CDynamicArray<ZPUID> windows;
    ZPUID leaders[2];
    uint8_t savedCameraLock = 0;
};

// "ArenaEndDetailsInterface": one row per unit that took part, attacker's
// party first, at most 18 rows.
class GMMRV_ARENA_END_DETAILS_INTERFACE final : public GMMRV_INTERFACE
{
public:
    static constexpr int32_t kRows = 18;
    // The colour of rows whose unit is not played on this machine.
    static constexpr uint32_t kOtherSideColour = 0xFFFF2020u;

    GMMRV_ARENA_END_DETAILS_INTERFACE() { windowList = &windows; }
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    // The screen to return to, set by the opener (kept, not read here).
    CString returnName;
    ZPUID returnId;
    // The units of the rows shown, in row order.
    const std::vector<ZPUID>& GetRowUnits() const { return rowUnits; }

private:
    void FillRow(int32_t row, MRVUNIT& unit, bool local);
    CDynamicArray<ZPUID> windows;
    ZPUID leaders[2];
    std::vector<ZPUID> rowUnits;
    GLOBALSETTINGS savedParams;
};
