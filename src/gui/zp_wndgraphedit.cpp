// The graph edit and the spline editor: geometry, value-range messages,
// rescaling, presses, drags, key insertion and removal, and drawing.

#include "gui/zp_wndgraphedit.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// Two editors that plot values between a minimum and a maximum and let the user drag them: one
// spaces a list of floats evenly, the other edits the keys of a spline with times and tangents.
// Both share the geometry and rescaling functions, so drawing, hit tests and limits follow the
// same scale. Mouse messages turn pixels back into values with the inverse of that scale, and
// callback message 9108 tells the owner. Messages 9100 to 9107 handle count, limits and values in
// both. Drawing also repairs state, by adding a first entry to an empty list and putting the
// limits in order.
ZPWND* CreateGraphEdit()
{
    return new zpwndgraphedit;
}
ZPWND* CreateSplineEdit()
{
    return new ZPWNDSPLINEEDIT;
}
const WindowClassRegistrar s_graphEdit("graphedit", CreateGraphEdit);
const WindowClassRegistrar s_splineEdit("splineedit", CreateSplineEdit);

// Equal limits give 1, so GraphValueY can divide by the result.
float Range(float minimum, float maximum)
{
    return maximum != minimum ? maximum - minimum : 1.0f;
}

void Fill(const RECT& r, uint32_t colour)
{
    g_graphics->DrawTexturedRect(r, colour, nullptr);
}

// Steps 3 to 6 of the drawing: clip, margin lines, bottom and top lines with
// the limits. Leaves the clip rectangle pushed.
void DrawFrameLines(ZPWND& w, int32_t margin, float minimum, float maximum)
{
    const RECT& c = w.clientRect;
    const int32_t h = w.lineHeight, m = margin;
    g_graphics->SetTexture(nullptr, 0);
    int32_t t = g_graphics->BeginTechnique("diffuse_fill", -1);
    if (w.textFont)
        g_graphics->SetCurrentFont(w.textFont);
    g_graphics->ClipRectPush(c);
    // Lines are one-pixel rectangles. This one stands at the x where GraphValueX puts the first
    // value.
    Fill(RECT{c.left + m, c.top, c.left + m + 1, c.bottom}, 0xff8f8f8fu);
    Fill(RECT{c.right - m, c.top, c.right - m + 1, c.bottom}, 0xff8f8f8fu);
    g_graphics->EndTechnique("diffuse_fill", t);
    // The same height GraphValueY gives for the minimum, bottom - h - 4. The upper line at top + h
    // + 2 matches the maximum as long as the plot height is not clamped to 0.
    Fill(RECT{c.left, c.bottom - h - 4, c.right, c.bottom - h - 3}, 0xff0f0f0fu);
    g_graphics->DebugPrint(c.left + m + 4, c.bottom - h - 4, 0xff000000u, "%f", double(minimum));
    Fill(RECT{c.left, c.top + h + 2, c.right, c.top + h + 3}, 0xff0f0f0fu);
    g_graphics->DebugPrint(c.left + m + 4, c.top + 2, 0xff000000u, "%f", double(maximum));
}

void PrintRight(ZPWND& w, int32_t margin, float value)
{
    const RECT& c = w.clientRect;
    // Measured with the same format as the print, so the text ends 4 pixels left of the right
    // margin line.
    const int32_t width = g_graphics->GetTextWidth("%f", double(value));
    g_graphics->DebugPrint(c.right - margin - width - 4, c.top + 2, 0xff000000u, "%f", double(value));
}

void Line(float x0, float y0, float x1, float y1, uint32_t colour)
{
    g_graphics->DrawLine(POINT{int32_t(x0), int32_t(y0)}, POINT{int32_t(x1), int32_t(y1)}, colour, nullptr);
}

// Limits of 5 and 2 become 2 and 5; 3 and 3 become 3 and 4. Afterwards minimum lies below maximum,
// which the drawing and its clamps need.
void FixLimits(float& minimum, float& maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    else if (minimum == maximum)
        maximum = minimum + 1.0f;
}

// Bit 0x2 switches the border on, while bit 0x4 switches the background off.
void CreationFlags(ZPWNDSTD& w, intptr_t flags)
{
    w.border = (flags & 0x2) != 0;
    w.stdBackground = (flags & 0x4) == 0;
}

} // namespace

int32_t GraphPlotHeight(const RECT& c, int32_t lineHeight)
{
    // Leaves a text line at top and bottom plus 6 pixels: a height of 200 with lines of 16 gives
    // 162. A window too small gives 0, which callers must test before dividing by it.
    return std::max<int32_t>(0, (c.bottom - c.top) - 2 * lineHeight - 6);
}

int32_t GraphValueX(const RECT& c, int32_t margin, uint32_t count, uint32_t i)
{
    // A single value sits on the left margin; this also keeps count - 1 from being a zero divisor
    // below.
    if (count <= 1)
        return c.left + margin;
    const int32_t width = std::max<int32_t>(0, (c.right - c.left) - 2 * margin);
    // Multiplying before dividing puts the last value exactly on the right margin. With left 0,
    // width 220, margin 10 and 5 values, i = 2 gives 10 + 200 * 2 / 4 = 110.
    return c.left + margin + int32_t((uint32_t(width) * i) / (count - 1));
}

float GraphValueY(const RECT& c, int32_t lineHeight, float minimum, float maximum, float v)
{
    // Screen y grows downwards, so larger values are subtracted from the bottom. For a client of 0
    // to 200, lines of 16 and limits 0 to 1, the value 0 lands at 180, 0.5 at 99 and 1 at 18.
    const float p = float(GraphPlotHeight(c, lineHeight));
    return float(c.bottom) - (v - minimum) * p / Range(minimum, maximum) - float(lineHeight) - 4.0f;
}

// Maps the range minimum..maximum onto n..maximum so that values keep their relative place: 5 in
// 0..10 becomes 7 when n is 4. It needs the old minimum, so callers store n only afterwards.
void GraphRescaleMinimum(float* values, size_t count, float minimum, float maximum, float n)
{
    for (size_t i = 0; i < count; ++i)
    {
        float v = maximum - minimum != 0.0f ? (values[i] - minimum) * (maximum - n) / (maximum - minimum) + n : n;
        if (v > maximum)
            v = maximum;
        // This clamp comes last, so an n above the maximum leaves the values at n.
        if (v < n)
            v = n;
        values[i] = v;
    }
}

// The counterpart for the upper limit, mapping onto minimum..n: 5 in 0..10 becomes 10 when n is
// 20. An empty range gives the minimum, as does an n below it.
void GraphRescaleMaximum(float* values, size_t count, float minimum, float maximum, float n)
{
    for (size_t i = 0; i < count; ++i)
    {
        float v = maximum - minimum != 0.0f ? (values[i] - minimum) * (n - minimum) / (maximum - minimum) + minimum
                                            : minimum;
        if (v > n)
            v = n;
        if (v < minimum)
            v = minimum;
        values[i] = v;
    }
}

// ---------------------------------------------------------------------------
// Graph edit

zpwndgraphedit::zpwndgraphedit()
{
    typeName = "zpwndgraphedit";
    invBorder = 1;
    highlighted = 0;
    backColour = 0xffdfdfdfu;
}

zpwndgraphedit::~zpwndgraphedit() = default;

// A square of 6 pixels centred on the plotted point, used for both drawing and hit tests so that
// what is seen is what can be grabbed. The index must be below the number of values.
RECT zpwndgraphedit::Handle(uint32_t i) const
{
    const int32_t x = GraphValueX(clientRect, margin, uint32_t(values.size()), i);
    const int32_t y = int32_t(GraphValueY(clientRect, lineHeight, minimum, maximum, values[i]) - 3.0f);
    return RECT{x - 3, y, x + 3, y + 6};
}

void zpwndgraphedit::Draw()
{
    // The single-value branch below reads values[0], so an empty list gets one entry first.
    if (values.empty())
        values.push_back(minimum);
    // Must come before any geometry, which works from the limits.
    FixLimits(minimum, maximum);
    DrawFrameLines(*this, margin, minimum, maximum);
    const RECT& c = clientRect;
    if (dragged >= 0 && size_t(dragged) < values.size())
        PrintRight(*this, margin, values[size_t(dragged)]);
    int32_t t = g_graphics->BeginTechnique("diffuse_fill", -1);
    const uint32_t n = uint32_t(values.size());
    // Cut to whole pixels so that neighbouring segments meet at the same point.
    auto y = [&](float v) { return float(int32_t(GraphValueY(c, lineHeight, minimum, maximum, v))); };
    if (n >= 2)
        for (uint32_t i = 0; i + 1 < n; ++i)
            Line(float(GraphValueX(c, margin, n, i)), y(values[i]), float(GraphValueX(c, margin, n, i + 1)),
                 y(values[i + 1]), 0xffff0000u);
    else
        Line(float(c.left + margin), y(values[0]), float(c.right - margin), y(values[0]), 0xffff0000u);
    for (uint32_t i = 0; i < n; ++i)
        Fill(Handle(i), int32_t(i) == dragged ? 0xff00ff00u : 0xff0000ffu);
    g_graphics->EndTechnique("diffuse_fill", t);
    g_graphics->ClipRectPop();
}

intptr_t zpwndgraphedit::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    // A drag whose value went with a shorter list ends.
    if (dragged >= 0 && size_t(dragged) >= values.size())
        dragged = -1;
    const RECT& c = clientRect;
    switch (message)
    {
    case WNDMSG_DRAW:
        if (!shown)
            return 0;
        StandardProc(message, wparam, lparam);
        if (g_graphics)
            Draw();
        break;
    case WNDMSG_CREATE: CreationFlags(*this, wparam); break;
    case 16:
    // The base gets these two directly rather than through StandardProc; the broadcast below still
    // follows.
    case 30: ZPWND::WindowProc(message, wparam, lparam); break;
    case 2000:
        // A press ends an earlier drag before looking for a handle. Where handles overlap, the
        // lowest index wins.
        dragged = -1;
        if (!IsPointInRect(c, int32_t(wparam), int32_t(lparam)))
        {
            highlighted = 0;
            break;
        }
        highlighted = 1;
        for (uint32_t i = 0; i < values.size(); ++i)
            if (IsPointInRect(Handle(i), int32_t(wparam), int32_t(lparam)))
            {
                dragged = int32_t(i);
                break;
            }
        break;
    case 2003:
    {
        const int32_t p = GraphPlotHeight(c, lineHeight);
        if (!IsPointInRect(c, int32_t(wparam), int32_t(lparam)) || dragged < 0 || p == 0)
            break;
        // The inverse of GraphValueY, with 7 for its 4 plus half a handle, so the pointer meets
        // the handle's upper edge. With bottom 200, lines of 16, p = 162 and limits 0 to 1, y = 96
        // gives 81 / 162 = 0.5.
        float v = minimum + (maximum - minimum) * float(c.bottom - lineHeight - 7 - int32_t(lparam)) / float(p);
        if (v > maximum)
            v = maximum;
        if (v < minimum)
            v = minimum;
        // The owner is called only for a real change, so moving on beyond a limit does not repeat
        // the call.
        if (v != values[size_t(dragged)])
        {
            values[size_t(dragged)] = v;
            if (callback)
                callback(index, 9108, id, dragged);
        }
        break;
    }
    case 2004: dragged = -1; break;
    case 9100:
    {
        size_t count = size_t(wparam);
        // Counts outside 1 to 64 become 1. Surviving values are kept and added ones start at the
        // minimum.
        if (wparam <= 0 || count > 64)
            count = 1;
        values.resize(count, minimum);
        if (dragged >= 0 && size_t(dragged) >= values.size())
            dragged = -1;
        break;
    }
    case 9101: return intptr_t(values.size());
    case 9102:
        if (wparam)
        {
            const float n = *reinterpret_cast<const float*>(wparam);
            // Rescaling reads the old minimum, so the new one is stored after it.
            GraphRescaleMinimum(values.data(), values.size(), minimum, maximum, n);
            minimum = n;
        }
        break;
    case 9103:
        if (wparam)
            *reinterpret_cast<float*>(wparam) = minimum;
        break;
    case 9104:
        if (wparam)
        {
            const float n = *reinterpret_cast<const float*>(wparam);
            GraphRescaleMaximum(values.data(), values.size(), minimum, maximum, n);
            maximum = n;
        }
        break;
    case 9105:
        if (wparam)
            *reinterpret_cast<float*>(wparam) = maximum;
        break;
    case 9106:
        // Stored as given, without a clamp to the limits and without calling the owner. An index
        // out of range is ignored.
        if (wparam && lparam >= 0 && size_t(lparam) < values.size())
            values[size_t(lparam)] = *reinterpret_cast<const float*>(wparam);
        break;
    case 9107:
        if (wparam && lparam >= 0 && size_t(lparam) < values.size())
            *reinterpret_cast<float*>(wparam) = values[size_t(lparam)];
        break;
    default: break;
    }
    // Messages that leave the switch by break are also passed on here; the cases that return are
    // not.
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

// ---------------------------------------------------------------------------
// Spline editor

ZPWNDSPLINEEDIT::ZPWNDSPLINEEDIT()
{
    track.SetKeyCount(8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        track.keys[i].value = 0.0f;
        // Times run from 0.125 for the first key to 1 for the eighth.
        track.keys[i].time = float(i + 1) / 8.0f;
    }
    typeName = "zpwndgraphedit";
    invBorder = 1;
    highlighted = 0;
    backColour = 0xffdfdfdfu;
}

ZPWNDSPLINEEDIT::~ZPWNDSPLINEEDIT() = default;

float ZPWNDSPLINEEDIT::X(float p) const
{
    const float w = float(std::max<int32_t>(0, (clientRect.right - clientRect.left) - 2 * margin));
    // Turns a time of 0 to 1 into a position between the margins; the caller does the rounding.
    return p * w + float(clientRect.left + margin);
}

float ZPWNDSPLINEEDIT::Y(float v) const
{
    return GraphValueY(clientRect, lineHeight, track.valueMin, track.valueMax, v);
}

RECT ZPWNDSPLINEEDIT::Handle(uint32_t k) const
{
    const SplineKey& key = track.keys[k];
    // A lone key is shown at the left margin whatever its time.
    const int32_t left = track.keys.GetCount() == 1 ? clientRect.left + margin - 3 : int32_t(X(key.time) - 3.0f);
    const int32_t top = int32_t(Y(key.value) - 3.0f);
    return RECT{left, top, left + 6, top + 6};
}

// Adds a key halfway between the selected one and its successor, or lets the track grow by one
// when the last key or none is selected.
void ZPWNDSPLINEEDIT::Insert()
{
    const int32_t count = int32_t(track.keys.GetCount());
    if (selected >= 0 && selected < count - 1)
    {
        track.keys.SetSize(uint32_t(count + 1));
        // Copies from the end so that no key is overwritten before it has moved. With 4 keys and
        // key 1 selected, 3 goes to 4 and 2 to 3, which frees index 2.
        for (int32_t i = count; i > selected + 1; --i)
            track.keys[uint32_t(i)] = track.keys[uint32_t(i - 1)];
        const SplineKey& a = track.keys[uint32_t(selected)];
        // The former neighbour, now one place further on. Both references are taken after SetSize,
        // since growing may move the storage.
        const SplineKey& b = track.keys[uint32_t(selected + 2)];
        SplineKey mid;
        mid.time = (a.time + b.time) * 0.5f;
        mid.value = (a.value + b.value) * 0.5f;
        track.keys[uint32_t(selected + 1)] = mid;
    }
    else
        track.SetKeyCount(count + 1);
}

void ZPWNDSPLINEEDIT::Remove()
{
    const uint32_t count = track.keys.GetCount();
    if (selected < 0 || uint32_t(selected) >= count)
        return;
    if (selected == 0)
    {
        // The last remaining key cannot be removed.
        if (count == 1)
            return;
        track.keys.RemoveAt(0);
        // The new first key moves to the start, and in the branch below the new last key to the
        // end, so the curve still spans the range.
        track.keys[0].time = 0.0f;
    }
    else if (uint32_t(selected) == count - 1)
    {
        track.keys.RemoveAt(count - 1);
        // count is the number before the removal, so count - 2 is the new last index.
        track.keys[count - 2].time = 1.0f;
    }
    else
        track.keys.RemoveAt(uint32_t(selected));
}

void ZPWNDSPLINEEDIT::ApplyTangent()
{
    const uint32_t n = track.keys.GetCount();
    if (selected < 0 || uint32_t(selected) >= n)
        return;
    SplineKey& key = track.keys[uint32_t(selected)];
    const int32_t kx = int32_t(X(key.time)), ky = int32_t(Y(key.value));
    // A hundred pixels make a tangent of 1: a cursor 50 right of the key and 20 above gives 0.5
    // and 0.2. The last key has its curve on the left, so the sign flips and pulling left gives a
    // positive time.
    const float sign = uint32_t(selected) == n - 1 ? -0.01f : 0.01f;
    key.tangentTime = sign * float(cursor.x - kx);
    key.tangentValue = sign * float(ky - cursor.y);
}

void ZPWNDSPLINEEDIT::Draw()
{
    if (track.keys.GetCount() == 0)
        track.SetKeyCount(1);
    FixLimits(track.valueMin, track.valueMax);
    const float lo = track.valueMin, hi = track.valueMax;
    DrawFrameLines(*this, margin, lo, hi);
    const RECT& c = clientRect;
    const uint32_t n = track.keys.GetCount();
    if (selected >= 0 && uint32_t(selected) < n)
        PrintRight(*this, margin, track.keys[uint32_t(selected)].value);
    int32_t t = g_graphics->BeginTechnique("diffuse_fill", -1);
    if (n >= 2)
        for (uint32_t i = 0; i + 1 < n; ++i)
        {
            const SplineKey& a = track.keys[i];
            const SplineKey& b = track.keys[i + 1];
            // A cubic Hermite blend of two keys and their tangents. At s = 0 it gives a and at s =
            // 1 it gives b; halfway the keys weigh 0.5 each and the tangents 0.125 and -0.125.
            auto at = [&](float s, float& px, float& py) {
                const float s2 = s * s, s3 = s2 * s;
                const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
                px = h00 * a.time + h10 * a.tangentTime + h01 * b.time + h11 * b.tangentTime;
                py = h00 * a.value + h10 * a.tangentValue + h01 * b.value + h11 * b.tangentValue;
                // Steep tangents can overshoot, so the point is held inside the plot. The value
                // clamp needs lo not above hi, which FixLimits has ensured.
                px = std::clamp(px, 0.0f, 1.0f);
                py = std::clamp(py, lo, hi);
            };
            // Twenty straight pieces of 0.05 cover s from 0 to 1.
            for (int s = 0; s < 20; ++s)
            {
                float x0, y0, x1, y1;
                at(float(s) * 0.05f, x0, y0);
                at(float(s + 1) * 0.05f, x1, y1);
                Line(X(x0), Y(y0), X(x1), Y(y1), curveColour);
            }
        }
    else
    {
        const float y = Y(track.keys[0].value);
        Line(float(c.left + margin), y, float(c.right - margin), y, 0xff000000u);
    }
    if (tangentDragging && selected >= 0 && uint32_t(selected) < n)
    {
        const SplineKey& key = track.keys[uint32_t(selected)];
        Line(float(int32_t(X(key.time))), float(int32_t(Y(key.value))), float(cursor.x), float(cursor.y),
             0xff00ff00u);
        // The tangent is taken over while drawing, after the curve, so the curve shows the change
        // at the next draw.
        ApplyTangent();
    }
    for (uint32_t i = 0; i < n; ++i)
        Fill(Handle(i), int32_t(i) == selected ? 0xff00ff00u : 0xff0000ffu);
    g_graphics->EndTechnique("diffuse_fill", t);
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDSPLINEEDIT::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    // The count before the message acts; cases that resize the track read or set their own.
    const uint32_t count = track.keys.GetCount();
    // A selection past a shortened key list selects nothing.
    if (selected >= 0 && uint32_t(selected) >= count)
    {
        selected = -1;
        dragging = tangentDragging = 0;
    }
    const RECT& c = clientRect;
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    // Gives the first handle under the pointer, or -1.
    auto handleAt = [&]() {
        for (uint32_t i = 0; i < track.keys.GetCount(); ++i)
            if (IsPointInRect(Handle(i), x, y))
                return int32_t(i);
        return -1;
    };
    switch (message)
    {
    case WNDMSG_DRAW:
        if (!shown)
            return 0;
        StandardProc(message, wparam, lparam);
        if (g_graphics)
            Draw();
        break;
    case WNDMSG_CREATE: CreationFlags(*this, wparam); break;
    // Removing the last key can leave selected past the end; the check at the top clears it at the
    // next message.
    case 2:
        if (wparam == 2307)
            Remove();
        else if (wparam == 2308)
            Insert();
        break;
    case 16:
    case 30: ZPWND::WindowProc(message, wparam, lparam); break;
    case 73:
    case 74:
    case 75:
    // The base's result matters here, so these return it and skip the broadcast.
    case 76: return ZPWND::WindowProc(message, wparam, lparam);
    case 2000:
        // Unlike the graph edit, a press that misses the handles keeps the selection.
        dragging = 0;
        if (!IsPointInRect(c, x, y))
        {
            highlighted = 0;
            break;
        }
        highlighted = 1;
        if (const int32_t k = handleAt(); k >= 0)
        {
            selected = k;
            dragging = 1;
        }
        break;
    case 2001:
        // Starts even when no handle is hit, and then bends the key already selected.
        tangentDragging = 1;
        if (const int32_t k = handleAt(); k >= 0)
            selected = k;
        break;
    case 2003:
    {
        // Updated before the tests below, because a tangent drag needs the cursor even outside the
        // client area.
        cursor = POINT{x, y};
        curveColour = track.Validate() ? 0xff000000u : 0xffff0000u;
        const int32_t p = GraphPlotHeight(c, lineHeight);
        const int32_t w = (c.right - c.left) - 2 * margin;
        if (!IsPointInRect(c, x, y) || !dragging || selected < 0 || p == 0)
            break;
        const float lo = track.valueMin, hi = track.valueMax;
        float v = (hi - lo) * float(c.bottom - lineHeight - 7 - y) / float(p) + lo;
        // With left 0, width 220 and margin 10, x = 60 gives 50 / 200 = 0.25. Without room between
        // the margins the time is 0, which avoids the division.
        const float pos = w > 0 ? std::clamp(float(x - c.left - margin) / float(w), 0.0f, 1.0f) : 0.0f;
        if (v > hi)
            v = hi;
        if (v < lo)
            v = lo;
        SplineKey& key = track.keys[uint32_t(selected)];
        if (v != key.value)
        {
            key.value = v;
            // The first and last keys move only up and down, so the ends of the curve keep their
            // times.
            if (selected != 0 && uint32_t(selected) != count - 1)
                key.time = pos;
        }
        break;
    }
    case 2004:
        // The owner hears of key changes on release rather than during the drag, with -1 when
        // nothing is selected.
        if (callback)
            callback(index, 9108, id, selected);
        dragging = 0;
        break;
    case 2010:
        if (callback)
            callback(index, 9108, id, selected);
        tangentDragging = 0;
        break;
    case 9100:
    {
        int32_t n = int32_t(wparam);
        if (wparam <= 0 || wparam > 64)
            n = 1;
        // Read before resizing, since it marks where the new keys begin.
        const uint32_t old = track.keys.GetCount();
        track.keys.SetSize(uint32_t(n));
        for (uint32_t i = old; i < uint32_t(n); ++i)
        {
            track.keys[i] = SplineKey();
            track.keys[i].value = track.valueMin;
        }
        // Spaces the keys evenly again, dropping times set earlier: 5 keys get 0, 0.25, 0.5, 0.75
        // and 1. A single key gets 0, as n - 1 would be 0.
        for (uint32_t i = 0; i < uint32_t(n); ++i)
            track.keys[i].time = n == 1 ? 0.0f : float(i) / float(n - 1);
        if (selected >= n)
        {
            selected = -1;
            dragging = tangentDragging = 0;
        }
        break;
    }
    case 9101: return intptr_t(count);
    case 9102:
    case 9104:
        if (wparam)
        {
            const float n = *reinterpret_cast<const float*>(wparam);
            // The rescaling functions work on a plain run of floats, so values are copied out and
            // back. The new limit is stored last because both need the old ones.
            std::vector<float> v(count);
            for (uint32_t i = 0; i < count; ++i)
                v[i] = track.keys[i].value;
            if (message == 9102)
                GraphRescaleMinimum(v.data(), count, track.valueMin, track.valueMax, n);
            else
                GraphRescaleMaximum(v.data(), count, track.valueMin, track.valueMax, n);
            for (uint32_t i = 0; i < count; ++i)
                track.keys[i].value = v[i];
            (message == 9102 ? track.valueMin : track.valueMax) = n;
        }
        break;
    case 9103:
        if (wparam)
            *reinterpret_cast<float*>(wparam) = track.valueMin;
        break;
    case 9105:
        if (wparam)
            *reinterpret_cast<float*>(wparam) = track.valueMax;
        break;
    case 9106:
    case 9112:
        // 9106 sets the value and 9112 the time, both as given and without calling the owner.
        if (wparam && lparam >= 0 && uint32_t(lparam) < count)
            (message == 9106 ? track.keys[uint32_t(lparam)].value : track.keys[uint32_t(lparam)].time) =
                *reinterpret_cast<const float*>(wparam);
        break;
    case 9107:
    case 9113:
        if (wparam && lparam >= 0 && uint32_t(lparam) < count)
            *reinterpret_cast<float*>(wparam) =
                message == 9107 ? track.keys[uint32_t(lparam)].value : track.keys[uint32_t(lparam)].time;
        break;
    // Hands out the live key array. A caller can change its length, which the selection check at
    // the top allows for.
    case 9109: return reinterpret_cast<intptr_t>(&track.keys);
    case 9110: return selected;
    case 9111:
        // -1 clears the selection, and an index too large picks the last key: 20 with 8 keys gives
        // 7. Other negative numbers turn into large unsigned ones and also end at the last key.
        if (wparam == -1)
            selected = -1;
        else if (count)
            selected = int32_t(std::min<uint32_t>(uint32_t(wparam), count - 1));
        break;
    default: break;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
