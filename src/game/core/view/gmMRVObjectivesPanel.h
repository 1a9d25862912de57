#pragma once
// The mission's objectives and the notice lines at the upper left of the
// screen. The core owns the one panel: the mission-script commands add,
// complete, update and delete objectives through it, the core's line
// commands print notice lines, and the journal is told the tasks after each
// change. A notice line fades in over 0.2 s, stays until 1.2 s and fades
// out by 6.0 s.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Objective
{
    CString id;
    CString textId;
    // 0 open, 1 completed, 2 failed.
    int32_t state = 0;
    bool main = true;
    CString font;
    uint32_t colour = 0;
};

struct ObjectiveLine
{
    CString tag;
    CString text;
    CString font;
    int32_t window = -1;
    // The low 24 bits are the colour, the top byte the current opacity.
    uint32_t colour = 0;
    int32_t height = 16;
    float age = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
};

namespace ScreenSettings {
extern int32_t ObjectivesOffsetX;
extern int32_t ObjectivesOffsetY;
extern int32_t ObjectivesArenaOffsetX;
extern int32_t ObjectivesArenaOffsetY;
} // namespace ScreenSettings

class ObjectivesPanel
{
public:
    ObjectivesPanel() = default;
    ~ObjectivesPanel();
    ObjectivesPanel(const ObjectivesPanel&) = delete;
    ObjectivesPanel& operator=(const ObjectivesPanel&) = delete;

    bool AddObjective(const char* id, const char* textId, bool main, uint32_t colour, const char* font, bool silent);
    bool SetObjectiveResult(const char* id, bool completed, bool silent);
    bool UpdateObjectiveID(const char* id, const char* newTextId);
    bool DelObjective(const char* id);
    bool AddLine(bool main, const char* tag, const char* text, uint32_t colour, const char* font);

    void SetVisible(bool show);
    // Each frame, by the frame's time step.
    void Update(float timeStep);
    // The lines placed from the offsets of the core's game mode.
    void Layout();
    void Layout(bool arena);
    void Clear();

    // The opacity of a line of that age (0..255).
    static uint32_t OpacityAt(float age);

    // The objective of that id (any case), the first of equals; null for none.
    Objective* Find(const char* id);
    bool IsVisible() const { return visible; }
    const std::vector<std::unique_ptr<Objective>>& GetObjectives() const { return objectives; }
    const CDynamicArray<ObjectiveLine>& GetMainLines() const { return mainLines; }
    const CDynamicArray<ObjectiveLine>& GetSecondaryLines() const { return secondaryLines; }

private:
    void RefreshJournal();
    void PlaySound();
    void MakeWindow(ObjectiveLine& line);
    static void HideLine(ObjectiveLine& line);
    void UpdateList(CDynamicArray<ObjectiveLine>& lines, float timeStep);

    bool visible = false;
    CDynamicArray<ObjectiveLine> mainLines;
    CDynamicArray<ObjectiveLine> secondaryLines;
    std::vector<std::unique_ptr<Objective>> objectives;
};
