#pragma once
// The window field ("windowsfield"): a scrollable grid of cells, each
// occupied cell holding one child window. It places children (freely or
// within grid limits), scrolls by whole cells at once or smoothly over the
// tick count, sorts, keeps a selection flag per cell and moves children by
// drag and drop within and between fields, reporting to its owner through
// numbered notifications carrying event records.

#include "gui/zp_wndstd.h"
#include "kernel/zp_array.h"

// Notifications and messages of the field.
enum : uint32_t
{
    FIELDMSG_EVENT = 10300,
    FIELDMSG_ADDCELL = 10301,
    FIELDMSG_ADDCELLS = 10302,
    FIELDMSG_REMOVEWINDOW = 10310,
    FIELDMSG_REMOVEUID = 10311,
    FIELDMSG_CLEAR = 10313,
    FIELDMSG_FINDSLOT = 10319,
    FIELDMSG_SETCHILDCLASS = 10321,
    FIELDMSG_CELLLIST = 10325,
    FIELDMSG_CURSORCELL = 10326,
    FIELDMSG_SCROLL = 10329,
    FIELDMSG_GRIDDIMENSION = 10330,
    FIELDMSG_SCROLLSTATE = 10331,
    FIELDMSG_SETFLAGS = 10332,
    FIELDMSG_GETFIELD = 10333,
    FIELDMSG_SETLIMITS = 10334,
    FIELDMSG_SETGAPS = 10335,
    FIELDMSG_DROPQUERY = 10336,
    FIELDMSG_SORT = 10337,
    FIELDMSG_POINTTOCELL = 10350,
    FIELDMSG_CELLRECT = 10351,
};

// Behaviour bits of the field's flags.
enum : uint32_t
{
    FIELDFLAG_SMOOTH = 0x1,
    FIELDFLAG_NOAUTOSCROLL = 0x8,
    FIELDFLAG_REFUSEOTHER = 0x20,
    FIELDFLAG_REFUSEPLACE = 0x40,
    FIELDFLAG_MSG141 = 0x100,
    FIELDFLAG_NOSTDBACKGROUND = 0x200,
};

// Milliseconds per cell of a smooth scroll.
extern int32_t WindowFieldScrollTime;

class ZPWNDFIELD;

struct WindowsFieldSlot
{
    ZPWNDFIELD* owner = nullptr;
    ZPUID uid;
    int32_t window = -1;
    int32_t spare = -1;
    int32_t serial = 0;
    CString tooltip;
    CString image;
    CString childText;
    CString proxyText;
    CString proxyClass;
    uint8_t selected = 0;
};

struct WindowsFieldCell
{
    int32_t window = -1;
    ZPUID uid;
    int32_t x = -1, y = -1;
    int32_t width = 0, height = 0;
    int32_t reserved[2] = {0, 0};
    CString tooltip;
    CString proxyClass;
    int32_t value = 0;
    CString image;
    CString childText;
    CString proxyText;
    int32_t createdWindow = 0;
    int32_t pixelX = 0, pixelY = 0;
};

struct WindowsFieldItem
{
    ZPUID uid;
    int32_t x = -1, y = -1;
    int32_t width = 1, height = 1;
    int32_t reserved[2] = {0, 0};
    CString tooltip, image;
    int32_t value = 0;
    CString proxyClass, childText, proxyText;
    int32_t window = -1;
    int32_t pixelX = 0, pixelY = 0;

    void Reset();
};

struct WindowsFieldEvent
{
    int32_t kind = -1;
    int32_t window = -1;
    int32_t otherWindow = 0;
    int32_t draggedWindow = -1;
    int32_t x = 0, y = 0;
    int32_t cellX = -1, cellY = -1;
    ZPUID uid{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t sourceX = -1, sourceY = -1;
    int32_t handled = 0;
    int32_t fieldIndex = -1;
    ZPWNDFIELD* field = nullptr;
};

struct WindowsFieldScrollState
{
    int32_t fieldIndex = 0;
    ZPWNDFIELD* field = nullptr;
    uint32_t gridWidth = 0, gridHeight = 0;
    int32_t visibleWidth = 0, visibleHeight = 0;
    uint32_t scrollX = 0, scrollY = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t occupiedCount = 0;
    uint32_t flags = 0;
    uint32_t scrollTime = 0;
    CString childClass;
};

struct WindowsFieldDropQuery
{
    int32_t reserved = 0;
    int32_t sourceField = 0;
    int32_t targetField = 0;
    uint8_t allowed = 1;
};

struct WindowsFieldSelection
{
    int32_t x = 0, y = 0;
    ZPUID uid;
};

// The comparer of message 10337: negative when the first id sorts first.
class WindowsFieldComparer
{
public:
    virtual int32_t Compare(const ZPUID* a, const ZPUID* b) = 0;

protected:
    ~WindowsFieldComparer() = default;
};

class ZPWNDFIELD : public ZPWNDSTD, public WindowListener
{
public:
    ZPWNDFIELD();
    ~ZPWNDFIELD() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void Show(uint32_t mode) override;
    // A window dropped on the field itself (not on one of its children).
    void DragMove(int32_t argument) override { WindowProc(111, index, argument); }
    // The listener operation: sends the window a kind-9 event about itself.
    intptr_t OnWindowMessage(int32_t windowIndex, uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The slot of cell (x, y), or null outside the grid.
    WindowsFieldSlot* SlotAt(int32_t x, int32_t y);
    WindowsFieldSlot* SlotOfWindow(int32_t window);
    bool CellOfSlot(const WindowsFieldSlot* slot, int32_t& x, int32_t& y) const;
    // Pixel offset of a view position from the window's origin.
    POINT PixelOffset(double u, double v) const;

    // Fields (declaration order).
    int32_t popupWindow = -1;
    CDynamicArray<WindowsFieldCell> cells;
    CString childClass{"zpwndstd"};
    int32_t limitX = -1, limitY = -1;
    int32_t gapX = 0, gapY = 0;
    uint32_t gridWidth = 0, gridHeight = 0;
    int32_t visibleWidth = 1, visibleHeight = 1;
    uint32_t scrollX = 0, scrollY = 0;
    uint32_t targetScrollX = 0, targetScrollY = 0;
    std::vector<WindowsFieldSlot> slots;
    int32_t cellWidth = 100, cellHeight = 100;
    int32_t serial = 1;
    int32_t occupiedCount = 0;
    uint32_t flags = FIELDFLAG_SMOOTH;
    uint8_t refuseNextDrag = 0;
    uint8_t fixedVisibleSize = 0;
    int32_t itemWidth = 100, itemHeight = 100;
    int32_t marginX = 0, marginY = 0;
    double scrollSteps = 0.0;
    uint8_t scrollPending = 0, scrolling = 0;
    int32_t stepX = 0, stepY = 0;
    int32_t distanceX = 0, distanceY = 0;
    uint32_t scrollStartTime = 0;
    uint32_t scrollTime = 200;
    float childUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t movingChild = -1;
    ZPUID dragProxy;

    static intptr_t ChildCallback(int32_t child, uint32_t message, intptr_t wparam, intptr_t lparam);

private:
    intptr_t Place(WindowsFieldCell& cell);
    WindowsFieldSlot* EnsureSlot(int32_t x, int32_t y);
    bool GrowGrid(uint32_t width, uint32_t height);
    void CreateChild(WindowsFieldSlot& slot, int32_t x, int32_t y, const WindowsFieldCell& cell);
    void RemoveSlotChild(WindowsFieldSlot& slot);
    void Clear();
    void Sort(WindowsFieldComparer* comparer);
    intptr_t Scroll(int32_t dx, int32_t dy);
    void SmoothStep();
    void FinishScroll();
    void EnableChildren(uint8_t enable);
    void DestroyDragImage();
    intptr_t DragBegin(int32_t child);
    intptr_t Drop(int32_t dragged);
    intptr_t DragEnd(int32_t child, int32_t target);
    intptr_t ClickEvent(uint32_t message, intptr_t wparam, intptr_t lparam);
    intptr_t HoverEvent(uint32_t message, intptr_t wparam, intptr_t lparam);
    void NotifyEvent(WindowsFieldEvent& event, intptr_t lparam);
    void MoveChildTo(int32_t window, double u, double v);
    RECT ClipRect() const;
    bool CursorCell(int32_t& x, int32_t& y);
    void NotifyCellList();
    WindowsFieldEvent BaseEvent(const WindowsFieldSlot* slot);
    intptr_t SetSelection(int32_t x, int32_t y, int mode);
};
