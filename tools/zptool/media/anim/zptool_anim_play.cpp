// zptool anim play: a scene's skeleton stepped by a fixed frame time, with the
// event messages it sends and its channel after every step.
#include "zptool.h"
#include "zptool_engine.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_bones.h"
#include "scene/zp_message_receiver.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A folder as a file service's root, made absolute.
std::string PlayFolder(std::string folder)
{
    // The empty test guards folder[0]. With "data" and a current directory of "/work" the result
    // is "/work/data".
    if (folder.empty() || folder[0] != '/')
    {
        char here[4096];
        folder = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + folder;
    }
    return folder;
}

// Prints every "ss" event it receives; the caster announcement is not listed.
class PrintingReceiver : public CMessageReceiver
{
public:
    // Messages without a name are dropped, since the name is compared and printed.
    int32_t OnMessage(const char* eventName, const ZPUID*, MESSAGE& message) override
    {
        if (!eventName || std::strcmp(eventName, "SetCasterBones") == 0)
            return 0;
        // Reading starts from the beginning wherever the message was left. The two GetString calls
        // must stay in this order, as the second continues after the first.
        message.Rewind();
        const char* first = message.GetString();
        const char* second = message.GetString();
        // A null string is printed as empty, because passing null to %s is undefined.
        std::printf("event %s \"%s\" \"%s\"\n", eventName, first ? first : "", second ? second : "");
        return 0;
    }
};

void PrintLog(const char* line, size_t length, void*)
{
    // Written by length and to stderr, which keeps stdout to the event and step lines.
    std::fwrite(line, 1, length, stderr);
}

} // namespace

int RunAnimPlay(const ZpToolArgs& args)
{
    std::string path, bonesName, stateName, program = "data";
    // The negative start values stand for "not given" and fail the check after parsing, which
    // makes --dt and --steps required.
    double dt = -1.0;
    long steps = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool more = i + 1 < args.size();
        if (args[i] == "--bones" && more)
            bonesName = args[++i];
        else if (args[i] == "--state" && more)
            stateName = args[++i];
        else if (args[i] == "--dt" && more)
            dt = std::atof(args[++i].c_str());
        else if (args[i] == "--steps" && more)
            steps = std::atol(args[++i].c_str());
        else if (args[i] == "--program" && more)
            program = args[++i];
        else if (path.empty())
            path = args[i];
        else
            return ToolUsage("anim");
    }
    // Written as !(dt >= 0.0) so that a NaN, which atof can return, is refused too; dt < 0.0 would
    // let it pass. Zero steps are allowed and print no step line.
    if (path.empty() || bonesName.empty() || !(dt >= 0.0) || steps < 0 || steps > 1000000)
        return ToolUsage("anim");
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return 1;
    // Adds a terminator for the parser. The length passed on leaves it out: a 100-byte file gives
    // a vector of 101 and a length of 100.
    data.push_back(0);

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    EngineStart files(ToolOwnServices());
    ToolStartFiles(files, PlayFolder(program));
    LogSetSink(&PrintLog, nullptr);
    int result = 0;
    {
        // The inner block makes the scene and geometry end before the file service and registry
        // they were started on, and before the log sink is removed.
        EngineStart start(ToolOwnServices());
        ToolStartGeometry(start);
        ZP_SCENE& scene = ToolStartScene(start);
        PrintingReceiver receiver;
        // The receiver needs an id because the skeleton is given its message target as one.
        const ZPUID receiverId = registry.Add(static_cast<CMessageReceiver*>(&receiver), 0);
        if (!scene.ParseSceneBuffer(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1),
                                    path.c_str()))
            result = ToolFail("%s: no scene block could be read", path.c_str());
        ZPUID bonesId;
        ZPBones* bones = nullptr;
        if (result == 0)
        {
            scene.FindObject(bonesId, bonesName.c_str(), nullptr);
            // A dynamic_cast of null is null, so a missing object and one that is not a skeleton
            // both end in the same message.
            bones = dynamic_cast<ZPBones*>(ZPIGObject::FromUid(bonesId));
            if (!bones)
                result = ToolFail("%s: no skeleton named \"%s\"", path.c_str(), bonesName.c_str());
        }
        if (bones)
        {
            // Set before the state is forced, so that an event sent by that change would reach the
            // receiver too.
            bones->SetTargetUid(receiverId);
            if (!stateName.empty() && !bones->SetStateByNameForced(stateName.c_str()))
                result = ToolFail("%s: the skeleton has no state \"%s\"", bonesName.c_str(), stateName.c_str());
        }
        for (long k = 1; bones && result == 0 && k <= steps; ++k)
        {
            bones->Update(float(dt));
            // Read after Update, so the line shows the channel as the step left it.
            const AnimationChannel& a = bones->GetChannelA();
            std::printf("step %ld state %s frame %u next %u loop %d blend %d\n", k, bones->GetStateName(),
                        a.currentFrame, a.nextFrame, a.loopCount, bones->GetBlendMode());
        }
        // The receiver is destroyed before the scene's start object, being declared later.
        // Removing its id first keeps the registry from leading to a dead object during the
        // teardown.
        registry.Remove(receiverId);
    }
    LogSetSink(nullptr, nullptr);
    return result;
}
