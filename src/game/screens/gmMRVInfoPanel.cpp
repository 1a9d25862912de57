// The line layout and placement of the info panels.

#include "game/screens/gmMRVInfoPanel.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "kernel/zp_message.h"

#include "kernel/zp_globals.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct KeptInfoLine
{
    InfoLine* line;
    ZPUID caption;
    ZPUID text;
    ZPUID state;
    RECT designed;
};

ZPUID FindInfoWindow(CDynamicArray<ZPUID>& windows, int32_t id)
{
    ZPUID out;
    if (g_gui && id != 0)
        g_gui->FindById(&out, &windows, id);
    return out;
}

int32_t FitHeight(const ZPUID& window, const char* text)
{
    g_gui->SetText(&window, text);
    g_gui->SendMessage(&window, kWindowFitText, 1, 0);
    RECT r{};
    g_gui->GetWindowRect(&window, &r);
    return r.bottom - r.top;
}

std::vector<InfoPanelRecord>& InfoRecords()
{
    static std::vector<InfoPanelRecord> records;
    return records;
}

} // namespace

int32_t LayoutInfoLines(CDynamicArray<ZPUID>& windows, InfoLine* lines, int32_t count)
{
    if (!g_gui || windows.GetCount() == 0 || !lines || count <= 0)
        return 0;
    RECT panel{};
    g_gui->GetWindowRect(&windows[0], &panel);

    std::vector<KeptInfoLine> kept;
    kept.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        InfoLine& line = lines[i];
        line.laidOut = false;
        line.shown = false;
        KeptInfoLine entry{&line, FindInfoWindow(windows, line.captionId), FindInfoWindow(windows, line.textId),
                           FindInfoWindow(windows, line.stateId), RECT{}};
        if (entry.caption.IsNull() || entry.text.IsNull())
            continue;
        g_gui->GetWindowRect(&entry.caption, &entry.designed);
        // A stable insertion by the designed top.
        auto at = std::upper_bound(kept.begin(), kept.end(), entry.designed.top,
                                   [](int32_t top, const KeptInfoLine& other) { return top < other.designed.top; });
        kept.insert(at, entry);
    }

    int32_t offset = 0;
    for (size_t k = 0; k < kept.size(); ++k)
    {
        KeptInfoLine& entry = kept[k];
        InfoLine& line = *entry.line;
        line.laidOut = true;
        const RECT& d = entry.designed;
        if (!line.text.IsEmpty())
        {
            const int32_t oneLine = FitHeight(entry.text, "A");
            g_gui->ShowWindow(&entry.caption, 0);
            g_gui->MoveWindow(&entry.caption, d.left, d.top + offset);
            const int32_t extra = FitHeight(entry.text, line.text.GetText()) - oneLine;
            offset += extra;
            RECT now{};
            g_gui->GetWindowRect(&entry.caption, &now);
            g_gui->SetWindowPos(&entry.caption, now.left, now.top, now.right - now.left,
                                now.bottom - now.top + extra, 1);
            if (!entry.state.IsNull())
                g_gui->SendMessage(&entry.state, kWindowSelectState, line.value, 0);
            g_gui->GetWindowRect(&entry.caption, &now);
            line.out = RECT{now.left - panel.left, now.top - panel.top, now.right - panel.left,
                            now.bottom - panel.top};
            line.shown = true;
        }
        else
        {
            g_gui->ShowWindow(&entry.caption, 2);
            const int32_t top = d.top + offset - panel.top;
            line.out = RECT{d.left - panel.left, top, d.right - panel.left, top};
            if (k + 1 < kept.size())
                offset += d.top - kept[k + 1].designed.top;
            else
                offset += d.top - d.bottom;
        }
    }
    return offset;
}

RECT PlaceRectAt(POINT at, const RECT& rect, const RECT& screen)
{
    RECT r{at.x, at.y, at.x + (rect.right - rect.left), at.y + (rect.bottom - rect.top)};
    auto shiftX = [&r](int32_t by) { r.left += by; r.right += by; };
    auto shiftY = [&r](int32_t by) { r.top += by; r.bottom += by; };
    if (r.right >= screen.right)
        shiftX(screen.right - 2 - r.right);
    if (r.left <= screen.left)
        shiftX(screen.left - r.left);
    if (r.bottom >= screen.bottom)
        shiftY(screen.bottom - 4 - r.bottom);
    if (r.top <= screen.top)
        shiftY(screen.top - r.top);
    return r;
}

RECT PlaceRectAt(POINT at, const RECT& rect)
{
    RECT screen{0, 0, 1280, 1024};
    if (g_gui)
        g_gui->GetVirtualScreenRect(&screen);
    return PlaceRectAt(at, rect, screen);
}

void AlignRightEdge(CDynamicArray<ZPUID>& windows, int32_t windowId, int32_t panelId)
{
    const ZPUID window = FindInfoWindow(windows, windowId);
    const ZPUID panel = FindInfoWindow(windows, panelId);
    if (window.IsNull() || panel.IsNull())
        return;
    RECT w{}, p{};
    g_gui->GetWindowRect(&window, &w);
    g_gui->GetWindowRect(&panel, &p);
    const int32_t width = w.right - w.left;
    g_gui->SetWindowPos(&window, p.right - 8 - width, w.top, width, w.bottom - w.top, 1);
}

POINT GetTooltipAnchor()
{
    POINT cursor{0, 0};
    if (g_gui)
        g_gui->GetCursorPos(&cursor);
    return POINT{cursor.x + 32, cursor.y + 32};
}

RECT PlaceInfoPanel(CDynamicArray<ZPUID>& windows, int32_t heightChange)
{
    RECT r{};
    if (!g_gui || windows.GetCount() == 0)
        return r;
    g_gui->GetWindowRect(&windows[0], &r);
    r.bottom += heightChange;
    r = PlaceRectAt(GetTooltipAnchor(), r);
    g_gui->SetWindowPos(&windows[0], r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    g_gui->SetActiveWindow(&windows[0], 0);
    return r;
}

void ShowSecondSkillTooltip(const MRVSKILL* skill, const ZPUID& unitId, const RECT& at)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!skill || !core || !core->ShowInterface("SkillInfo2", false))
        return;
    GMMRV_INTERFACE* second = core->Screens().GetInterfaceByName("SkillInfo2");
    if (!second)
        return;
    struct RectRecord
    {
        int32_t left, top, right, bottom;
    } rect{int32_t(at.left), int32_t(at.top), int32_t(at.right), int32_t(at.bottom)};
    MessagePack<3> pack("pnr", static_cast<const void*>(skill), unitId, rect);
    MESSAGE message(pack.Args());
    second->OnMessage(message);
}

void RecordInfoLines(const char* screen, const InfoLine* lines, int32_t count)
{
    ClearInfoLines(screen);
    InfoPanelRecord record;
    record.screen = screen;
    for (int32_t i = 0; i < count; ++i)
        record.lines.push_back(lines[i]);
    InfoRecords().push_back(std::move(record));
}

const InfoPanelRecord* FindInfoLines(const char* screen)
{
    for (const InfoPanelRecord& record : InfoRecords())
        if (record.screen == CString(screen))
            return &record;
    return nullptr;
}

void ClearInfoLines(const char* screen)
{
    auto& records = InfoRecords();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [screen](const InfoPanelRecord& r) { return r.screen == CString(screen); }),
                  records.end());
}
