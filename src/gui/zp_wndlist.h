#pragma once
// ZPWNDLIST ("list"): a vertical list of text rows with extra columns, row
// colours and icons, single or multiple selection by mouse and keys, cell
// editing with a caret, stripes, grid lines, per-row user blocks and a
// snapshot for change detection. Scrolls through the standard window's bars.

#include "gui/zp_wndstd.h"

#include <memory>
#include <vector>

class ZPWNDLIST : public ZPWNDSTD
{
  public:
    struct Row
    {
        CString text;
        RECT rect{};
        int32_t height = 0;
        uint32_t colour = 0;
        std::vector<CString> columns;
        float iconUV[4] = {};
        uint8_t selected = 0;
        uint8_t hasIcon = 0;
    };

    ZPWNDLIST();
    ~ZPWNDLIST() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;
    // The key query: true for the keys the list consumes.
    uint8_t IsHighlighted(int32_t key) override;
    virtual void ReleaseRows();

    int32_t RowHeight() const;
    int32_t VisibleRows() const;
    int32_t RowCount() const { return int32_t(rows.size()); }
    int32_t TopRow() const;
    // The row under a point, -1 when none.
    int32_t RowAt(int32_t x, int32_t y) const;
    void Select(int32_t row, POINT point);
    void ClearSelection();
    void Toggle(int32_t row);
    int32_t AddRow(const char* text);
    void DeleteRow(int32_t row);
    void Clear();
    // Lower-cases and orders the first-column texts of start .. end - 1
    // (an empty range: none) and adds every text back.
    void SortRows(int32_t start, int32_t end);
    void MoveThumb();

    uint8_t noSelect = 0;
    uint8_t listenersPending = 1;
    uint8_t editableCells = 0;
    uint8_t editing = 1;
    uint8_t autoScroll = 0;
    int32_t editRow = -1, editColumn = -1;
    float caretBlink = 0.0f;
    uint8_t numericCells = 0;
    int32_t caret = 0;
    std::vector<int32_t> readOnlyColumns;
    uint8_t ownsSelectionTexture = 1;
    GENERAL_TEXTURE* selectionTexture = nullptr;
    GENERAL_TEXTURE* stripeTexture = nullptr;
    uint8_t rightAligned = 0;
    uint32_t rowColour = 0xff000000u;
    uint32_t selectedTextColour = 0xffffffffu;
    uint32_t selectionColour = 0xff5f5f5fu;
    int32_t rangeAnchor = -1, rangeEnd = -1;
    std::vector<Row> snapshot;
    int32_t selectionInsets[4] = {};
    std::vector<int32_t> columnWidths;
    int32_t userBlockSize = 0;
    std::vector<uint8_t> userBlocks;
    int32_t extraColumns = 0;
    std::vector<std::unique_ptr<Row>> rows;
    int32_t current = -1;
    int32_t gap = 4;
    int32_t widestText = 0;
    int32_t topRow = 0;
    int32_t indentedRows = 0, indent = 0;
    int32_t lastSelected = -1;
    uint8_t stopAfterPress = 0;
    uint8_t uniqueRows = 0;
    uint8_t clampSelection = 0;
    uint8_t multiSelect = 0;
    uint8_t dragToggles = 0;
    uint8_t iconColumn = 0;
    uint8_t autoHeight = 0;
    uint8_t gridLines = 0;
    uint8_t rightClickSelects = 1;
    uint8_t hoverSelect = 0;
    uint8_t paragraphMode = 0;
    int32_t extraRowHeight = 0;
    GENERAL_TEXTURE* iconTexture = nullptr;
    int32_t notifyWindow = -1;

  protected:
    // Calls the callback; false when the list was destroyed by it.
    bool Tell(uint32_t number, intptr_t value);
    bool Alive();

  private:
    void Draw();
    intptr_t Press(uint32_t message, int32_t x, int32_t y);
    intptr_t Key(int32_t key);
    void Character(uint32_t code);
    intptr_t Wheel(intptr_t delta);
    void ScrollTenth(bool vertical, intptr_t forward);
    void UpdateExtent();
    CString* EditedText();
    bool InRowsArea(int32_t x, int32_t y) const;
};
