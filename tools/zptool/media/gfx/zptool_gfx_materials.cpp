// zptool gfx xclasses and gfx texset: the material classes the graphics
// service registers, with the parameters each writes into an empty list and
// a quad drawn through one (zptool_gfx_xclass_draw.cpp), and the sets its texture-set cache hands out for a run of requests.

#include "zptool_gfx_materials.h"

#include "zptool.h"
#include "zptool_gfx_options.h"
#include "zptool_engine.h"

#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "graphics/zp_shader_library.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_shader_materials.h"
#include "shaders/zpx_model_shader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends the engine's pending log lines to stderr, which keeps them out of the results printed on
// stdout.
void PrintLogLines()
{
    ToolEngine::PrintLinesToStderr();
}

// Cuts the text at each comma and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty name. The result therefore always holds at least one entry, and spaces are
// not trimmed.
std::vector<std::string> SplitNames(const std::string& text)
{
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

// Needs at least two words, which the caller has checked, and the shader classes already
// registered. The casts hold only while the classes the service returns here derive from
// ZPXShaderClass.
int XClasses(ZP_GRAPHICS& graphics, const GfxOptions& options)
{
    const std::string& what = options.words[1];
    if (what == "list" && options.words.size() == 2)
    {
        for (int32_t i = 0; i < graphics.GetMaterialClassCount(); ++i)
        {
            auto* material = static_cast<ZPXShaderClass*>(graphics.GetMaterialClass(i));
            std::printf("%d %s %s\n", i, material->GetName(), material->GetDescription());
        }
        return 0;
    }
    if (what != "params" || options.words.size() != 3)
        return ToolUsage("gfx");
    auto* material = static_cast<ZPXShaderClass*>(graphics.FindMaterialClass(options.words[2].c_str()));
    if (!material)
        return ToolFail("no material class '%s'", options.words[2].c_str());
    ZP_ATTRIBUTES attributes;
    material->SetParams(&attributes);
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
    {
        const char* name = attributes.GetNameAt(i);
        std::printf("%s=%s\n", name, attributes.GetStringAt(i, name));
    }
    return 0;
}

// Treats each word after the command as one request of comma-separated names. The references are
// held until the whole run is done, so a repeated request meets the earlier set while it is still
// in use, and the printed index and reference count show whether it was shared.
int TexSet(ZP_GRAPHICS& graphics, const GfxOptions& options, bool raw)
{
    ShaderMaterials* materials = GetShaderMaterials(graphics);
    if (!materials)
        return ToolFail("the service has no texture sets");
    std::vector<ZPTextureSet*> sets;
    for (size_t r = 1; r < options.words.size(); ++r)
    {
        std::vector<std::string> asked = SplitNames(options.words[r]);
        std::vector<CString> names;
        for (const std::string& name : asked)
            names.emplace_back(name.c_str());
        ZPTextureSet* set = materials->textureSets.Get(names.data(), int32_t(names.size()), raw);
        PrintLogLines();
        sets.push_back(set);
        // Word 0 is the command, so r - 1 numbers the requests from 0.
        std::printf("request %zu set %d refcount %d names", r - 1, materials->textureSets.IndexOf(set),
                    set ? set->GetRefCount() : 0);
        for (const CString& name : names)
            std::printf(" %s", name.GetText());
        std::printf("\n");
    }
    // A set handed out twice stands in the list twice and is released twice, one release for each
    // Get. Null results were stored as well and are skipped here.
    for (ZPTextureSet* set : sets)
        if (set)
            set->Release();
    return 0;
}

// One line of a program: its defines as compiled, or a note on stderr when
// the program did not build.
bool PrintProgram(const std::string& head, ShaderProgram* program, const CString& defines, const char* file)
{
    // The defines go to stdout whether or not the program built, so a failed variant still has its
    // line in the listing.
    std::printf("%s %s\n", head.c_str(), defines.GetText());
    if (program && program->HasShader())
        return true;
    std::fprintf(stderr, "%s did not compile with %s\n", file, defines.GetText());
    return false;
}

// Prints the variants of one model shader and returns 1 if at least one did not compile. The
// shader found is owned here and deleted on return. The two kinds handled have different program
// tables, so the dynamic type picks the loops.
int ModelShader(const std::string& name)
{
    std::unique_ptr<ZPModelShader> shader(FindModelShader(name.c_str()));
    PrintLogLines();
    if (!shader)
        return ToolFail("no model shader '%s'", name.c_str());
    bool compiled = true;
    if (auto* model = dynamic_cast<ZPXModelShader*>(shader.get()))
    {
        const uint32_t mask = model->GetMask();
        // PrintProgram stands left of the && so that it runs for each variant even after an
        // earlier one has failed. With the operands swapped, the listing would stop at the first
        // failure.
        for (int32_t i = 0; i < 16; ++i)
            compiled = PrintProgram("pixel " + std::to_string(i), model->GetPixelProgram(i),
                                    XModelPixelVariantDefines(mask, i), "XModelPS.fx") && compiled;
        compiled = PrintProgram("alpha", model->GetAlphaProgram(), XModelAlphaDefines(mask), "XModelPS.fx") && compiled;
        // The three counters form one index from 0 to 19: ghost 1, lp 0, wov 3 gives 13. The
        // defines must be built from the same three values, or the line would describe another
        // program.
        for (int32_t ghost = 0; ghost < 2; ++ghost)
            for (int32_t lp = 0; lp < 2; ++lp)
                for (int32_t wov = 0; wov < 5; ++wov)
                    compiled = PrintProgram("vertex " + std::to_string(ghost) + " " + std::to_string(lp) + " " +
                                                std::to_string(wov),
                                            model->GetVertexProgram(ghost * 10 + lp * 5 + wov),
                                            XModelVertexDefines(mask, ghost, lp, wov), "XModelVS.fx") &&
                               compiled;
    }
    else if (auto* contour = dynamic_cast<ZPShadowContourShader*>(shader.get()))
    {
        compiled = PrintProgram("pixel", contour->GetPixelProgram(), ShadowContourPixelDefines(contour->GetMask()),
                                "HexmapObj_tosmPS.fx");
        // Same scheme without the ghost digit, indices 0 to 9: lp 1, wov 2 gives 7.
        for (int32_t lp = 0; lp < 2; ++lp)
            for (int32_t wov = 0; wov < 5; ++wov)
                compiled = PrintProgram("vertex " + std::to_string(lp) + " " + std::to_string(wov),
                                        contour->GetVertexProgram(lp * 5 + wov), ShadowContourVertexDefines(lp, wov),
                                        "HexmapObj_tosm.fx") &&
                           compiled;
    }
    else
        return ToolFail("'%s' is no uber-shader", name.c_str());
    PrintLogLines();
    return compiled ? 0 : 1;
}

// Loads one fragment list, prints the fragment names for each combination of counts, and succeeds
// only when the number of linked programs reaches FRAGMENT_PROGRAMS.
int Fragments(ZP_GRAPHICS& graphics, const std::string& name)
{
    ShaderMaterials* materials = GetShaderMaterials(graphics);
    if (!materials)
        return ToolFail("the service has no fragment compositions");
    // Taken before the load, because the returned index alone does not tell whether this list was
    // loaded.
    const int32_t before = materials->fragments.GetCount();
    const int32_t index = materials->fragments.LoadFragment(name.c_str(), -1);
    PrintLogLines();
    ZPFragmentComposition* composition = materials->fragments.Get(index);
    // An unchanged count is fine when the list was already there, which the matching name shows.
    // An unchanged count with another name means the index belongs to a different composition, so
    // the load is reported as failed.
    if (!composition || (materials->fragments.GetCount() == before && composition->Name != name.c_str()))
        return ToolFail("cannot load the fragment list '%s'", name.c_str());
    int32_t linked = 0;
    // Walks 5 by 3 by 5 counts, 75 lines in all. The first number on a line is the program index,
    // followed by the counts it came from.
    for (int32_t weights = 0; weights <= 4; ++weights)
        for (int32_t dir = 0; dir <= 2; ++dir)
            for (int32_t point = 0; point <= 4; ++point)
            {
                const int32_t i = FragmentProgramIndex(weights, dir, point);
                std::printf("%d %d %d %d", i, weights, dir, point);
                for (const CString& fragment : composition->NamesFor(weights, dir, point))
                    std::printf(" %s", fragment.GetText());
                std::printf("\n");
                // A missing program or one without a shader is left out of the total, though its
                // line has already been printed.
                if (ShaderProgram* program = composition->Program(i); program && program->HasShader())
                    ++linked;
            }
    std::printf("linked %d/%d\n", linked, FRAGMENT_PROGRAMS);
    return linked == FRAGMENT_PROGRAMS ? 0 : 1;
}

// Reads a named option as a plain non-negative number. Signs, spaces and an absent option all
// fail, and value then keeps what it had. Nine digits at most keeps std::stoi from throwing, as
// 999999999 still fits in an int.
bool ReadCount(const GfxOptions& options, const char* name, int32_t& value)
{
    const std::string* text = options.Get(name);
    if (!text || text->empty() || text->size() > 9 || text->find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(*text);
    return true;
}

// The program index Apply draws with for the counts, without the service.
int Pick(const GfxOptions& options)
{
    int32_t weights = 0;
    int32_t dir = 0;
    int32_t point = 0;
    // All three counts are required, since ReadCount fails on an absent option. Their upper limits
    // are not checked here; PickProgram gets them as given.
    if (options.words.size() != 2 || !options.NamedOnly({"--weights", "--dir", "--point"}) ||
        !ReadCount(options, "--weights", weights) || !ReadCount(options, "--dir", dir) ||
        !ReadCount(options, "--point", point))
        return ToolUsage("gfx");
    std::printf("%d\n", ZPFragmentComposition::PickProgram(weights, dir, point, options.Count("--one-bone") > 0));
    return 0;
}

// Runs the draw command in a session of its own. It accepts no backend other than "null", given or
// left out, and fills that in before the kernel and the service are opened with the options.
int XClassDraw(const std::vector<std::string>& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 0, options, {"--glow-pass", "--post-glow", "--planar-map", "--skeleton"}) ||
        options.words.size() != 3 || !options.NamedOnly({"--attr", "--weights", "--palette", "--xshader"}) ||
        (!options.backend.empty() && options.backend != "null"))
        return ToolUsage("gfx");
    options.backend = "null";
    ToolEngine session("gfx");
    // Stays 1 when the kernel or the service does not open, so that path still closes the session
    // and reports failure.
    int code = 1;
    if (OpenGfxKernel(session, options) && session.OpenService(options.backend))
    {
        session.Graphics().RegisterXShaderClasses();
        PrintLogLines();
        code = RunXClassDraw(session, options);
    }
    PrintLogLines();
    // The log is printed on both sides of Close, so lines written during the shutdown come out
    // too.
    session.Close();
    PrintLogLines();
    return code;
}

} // namespace

// Returns false and leaves code alone when the first word belongs to another command. Each path
// that returns true has set code, including usage errors.
bool RunGfxMaterialCommand(const std::vector<std::string>& args, int& code)
{
    if (args.empty() || (args[0] != "xclasses" && args[0] != "texset" && args[0] != "modelshader" &&
                         args[0] != "fragments"))
        return false;
    GfxOptions options;
    // Handled apart from the others because it has its own flag. The pick form needs no engine and
    // so opens no session; the loading form takes neither the flag nor named options.
    if (args[0] == "fragments")
    {
        if (!ParseGfxOptions(args, 0, options, {"--one-bone"}))
            code = ToolUsage("gfx");
        else if (options.words.size() >= 2 && options.words[1] == "pick")
            code = Pick(options);
        else if (options.words.size() != 2 || !options.named.empty() || options.Count("--one-bone"))
            code = ToolUsage("gfx");
        else
        {
            ToolEngine session("gfx");
            if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
                code = 1;
            else
                code = Fragments(session.Graphics(), options.words[1]);
            PrintLogLines();
            session.Close();
            PrintLogLines();
        }
        return true;
    }
    // Must come before the common parse below, which would refuse the flags and named options that
    // draw takes.
    if (args[0] == "xclasses" && args.size() >= 2 && args[1] == "draw")
    {
        code = XClassDraw(args);
        return true;
    }
    if (!ParseGfxOptions(args, 0, options, {"--raw"}) || !options.NamedOnly({"--load-mode"}))
    {
        code = ToolUsage("gfx");
        return true;
    }
    const bool xclasses = args[0] == "xclasses";
    const bool modelShader = args[0] == "modelshader";
    const std::string* loadMode = options.Get("--load-mode");
    // modelshader takes exactly one name, xclasses at least a subcommand that XClasses checks
    // further, and texset at least one request. Only texset may carry --raw or --load-mode, and
    // the mode must be 0 or 1.
    if ((modelShader && (options.words.size() != 2 || loadMode || options.Count("--raw"))) || (xclasses && (options.words.size() < 2 || loadMode || options.Count("--raw"))) ||
        (!xclasses && options.words.size() < 2) || (loadMode && *loadMode != "0" && *loadMode != "1"))
    {
        code = ToolUsage("gfx");
        return true;
    }
    // Has to be added before OpenGfxKernel receives the options; mode 1 becomes the setting
    // "gLoadMode=1".
    if (loadMode)
        options.settings.push_back("gLoadMode=" + *loadMode);
    ToolEngine session("gfx");
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
    {
        PrintLogLines();
        code = 1;
        return true;
    }
    ZP_GRAPHICS& graphics = session.Graphics();
    // Both the lookups by name and the listing work on registered classes, so this comes before
    // any command runs.
    graphics.RegisterXShaderClasses();
    PrintLogLines();
    if (modelShader)
        code = ModelShader(options.words[1]);
    else
        code = xclasses ? XClasses(graphics, options) : TexSet(graphics, options, options.Count("--raw") > 0);
    PrintLogLines();
    session.Close();
    PrintLogLines();
    return true;
}
