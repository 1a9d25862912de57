// scripts/check_layers.sh on small source trees of its own: each planted
// fault fails the check with a line that names it, and the tree without it
// passes.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using LayerFiles = std::vector<std::pair<std::string, std::string>>;

// The units' interface to the core: public methods (one inline body sets the
// state, one declaration runs over two lines), its state protected; what
// publicField names is declared in the public section.
std::string UnitGameHeader(const std::string& publicField)
{
    return "#pragma once\n"
           "constexpr int kBoxType = 1;\n"
           "class UnitGameState\n"
           "{\n"
           "public:\n"
           "    using Hex = int;\n"
           "    static constexpr int kNoHex = -1;\n"
           "    virtual ~UnitGameState() = default;\n"
           "    virtual void Tell(const char* what,\n"
           "                      int value) = 0;\n"
           "    void MoveCursor(int from, int to)\n"
           "    {\n"
           "        if (cursorHex == from)\n"
           "            cursorHex = to;\n"
           "    }\n" +
           publicField +
           "\n"
           "protected:\n"
           "    int cursorHex = -1;\n"
           "};\n";
}

// Two libraries: zp_low, and zp_high on top of it; game/units below
// game/core, whose part in a subfolder of its own (game/core/view) belongs
// to the core's library, includes the owner that includes it and alone
// draws (it includes the graphics library's device header); the GUI
// toolkit (gui) below the game's widgets (gui/game), which use the units and
// which the core uses; a shared header whose code zp_low defines; the units'
// interface to the core, whose state is protected.
LayerFiles CleanLayerTree()
{
    // Each entry is a path below the tree's root and the file's whole text. The includes are
    // counted by the clean test: core.cpp alone gives "game/core -> game/units: 1" and
    // portrait.cpp alone gives "gui/game -> gui: 1", so one more include between those folders
    // changes the expected text. zp_high has its DEPS on a second line, so a declaration that
    // spans lines is covered too.
    return {
        {"src/low/CMakeLists.txt", "# The bottom layer.\nzp_subsystem(zp_low GLOB)\n"},
        {"src/low/low.h", "#pragma once\n#include \"Headers/shared.h\"\n"},
        {"src/low/low.cpp", "#include \"low/low.h\"\n"},
        {"src/low/shared.cpp", "#include \"Headers/shared.h\"\n"},
        {"src/high/CMakeLists.txt", "zp_subsystem(zp_high GLOB\n  DEPS zp_low)\n"},
        {"src/high/high.h", "#pragma once\n"},
        {"src/high/high.cpp", "#include \"high/high.h\"\n#include \"low/low.h\"\n#include \"Headers/shared.h\"\n"},
        {"src/Headers/shared.h", "#pragma once\n"},
        {"src/game/units/CMakeLists.txt", "zp_subsystem(zp_units GLOB DEPS zp_low)\n"},
        {"src/game/units/unit.h", "#pragma once\n"},
        {"src/game/units/unit.cpp", "#include \"game/units/unit.h\"\n#include \"low/low.h\"\n"},
        {"src/game/core/CMakeLists.txt", "zp_subsystem(zp_core GLOB DEPS zp_units zp_gui_game zp_graphics)\n"},
        {"src/game/core/core.h", "#pragma once\n#include \"game/core/view/view.h\"\n"},
        {"src/game/core/view/view.h", "#pragma once\n"},
        {"src/game/core/view/view.cpp",
         "#include \"game/core/view/view.h\"\n#include \"game/core/core.h\"\n#include \"gui/game/portrait.h\"\n"
         "#include \"graphics/device.h\"\n"},
        {"src/graphics/CMakeLists.txt", "zp_subsystem(zp_graphics GLOB DEPS zp_low)\n"},
        {"src/graphics/device.h", "#pragma once\n"},
        {"src/graphics/zp_global_settings.h", "#pragma once\n"},
        {"src/graphics/device.cpp", "#include \"graphics/device.h\"\n#include \"low/low.h\"\n"},
        {"src/game/core/core.cpp",
         "#include \"game/core/core.h\"\n#include \"game/units/unit.h\"\n#include \"gui/game/portrait.h\"\n"},
        {"src/gui/CMakeLists.txt", "zp_subsystem(zp_gui GLOB DEPS zp_low)\n"},
        {"src/gui/window.h", "#pragma once\n"},
        {"src/gui/window.cpp", "#include \"gui/window.h\"\n#include \"low/low.h\"\n"},
        {"src/gui/game/CMakeLists.txt", "zp_subsystem(zp_gui_game GLOB DEPS zp_gui zp_units)\n"},
        {"src/gui/game/portrait.h", "#pragma once\n"},
        {"src/gui/game/portrait.cpp",
         "#include \"gui/game/portrait.h\"\n#include \"gui/window.h\"\n#include \"game/units/unit.h\"\n"},
        {"src/game/units/zp_unit_game.h", UnitGameHeader("")},
    };
}

// What one run of the script gave: its exit code and everything it printed. The code starts at -1,
// so a run that was not made does not look like a pass.
struct LayerRun
{
    int code = -1;
    std::string out;
};

// Writes the files into a temporary tree, runs the real script from the source directory on it and
// returns the result. The tree has to live until the command has finished, which it does as a
// local of this function.
LayerRun CheckLayers(const LayerFiles& files)
{
    TempDir tree;
    for (const auto& [path, text] : files)
        tree.Write(path, text);
    LayerRun run;
    // The script's error output is merged into its normal output, so a test can look for a message
    // without knowing which of the two it was written to.
    run.code = RunCommand("bash " + ShellQuote(SourceDir() + "/scripts/check_layers.sh") + " " +
                              ShellQuote(tree.Path()) + " 2>&1",
                          &run.out);
    return run;
}

// Gives a copy of the tree with one file changed or added. The list is taken by value, so the
// caller's tree stays as it was and calls can be nested to plant several files.
LayerFiles With(LayerFiles files, const std::string& path, const std::string& text)
{
    // A known path has its whole text replaced, not extended, so a planted text must repeat the
    // includes it wants to keep. Replacing also keeps one entry for each path.
    for (auto& [name, content] : files)
        if (name == path)
        {
            content = text;
            return files;
        }
    // Reached when no entry has this path: the file is new to the tree.
    files.emplace_back(path, text);
    return files;
}

// The base for the other tests: they change a few files of this tree, so a failure there can be
// put down to the change just as long as this one passes. It also looks for the closing line of
// several separate checks, since an exit code of 0 would not show that a check had run.
TEST(CheckLayers, CleanTreePasses)
{
    const LayerRun run = CheckLayers(CleanLayerTree());
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("every library declares what it includes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("game/core -> game/units: 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gui/game -> gui: 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the GUI toolkit stays below the game"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the game core draws only in its view"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the game core's parts know their owner by declaration and form no cycle"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the units and the scene stay below the game core"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the interfaces of the units and the scene declare no public data member"),
              std::string::npos)
        << run.out;
}

// Every case starts from the clean tree and plants one fault, at times with a second file that the
// fault needs. Both the exit code and the message are checked, because a tree can fail for another
// reason than the one planted.
TEST(CheckLayers, EachPlantedFaultFailsWithALineNamingIt)
{
    struct Case
    {
        // Printed with the script's output when the case fails, to say which fault went unnoticed.
        const char* fault;
        LayerFiles files;
        // A piece of the output to look for; the script may print other lines around it.
        const char* line;
    };
    const Case cases[] = {
        {"a library includes one it does not declare",
         With(CleanLayerTree(), "src/low/low.cpp", "#include \"low/low.h\"\n#include \"high/high.h\"\n"),
         "zp_low -> zp_high: 1 includes"},
        {"a part of the core, in the core's library, includes what the core does not declare",
         With(CleanLayerTree(), "src/game/core/view/view.cpp", "#include \"game/core/view/view.h\"\n#include \"high/high.h\"\n"),
         "zp_core -> zp_high: 1 includes"},
        {"a declared library's own dependency is reached, an undeclared sibling is not",
         With(CleanLayerTree(), "src/game/units/unit.cpp", "#include \"game/units/unit.h\"\n#include \"high/high.h\"\n"),
         "zp_units -> zp_high: 1 includes"},
        {"the parts of the game include each other",
         With(CleanLayerTree(), "src/game/units/unit.cpp", "#include \"game/units/unit.h\"\n#include \"game/core/core.h\"\n"),
         "include cycle between src folders"},
        // The line between the toolkit and the game holds whatever the
        // libraries declare.
        {"the toolkit includes the units, its library declaring them",
         With(With(CleanLayerTree(), "src/gui/CMakeLists.txt", "zp_subsystem(zp_gui GLOB DEPS zp_low zp_units)\n"),
              "src/gui/window.cpp", "#include \"gui/window.h\"\n#include \"game/units/unit.h\"\n"),
         "gui includes game/units: 1"},
        {"the toolkit includes the game's widgets",
         With(CleanLayerTree(), "src/gui/window.cpp", "#include \"gui/window.h\"\n#include \"gui/game/portrait.h\"\n"),
         "gui includes gui/game: 1"},
        {"the game's widgets include a part of the game other than the units",
         With(With(With(CleanLayerTree(), "src/gui/game/CMakeLists.txt",
                        "zp_subsystem(zp_gui_game GLOB DEPS zp_gui zp_core)\n"),
                   "src/game/core/core.cpp", "#include \"game/core/core.h\"\n"),
              "src/gui/game/portrait.cpp", "#include \"gui/game/portrait.h\"\n#include \"game/core/core.h\"\n"),
         "gui/game includes game/core: 1"},
        {"the game core outside its view includes a device header",
         With(CleanLayerTree(), "src/game/core/core.cpp",
              "#include \"game/core/core.h\"\n#include \"game/units/unit.h\"\n#include \"graphics/device.h\"\n"),
         "game/core/core.cpp:3:#include \"graphics/device.h\""},
        {"a header of the game core outside its view includes a device header",
         With(CleanLayerTree(), "src/game/core/core.h",
              "#pragma once\n#include \"game/core/view/view.h\"\n#include \"platform/d3d9/d3d9.h\"\n"),
         "game/core/core.h:3:#include \"platform/d3d9/d3d9.h\""},
        {"a part's header includes the core's header",
         With(With(CleanLayerTree(), "src/game/core/gmMRVCore.h", "#pragma once\n"), "src/game/core/view/view.h",
              "#pragma once\n#include \"game/core/gmMRVCore.h\"\n"),
         "part header including the core: game/core/view/view.h:2:"},
        {"two parts of the core include each other",
         With(With(CleanLayerTree(), "src/game/core/net/net.h", "#pragma once\n#include \"game/core/view/view.h\"\n"),
              "src/game/core/view/view.cpp",
              "#include \"game/core/view/view.h\"\n#include \"game/core/net/net.h\"\n#include \"graphics/device.h\"\n"),
         "cycle between parts: "},
        {"the scene includes the game core",
         With(CleanLayerTree(), "src/game/scene/scene.cpp", "#include \"game/core/core.h\"\n"),
         "game/scene/scene.cpp:1:#include \"game/core/core.h\""},
        {"the units' interface declares a public field",
         With(CleanLayerTree(), "src/game/units/zp_unit_game.h", UnitGameHeader("    int turnNumber = 0;\n")),
         "game/units/zp_unit_game.h:16: int turnNumber = 0;"},
        {"a struct on the scene's interface holds a field, public by default",
         With(CleanLayerTree(), "src/game/scene/zp_scene_game.h",
              "#pragma once\nstruct SceneNote\n{\n    SceneNote() = default;\n    int hex = -1;\n};\n"),
         "game/scene/zp_scene_game.h:5: int hex = -1;"},
        {"a bare include of a shared header",
         With(CleanLayerTree(), "src/high/high.cpp", "#include \"high/high.h\"\n#include \"shared.h\"\n"),
         "high/high.cpp:2: \"shared.h\" (write \"Headers/shared.h\")"},
    };
    // The checks here are EXPECT, so one fault that goes unnoticed does not hide the cases after
    // it.
    for (const Case& c : cases)
    {
        const LayerRun run = CheckLayers(c.files);
        EXPECT_NE(run.code, 0) << c.fault << "\n" << run.out;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << c.fault << "\n" << run.out;
    }
}

// The settings header lies in src/graphics beside device.h, so the drawing rule can't simply go by
// folder. This is the counterpart to the cases above where core.cpp and core.h fail for including
// a device header.
TEST(CheckLayers, TheRenderParametersRecordIsNoDrawing)
{
    // Scene and save headers carry the render parameters as a plain record.
    const LayerRun run = CheckLayers(With(CleanLayerTree(), "src/game/core/core.cpp",
                                          "#include \"game/core/core.h\"\n#include \"game/units/unit.h\"\n"
                                          "#include \"graphics/zp_global_settings.h\"\n"));
    // The rule on declared libraries is met as well, because zp_core lists zp_graphics among its
    // DEPS.
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("the game core draws only in its view"), std::string::npos) << run.out;
}

// A header in src/Headers belongs to no library by its path; it counts for the one whose source
// defines it, here upper.cpp in src/high, as shared.cpp in src/low does for shared.h. The tree is
// built in two stages, first one that must pass and then the same with a single include more.
TEST(CheckLayers, SharedHeaderCountsAsTheLibraryThatDefinesIt)
{
    // zp_low includes a shared header whose code zp_high defines: an arrow
    // up the layers, hidden behind src/Headers.
    LayerFiles files = With(CleanLayerTree(), "src/Headers/upper.h", "#pragma once\n");
    files = With(files, "src/high/upper.cpp", "#include \"Headers/upper.h\"\n");
    // The control: upper.h and its source alone break no rule, so the failure below comes from the
    // include added to low.cpp.
    EXPECT_EQ(CheckLayers(files).code, 0) << "the defining library may include it";
    // zp_low declares no DEPS, so reaching zp_high through the shared header has to be reported
    // just like a direct include of high/high.h.
    files = With(files, "src/low/low.cpp", "#include \"low/low.h\"\n#include \"Headers/upper.h\"\n");
    const LayerRun run = CheckLayers(files);
    EXPECT_NE(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("zp_low -> zp_high: 1 includes"), std::string::npos) << run.out;
}

} // namespace
