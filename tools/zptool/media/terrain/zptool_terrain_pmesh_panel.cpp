// The sculpted terrain's editor panel driven from a terrain run: a GUI that
// answers the panel's find-control message with the control's id as its
// window, keeps what the terrain sets on each control and prints it, and
// prints every window the terrain opens with its items.
//   panel fill                          -> control ID text "T" | check V |
//                                          list N selected K (ascending ids)
//   panel event EVENT ID VALUE ["TEXT"] -> the controls the event set, then
//                                          its windows and their items
//   panel readout                       -> readout "CELL" and control 7069
//                                          when the cell under the ray changed
#include "zptool.h"
#include "zptool_panel_gui.h"
#include "zptool_terrain.h"

#include "kernel/zp_globals.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPanelWindow = RecordingPanelGui::kPanelWindow;

std::string UnquoteWord(const std::string& word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

// One GUI for the whole run, so that check boxes keep their state between
// lines.
RecordingPanelGui& RunGui()
{
    static RecordingPanelGui gui;
    return gui;
}

} // namespace

bool RunPmeshPanelLine(ZPProgressiveMesh& mesh, const std::vector<std::string>& w, int line)
{
    RecordingPanelGui& gui = RunGui();
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    if (w.size() == 2 && w[1] == "fill")
    {
        mesh.FillEditorPanel(kPanelWindow);
        gui.Print();
        return true;
    }
    if (w.size() == 2 && w[1] == "readout")
    {
        if (mesh.editorPanel < 0)
            mesh.editorPanel = kPanelWindow;
        mesh.UpdateCellReadout(false);
        std::printf("readout \"%s\"\n", mesh.debugPickText.GetText());
        gui.Print();
        return true;
    }
    int32_t event = 0, id = 0, value = 0;
    if (w.size() >= 5 && w.size() <= 6 && w[1] == "event" && ToolParseInt(w[2], 0, 0x7FFFFFFF, event) &&
        ToolParseInt(w[3], 0, 0x7FFFFFFF, id) && ToolParseInt(w[4], INT32_MIN, INT32_MAX, value))
    {
        if (mesh.editorPanel < 0)
            mesh.editorPanel = kPanelWindow;
        auto& control = gui.controls[id];
        if (w.size() == 6)
            control.text = UnquoteWord(w[5]);
        // A click or toggle leaves the control in the state it reports.
        if (event == 2)
            control.check = value;
        mesh.OnEditorEvent(event, id, id, value);
        gui.Print();
        return true;
    }
    std::fprintf(stderr, "line %d: panel fill | panel readout | panel event EVENT ID VALUE [\"TEXT\"]\n", line);
    return false;
}
