// The objectives panel: the mission's objectives and their notice lines.

#include "game/core/view/gmMRVObjectivesPanel.h"

#include "game/core/profiles/gmMRVAchievements.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"

#include <Headers/igui.h>

#include <string>

namespace ScreenSettings {
// Left edge and top of the first notice line; Layout adds 38 to the vertical offset and picks the
// Arena pair in arena mode.
int32_t ObjectivesOffsetX = 100;
int32_t ObjectivesOffsetY = 48;
int32_t ObjectivesArenaOffsetX = 170;
int32_t ObjectivesArenaOffsetY = 50;

ZP_SETTING(ObjectivesOffsetX);
ZP_SETTING(ObjectivesOffsetY);
ZP_SETTING(ObjectivesArenaOffsetX);
ZP_SETTING(ObjectivesArenaOffsetY);
} // namespace ScreenSettings

namespace {

constexpr int32_t kObjectiveSoundEvent = 23;
constexpr int32_t kSideObjectivesReceived = 44;
constexpr int32_t kSideObjectivesCompleted = 6;
constexpr uint32_t kLineTextColour = 35;
// OpacityAt carries these bounds a second time as bare factors: 5 is 1 / 0.2 and 4.8 is 6.0 - 1.2.
// Changing one here means changing its factor there, or the fade jumps.
constexpr float kLineFadeIn = 0.2f;
constexpr float kLineFullUntil = 1.2f;
constexpr float kLineLife = 6.0f;

std::string Translated(const char* id)
{
    const char* text = TranslateText(id ? id : "", id ? id : "");
    return text ? text : "";
}

// The text of a notice line: the kind's heading directly followed by the
// objective's text.
CString NoticeText(const char* headingId, const char* textId)
{
    return CString((Translated(headingId) + Translated(textId)).c_str());
}

// The panel reports to the running core (sounds, statistics, the journal,
// the game mode); a panel without a core only keeps its records.
GMMRVCORE* PanelCore()
{
    return GMMRVCORE::Get();
}

} // namespace


ObjectivesPanel::~ObjectivesPanel()
{
    // The GUI may be gone before the core: the windows go with it.
}

uint32_t ObjectivesPanel::OpacityAt(float age)
{
    if (age <= 0.0f)
        return 0;
    if (age < kLineFadeIn)
        return uint32_t(age * 255.0f * 5.0f);
    if (age <= kLineFullUntil)
        return 255;
    if (age < kLineLife)
        return uint32_t(255.0f - (age - kLineFullUntil) * 255.0f / 4.8f);
    return 0;
}

// The object stays the panel's own. The pointer survives further AddObjective calls, since the
// vector holds the objects by pointer, but not the objective's removal by DelObjective or Clear.
Objective* ObjectivesPanel::Find(const char* id)
{
    const char* wanted = id ? id : "";
    for (const std::unique_ptr<Objective>& objective : objectives)
        if (objective->id.EqualNoCase(wanted))
            return objective.get();
    return nullptr;
}

void ObjectivesPanel::PlaySound()
{
    if (PanelCore())
        PanelCore()->Sound().PlayGEISSound(kObjectiveSoundEvent, 1.0f);
}

void ObjectivesPanel::RefreshJournal()
{
    if (!PanelCore())
        return;
    // The list is sent anew in full, so the old tasks go first; otherwise each refresh would add
    // them again.
    PanelCore()->Tell(JournalClearTasks{});
    for (const std::unique_ptr<Objective>& objective : objectives)
        PanelCore()->Tell(JournalAddTask{objective->textId.GetText(), objective->main, objective->state});
}

// An id already in use is not refused: a second entry is stored, and Find keeps giving the first.
bool ObjectivesPanel::AddObjective(const char* id, const char* textId, bool main, uint32_t colour, const char* font,
                                   bool silent)
{
    auto objective = std::make_unique<Objective>();
    objective->id = id ? id : "";
    objective->textId = textId ? textId : "";
    objective->main = main;
    objective->colour = colour;
    objective->font = font ? font : "";
    // Taken before the move: the object stays at its heap address when the vector takes ownership,
    // while the local pointer is null afterwards.
    const Objective& added = *objective;
    objectives.push_back(std::move(objective));
    if (PanelCore())
    {
        if (MRV_PLAYSIDE* side = PanelCore()->GetActivePlayside())
            side->AddStatistic(kSideObjectivesReceived, 1);
        AchievementList& achievements = PanelCore()->Kept().Achievements();
        achievements.SetMaximum(ACHIEVEMENT_QUESTS, achievements.GetMaximum(ACHIEVEMENT_QUESTS) + 1);
    }
    RefreshJournal();
    if (!silent)
    {
        PlaySound();
        const CString text = NoticeText(main ? "add_main_obj" : "add_sec_obj", added.textId.GetText());
        AddLine(main, text.GetText(), text.GetText(), added.colour, added.font.GetText());
    }
    return true;
}

// An unknown id gives false and leaves everything as it was. The state is set before
// RefreshJournal, which reads it.
bool ObjectivesPanel::SetObjectiveResult(const char* id, bool completed, bool silent)
{
    Objective* objective = Find(id);
    if (!objective)
        return false;
    objective->state = completed ? 1 : 2;
    if (completed && PanelCore())
        if (MRV_PLAYSIDE* side = PanelCore()->GetActivePlayside())
            side->AddStatistic(kSideObjectivesCompleted, 1);
    if (!silent)
    {
        PlaySound();
        const char* heading = completed ? (objective->main ? "complete_main_obj" : "complete_sec_obj")
                                        : (objective->main ? "fail_main_obj" : "fail_sec_obj");
        const CString text = NoticeText(heading, objective->textId.GetText());
        AddLine(objective->main, text.GetText(), text.GetText(), objective->colour, objective->font.GetText());
    }
    RefreshJournal();
    return true;
}

bool ObjectivesPanel::UpdateObjectiveID(const char* id, const char* newTextId)
{
    Objective* objective = Find(id);
    if (!objective)
        return false;
    objective->textId = newTextId ? newTextId : "";
    RefreshJournal();
    PlaySound();
    const CString text = NoticeText(objective->main ? "upd_main_obj" : "upd_sec_obj", objective->textId.GetText());
    AddLine(objective->main, text.GetText(), text.GetText(), objective->colour, objective->font.GetText());
    return true;
}

// Removes the first match, as Find would pick it, and gives true even when no id fits.
bool ObjectivesPanel::DelObjective(const char* id)
{
    const char* wanted = id ? id : "";
    for (size_t i = 0; i < objectives.size(); ++i)
        if (objectives[i]->id.EqualNoCase(wanted))
        {
            objectives.erase(objectives.begin() + std::ptrdiff_t(i));
            PlaySound();
            break;
        }
    return true;
}

bool ObjectivesPanel::AddLine(bool main, const char* tag, const char* text, uint32_t colour, const char* font)
{
    ObjectiveLine line;
    // The top byte starts at 0, so the line is transparent until UpdateList gives it an opacity.
    line.colour = colour & 0x00ffffffu;
    line.tag = tag ? tag : "";
    line.text = text ? text : "";
    line.font = font ? font : "";
    CDynamicArray<ObjectiveLine>& lines = main ? mainLines : secondaryLines;
    lines.Add(line);
    // MakeWindow gets the stored entry, not the local copy, because it writes the window and the
    // measured height into it; Layout then needs that height to stack the lines.
    if (visible)
        MakeWindow(lines[lines.GetCount() - 1]);
    Layout();
    return true;
}

// Does nothing for a line that already has a window. When creation fails the line stays without
// one and still ages; hiding and showing the panel tries again.
void ObjectivesPanel::MakeWindow(ObjectiveLine& line)
{
    if (!g_gui || line.window > 0)
        return;
    RECT screen{0, 0, 1280, 1024};
    g_gui->GetVirtualScreenRect(&screen);
    const int32_t width = (screen.right - screen.left) * 3 / 4;
    const int32_t height = screen.bottom - screen.top;
    // A window of its own on the screen (no parent), above the map and
    // the screens, which the mouse passes through.
    const int32_t window = g_gui->CreateWindow("text", line.text.GetText(), 0, line.x, line.y, width, height, 0);
    if (window <= 0)
        return;
    line.window = window;
    g_gui->SendMessageByIndex(window, 18, 0, 0);
    g_gui->SendMessageByIndex(window, 131, 0, 0);
    // Option 98 on: the text is laid out from the window's top, as a block,
    // so the window shrinks to the text's height below.
    g_gui->SendMessageByIndex(window, 98, 0, 1);
    // For a line shown again this carries the opacity it had reached, so the fade goes on from
    // there.
    g_gui->SendMessageByIndex(window, kLineTextColour, intptr_t(line.colour), 0);
    g_gui->SetTextByIndex(window, line.text.GetText());
    if (!line.font.IsEmpty())
        g_gui->SetFontByIndex(window, line.font.GetText());
    // The text's own height: the window fitted to it.
    g_gui->SendMessageByIndex(window, 9002, 1, 0);
    RECT measured{};
    // Without a usable measurement the line keeps its earlier height, 16 at first.
    if (g_gui->GetWindowRectByIndex(window, &measured) && measured.bottom > measured.top)
        line.height = measured.bottom - measured.top;
}

void ObjectivesPanel::HideLine(ObjectiveLine& line)
{
    if (line.window > 0 && g_gui)
        g_gui->SendMessageByIndex(line.window, 3, 0, 0);
    line.window = -1;
}

void ObjectivesPanel::Layout()
{
    Layout(PanelCore() && PanelCore()->gameMode == MRV_GAME_MODE_ARENA);
}

// Stacks both lists in one column, main lines first, with 10 between lines. Outside the arena,
// with the default offsets, the first line is at x 100 and y 48 + 38 = 86; after a line of height
// 16 the next is at y 86 + 16 + 10 = 112.
void ObjectivesPanel::Layout(bool arena)
{
    const int32_t x = arena ? ScreenSettings::ObjectivesArenaOffsetX : ScreenSettings::ObjectivesOffsetX;
    int32_t y = (arena ? ScreenSettings::ObjectivesArenaOffsetY : ScreenSettings::ObjectivesOffsetY) + 38;
    for (CDynamicArray<ObjectiveLine>* lines : {&mainLines, &secondaryLines})
        for (ObjectiveLine& line : *lines)
        {
            line.x = x;
            line.y = y;
            if (line.window > 0 && g_gui)
            {
                g_gui->MoveWindowByIndex(line.window, x, y);
                g_gui->SetActiveWindowByIndex(line.window, 0);
            }
            y += line.height + 10;
        }
}

void ObjectivesPanel::UpdateList(CDynamicArray<ObjectiveLine>& lines, float timeStep)
{
    for (uint32_t i = 0; i < lines.GetCount();)
    {
        ObjectiveLine& line = lines[i];
        // Tested before the step is added, so a line past its life gets one update at opacity 0
        // before it goes. The index stays, because the next line moves into it. The remaining
        // lines keep their places until the next Layout.
        if (line.age > kLineLife)
        {
            HideLine(line);
            lines.RemoveAt(i);
            continue;
        }
        line.age += timeStep;
        line.colour = (line.colour & 0x00ffffffu) | (OpacityAt(line.age) << 24);
        if (line.window > 0 && g_gui)
            g_gui->SendMessageByIndex(line.window, kLineTextColour, intptr_t(line.colour), 0);
        ++i;
    }
}

// Lines age while the panel is hidden too, so one can expire unseen.
void ObjectivesPanel::Update(float timeStep)
{
    UpdateList(mainLines, timeStep);
    UpdateList(secondaryLines, timeStep);
}

// Hiding drops the windows but keeps the lines. Showing makes the windows first and then calls
// Layout, since the measured heights decide the places.
void ObjectivesPanel::SetVisible(bool show)
{
    if (show == visible)
        return;
    visible = show;
    for (CDynamicArray<ObjectiveLine>* lines : {&mainLines, &secondaryLines})
        for (ObjectiveLine& line : *lines)
        {
            if (show)
                MakeWindow(line);
            else
                HideLine(line);
        }
    if (show)
        Layout();
}

void ObjectivesPanel::Clear()
{
    for (CDynamicArray<ObjectiveLine>* lines : {&mainLines, &secondaryLines})
    {
        // The windows are hidden before the entries go, as the entries hold the panel's only
        // record of them.
        for (ObjectiveLine& line : *lines)
            HideLine(line);
        lines->RemoveAll();
    }
    objectives.clear();
}
