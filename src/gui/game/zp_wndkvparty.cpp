// The resistance bar and the party panel.

#include "gui/game/zp_wndkvparty.h"

#include "game/units/gmMRVUnit.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"

namespace {

// Implements two widgets that share only the texture helpers. The bar takes its value through
// message 4006, and FilledRect turns it into the area that Draw fills and the point where the
// cover mark sits. The panel takes its leader through message 30200; LeaderRect and MemberCells
// compute the layout afresh for both Draw and Click, so what is drawn and what can be clicked stay
// in step. A click on a unit is reported to the callback as 30201 with the unit's pointer.
ZPWND* CreateResistanceBar()
{
    return new ZPWNDKVSCROLL;
}
ZPWND* CreatePartyPanel()
{
    return new ZPWNDMRVPARTY;
}
const WindowClassRegistrar s_barRegistrar("kvscroll", CreateResistanceBar);
const WindowClassRegistrar s_partyRegistrar("wndmrvparty", CreatePartyPanel);

const float kPartyWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

GENERAL_TEXTURE* LoadPartyTexture(const char* name)
{
    return g_graphics ? g_graphics->LoadTexture(name, nullptr, false, false) : nullptr;
}

void DropPartyTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

} // namespace

ZPWNDKVSCROLL::ZPWNDKVSCROLL()
{
    emptyTexture = LoadPartyTexture("Resources\\Interface\\signs\\sign_stats_resistempty.t");
    coverTexture = LoadPartyTexture("Resources\\Interface\\signs\\sign_stats_resistcover.t");
    fullTexture = LoadPartyTexture("Resources\\Interface\\signs\\sign_stats_resistfull.t");
    if (g_graphics)
        barTechnique = g_graphics->FindTechnique("interface_nofiltering");
}

ZPWNDKVSCROLL::~ZPWNDKVSCROLL()
{
    DropPartyTexture(emptyTexture);
    DropPartyTexture(coverTexture);
    DropPartyTexture(fullTexture);
}

// The value is a fraction of the client width, and 0 to 1 keeps the result inside it. The product
// is truncated: width 75 at 0.5 fills 37 units.
RECT ZPWNDKVSCROLL::FilledRect() const
{
    const RECT& c = clientRect;
    const float w = float(c.right - c.left);
    return RECT{c.left, c.top, c.left + int32_t(w * value), c.bottom};
}

void ZPWNDKVSCROLL::Draw()
{
    const RECT& c = clientRect;
    const float w = float(c.right - c.left), h = float(c.bottom - c.top);
    g_graphics->SetTexture(emptyTexture, 0);
    barTechnique = g_graphics->BeginTechnique(nullptr, barTechnique);
    const RECT f = FilledRect();
    if (emptyTexture)
    {
        const float ew = float(emptyTexture->GetWidth()), eh = float(emptyTexture->GetHeight());
        // Dividing by the texture's size maps one texel to one unit, so the track is cropped
        // instead of stretched: a width of 96 on a 128 wide texture ends at 0.75.
        const float track[4] = {0.0f, 0.0f, w / ew, h / eh};
        g_graphics->DrawTexturedRect(c, 0xFFFFFFFFu, track);
        g_graphics->SetTexture(fullTexture, 0);
        // The empty texture's size also scales the full one, so both must have equal dimensions
        // for the fill to line up with the track.
        const float filled[4] = {0.0f, 0.0f, float(f.right - f.left) / ew, h / eh};
        g_graphics->DrawTexturedRect(f, 0xFFFFFFFFu, filled);
    }
    if (coverTexture)
    {
        g_graphics->SetTexture(coverTexture, 0);
        // The mark starts where the fill ends and sits 2 units higher than the track; its width
        // comes from the texture, its height from the client area.
        const RECT mark{f.right, c.top - 2, f.right + int32_t(coverTexture->GetWidth()), c.bottom - 2};
        g_graphics->DrawTexturedRect(mark, 0xFFFFFFFFu, kPartyWholeUV);
    }
    g_graphics->EndTechnique(nullptr, barTechnique);
}

intptr_t ZPWNDKVSCROLL::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        if (g_graphics)
            Draw();
        return 0;
    case 4006:
        // wparam is a pointer to a float, read at once; null keeps the old value.
        if (wparam)
            value = *reinterpret_cast<const float*>(wparam);
        return 0;
    default:
        return ZPWNDSTD::WindowProc(message, wparam, lparam);
    }
}

RECT ZPWNDMRVPARTY::LeaderRect() const
{
    const RECT& c = clientRect;
    return RECT{c.left + 2, c.top + 2, c.left + 66, c.top + 130};
}

// Builds cells of 48 by 48, four to a row. Left edges are at 68, 118, 168 and 218 from the
// client's left, and the fifth cell starts a new row at 68, with its top moved from 2 to 50.
std::vector<ZPWNDMRVPARTY::MemberCell> ZPWNDMRVPARTY::MemberCells() const
{
    std::vector<MemberCell> cells;
    if (!leader)
        return cells;
    const RECT& c = clientRect;
    RECT cell{c.left + 68, c.top + 2, c.left + 116, c.top + 50};
    for (uint32_t i = 0; i < leader->partyMembers.GetCount(); ++i)
    {
        MRVUNIT* member = static_cast<MRVUNIT*>(leader->partyMembers[i].GetObject());
        // A member whose uid no longer resolves is skipped without leaving a gap, since the cell
        // only moves on after a push.
        if (!member)
            continue;
        cells.push_back(MemberCell{cell, member});
        // Wrapping goes by the cells pushed, not by i, so skipped members do not shorten a row.
        if (cells.size() % 4 == 0)
            cell = RECT{c.left + 68, cell.top + 48, c.left + 116, cell.bottom + 48};
        else
            cell = RECT{cell.left + 50, cell.top, cell.right + 50, cell.bottom};
    }
    return cells;
}

intptr_t ZPWNDMRVPARTY::Draw(intptr_t wparam, intptr_t lparam)
{
    const intptr_t result = ZPWNDSTD::WindowProc(WNDMSG_DRAW, wparam, lparam);
    // Without a leader only the base window is drawn, and its result is passed on.
    if (!leader)
        return result;
    if (g_graphics)
    {
        g_graphics->SetTexture(leader->iconTexture, 0);
        int32_t technique = g_graphics->BeginTechnique("InterfaceTex", -1);
        g_graphics->DrawTexturedRect(LeaderRect(), 0xFFFFFFFFu, kPartyWholeUV);
        g_graphics->EndTechnique("InterfaceTex", technique);
        for (const MemberCell& m : MemberCells())
        {
            // Members are drawn with no texture bound, as plain white squares; only the leader
            // shows an icon.
            g_graphics->SetTexture(nullptr, 0);
            technique = g_graphics->BeginTechnique("InterfaceTex", -1);
            g_graphics->DrawTexturedRect(m.rect, 0xFFFFFFFFu, kPartyWholeUV);
            g_graphics->EndTechnique("InterfaceTex", technique);
        }
    }
    return 0;
}

void ZPWNDMRVPARTY::Click(int32_t x, int32_t y)
{
    if (!IsPointInRect(clientRect, x, y))
        return;
    if (IsPointInRect(LeaderRect(), x, y))
    {
        // With no leader set this still fires with a wparam of 0, so the callback has to accept
        // null.
        if (callback)
            callback(index, 30201, reinterpret_cast<intptr_t>(leader), 0);
        return;
    }
    for (const MemberCell& m : MemberCells())
        if (IsPointInRect(m.rect, x, y))
        {
            if (callback)
                callback(index, 30201, reinterpret_cast<intptr_t>(m.unit), 0);
            return;
        }
}

intptr_t ZPWNDMRVPARTY::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        // Draw calls the base class itself, so returning here keeps the base from drawing twice.
        return Draw(wparam, lparam);
    case WNDMSG_LBUTTONDOWN:
        Click(int32_t(wparam), int32_t(lparam));
        break;
    case 30200:
        // The panel keeps a bare pointer and reads through it on later draws and clicks, so the
        // owner must send a new leader or 0 before the unit is destroyed.
        leader = reinterpret_cast<MRVUNIT*>(wparam);
        break;
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
