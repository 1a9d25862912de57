// "anim service": an animation file or a state definition reached through
// the geometry service's interface, as scene objects and game code reach
// it: its states, a lookup by name, a rename and sampled keys.
#include "zptool.h"
#include "zptool_engine.h"
#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Loads one animation or state definition through the geometry service and prints what the service
// answers about it. The arguments are first gathered into a request, and the work then runs in a
// fixed order, whatever the order of the options: list the states, look up names, rename, sample,
// release. The id from the load ties these steps together, so nothing can be asked before it
// succeeds. A refused rename or an empty sample is printed as a result and does not change the
// exit code.
int RunAnimService(const ZpToolArgs& args);

namespace {

struct AnimServiceRequest
{
    std::string path;
    std::vector<std::string> finds;
    // State index and time, in the order given on the command line.
    std::vector<std::pair<int32_t, float>> samples;
    // Negative means no rename was asked for; the parser refuses negative indices, so the two
    // cannot be confused.
    int32_t renameIndex = -1;
    std::string renameTo;
};

// Repeated --find and --sample options add up, while a second --rename replaces the first. The
// path must be the first word after the verb.
bool ReadAnimServiceArgs(const ZpToolArgs& args, AnimServiceRequest& out)
{
    if (args.size() < 2)
        return false;
    out.path = args[1];
    for (size_t i = 2; i < args.size(); ++i)
    {
        if (args[i] == "--find" && i + 1 < args.size())
            out.finds.push_back(args[++i]);
        else if (args[i] == "--rename" && i + 2 < args.size())
        {
            float index = 0.0f;
            // The index is parsed as a float and must be whole: "2" passes, but "2.5" converts to
            // 2, compares unequal and is refused.
            if (!ToolParseFloat(args[i + 1], index) || index < 0.0f || index != float(int32_t(index)))
                return false;
            out.renameIndex = int32_t(index);
            out.renameTo = args[i + 2];
            // Steps over the two values; the loop's own increment moves past the option.
            i += 2;
        }
        else if (args[i] == "--sample" && i + 2 < args.size())
        {
            float state = 0.0f, time = 0.0f;
            // Unlike the rename index, a negative state is let through here and left to the
            // service to answer.
            if (!ToolParseFloat(args[i + 1], state) || !ToolParseFloat(args[i + 2], time) ||
                state != float(int32_t(state)))
                return false;
            out.samples.emplace_back(int32_t(state), time);
            i += 2;
        }
        else
            return false;
    }
    return true;
}

// Case is ignored, so "WALK.STATES" matches ".states". The length test runs first, as the pointer
// would otherwise land before the start of the text.
bool AnimNameEndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && TextEqualNoCase(text.c_str() + text.size() - n, end);
}

void PrintAnimServiceStates(ZP_GEOMETRY& geometry, const ZPUID& id)
{
    const int32_t count = geometry.GetAnimationStateCount(id);
    std::printf("states %d\n", count);
    for (int32_t i = 0; i < count; ++i)
        std::printf("state %d \"%s\"\n", i, geometry.GetAnimationStateName(id, i));
}

// The translation is taken from row 3 of the full matrix, while the 3 x 3 comes from the separate
// rotation matrix the service fills. When there is no key to give, the line says "none" and
// neither matrix is read.
void PrintAnimServiceSample(ZP_GEOMETRY& geometry, const ZPUID& id, int32_t state, float time)
{
    Matrix4 whole, rotation;
    if (!geometry.SampleStateTransform(id, state, &whole, time, &rotation))
    {
        std::printf("sample %d %.4f none\n", state, double(time));
        return;
    }
    std::printf("sample %d %.4f translation %.4f %.4f %.4f rotation", state, double(time), double(whole(3, 0)),
                double(whole(3, 1)), double(whole(3, 2)));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            std::printf(" %.4f", double(rotation(r, c)));
    std::printf("\n");
}

} // namespace

int RunAnimService(const ZpToolArgs& args)
{
    AnimServiceRequest request;
    if (!ReadAnimServiceArgs(args, request))
        return ToolUsage("anim");
    const size_t slash = request.path.rfind('/');
    const std::string name = slash == std::string::npos ? request.path : request.path.substr(slash + 1);
    // The folder is "." or ends with its slash, so it is not empty and folder[0] below can be
    // read.
    std::string folder = slash == std::string::npos ? std::string(".") : request.path.substr(0, slash + 1);
    if (folder[0] != '/')
    {
        char here[4096];
        folder = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + folder;
    }
    LogSetSink(LogSinkStderr, nullptr);
    int code = 0;
    {
        // The block ends the service and the registry before the sink is removed, so messages from
        // their teardown still reach stderr.
        ObjectRegistry registry;
        ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
        EngineStart start(ToolOwnServices());
        ToolStartFiles(start, folder);
        ZP_GEOMETRY& geometry = ToolStartGeometry(start);
        ZPUID id;
        // The loader is chosen by the file name alone, not by the content.
        const bool states = AnimNameEndsWith(name, ".states");
        const bool loaded = states ? geometry.LoadTrack(name.c_str(), id) : geometry.LoadAnimation(name.c_str(), id);
        if (!loaded)
            code = ToolFail("%s: cannot be loaded", request.path.c_str());
        else
        {
            std::printf("kind %s\n", states ? "state-definition" : "animation");
            PrintAnimServiceStates(geometry, id);
            for (const std::string& find : request.finds)
                std::printf("find \"%s\" %d\n", find.c_str(), geometry.FindAnimationState(id, find.c_str()));
            if (request.renameIndex >= 0)
            {
                const bool renamed =
                    geometry.SetAnimationStateName(id, request.renameIndex, CString(request.renameTo.c_str()));
                std::printf("rename %d \"%s\" %s\n", request.renameIndex, request.renameTo.c_str(),
                            renamed ? "done" : "refused");
                // Looking up the new name shows that the lookup follows the rename; the index
                // printed should be the one renamed.
                if (renamed)
                    std::printf("find \"%s\" %d\n", request.renameTo.c_str(),
                                geometry.FindAnimationState(id, request.renameTo.c_str()));
            }
            for (const auto& [state, time] : request.samples)
                PrintAnimServiceSample(geometry, id, state, time);
            // Released last, since the lookups and samples above need the id. A state count of 0
            // afterwards is taken as the sign that it is gone.
            geometry.ReleaseAnimationObject(id);
            std::printf("released %s\n", geometry.GetAnimationStateCount(id) == 0 ? "yes" : "no");
        }
    }
    LogSetSink(nullptr, nullptr);
    return code;
}
