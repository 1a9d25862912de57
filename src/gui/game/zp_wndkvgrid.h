#pragma once
// The skill grid ("kvgrid"): a unit's skill tree as a field of square cells
// (taken, available, locked) around a start cell, with an outline around
// the field and one around the taken region; points are spent by clicking
// available cells and reach the unit only when the owner asks (45003).

#include "gui/zp_wndstd.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

class GENERAL_TEXTURE;
class MRVUNIT;

struct KVGridCell
{
    int32_t cost = 1;
    int32_t state = 0; // 0 locked, 1 available, 2 taken
    int32_t column = -1, row = -1;
    int32_t rect[4] = {};
    float backgroundUV[4] = {};
    int32_t iconRect[4] = {};
    GENERAL_TEXTURE* activeIcon = nullptr;
    GENERAL_TEXTURE* inactiveIcon = nullptr;
    CString tooltip;
};

struct KVGridPiece
{
    int32_t rect[4] = {};
    float uv[4] = {};
};

class ZPWNDKVGRID : public ZPWNDSTD
{
public:
    static constexpr int32_t kHalfCells = 64;
    static constexpr int32_t kMapSide = 32;

    ZPWNDKVGRID();
    ~ZPWNDKVGRID() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    void BuildFromUnit(const ZPUID& unitId);
    void PlaceCell(uint32_t i, int32_t column, int32_t row, const char* first, const char* second, const char* text);
    void TraceOutline(CDynamicArray<KVGridPiece>& target);
    void RebuildTakenOutline();
    void UpdateAvailability();
    void Purchase(int32_t x, int32_t y);
    void ShowCellTooltip(int32_t x, int32_t y);
    void ApplyToUnit(MRVUNIT* unit);

    // Fields (declaration order).
    uint8_t occupancy[kHalfCells * kHalfCells] = {};
    int32_t pieceCodes[kHalfCells * kHalfCells] = {};
    int32_t skillPoints = 0;
    uint8_t pulseFalling = 0;
    float pulse = 0.0f;
    int32_t cellSize = 76;
    CDynamicArray<KVGridCell> cells;
    CDynamicArray<KVGridPiece> outline;
    CDynamicArray<KVGridPiece> takenOutline;
    ZPUID unit;
    GENERAL_TEXTURE* backgroundTexture = nullptr;
    GENERAL_TEXTURE* backgroundTakenTexture = nullptr;
    GENERAL_TEXTURE* bordersTexture = nullptr;
    GENERAL_TEXTURE* bordersShadowTexture = nullptr;

private:
    void ReleaseCellIcons();
    void MarkCell(const KVGridCell& cell, uint8_t value);
    int32_t CellAt(int32_t x, int32_t y) const;
    void Draw();
};
