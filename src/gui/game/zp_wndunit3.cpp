// The unit portrait: cached images, the setup from the unit's state, the
// layered drawing and the clicks that reach the game's screens.

#include "gui/game/zp_wndunit3.h"

#include "Headers/igui.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"
#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_widget_game.h"
#include "gui/gui_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Shows one unit as a layered portrait. The window keeps the unit's id, and Setup copies hit
// points, movement, level and initiative from the unit into fields by sending messages to the
// window's own WindowProc, loading absent pictures on the way. Draw calls Setup first, so each
// frame starts from current values, and then paints from back to front. Mouse messages are passed
// on to the callback, the listener and the game. Pictures that depend on the unit or the display
// mode are cached and must be released before others can take their place, while the fixed signs
// live as long as the window.
ZPWND* CreatePortrait()
{
    return new ZPWNDUNITICON3;
}
const WindowClassRegistrar s_portraitRegistrar("uniticon3", CreatePortrait);

const float kPortraitWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const char kGlowFile[] = "Resources\\Interface\\cursor_glow.t";

GENERAL_TEXTURE* LoadPortraitTexture(const char* name)
{
    // Null and empty names give null without a load, so callers can pass on a resource string
    // without testing it.
    return g_graphics && name && *name ? g_graphics->LoadTexture(name, nullptr, false, false) : nullptr;
}

// The id is looked up in the resource strings first; the string found there is the file name to
// load.
GENERAL_TEXTURE* LoadPortraitResource(const char* id)
{
    return LoadPortraitTexture(GetResourceString(id));
}

void DropPortraitTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// White with the given alpha in the top byte: 128 gives 0x80FFFFFF. It fades a picture or a text
// without tinting it.
uint32_t WhiteAt(uint8_t alpha)
{
    return (uint32_t(alpha) << 24) | 0xFFFFFFu;
}

// The node tables are indexed by the unit's size minus one, so their order must stay 1x1, 2x2,
// 3x3.
const char* const kNodeDamage[3] = {"resource_icon_damage_1x1_node", "resource_icon_damage_2x2_node",
                                    "resource_icon_damage_3x3_node"};
const char* const kNodeFrameSelect[3] = {"resource_icon_frame_1x1_node_select", "resource_icon_frame_2x2_node_select",
                                         "resource_icon_frame_3x3_node_select"};
const char* const kNodeFrame[3] = {"resource_icon_frame_1x1_node", "resource_icon_frame_2x2_node",
                                   "resource_icon_frame_3x3_node"};
// Setup looks for the race name as a part of the unit's race text and takes the first row that
// matches. The three backgrounds use the same size index as the node tables.
struct RaceBacks
{
    const char* race;
    const char* backs[3];
};
const RaceBacks kRaceBacks[3] = {
    {"neutral",
     {"resource_icon_back_neutral_node_1x1", "resource_icon_back_neutral_node_2x2",
      "resource_icon_back_neutral_node_3x3"}},
    {"elves",
     {"resource_icon_back_elves_node_1x1", "resource_icon_back_elves_node_2x2", "resource_icon_back_elves_node_3x3"}},
    {"legions",
     {"resource_icon_back_legions_node_1x1", "resource_icon_back_legions_node_2x2",
      "resource_icon_back_legions_node_3x3"}},
};

} // namespace

ZPWNDUNITICON3::ZPWNDUNITICON3()
{
    ownerDraw = 1;
    backColour = 0xFFFFFFFFu;
    // Without graphics no picture or font is loaded here; the drawing code and the destructor test
    // for null.
    if (!g_graphics)
        return;
    // Comes before the two special fonts, because textFont is their fallback.
    SetFont(GetResourceString("font_for_icon_unit"));
    glowImage = LoadPortraitTexture(kGlowFile);
    leadershipImage = LoadPortraitTexture("Resources\\Interface\\signs\\sign_leadership.t");
    deadImage = LoadPortraitTexture("Resources\\Interface\\signs\\sign_dead.t");
    coverImage = LoadPortraitResource("resource_icon_unit_cover_points");
    debuffImage = LoadPortraitResource("resource_icon_unit_buff_dec");
    hpLineImage = LoadPortraitResource("resource_icon_unit_FinalHPRect");
    buffImage = LoadPortraitResource("resource_icon_unit_buff_inc");
    buffDebuffImage = LoadPortraitResource("resource_icon_unit_buff_inc_dec");
    const char* coverFontName = GetResourceString("font_for_icon_unit_cover_points");
    coverFont = coverFontName ? g_graphics->CreateFont(coverFontName) : nullptr;
    // From here coverFont may be the same object as textFont, and so may initiativeFont below. The
    // destructor has to compare them before releasing.
    if (!coverFont)
        coverFont = textFont;
    const char* initiativeFontName = GetResourceString("font_for_icon_unit_initiative");
    initiativeFont = initiativeFontName ? g_graphics->CreateFont(initiativeFontName) : nullptr;
    if (!initiativeFont)
        initiativeFont = textFont;
    levelUpImage = LoadPortraitResource("resourse_icon_unit_levelup");
    // Looked up once by name. Draw then begins this technique through the stored number, with a
    // null name.
    glowTechnique = g_graphics->FindTechnique("interface_kv_glow_item");
    damageGlowImage = LoadPortraitTexture(kGlowFile);
}

ZPWNDUNITICON3::~ZPWNDUNITICON3()
{
    ReleaseCached();
    DropPortraitTexture(glowImage);
    DropPortraitTexture(leadershipImage);
    DropPortraitTexture(deadImage);
    DropPortraitTexture(coverImage);
    DropPortraitTexture(debuffImage);
    DropPortraitTexture(hpLineImage);
    DropPortraitTexture(buffImage);
    DropPortraitTexture(buffDebuffImage);
    DropPortraitTexture(levelUpImage);
    DropPortraitTexture(damageGlowImage);
    if (g_graphics)
    {
        // A font that fell back on textFont does not belong to this field, so it is skipped here.
        if (coverFont && coverFont != textFont)
            g_graphics->ReleaseFont(coverFont);
        if (initiativeFont && initiativeFont != textFont)
            g_graphics->ReleaseFont(initiativeFont);
    }
    coverFont = initiativeFont = nullptr;
    ZPWNDSTD::WindowProc(45, 1, 0);
}

// The window holds an id, not a pointer, and resolves it anew on each call. The result can be
// null, so callers test it before use.
MRVUNIT* ZPWNDUNITICON3::Unit() const
{
    return static_cast<MRVUNIT*>(unit.GetObject());
}

// Ties each image message to the field it fills. WindowProc uses it to route loads, and
// ReleaseCached drops the same eight fields, so a new cached image needs an entry in both.
GENERAL_TEXTURE** ZPWNDUNITICON3::CachedField(uint32_t message)
{
    switch (message)
    {
    case 9600: return &selectFrameImage;
    case 9615: return &frameImage;
    case 9619: return &actionImage;
    case 9620: return &moveBarImage;
    case 9635: return &initiativeImage;
    case 9636: return &initiativeSelectImage;
    case 10200: return &portraitImage;
    case 10201: return &damageImage;
    default: return nullptr;
    }
}

GENERAL_TEXTURE* ZPWNDUNITICON3::CachedLoad(GENERAL_TEXTURE*& field, const char* name)
{
    // A request for the picture already held costs a name comparison, ignoring case, and no load.
    // Setup relies on this in small mode, where it sends the portrait name on every draw.
    if (field && name && strcasecmp(field->GetName(), name) == 0)
        return field;
    // A portrait picture is an interface texture; general loads follow it.
    if (g_graphics)
        g_graphics->SetTextureLoadOption(0);
    GENERAL_TEXTURE* loaded = LoadPortraitTexture(name);
    if (g_graphics)
        g_graphics->SetTextureLoadOption(3);
    // The old picture is released even when the load gave nothing, so a null or empty name clears
    // the field.
    DropPortraitTexture(field);
    field = loaded;
    return field;
}

// Drops the pictures chosen by unit and mode, so that LoadIfEmpty picks them again. The signs, the
// glow and the level-up picture are the same for all units and stay.
void ZPWNDUNITICON3::ReleaseCached()
{
    DropPortraitTexture(damageImage);
    DropPortraitTexture(portraitImage);
    DropPortraitTexture(moveBarImage);
    DropPortraitTexture(actionImage);
    DropPortraitTexture(selectFrameImage);
    DropPortraitTexture(frameImage);
    DropPortraitTexture(initiativeImage);
    DropPortraitTexture(initiativeSelectImage);
}

void ZPWNDUNITICON3::LoadIfEmpty(GENERAL_TEXTURE* field, uint32_t message, const char* resourceId)
{
    // The field is just tested here; the load itself goes through WindowProc and CachedField. The
    // message therefore has to be the one that belongs to the same field, or the picture would
    // land elsewhere and this field would stay empty.
    if (!field)
        WindowProc(message, reinterpret_cast<intptr_t>(GetResourceString(resourceId)), 0);
}

void ZPWNDUNITICON3::Setup()
{
    // Reset on each run, before the unit is even looked up, so an inset set through message 9616
    // holds until the next Setup. Small mode changes it to 0 below.
    inset = 6;
    MRVUNIT* u = Unit();
    if (!u)
        return;
    if (g_gui)
    {
        CString tip;
        const bool have = g_gui->GetTooltipByIndex(index, &tip);
        // The tooltip is rewritten just when its text differs from the unit's name. If it was on
        // screen it is hidden and shown again, so that the new text appears.
        if (!have || tip.IsEmpty() || strcasecmp(tip.GetText(), u->name.GetText()) != 0)
        {
            const bool shownTip = g_gui->IsTooltipShown();
            g_gui->HideTooltip();
            g_gui->SetTooltipByIndex(index, u->name.GetText());
            if (shownTip)
                g_gui->ShowTooltip(index, 1, nullptr);
        }
    }
    // A one-time request from the unit: the flag is cleared and the pictures are dropped so that
    // the code below loads them anew. The damage picture is kept.
    if (u->imageRefresh)
    {
        u->imageRefresh = 0;
        DropPortraitTexture(portraitImage);
        DropPortraitTexture(moveBarImage);
        DropPortraitTexture(actionImage);
        DropPortraitTexture(selectFrameImage);
        DropPortraitTexture(frameImage);
        DropPortraitTexture(initiativeImage);
        DropPortraitTexture(initiativeSelectImage);
    }
    // The background lives in elements[0] and not in a cached field, so ReleaseCached does not
    // touch it, and a later call leaves an existing one in place.
    auto background = [this](const char* id) {
        if (!elements[0].image)
            WindowProc(7, reinterpret_cast<intptr_t>(GetResourceString(id)), 0);
    };
    if (nodeMode)
    {
        // A unit of size 2 uses index 1. Sizes outside 1 to 3 fall back on the 1x1 pictures.
        int32_t k = u->description.size[0] - 1;
        if (k < 0 || k > 2)
            k = 0;
        LoadIfEmpty(damageImage, 10201, kNodeDamage[k]);
        if (!portraitImage)
            WindowProc(10200, reinterpret_cast<intptr_t>(u->description.portraitNode.GetText()), 0);
        // Used when no race in the table matches.
        const char* back = "resource_icon_back_neutral";
        for (const RaceBacks& r : kRaceBacks)
            if (std::strstr(u->race.GetText(), r.race))
            {
                back = r.backs[k];
                break;
            }
        background(back);
        LoadIfEmpty(selectFrameImage, 9600, kNodeFrameSelect[k]);
        LoadIfEmpty(frameImage, 9615, kNodeFrame[k]);
    }
    else if (small)
    {
        LoadIfEmpty(frameImage, 9615, "resource_icon_frame_small");
        // The same picture serves as the normal and the highlighted frame, so a small icon looks
        // alike in both states.
        LoadIfEmpty(selectFrameImage, 9600, "resource_icon_frame_small");
        background("resource_iconsub_back_neutral");
        WindowProc(10200, reinterpret_cast<intptr_t>(u->description.portraitSmall.GetText()), 0);
        LoadIfEmpty(damageImage, 10201, "resource_iconsub_damage");
        // Small icons have neither the inset nor the big captions nor a move bar. The fields are
        // cleared after message 9624 has set them from the flags, so this mode wins over those
        // bits.
        inset = 0;
        bigMode = 0;
        showMove = 0;
    }
    else
    {
        LoadIfEmpty(damageImage, 10201, "resource_icon_damage");
        if (!portraitImage)
            WindowProc(10200, reinterpret_cast<intptr_t>(u->description.portrait.GetText()), 0);
        background("resource_icon_back_neutral");
        // The player variants are chosen while the fields are empty. Changing this flag later
        // shows no effect until the cached pictures have been released, for example by message
        // 9634.
        const bool player = (flags & 0x10) != 0;
        LoadIfEmpty(selectFrameImage, 9600, player ? "resource_icon_frame_player_select" : "resource_icon_frame_select");
        LoadIfEmpty(frameImage, 9615, player ? "resource_icon_frame_player" : "resource_icon_frame");
        LoadIfEmpty(initiativeImage, 9635, player ? "resource_icon_initiative_player" : "resource_icon_initiative");
        LoadIfEmpty(initiativeSelectImage, 9636,
                    player ? "resource_icon_initiative_player_select" : "resource_icon_initiative_select");
    }
    WidgetGame* game = GetWidgetGame();
    if (!actionImage)
    {
        // Without a game there is no owner to ask about, so the plain action picture is used;
        // otherwise it tells local units from enemy ones.
        const char* action = !game                            ? "resource_cur_action"
                             : game->Game().IsLocalUnit(u->id) ? "resource_action"
                                                               : "resource_action_enemy";
        LoadIfEmpty(actionImage, 9619, action);
    }

    // Mode 0 reads GetMovWM and mode 1 reads GetMov, after a refresh of the stats; other modes
    // have no movement. The remaining movement further down is worked out by the same two modes.
    auto maxMovement = [u]() -> int32_t {
        if (u->mode == 0)
        {
            MRVUNIT::UpdateStats(u);
            return u->stats.GetMovWM();
        }
        if (u->mode == 1)
        {
            MRVUNIT::UpdateStats(u);
            return u->stats.GetMov();
        }
        return 0;
    };
    if (showMove)
    {
        WindowProc(9617, maxMovement(), 0);
        LoadIfEmpty(moveBarImage, 9620, "resource_cur_action");
    }
    // With fixedHp the window shows its stored hit points and leaves the unit's own value aside.
    // The maximum is not sent in that case, so it has to come from outside through message 10205.
    if (fixedHp)
        WindowProc(10202, storedHp, 0);
    else
    {
        WindowProc(10202, u->hp, 0);
        WindowProc(10205, MRVUNIT::GetMaxHp(u), 0);
    }
    WindowProc(9614, u->level, 0);
    int32_t left = 0;
    if (u->TopActionFlags() & MRV_STATE_ORDERED)
        left = 10000;
    else if (u->mode == 0)
    {
        MRVUNIT::UpdateStats(u);
        left = u->stats.GetMovWM() - u->movesSpent[0];
    }
    else if (u->mode == 1)
    {
        if (u->moveEnded)
            left = 0;
        else
        {
            MRVUNIT::UpdateStats(u);
            left = u->stats.GetMov() - u->movesSpent[1];
        }
    }
    // More movement spent than the unit has gives 0: a maximum of 5 with 7 spent would otherwise
    // be -2.
    WindowProc(9618, std::max(left, 0), 0);
    WindowProc(9617, maxMovement(), 0);
    WindowProc(10210, MRVUNIT::GetInitiative(u, 0), 0);
    // Units three cells wide or long use the upper left three quarters of the picture, as Draw
    // does for a portrait 512 wide. Mirroring swaps the left and right coordinates. The arrays are
    // locals, so the pointer passed here is good just for the duration of the call.
    if (u->description.size[0] == 3 || u->description.size[1] == 3)
    {
        WindowProc(107, 1, 0);
        const float uv[4] = {0.0f, 0.0f, 0.75f, 0.75f};
        const float mirroredUV[4] = {0.75f, 0.0f, 0.0f, 0.75f};
        WindowProc(108, reinterpret_cast<intptr_t>(mirrored ? mirroredUV : uv), 0);
    }
    // Worked out anew each time. The sign needs a set stateFlag, a non-zero levelUps, a unit not
    // run by the computer, and at least one list entry whose first two values are both non-zero.
    // Without a game the computer test is passed over.
    levelUpSign = 0;
    if (u->stateFlag && !(game && game->Game().IsComputerUnit(u->id)) && u->levelUps != 0)
    {
        MRVUNIT::UpdateStats(u);
        for (uint32_t i = 0; i < u->levelUpList.GetCount(); ++i)
            if (u->levelUpList[i].values[0] && u->levelUpList[i].values[1])
            {
                levelUpSign = 1;
                break;
            }
    }
    if (fadeDuration != 0.0f && (fadeMode == 1 || fadeMode == 2))
    {
        const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
        // The alpha step for this run, out of 255. A time step of 0.02 with a duration of 0.5
        // gives 0.04 of 255, truncated to 10, so a full fade takes 26 runs.
        const uint8_t delta = uint8_t(int32_t(step / fadeDuration * 255.0f));
        int32_t a = Alpha();
        if (fadeMode == 1)
        {
            // Reaching the end pins the alpha to its limit and clears fadeMode, so the following
            // runs leave the colour alone. The falling case below does the same at 0.
            if (a + delta >= 255)
            {
                a = 255;
                fadeMode = 0;
            }
            else
                a += delta;
        }
        else
        {
            if (a - delta <= 0)
            {
                a = 0;
                fadeMode = 0;
            }
            else
                a -= delta;
        }
        // Replaces the top byte and keeps the other three.
        backColour = (backColour & 0xFFFFFFu) | (uint32_t(a) << 24);
    }
}

void ZPWNDUNITICON3::HoverNotice(int32_t x, int32_t y)
{
    // Message 9623 tells the outside which unit the cursor is over: a zero first parameter means
    // none, otherwise it is the address of this window's unit id. Draw sends it on every frame, so
    // receivers must expect repeats even when the mouse rests.
    if (!IsPointInRect(clientRect, x, y))
    {
        if (listener)
            listener->OnWindowMessage(index, 9623, 0, id);
        if (callback)
            callback(index, 9623, 0, id);
        return;
    }
    if (listener)
        listener->OnWindowMessage(index, 9623, reinterpret_cast<intptr_t>(&unit), 0);
    if (callback)
        callback(index, 9623, reinterpret_cast<intptr_t>(&unit), id);
}

bool ZPWNDUNITICON3::DamageRect(RECT& rect, float* uv, int32_t& clipBottom) const
{
    // With a maximum of 0 hit points there is no fraction to show.
    if (!damageImage || !showDamage || maxHp <= 0 || hp >= maxHp)
        return false;
    const RECT& c = clientRect;
    // The overlay grows from the bottom with the share of lost hit points. Take an ordinary icon
    // from 0 to 128 with inset 6 and half the points lost: b and h are 122, m is 12.2, d is 67, so
    // the rectangle starts at 58 and the clip ends at 118.
    const float frac = float(maxHp - hp) / float(maxHp);
    const int32_t b = (small || nodeMode) ? c.bottom : c.bottom - inset;
    const int32_t h = b - c.top;
    // A least height for the overlay, so that even slight damage shows. The remaining height is
    // scaled by the lost share, and full damage still gives exactly h.
    const float m = bigMode ? float(h) * 0.24691357f : float(h) * 0.1f;
    const int32_t d = int32_t((float(h) - m) * frac + m);
    rect = RECT{c.left, b - d + 3, c.right, small ? b + 10 : b};
    const float s = portraitImage && portraitImage->GetWidth() == 512 ? 0.75f : 1.0f;
    uv[0] = 0.0f;
    // Starts the texture lower for a shorter overlay: 67 of 122 rows gives about 0.45. The minimum
    // keeps the value from going below 0, and a height of 0 counts as full.
    uv[1] = 1.0f - std::min(h ? float(d) / float(h) : 1.0f, 1.0f);
    uv[2] = s;
    uv[3] = s;
    // Draw cuts the overlay here, above its own lower edge, so the lowest strip of the icon is
    // left uncovered.
    clipBottom = c.bottom + 2 - int32_t(m);
    return true;
}

int32_t ZPWNDUNITICON3::TextWidth(ZP_FONTX* font, const char* text) const
{
    return font ? int32_t(font->GetTextWidth(text)) : 0;
}

void ZPWNDUNITICON3::DrawText(ZP_FONTX* font, int32_t x, int32_t y, uint32_t colour, const char* text)
{
    // With a null font the text is printed in whatever font is current.
    if (font)
        g_graphics->SetCurrentFont(font);
    g_graphics->DebugPrint(x, y, colour, "%s", text);
}

void ZPWNDUNITICON3::Draw()
{
    // Has to run before anything is read: it brings hit points, movement, inset and alpha up to
    // date and loads the pictures used below.
    Setup();
    POINT cursor{};
    if (g_gui)
        g_gui->GetCursorPos(&cursor);
    HoverNotice(cursor.x, cursor.y);
    MRVUNIT* u = Unit();
    const RECT c = clientRect;
    const int32_t w = c.right - c.left, h = c.bottom - c.top;
    const uint8_t a = Alpha();
    // The value returned is kept in the field and handed in again on the next draw. The frame
    // technique below is opened and closed inside this one.
    iconTechnique = g_graphics->BeginTechnique("mrv_icon_clamp", iconTechnique);
    const bool highlighted = (g_gui && g_gui->GetWindowUnderCursorByIndex() == index) || forceHighlight;
    glowTime += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // At this moment glowSpeed times glowTime has run through one whole texture width, so the time
    // starts over. A speed of 0.5 gives a cycle of 2 seconds.
    if (glowTime > 1.0f / std::fabs(glowSpeed))
        glowTime = 0.0f;
    // A portrait 512 wide fills three quarters of its texture. The same coordinates are used for
    // the background and the frame, and mirroring swaps left and right for all three.
    const float s = portraitImage && portraitImage->GetWidth() == 512 ? 0.75f : 1.0f;
    float p[4] = {0.0f, 0.0f, s, s};
    if (mirrored)
    {
        p[0] = s;
        p[2] = 0.0f;
    }
    if (elements[0].image)
    {
        g_graphics->SetTexture(elements[0].image, 0);
        g_graphics->DrawTexturedRect(c, backColour, p);
    }
    if (portraitImage)
    {
        if (fade > 0.0f)
            g_graphics->SetGrayscale(true, fade);
        g_graphics->SetTexture(portraitImage, 0);
        // Grayscale is on for the portrait alone and is switched off right after it, so the
        // background and the layers above keep their colours.
        g_graphics->DrawTexturedRect(c, backColour, p);
        if (fade > 0.0f)
            g_graphics->SetGrayscale(false, 1.0f);
    }
    RECT r{};
    float duv[4];
    int32_t clipBottom = 0;
    if (DamageRect(r, duv, clipBottom))
    {
        g_graphics->ClipRectPush(RECT{c.left, c.top, c.right, clipBottom});
        // The overlay is never more opaque than 140 of 255, which lets the portrait show through;
        // while the icon fades at a lower alpha it follows that alpha.
        const uint32_t capped = (std::min<uint32_t>(a, 140u) << 24) | (backColour & 0xFFFFFFu);
        g_graphics->SetTexture(damageImage, 0);
        g_graphics->DrawTexturedRect(r, capped, duv);
        g_graphics->SetTexture(damageGlowImage, 1);
        glowTechnique = g_graphics->BeginTechnique(nullptr, glowTechnique);
        // The first set belongs to the damage picture in slot 0 and the second to the glow in slot
        // 1. Slot 1 is emptied afterwards because the later layers use a single texture.
        const float sets[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {-0.75f, 0.0f, -0.55f, 0.2f}};
        g_graphics->DrawTexturedRectUV(r, 0xFFFFFFFFu, sets, 2);
        g_graphics->EndTechnique(nullptr, glowTechnique);
        g_graphics->SetTexture(nullptr, 1);
        g_graphics->ClipRectPop();
        // The line marks the top of the damage with a strip 4 high. Dead units get none, and in
        // big mode it is left out when the damage comes within 8 pixels of the top edge.
        if (hp > 0 && (!bigMode || r.top - c.top > 8))
        {
            RECT line{c.left, r.top - 4, c.right, r.top};
            if (bigMode)
            {
                line.left += 4;
                line.right -= 4;
            }
            g_graphics->SetTexture(hpLineImage, 0);
            if (hpLineImage)
                g_graphics->DrawTexturedRect(line, WhiteAt(a), kPortraitWholeUV);
            g_graphics->SetTexture(nullptr, 0);
        }
    }
    if (u && u->hp == 0 && deadImage)
    {
        RECT dead = c;
        // On an ordinary icon the sign is a square as wide as the icon, 20 pixels below its top.
        // Node and small icons use the whole client area.
        if (!nodeMode && !small)
        {
            dead.top = c.top + 20;
            dead.bottom = dead.top + w;
        }
        if (mirrored)
            std::swap(dead.left, dead.right);
        const int32_t t = g_graphics->BeginTechnique("sampnone", -1);
        g_graphics->SetTexture(deadImage, 0);
        g_graphics->DrawTexturedRect(dead, 0xFFFFFFFFu, kPortraitWholeUV);
        g_graphics->EndTechnique("sampnone", t);
    }
    // The move bar further down starts from q too. This value is what it gets when no action
    // picture is drawn; otherwise it continues from the rectangle below.
    RECT q{c.left + 8, c.bottom - 25, c.right + 3, c.bottom + 4};
    if (actionImage && !nodeMode)
    {
        q = RECT{c.left + 7, c.bottom - 27, c.left + 59, c.bottom - 5};
        // The offsets are laid out for an icon of 64 by 128 and corrected for other sizes. A width
        // of 128 adds 52 minus 26, so 26, to the right edge; a height of 256 moves the top by -23
        // plus 11, so 12 pixels up. Sizes of 0 are left out to avoid the divisions.
        if (w != 64 && w != 0)
            q.right += 52 - int32_t(64.0f / float(w) * 52.0f);
        if (h != 128 && h != 0)
            q.top += -23 + 2816 / h;
        const float auv[4] = {0.015625f, 0.015625f, 0.8125f, 0.484375f};
        g_graphics->SetTexture(actionImage, 0);
        g_graphics->DrawTexturedRect(q, backColour, auv);
    }
    frameTechnique = g_graphics->BeginTechnique("mrv_frame_clamp", frameTechnique);
    // A glowing small icon gets a tinted frame; the other frames are drawn in white, which leaves
    // the picture's colours unchanged.
    const uint32_t frameColour = small && glow ? ((uint32_t(a) << 24) | 0xFFC040u) : WhiteAt(a);
    // If the highlighted frame did not load, the normal one is shown instead.
    GENERAL_TEXTURE* frame = highlighted && selectFrameImage ? selectFrameImage : frameImage;
    if (frame)
    {
        g_graphics->SetTexture(frame, 0);
        g_graphics->DrawTexturedRect(c, frameColour, p);
    }
    g_graphics->EndTechnique("mrv_frame_clamp", frameTechnique);
    if (showMove)
    {
        const int32_t mw = w - 2;
        float mp[4] = {p[0], p[1], p[2], p[3]};
        // With 3 of 6 moves left and a width of 64, the bar is 31 of 62 pixels wide, and the right
        // texture coordinate is scaled by the same ratio. A maximum of 0, or movement at or above
        // the maximum, gives the full bar.
        if (maxMove > 0 && move < maxMove)
        {
            const float ratio = float(std::max(move, 0)) / float(maxMove);
            q.right = q.left + int32_t(float(mw) * ratio);
            mp[2] *= ratio;
        }
        else
            q.right = q.left + mw;
        q.top -= 1;
        q.bottom += 13;
        if (moveBarImage)
            g_graphics->SetTexture(moveBarImage, 0);
        g_graphics->DrawTexturedRect(q, backColour, mp);
    }
    g_graphics->EndTechnique("mrv_icon_clamp", iconTechnique);
    int32_t fontTechnique = g_graphics->BeginTechnique("font", -1);
    if (captionFont)
        g_graphics->SetCurrentFont(captionFont);
    ZP_FONTX* t = textFont ? textFont : captionFont;
    char buffer[32];
    if (bigMode)
    {
        buffer[0] = 0;
        // The movement bit takes precedence over the hit point bit, so one number at most appears
        // at the bottom. Movement of 100 or more leaves the buffer empty, which also covers the
        // 10000 that Setup sends.
        if (flags & 0x200)
        {
            if (move < 100)
                std::snprintf(buffer, sizeof buffer, "%d", move);
        }
        else if (flags & 0x100)
            std::snprintf(buffer, sizeof buffer, "%d", hp);
        DrawText(t, c.left + (w - TextWidth(t, buffer)) / 2, c.bottom - lineHeight / 2 - 16, WhiteAt(a), buffer);
        // Holds the unit's level, which Setup sends through message 9614, and is printed in the
        // upper left corner.
        std::snprintf(buffer, sizeof buffer, "%d", reserved);
        DrawText(t, c.left + lineHeight / 2 - 1, c.top + lineHeight / 4 - 5, WhiteAt(a), buffer);
    }
    // Shown for living units when the flag asks for it. The plate keeps its own size, lines up
    // with the right edge and begins 15 pixels above the icon, so it reaches outside the client
    // area. The number is printed even if the plate did not load.
    if ((flags & 0x1000) && hp > 0)
    {
        GENERAL_TEXTURE* plate = highlighted ? initiativeSelectImage : initiativeImage;
        if (plate)
        {
            g_graphics->SetTexture(plate, 0);
            const int32_t pw = int32_t(plate->GetWidth()), ph = int32_t(plate->GetHeight());
            g_graphics->DrawTexturedRect(RECT{c.right - pw, c.top - 15, c.right, c.top - 15 + ph}, WhiteAt(a),
                                         kPortraitWholeUV);
        }
        ZP_FONTX* f = initiativeFont ? initiativeFont : captionFont;
        std::snprintf(buffer, sizeof buffer, "%d", initiative);
        DrawText(f, c.right - TextWidth(f, buffer) - 9, c.top - 12, (uint32_t(a) << 24) | 0xFFFFA0u, buffer);
    }
    g_graphics->EndTechnique("font", fontTechnique);
    if (showLeadership && !small && leadershipImage)
    {
        // The sign is 32 pixels square and stands 16 pixels in from the bottom and from the side,
        // on the right when mirrored.
        const int32_t left = mirrored ? c.right - 16 - 32 : c.left + 16;
        fontTechnique = g_graphics->BeginTechnique("font", -1);
        const int32_t samp = g_graphics->BeginTechnique("sampnone", -1);
        g_graphics->SetTexture(leadershipImage, 0);
        g_graphics->DrawTexturedRect(RECT{left, c.bottom - 16 - 32, left + 32, c.bottom - 16}, 0xFFFFFFFFu,
                                     kPortraitWholeUV);
        g_graphics->EndTechnique("sampnone", samp);
        g_graphics->EndTechnique("font", fontTechnique);
    }
    if (glow)
    {
        g_graphics->SetTexture(selectFrameImage, 0);
        g_graphics->SetTexture(glowImage, 1);
        glowTechnique = g_graphics->BeginTechnique(nullptr, glowTechnique);
        const float tg = glowSpeed * glowTime;
        // The frame stays still in the first set, while the second slides a window 0.2 wide across
        // the glow picture. The offset grows with glowTime and starts over where that is reset.
        const float sets[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {tg, 0.0f, tg + 0.2f, 0.2f}};
        g_graphics->DrawTexturedRectUV(c, 0xFFFFFFFFu, sets, 2);
        g_graphics->EndTechnique(nullptr, glowTechnique);
        g_graphics->SetTexture(nullptr, 1);
    }
    if (flags & 0x800)
        g_graphics->DebugPrint(c.left + 16, c.top + 16, WhiteAt(a), "%s", text.GetText());
    if (showCover && u && MRVUNIT::GetCoverPoints(u) > 0)
    {
        // Three positions for one size: the plate is 26 by 32 in each mode. The texture width of
        // 0.8125 used below is 26 divided by 32, so the picture keeps its proportions.
        RECT cr = small ? RECT{c.right - 30, c.bottom - 36, c.right - 4, c.bottom - 4}
                  : nodeMode ? RECT{c.right - 26, c.bottom - 42, c.right, c.bottom - 10}
                             : RECT{c.left + 6, c.bottom - 58, c.left + 32, c.bottom - 26};
        const int32_t ct = g_graphics->BeginTechnique("mrv_icon_clamp", -1);
        if (coverImage)
        {
            const float cuv[4] = {0.0f, 0.0f, 0.8125f, 1.0f};
            g_graphics->SetTexture(coverImage, 0);
            g_graphics->DrawTexturedRect(cr, backColour, cuv);
        }
        g_graphics->EndTechnique("mrv_icon_clamp", ct);
        if (Unit())
        {
            fontTechnique = g_graphics->BeginTechnique("font", -1);
            std::snprintf(buffer, sizeof buffer, "%u", MRVUNIT::GetCoverPoints(u));
            DrawText(coverFont, cr.left + (cr.right - cr.left) / 3 - 2, cr.top - 4, WhiteAt(a), buffer);
            g_graphics->EndTechnique("font", fontTechnique);
        }
    }
    if (levelUpSign && !small && levelUpImage)
    {
        RECT lr{c.left + 10, c.top + 25, c.left + 28, c.top + 43};
        // Node icons get a larger sign, 32 pixels instead of 18, and it moves to the right side
        // when mirrored. The ordinary icon keeps it on the left in both cases.
        if (nodeMode)
            lr = mirrored ? RECT{c.right - 49, c.top + 18, c.right - 17, c.top + 50}
                          : RECT{c.left + 17, c.top + 18, c.left + 49, c.top + 50};
        const int32_t lt = g_graphics->BeginTechnique("mrv_icon_clamp", -1);
        g_graphics->SetTexture(levelUpImage, 0);
        g_graphics->DrawTexturedRect(lr, backColour, kPortraitWholeUV);
        g_graphics->EndTechnique("mrv_icon_clamp", lt);
    }
    if (showBuffs && !small && u)
    {
        const bool inc = MRVUNIT::HasBuff(u), dec = MRVUNIT::HasDebuff(u);
        // A unit with both kinds of effect gets the combined picture, so there is a single marker
        // at most; with neither, nothing is drawn.
        GENERAL_TEXTURE* marker = inc && dec ? buffDebuffImage : dec ? debuffImage : inc ? buffImage : nullptr;
        if (marker)
        {
            const int32_t sz = nodeMode ? 16 : 18, g = nodeMode ? 17 : 8;
            const RECT mr = mirrored ? RECT{c.left + g, c.bottom - 37 - sz, c.left + g + sz, c.bottom - 37}
                                     : RECT{c.right - g - sz, c.bottom - 37 - sz, c.right - g, c.bottom - 37};
            const int32_t bt = g_graphics->BeginTechnique("mrv_icon_clamp", -1);
            g_graphics->SetTexture(marker, 0);
            g_graphics->DrawTexturedRect(mr, backColour, kPortraitWholeUV);
            g_graphics->EndTechnique("mrv_icon_clamp", bt);
        }
    }
    g_graphics->SetTexture(nullptr, 0);
}

void ZPWNDUNITICON3::Click(int32_t x, int32_t y)
{
    if (!IsPointInRect(clientRect, x, y) || !shown)
        return;
    // In info mode a click switches the unit on the information screen and ends here; neither the
    // callback nor the listener hears of it.
    if (infoMode)
    {
        WidgetGame* game = GetWidgetGame();
        if (Unit() && game)
            game->Game().Tell(UnitInfoSwitchUnit{unit});
        return;
    }
    if (callback)
    {
        // Two notices go out for one click: 2000 with the position and 2 with the window's id. The
        // callback receives both before the listener receives the first.
        callback(index, 2000, x, y);
        callback(index, 2, id, 0);
    }
    if (listener)
    {
        listener->OnWindowMessage(index, 2000, x, y);
        listener->OnWindowMessage(index, 2, id, 0);
    }
}

void ZPWNDUNITICON3::RightClick(int32_t x, int32_t y)
{
    if (!IsPointInRect(clientRect, x, y) || !shown)
        return;
    // Unlike the left click, this notice goes out in info mode too, and before the game is told
    // anything.
    if (callback)
        callback(index, 2001, id, 0);
    if (listener)
        listener->OnWindowMessage(index, 2001, id, 0);
    WidgetGame* game = GetWidgetGame();
    if (!game || !Unit())
        return;
    if (infoMode)
        game->Game().Tell(UnitInfoSwitchUnit{unit});
    else
    {
        // The unit is announced before the interface is shown, so the choice has been made by the
        // time it opens.
        game->Game().Tell(UnitInfoShowUnitWithHolder{0xFFFFFFFFu, unit});
        game->ShowInterface("UnitInfoInterface", 0);
    }
}

void ZPWNDUNITICON3::Hover(int32_t x, int32_t y)
{
    WidgetGame* game = GetWidgetGame();
    // Selection in the arena goes by windowRect, while HoverNotice below tests clientRect, so the
    // two can differ near the border. Moves and leave messages both arrive here, and a position
    // outside clears the arena selection.
    if (IsPointInRect(windowRect, x, y))
    {
        if (MRVUNIT* u = Unit(); u && g_gui)
            g_gui->ShowTooltip(index, 1, u->name.GetText());
        if (callback)
            callback(index, 2003, x, y);
        if (game)
            game->Game().Tell(ArenaSelectUnit{unit});
        if (listener)
            listener->OnWindowMessage(index, 2003, x, y);
    }
    else if (game)
        game->Game().Tell(ArenaUnselectUnit{});
    HoverNotice(x, y);
}

void ZPWNDUNITICON3::DoubleClick()
{
    WidgetGame* game = GetWidgetGame();
    // The inventory opens on the world map, on a human side's turn, from an icon that is not
    // small.
    if (!game || small || !game->Game().IsSideHuman() || game->Game().GetGameMode() != MRV_GAME_MODE_WORLD_MAP)
        return;
    MRVUNIT* u = Unit();
    // The unit must also be the active one and have its stateFlag set. Other interfaces are closed
    // before the mode changes and the inventory is shown.
    if (u && game->Game().GetActiveUnitId() == unit && u->stateFlag)
    {
        game->CloseAllInterfaces(nullptr);
        game->SetGameMode(MRV_GAME_MODE_INVENTORY);
        game->ShowInterface("StatInventory", 0);
    }
}

intptr_t ZPWNDUNITICON3::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Returns before the base class sees the message, so a hidden portrait neither draws nor runs
    // Setup.
    if (message == WNDMSG_DRAW && !shown)
        return 0;
    const intptr_t result = ZPWNDSTD::WindowProc(message, wparam, lparam);
    // Image messages end here and return the texture now held; the switch below does not see them.
    if (GENERAL_TEXTURE** field = CachedField(message))
        return reinterpret_cast<intptr_t>(CachedLoad(*field, reinterpret_cast<const char*>(wparam)));
    switch (message)
    {
    case WNDMSG_DRAW:
        if (g_graphics)
            Draw();
        break;
    // Keeps the alpha of the given colour and makes the rest white, so 0x80123456 becomes
    // 0x80FFFFFF.
    case 4: backColour = uint32_t(wparam) | 0xFFFFFFu; break;
    case 111:
        if (callback)
            callback(index, 111, wparam, lparam);
        if (listener)
            listener->OnWindowMessage(index, 111, wparam, lparam);
        break;
    case WNDMSG_LBUTTONDOWN: Click(int32_t(wparam), int32_t(lparam)); break;
    case WNDMSG_RBUTTONDOWN: RightClick(int32_t(wparam), int32_t(lparam)); break;
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSELEAVE: Hover(int32_t(wparam), int32_t(lparam)); break;
    case WNDMSG_LBUTTONDBLCLK: DoubleClick(); break;
    case 9612:
    // Returns the address of the window's own id, which changes in place when message 10203 sets
    // another unit.
    case 10204: return reinterpret_cast<intptr_t>(&unit);
    case 9614: reserved = int32_t(wparam); break;
    case 9616: inset = int32_t(wparam); break;
    case 9617: maxMove = int32_t(wparam); break;
    case 9618: move = int32_t(wparam); break;
    case 9621:
        showMove = wparam != 0;
        // The field and its flag bit are kept in step, so that flags still describes the window.
        // Message 9622 does the same with bit 0x2.
        flags = showMove ? flags | 0x1u : flags & ~0x1u;
        break;
    case 9622:
        bigMode = wparam != 0;
        flags = bigMode ? flags | 0x2u : flags & ~0x2u;
        break;
    case 9624:
        // Replaces all the flags at once and derives the mode fields from them. The bits without a
        // field here, such as 0x10 and 0x1000, are read from flags where they are needed. Setup
        // comes last because it chooses the pictures by these modes.
        flags = uint32_t(wparam);
        showMove = (flags & 0x1) != 0;
        bigMode = (flags & 0x2) != 0;
        small = (flags & 0x4) != 0;
        nodeMode = (flags & 0x20) != 0;
        mirrored = (flags & 0x40) != 0;
        fixedHp = (flags & 0x80) != 0;
        showCover = (flags & 0x400) != 0;
        Setup();
        break;
    // Comes into view at the next Setup, and just while fixedHp is set.
    case 9625: storedHp = int32_t(wparam); break;
    case 9626: glow = wparam != 0; break;
    case 9627: return glow;
    case 9628: showLeadership = wparam != 0; break;
    case 9629: return showLeadership;
    case 9633: infoMode = wparam != 0; break;
    case 9634: ReleaseCached(); break;
    case 10202:
        hp = int32_t(wparam);
        // Setup sends storedHp again on each draw in this mode, so a new value has to be stored as
        // well or it would be overwritten.
        if (fixedHp)
            storedHp = hp;
        break;
    case 10203:
        // Setting the same id again does nothing. For a new one the old pictures are released
        // first, since Setup loads into empty fields and would otherwise keep the previous unit's
        // portrait.
        if (const ZPUID* id = reinterpret_cast<const ZPUID*>(wparam); id && *id != unit)
        {
            unit = *id;
            ReleaseCached();
            Setup();
        }
        break;
    case 10205: maxHp = int32_t(wparam); break;
    case 10210: initiative = int32_t(wparam); break;
    case 10322: Setup(); break;
    case 10323:
        // A null pointer keeps the previous duration. Mode 1 starts from alpha 0 and other
        // non-zero modes from full alpha; the steps themselves are taken in Setup. Mode 0 stops a
        // running fade at the colour it has reached.
        if (wparam)
            fadeDuration = *reinterpret_cast<const float*>(wparam);
        fadeMode = int32_t(lparam);
        if (fadeMode)
            backColour = fadeMode == 1 ? 0u : 0xFFFFFFFFu;
        break;
    case 10324: forceHighlight = wparam != 0; break;
    case 10325: showBuffs = wparam != 0; break;
    default: break;
    }
    return result;
}
