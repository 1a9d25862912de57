#pragma once
// The world-map skill menu ("SkillInterface"): up to eight rows, one per
// world-map skill of the selected unit (greyed when it cannot be used now),
// a use button that hands the chosen skill to the world map's skill use,
// and a close button.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"

#include <cstdint>

class MRVUNIT;
struct MRVUNITSKILL;

class GMMRV_SKILL_INTERFACE final : public GMMRV_INTERFACE
{
public:
    static constexpr int32_t kMaxRows = 8;
    static constexpr int32_t kFirstTag = 7200;

    GMMRV_SKILL_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    // Builds the rows for the unit (none for a null id); false when the row
    // layout does not load.
    bool BuildFor(const ZPUID& unitId);
    // A skill entry the unit can use now: a learned world-map skill with
    // uses left, free of a time of day or bound to the current one.
    static bool IsUsable(const MRVUNITSKILL& entry, int32_t timeOfDay);

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    CDynamicArray<ZPUID> rowWindows;
    ZPUID frame;
    ZPUID useButton;
    ZPUID belowRows;
    int32_t selectedRow = -1;
    int32_t highestTag = -1;
    int32_t windowsPerRow = 0;
    MRVUNIT* unit = nullptr;
    CDynamicArray<int32_t> entries;

private:
    void FillRowWindow(const ZPUID& window, int32_t tag);
    void RefreshRows();
    bool EntryUsable(int32_t row) const;
};
