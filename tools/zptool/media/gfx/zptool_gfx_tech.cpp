// zptool gfx tech: the techniques of a program folder as the graphics
// service reads them: listed, shown state by state, written back to a file,
// and begun and ended on the null back end with the device calls they make.

#include "zptool_gfx_tech.h"

#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_technique_manager.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The words and options of a tech command; --end is apply's.
struct TechOptions : GfxOptions
{
    // Null when the option was not given, which Apply takes as a request for the default end
    // order.
    const std::string* End() const { return Get("--end"); }
};

std::vector<std::string> SplitTechNames(const std::string& text)
{
    // The result has at least one entry: an empty text gives one empty name, and "a,,b" gives "a",
    // "" and "b". Empty pieces are kept, so each comma adds exactly one entry.
    std::vector<std::string> names;
    size_t start = 0;
    for (;;)
    {
        size_t comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

// The service's log lines go to stderr; results alone to stdout.
void PrintTechLogLines()
{
    ToolEngine::PrintLinesToStderr();
}

bool OpenSession(ToolEngine& session, const TechOptions& options, const std::string& backend)
{
    bool open = OpenGfxKernel(session, options) && session.OpenService(backend);
    // Printed whether or not the session opened, so the log lines of a failed start are shown as
    // well.
    PrintTechLogLines();
    return open;
}

int List(ZP_GRAPHICS& graphics)
{
    for (int32_t id = 0; id < graphics.GetTechniqueCount(); ++id)
        std::printf("%d %s %d\n", id, graphics.GetTechniqueName(id), graphics.IsTechniqueBlended(id) ? 1 : 0);
    return 0;
}

int Show(ZP_GRAPHICS& graphics, const std::string& name)
{
    const ZPTechnique* technique = graphics.GetTechnique(name.c_str());
    if (!technique)
        return ToolFail("no technique '%s'", name.c_str());
    std::printf("technique %d %s blended %d\n", technique->Index, technique->Name.GetText(),
                technique->Blended ? 1 : 0);
    // The three state lists are printed in their stored order, each value together with its two
    // token fields, so entries of one list can be compared between techniques line by line.
    for (const ZPTechniqueState& s : technique->RenderStates)
        std::printf("render %u 0x%08X %d %d\n", s.State, s.Value, s.StateToken, s.ValueToken);
    for (const ZPTechniqueStageState& s : technique->StageStates)
        std::printf("stage %u %u 0x%08X %d %d\n", s.Stage, s.Type, s.Value, s.TypeToken, s.ValueToken);
    for (const ZPTechniqueStageState& s : technique->SamplerStates)
        std::printf("sampler %u %u 0x%08X %d %d\n", s.Stage, s.Type, s.Value, s.TypeToken, s.ValueToken);
    return 0;
}

int Write(ZP_GRAPHICS& graphics, const std::string& name, const std::string& newName)
{
    const ZPTechnique* technique = graphics.GetTechnique(name.c_str());
    if (!technique)
        return ToolFail("no technique '%s'", name.c_str());
    // The new name has to be a plain file name: a slash or backslash would make it a path, and a
    // leading dot also rules out "." and "..".
    if (newName.empty() || newName.find_first_of("/\\") != std::string::npos || newName[0] == '.')
        return ToolFail("'%s' is not a technique name", newName.c_str());
    if (!graphics.WriteTechniqueFile(technique, newName.c_str()))
        return ToolFail("cannot write the technique '%s'", newName.c_str());
    std::printf("System\\Technique\\%s.tch\n", newName.c_str());
    return 0;
}

int Apply(ZP_GRAPHICS& graphics, const TechOptions& options)
{
    // Null for a device that is not the null back end's, as the trace exists only there.
    NullD3DControls* controls = GetNullD3DControls(graphics.GetDevice());
    if (!controls)
        return ToolFail("the device has no trace");
    const std::vector<std::string> begin = SplitTechNames(options.words[1]);
    // Without --end the techniques are ended in reverse, like nested scopes: "a,b,c" begins a, b,
    // c and ends c, b, a. Giving --end allows any other order to be tried.
    std::vector<std::string> end = options.End() ? SplitTechNames(*options.End())
                                                  : std::vector<std::string>(begin.rbegin(), begin.rend());
    // Every name to begin is looked up before the first one is begun, so an unknown name gives an
    // error and no trace.
    for (const std::string& name : begin)
        if (graphics.FindTechnique(name.c_str()) < 0)
            return ToolFail("no technique '%s'", name.c_str());
    // The trace is emptied and switched on only around the begin and end calls, so the device
    // calls made while the service started do not appear.
    controls->ClearTrace();
    controls->SetTraceEnabled(true);
    for (const std::string& name : begin)
        graphics.BeginTechnique(name.c_str(), -1);
    for (const std::string& name : end)
        graphics.EndTechnique(name.c_str(), -1);
    controls->SetTraceEnabled(false);
    PrintTechLogLines();
    // Only state-setting calls are printed, in the order they were made. Each number must equal
    // the length of the prefix beside it, or the comparison would never match.
    for (const std::string& line : controls->TraceLines())
        if (line.compare(0, 15, "SetRenderState(") == 0 || line.compare(0, 21, "SetTextureStageState(") == 0 ||
            line.compare(0, 16, "SetSamplerState(") == 0)
            std::printf("%s\n", line.c_str());
    return 0;
}

} // namespace

int RunGfxTech(const std::vector<std::string>& args)
{
    TechOptions options;
    if (args.size() < 2 || !ParseGfxOptions(args, 2, options) || !options.NamedOnly({"--end"}))
        return ToolUsage("gfx");
    const std::string& what = args[1];
    // The command word goes in front, so words[0] is the command and its operands start at
    // words[1]. The counts below include it: "write" needs 3, for itself, the technique and the
    // new name.
    options.words.insert(options.words.begin(), what);
    const size_t wanted = what == "list" ? 1 : what == "show" ? 2 : what == "write" ? 3 : what == "apply" ? 2 : 0;
    // This check guarantees the words[1] and words[2] used below. An unknown command has a count
    // of 0, and --end is refused for anything but apply.
    if (wanted == 0 || options.words.size() != wanted || (options.End() && what != "apply"))
        return ToolUsage("gfx");
    // The trace is the null back end's.
    if (what == "apply" && options.backend == "gl")
        return ToolFail("apply runs on the null back end");
    ToolEngine session("gfx");
    // For apply the null back end is chosen even when no --backend was given; the other commands
    // pass the option on as it is.
    if (!OpenSession(session, options, what == "apply" ? std::string("null") : options.backend))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    int code = 1;
    if (what == "list")
        code = List(graphics);
    else if (what == "show")
        code = Show(graphics, options.words[1]);
    else if (what == "write")
        code = Write(graphics, options.words[1], options.words[2]);
    else
        code = Apply(graphics, options);
    PrintTechLogLines();
    // Closing may log lines of its own, so they are printed once before and once after. The
    // graphics reference must not be used past this point.
    session.Close();
    PrintTechLogLines();
    return code;
}
