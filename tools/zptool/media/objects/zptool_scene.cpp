// scene: scene files through the scene itself: a file loaded and its tree
// listed or saved, objects found by name, kind or attribute, the tree
// edited, the scene keyword table, and a LOD group drawn from a distance.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_go_group.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/scenery/zp_go_xmesh.h"
#include "mesh/zp_xmesh_manager.h"
#include "scene/zp_scene.h"
#include "graphics/zp_global_settings.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"
#include "scene/zp_lvio_grs.h"
#include "scene/zp_scene_keywords.h"
#include "scene/zp_anim_event_listener.h"
#include "game/units/gmMRVFXManager.h"
#include "platform/dsound/dsound_control.h"
#include "sound/zp_sound_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a relative path into an absolute one under the working directory: in /work, "a/b" becomes
// "/work/a/b". Absolute and empty paths come back unchanged, and so does a relative one when
// getcwd fails.
std::string LocalPath(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Opens the kernel, the file service and the graphics device (null unless
// another is chosen) over the program folder, runs the command on a fresh
// scene and prints the session's log lines.
int RunInSceneSession(const GfxOptions& options, const std::function<int(ToolEngine&, ZP_SCENE&)>& run)
{
    // Works on a copy so that filling in the default backend leaves the caller's options as they
    // were.
    GfxOptions session_options = options;
    if (session_options.backend.empty())
        session_options.backend = "null";
    ToolEngine session("scene");
    if (!OpenGfxKernel(session, session_options) || !session.OpenService(session_options.backend))
        return 1;
    int result = 1;
    {
        // The world is built after the session and destroyed before it, and the log is printed
        // only once the world is gone. The command must therefore not keep references to the scene
        // beyond its own return.
        ToolSceneWorld world;
        result = run(session, world.scene);
    }
    ToolEngine::PrintLinesToStderr();
    return result;
}

// Opens the program folder, the null device and the scene, loads FILE and
// runs the command on it.
int RunOnLoadedScene(const GfxOptions& options, const std::string& file,
                     const std::function<int(ZP_GRAPHICS&, ZP_SCENE&)>& run, const std::string* resource = nullptr)
{
    std::string path = LocalPath(file);
    // The lambda captures locals by reference, which holds because RunInSceneSession calls it
    // before returning. A resource name takes precedence, and the file path is then not read at
    // all.
    return RunInSceneSession(options, [&](ToolEngine& session, ZP_SCENE& scene) {
        ZP_GRAPHICS& graphics = session.Graphics();
        if (resource)
        {
            if (scene.LoadSceneFromResource(resource->c_str()))
                return run(graphics, scene);
            ToolFail("%s: the scene could not be read", resource->c_str());
            return 1;
        }
        std::vector<unsigned char> data;
        if (!ToolReadFile(path, data))
            return 1;
        // The text gets a terminating zero that is not counted in the length: a file of 10 bytes
        // makes a buffer of 11 and is passed on with length 10.
        data.push_back(0);
        if (scene.LoadSceneText(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1), path.c_str()))
            return run(graphics, scene);
        ToolFail("%s: the scene could not be read", file.c_str());
        return 1;
    });
}

// Counts the steps from an object up its parent links to the root, so the root is 0 and its direct
// children are 1. The walk also stops at a parent that no longer resolves, and the 4096 limit ends
// it should the links form a loop.
int DepthOf(ZP_SCENE& scene, const ZPUID& id)
{
    ZPUID root;
    scene.GetRoot(root);
    int depth = 0;
    ZPUID at = id;
    while (!(at == root) && depth < 4096)
    {
        ZPIGObject* object = ZPIGObject::FromUid(at);
        if (!object)
            break;
        at = object->parentUid;
        ++depth;
    }
    return depth;
}

// Prints a node before its children and calls itself one level deeper for each child. The depth
// limit keeps a looping tree from recursing without end, and child ids that resolve to nothing are
// skipped.
void PrintTree(ZPIGObject* object, int depth)
{
    if (!object || depth > 4 * ZP_SCENE::kMaxDepth)
        return;
    std::printf("%d %u %s \"%s\"\n", depth, object->uid.kind, object->GetClassName(), object->name.GetText());
    for (const ZPUID& child : object->children)
        PrintTree(ZPIGObject::FromUid(child), depth + 1);
}

// Sets the binary mode on every call, so the format follows the argument and not whatever an
// earlier save or load left in the scene. Failure is reported here, and callers only turn the
// result into an exit code.
bool Save(ZP_SCENE& scene, const std::string& out, bool binary = false)
{
    std::string path = LocalPath(out);
    scene.SetSaveBinary(binary);
    // OUT is a local path: the conversion reads it back as a loose file.
    ScopedResourceReader loose(nullptr);
    if (!scene.SaveScene(path.c_str(), nullptr))
    {
        ToolFail("%s: the scene could not be saved", out.c_str());
        return false;
    }
    return true;
}

// Takes "--binary" out of the arguments first and lets the shared parser see the rest. The tree is
// printed from the root before any saving, so the listing appears even when the save then fails.
int Load(const ZpToolArgs& args)
{
    GfxOptions options;
    // --binary is a flag: it takes no value.
    ZpToolArgs rest;
    bool binary = false;
    for (const std::string& arg : args)
    {
        if (arg == "--binary")
            binary = true;
        else
            rest.push_back(arg);
    }
    if (!ParseGfxOptions(rest, 1, options) || !options.NamedOnly({"--save", "--resource"}))
        return ToolUsage("scene");
    const std::string* save = options.Get("--save");
    const std::string* resource = options.Get("--resource");
    // The scene comes from exactly one source: no file word with "--resource", one without it.
    // "--binary" only says how to save, so it is refused without "--save".
    if (options.words.size() != (resource ? 0u : 1u) || (binary && !save))
        return ToolUsage("scene");
    return RunOnLoadedScene(
        options, resource ? std::string() : options.words[0],
        [&](ZP_GRAPHICS&, ZP_SCENE& scene) {
            ZPUID root;
            scene.GetRoot(root);
            PrintTree(ZPIGObject::FromUid(root), 0);
            // The condition groups as (save && !Save(...)), so the result is 1 only when a save
            // was asked for and failed.
            return save && !Save(scene, *save, binary) ? 1 : 0;
        },
        resource);
}

// "event NAME VALUE..." for each kernel event, texts quoted.
void PrintEvent(const char* eventName, MESSAGE& message)
{
    std::string line = std::string("event ") + eventName;
    // The signature has one letter per argument, and each Get call takes the next one. A message
    // "ls" holding 5 and x prints as: event NAME 5 "x".
    const char* signature = message.GetSignature();
    for (const char* letter = signature ? signature : ""; *letter; ++letter)
    {
        if (*letter == 's')
            line += std::string(" \"") + message.GetString() + "\"";
        else if (*letter == 'l')
            line += " " + std::to_string(message.GetLong());
        else
            break;
    }
    std::printf("%s\n", line.c_str());
}

int Settings(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("scene");
    std::string path = LocalPath(options.words[0]);
    return RunInSceneSession(options, [&](ToolEngine& session, ZP_SCENE& scene) {
        std::vector<unsigned char> data;
        if (!ToolReadFile(path, data))
            return 1;
        data.push_back(0);
        GLOBALSETTINGS header;
        // The hook is in place only while the header is read, so no other events are printed. It
        // is removed before the result is tested, which covers the failure path too.
        session.Kernel().AddProcessHook(&PrintEvent);
        bool read = scene.ReadSceneHeader(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1),
                                          path.c_str(), header);
        session.Kernel().RemoveProcessHook(&PrintEvent);
        if (!read)
            return 1;
        // SF_LVIO_GRS_Out hands back a buffer that this function owns and must return with
        // MemFree. It is written by its length, without relying on a terminator.
        char* buffer = nullptr;
        uint32_t length = 0;
        SF_LVIO_GRS_Out(header, buffer, length);
        std::fwrite(buffer, 1, length, stdout);
        MemFree(buffer);
        return 0;
    });
}

// Needs no kernel or scene, since both keyword tables come from plain function calls.
int Keyword(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("scene");
    const char* word = args[1].c_str();
    // The engine table is searched before the game table, so a word present in both is reported
    // with its engine id. Case is ignored.
    for (auto table : {&GetEngineSceneKeywords, &GetGameSceneKeywords})
    {
        uint32_t count = 0;
        const SceneKeyword* keywords = table(count);
        for (uint32_t i = 0; i < count; ++i)
            if (strcasecmp(keywords[i].word, word) == 0)
            {
                std::printf("%d %s\n", keywords[i].id, keywords[i].tokenName);
                return 0;
            }
    }
    return ToolFail("%s: not a scene keyword", word);
}

int Find(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.empty() || options.words.size() > 2 ||
        !options.NamedOnly({"--name", "--type", "--after", "--attr"}))
        return ToolUsage("scene");
    const std::string* name = options.Get("--name");
    const std::string* type = options.Get("--type");
    const std::string* after = options.Get("--after");
    const std::string* attr = options.Get("--attr");
    // Exactly one of the three searches must be chosen, which the sum of the three tests checks.
    // "--after" makes sense only with "--type", and a second word is accepted only as the value
    // for "--attr".
    if (int(name != nullptr) + int(type != nullptr) + int(attr != nullptr) != 1 || (after && !type) ||
        (options.words.size() == 2 && !attr))
        return ToolUsage("scene");
    std::string value = options.words.size() == 2 ? options.words[1] : std::string();
    return RunOnLoadedScene(options, options.words[0], [&](ZP_GRAPHICS&, ZP_SCENE& scene) {
        ZPUID found;
        bool hit = false;
        if (name)
            hit = scene.FindObject(found, name->c_str(), nullptr);
        else if (type)
        {
            ZPUID start;
            // The starting object is itself found by name, and a missing one is an error and not a
            // search from the beginning.
            if (after && !scene.FindObject(start, after->c_str(), nullptr))
                return ToolFail("no object named \"%s\"", after->c_str());
            hit = scene.FindObjectByType(found, uint32_t(std::strtoul(type->c_str(), nullptr, 10)), nullptr,
                                         after ? &start : nullptr);
        }
        else
            hit = scene.FindObjectByAttribute(found, attr->c_str(), value.empty() ? nullptr : value.c_str(),
                                              nullptr);
        // A hit whose id no longer resolves counts as not found and gives exit code 1 without a
        // message.
        ZPIGObject* object = hit ? ZPIGObject::FromUid(found) : nullptr;
        if (!object)
            return 1;
        std::printf("found %d %u \"%s\"\n", DepthOf(scene, found), found.kind, object->name.GetText());
        return 0;
    });
}

// Also decides where one edit ends and the next begins, so a word on this list cannot serve as an
// object's name on the command line.
bool IsEditOp(const std::string& word)
{
    for (const char* op : {"attach", "detach", "group", "ungroup", "clone", "delete"})
        if (word == op)
            return true;
    return false;
}

// One edit; false with a message for a name that finds nothing or a refused
// edit.
bool Edit(ZP_SCENE& scene, const std::string& op, const std::vector<std::string>& names)
{
    // All names are resolved to ids before anything is changed, so an unknown name leaves the tree
    // as the previous edit left it.
    std::vector<ZPUID> ids;
    for (const std::string& name : names)
    {
        // In "detach C up" the last word is a switch and not an object. It is recognised by its
        // position and left out of ids, which gives one id for two names. In "detach up" it is the
        // only name and is looked up like any other.
        if (op == "detach" && &name == &names.back() && names.size() == 2 && name == "up")
            break;
        ZPUID id;
        if (!scene.FindObject(id, name.c_str(), nullptr))
        {
            ToolFail("%s: no object named \"%s\"", op.c_str(), name.c_str());
            return false;
        }
        ids.push_back(id);
    }
    // Detach and delete give no result that is checked, so for them this stays true and the edit
    // counts as done.
    bool done = true;
    if (op == "attach" && ids.size() == 2)
        done = scene.AttachObject(ids[0], ids[1], false, true);
    else if (op == "detach" && ids.size() == 1)
        scene.DetachObject(ids[0], names.size() == 2);
    else if (op == "group" && !ids.empty())
    {
        CDynamicArray<ZPUID> objects;
        for (const ZPUID& id : ids)
            objects.Add(id);
        ZPUID group;
        done = scene.GroupObjects(objects, group);
    }
    else if (op == "ungroup" && ids.size() == 1)
        done = scene.Ungroup(ids[0]);
    else if (op == "clone" && ids.size() == 1)
        done = scene.CloneObject(ids[0], nullptr, false);
    else if (op == "delete" && ids.size() == 1)
        scene.DeleteObject(ids[0]);
    else
    {
        ToolFail("%s: wrong number of names", op.c_str());
        return false;
    }
    if (!done)
        ToolFail("%s: refused", op.c_str());
    return done;
}

int EditScene(const ZpToolArgs& args)
{
    GfxOptions options;
    // Besides the file there must be at least one more word and it must be an operation. The
    // grouping loop below depends on this when it calls ops.back().
    if (!ParseGfxOptions(args, 1, options) || options.words.size() < 2 || !options.NamedOnly({"--save"}) ||
        !options.Get("--save") || !IsEditOp(options.words[1]))
        return ToolUsage("scene");
    // Each operation collects the words after it up to the next operation: "attach P C delete X"
    // becomes attach with P and C, then delete with X.
    std::vector<std::pair<std::string, std::vector<std::string>>> ops;
    for (size_t i = 1; i < options.words.size(); ++i)
    {
        if (IsEditOp(options.words[i]))
            ops.push_back({options.words[i], {}});
        else
            ops.back().second.push_back(options.words[i]);
    }
    return RunOnLoadedScene(options, options.words[0], [&](ZP_GRAPHICS&, ZP_SCENE& scene) {
        // Edits run in the order given, and each sees the tree left by the one before. The first
        // failure returns before Save, so OUT is written only when all of them succeeded.
        for (const auto& [op, names] : ops)
            if (!Edit(scene, op, names))
                return 1;
        return Save(scene, *options.Get("--save")) ? 0 : 1;
    });
}

int Lod(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 2 || !options.NamedOnly({"--distance"}) ||
        !options.Get("--distance"))
        return ToolUsage("scene");
    float distance = 0.0f;
    if (!ToolParseFloat(*options.Get("--distance"), distance) || distance < 0.0f)
        return ToolUsage("scene");
    return RunOnLoadedScene(options, options.words[0], [&](ZP_GRAPHICS& graphics, ZP_SCENE& scene) {
        ZPUID id;
        ZPIGObject* object = scene.FindObject(id, options.words[1].c_str(), nullptr) ? ZPIGObject::FromUid(id)
                                                                                            : nullptr;
        // Null both when no object has the name and when the object found does not answer as a
        // group, so one message serves both.
        auto* group = object ? static_cast<ZPGroup*>(object->GetInterface("group")) : nullptr;
        if (!group)
            return ToolFail("no group named \"%s\"", options.words[1].c_str());
        // Row 3 of the world matrix is the group's position. The camera stands D back along z and
        // looks at it: a group at (10, 0, 5) with D 20 puts the camera at (10, 0, -15).
        Vector3 at = group->worldMatrix.GetRow(3);
        graphics.SetCameraLookAt(Vector3(at.x, at.y, at.z - distance), at, Vector3(0.0f, 1.0f, 0.0f));
        // The visible flags read below are those left by this draw, so the camera has to be set
        // before it and the children listed after it.
        group->Render();
        for (int32_t i = 0; i < group->GetLodRangeCount(); ++i)
        {
            ZPUID child;
            // A range can have no child, which a negative index marks. Such ranges are skipped, as
            // are children that do not resolve or are not visible.
            int32_t index = group->GetLodRangeChild(i);
            ZPIGObject* shown = index >= 0 && group->GetChild(index, child) ? ZPIGObject::FromUid(child) : nullptr;
            if (shown && (shown->dwflags & GOFLAG_VISIBLE))
                std::printf("shown %s\n", shown->name.GetText());
        }
        return 0;
    });
}

// The kernel, the file service, the null graphics device and the scene over
// the program folder, no file loaded.
int RunOnScene(const GfxOptions& options, const std::function<int(ZP_SCENE&)>& run)
{
    // Starts the scene itself because no load takes place here.
    return RunInSceneSession(options, [&](ToolEngine&, ZP_SCENE& scene) {
        scene.Start();
        return run(scene);
    });
}

int Bin(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("scene");
    std::string path = LocalPath(options.words[0]);
    return RunOnScene(options, [&](ZP_SCENE& scene) {
        // FILE is a local path, outside the folders the file service reads.
        ScopedResourceReader loose(nullptr);
        if (!ConvertSceneToBinary(scene, path.c_str()))
            return ToolFail("%s: the scene could not be converted", options.words[0].c_str());
        return 0;
    });
}

int Convert(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || !options.words.empty() || !options.NamedOnly({}))
        return ToolUsage("scene");
    return RunOnScene(options, [&](ZP_SCENE& scene) {
        // The listener is set before the conversion begins. A path reported while the scene is set
        // to save in binary is not printed.
        scene.SetConvertListener([&](const char* path) {
            if (!scene.GetSaveBinary())
                std::printf("scene %s\n", path);
        });
        return scene.ConvertScenes() ? 0 : 1;
    });
}

// Prints every PlayOnce it is asked for before it plays it.
class ListeningSoundService final : public SoundService
{
public:
    // Prints first and then passes the call on unchanged, so the service behaves as it would
    // without the listing. A null path is printed as an empty text.
    bool PlayOnce(const char* path, float factor) override
    {
        std::printf("playonce %s %.6f\n", path ? path : "", double(factor));
        return SoundService::PlayOnce(path, factor);
    }
};

// The caller keeps printed between calls as the number of records already shown. With 3 shown and
// 5 present, records 3 and 4 are printed and the counter becomes 5, which relies on the manager
// only appending.
void PrintFxRecords(size_t& printed)
{
    GMMRVFXMANAGER* manager = GMMRVFXMANAGER::Get();
    if (!manager)
        return;
    const std::vector<FxRecord>& records = manager->GetRecords();
    for (; printed < records.size(); ++printed)
    {
        const FxRecord& record = records[printed];
        // The record stores an id and not a pointer, so a caster that no longer resolves is
        // printed as "".
        ZPIGObject* caster = ZPIGObject::FromUid(record.target);
        std::printf("fx %s %s offset %.6f %.6f %.6f caster \"%s\"\n", record.scene.c_str(), record.fxName.c_str(),
                    double(record.position[0]), double(record.position[1]), double(record.position[2]),
                    caster ? caster->name.GetText() : "");
    }
}

// One line "NAME ARG..." sent to the listener; false for an empty line.
bool SendLine(ZP_SCENE& scene, CMessageReceiver& listener, const std::string& line, std::vector<ZPUID>& made)
{
    // Words are split at white space, so an argument cannot contain blanks. A line made only of
    // blanks has no name and returns false.
    std::istringstream words(line);
    std::string name;
    if (!(words >> name))
        return false;
    std::vector<std::string> values;
    for (std::string word; words >> word;)
        values.push_back(word);
    ZPUID sender;
    // This message carries an object id where the others carry texts, so an object of kind 5 is
    // created with the given name and sent. Its id goes into made, because the caller has to
    // delete it.
    if (name == "SetCasterBones")
    {
        ZPUID caster;
        if (!scene.CreateObjectByType(caster, 5, values.empty() ? "" : values[0].c_str()))
            return false;
        made.push_back(caster);
        listener.Send(name.c_str(), &sender, "n", caster);
        return true;
    }
    // Every argument is sent as a text, giving one 's' for each: "NAME a b" has the signature "ss"
    // and two slots. The strings in values live until SendMessage has returned, so the pointers
    // packed from them stay valid.
    std::string signature(values.size(), 's');
    std::vector<MessageValue> slots(values.size());
    for (uint32_t i = 0; i < values.size(); ++i)
        zpmessage_detail::Pack(signature.c_str(), uint32_t(signature.size()), i, values[i].c_str(), slots.data());
    listener.SendMessage(name.c_str(), &sender, MessageArgs{signature.c_str(), slots.data(), uint32_t(slots.size())});
    return true;
}

int Listen(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("scene");
    // The script is read completely before the session is opened, so an unreadable file ends the
    // command without starting the engine.
    std::ifstream script(LocalPath(options.words[0]));
    if (!script)
        return ToolFail("cannot read '%s'", options.words[0].c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);)
    {
        // Removes the carriage return of a CRLF line end. A blank line would otherwise not be
        // empty, and the loop below would treat it as a line that cannot be sent.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // Headless: the loopback device, no sound card needed.
    DsOptions sound;
    sound.backend = DsBackendKind::Loopback;
    // Must be in force before the service's Init runs inside the callback, and it lasts until the
    // whole session has ended.
    DsScopedOptions useSound(sound);
    return RunOnScene(options, [&](ZP_SCENE& scene) {
        ListeningSoundService service;
        // The service becomes the global one before Init and before the scene starts. It is
        // declared outside the inner block so that it outlives the scene's use of it.
        ScopedGlobal<SoundService> useService(g_soundService, &service);
        if (!service.Init())
            return ToolFail("the sound service could not start");
        int result = 0;
        {
            // A listener made now takes this sound service.
            scene.Start();
            CMessageReceiver* listener = scene.GetListener();
            size_t printed = 0;
            // The casters hang in no tree: deleted here.
            std::vector<ZPUID> made;
            for (const std::string& line : lines)
            {
                // SendLine also returns false for an empty line, and the second test lets that
                // pass. Any other failure, or a missing listener, stops the script at this line.
                if (!listener || (!SendLine(scene, *listener, line, made) && !line.empty()))
                {
                    result = ToolFail("cannot send '%s'", line.c_str());
                    break;
                }
                // Called after every line, so the effects a line started are printed before the
                // next line is sent.
                PrintFxRecords(printed);
            }
            // Reached after a failed line as well, so casters made by earlier lines are deleted in
            // either case. Shutdown follows while the sound service still exists.
            for (const ZPUID& id : made)
                scene.DeleteObject(id);
            scene.Shutdown();
        }
        return result;
    });
}

// A model file imported as one mesh-file object per group: each object's
// name, place, blocks (part, parent, material, model meshes), saved when
// asked.
int ImportModel(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, {"--unique"}) || options.words.size() != 1 || !options.NamedOnly({"--save"}))
        return ToolUsage("scene");
    const std::string* save = options.Get("--save");
    // The path is made absolute before the session opens. Messages still show the name as it was
    // typed.
    const std::string out = save ? LocalPath(*save) : std::string();
    return RunInSceneSession(options, [&](ToolEngine&, ZP_SCENE& scene) {
        CDynamicArray<ZPUID> made;
        if (!scene.CreateModelPartObjects(options.words[0].c_str(), &made, options.Count("--unique") > 0 ? 1 : 0))
            return ToolFail("%s: no model file could be read", options.words[0].c_str());
        std::printf("objects %u\n", made.GetCount());
        for (const ZPUID& id : made)
        {
            auto* xmesh = dynamic_cast<ZPGoXMesh*>(ZPIGObject::FromUid(id));
            // An id that is not a mesh-file object still gets a line, so the number of object
            // lines matches the count printed above.
            if (!xmesh)
            {
                std::printf("object none\n");
                continue;
            }
            Vector3 p, r;
            xmesh->GetPosition(p);
            xmesh->GetRotation(r);
            std::printf("object %u \"%s\" group \"%s\" at %.4f %.4f %.4f turn %.4f %.4f %.4f blocks %zu\n",
                        unsigned(id.kind), xmesh->name.GetText(), xmesh->GetGroupName(), double(p.x), double(p.y),
                        double(p.z), double(r.x), double(r.y), double(r.z), xmesh->GetBlocks().size());
            for (const XMeshBlock& block : xmesh->GetBlocks())
            {
                // A block holds ids for its part and material. Either may fail to resolve, and its
                // names are then printed as "" while the block keeps its line.
                const XMeshModel* part = ModelLibrary::ResolveModel(block.part);
                const MeshEffectDescription* material = ModelLibrary::ResolveDescription(block.material);
                std::printf("  part \"%s\" parent \"%s\" material \"%s\" meshes %zu\n",
                            part ? part->name.GetText() : "", part ? part->parentName.GetText() : "",
                            material ? material->fileName.GetText() : "", block.items.size());
            }
            const OrientedBox& box = *xmesh->GetBoundingBox();
            std::printf("  box %.4f %.4f %.4f half %.4f %.4f %.4f\n", double(box.worldCentre.x),
                        double(box.worldCentre.y), double(box.worldCentre.z), double(box.worldExtents.x),
                        double(box.worldExtents.y), double(box.worldExtents.z));
        }
        // Saving comes last, so the listing is complete even when the scene cannot be written.
        if (save && !scene.SaveScene(out.c_str(), nullptr))
            return ToolFail("%s: the scene could not be saved", save->c_str());
        return 0;
    });
}

// FILE loaded; each mesh object's lights as the load leaves them.
int MeshLights(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.NamedOnly({}))
        return ToolUsage("scene");
    return RunOnLoadedScene(options, options.words[0], [&](ZP_GRAPHICS&, ZP_SCENE& scene) {
        CDynamicArray<ZPUID> meshes;
        // Collects objects of kind 3, the kind the lod-link command creates as ZPMesh. The cast
        // below still checks each one and passes over anything else.
        scene.CollectObjects(meshes, nullptr, 3, nullptr, nullptr);
        for (const ZPUID& id : meshes)
        {
            auto* mesh = dynamic_cast<ZPMesh*>(ZPIGObject::FromUid(id));
            if (!mesh)
                continue;
            std::printf("mesh \"%s\" lights", mesh->name.GetText());
            // Light ids that resolve to no object are left out. A mesh with no lights prints a
            // line that ends after the word "lights".
            for (const ZPUID& light : mesh->GetMeshRecord().lights)
                if (ZPIGObject* object = ZPIGObject::FromUid(light))
                    std::printf(" \"%s\"", object->name.GetText());
            std::printf("\n");
        }
        return 0;
    });
}


// A mesh-file object's blocks as its editor panel names them, then its box.
void PrintXMeshBlocks(const ZPGoXMesh& xmesh)
{
    for (size_t i = 0; i < xmesh.GetBlocks().size(); ++i)
        std::printf("block %zu part %s material %s\n", i, xmesh.GetBlockPartText(int32_t(i)).GetText(),
                    xmesh.GetBlockMaterialText(int32_t(i)).GetText());
    // GetBoundingBox cannot be called on a const object, so the const is cast away for this one
    // call and the result is only read.
    const OrientedBox& box = *const_cast<ZPGoXMesh&>(xmesh).GetBoundingBox();
    std::printf("box %.4f %.4f %.4f half %.4f %.4f %.4f\n", double(box.worldCentre.x), double(box.worldCentre.y),
                double(box.worldCentre.z), double(box.worldExtents.x), double(box.worldExtents.y),
                double(box.worldExtents.z));
}

// A model file imported through the scene: each object's name and place,
// its blocks and box.
int Import(const ZpToolArgs& args)
{
    GfxOptions options;
    // Every named option is refused, which leaves the model file as the only argument of the
    // command itself.
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.named.empty())
        return ToolUsage("scene");
    return RunInSceneSession(options, [&](ToolEngine&, ZP_SCENE& scene) {
        CDynamicArray<ZPUID> made;
        // The last argument is 0, the same value ImportModel passes when "--unique" is absent.
        if (!scene.CreateModelPartObjects(options.words[0].c_str(), &made, 0))
            return ToolFail("%s: no model file could be read", options.words[0].c_str());
        // Ids that are not mesh-file objects are passed over silently, unlike in ImportModel,
        // which prints a line for them.
        for (const ZPUID& id : made)
            if (auto* xmesh = dynamic_cast<ZPGoXMesh*>(ZPIGObject::FromUid(id)))
            {
                Vector3 p;
                xmesh->GetPosition(p);
                std::printf("object \"%s\" at %.4f %.4f %.4f\n", xmesh->name.GetText(), double(p.x), double(p.y),
                            double(p.z));
                PrintXMeshBlocks(*xmesh);
            }
        return 0;
    });
}

} // namespace

namespace {
// Each row gives the verb, its arguments, a summary and the function to run, with further help
// text as an optional last field. A new verb needs a row here to be reachable, as this table is
// what the group registration receives.
const ZpToolVerb kSceneVerbs[] = {
    {"load", "(FILE | --resource NAME) [--save OUT [--binary]] [--program DIR]",
     "the scene's tree in pre-order, saved to OUT when asked", Load,
     "each line: DEPTH KIND CLASS \"NAME\"\n"
     "--resource DEFAULT_MAP: the scene the program carries; --binary: save a binary scene"},
    {"bin", "FILE [--program DIR]", "FILE rewritten as a binary scene", Bin},
    {"convert", "[--program DIR]", "every scene file below resources\\ loaded (scene PATH)", Convert},
    {"listen", "SCRIPT [--program DIR]", "each line NAME ARG... of SCRIPT sent to the animation-event listener",
     Listen, "prints the sounds and effects it starts:\n"
     "playonce PATH FACTOR, fx FILE EFFECT offset X Y Z caster \"NAME\""},
    {"settings", "FILE [--program DIR]", "the events the globalsettings header raises and the header as written",
     Settings},
    {"keyword", "WORD", "a scene keyword's id and token name", Keyword},
    {"find", "FILE (--name N | --type K [--after NAME] | --attr NAME [VALUE]) [--program DIR]",
     "the first object found (found DEPTH KIND \"NAME\")", Find},
    {"edit", "FILE OP... --save OUT [--program DIR]", "the tree edited by name and saved", EditScene,
     "OP: attach P C | detach C [up] | group A B... | ungroup G | clone X | delete X"},
    {"lod", "FILE GROUP --distance D [--program DIR]", "the children a LOD group shows with the camera D away",
     Lod, "prints shown NAME for each"},
    {"import-model", "MODELFILE [--unique] [--save OUT] [--program DIR]",
     "one mesh-file object per group of a model file: its place, parts, materials and model meshes", ImportModel,
     "--unique: the file loaded unshared; --save OUT: the scene saved with them"},
    {"mesh-lights", "FILE [--program DIR]", "each mesh object's lights once the file is loaded", MeshLights},
    {"import", "MODELFILE [--program DIR]",
     "one mesh-file object per group of a model file: its name and place, blocks and box", Import},
};
} // namespace

// One group of a model file in a mesh-file object (zptool scenery xmesh):
// its blocks, each given a material when asked, and its box.
int RunSceneryXMesh(const ZpToolArgs& args)
{
    std::vector<std::pair<int32_t, std::string>> materials;
    // The verb stays at index 0, because the option parser is told to begin at 1. Each
    // "--material" pair is taken out here, so the option can be repeated and its order is kept.
    ZpToolArgs rest{args.empty() ? std::string() : args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] != "--material")
        {
            rest.push_back(args[i]);
            continue;
        }
        // Takes the next argument and steps past it. When "--material" is the last word the value
        // is empty, has no comma and leads to the usage message.
        const std::string value = i + 1 < args.size() ? args[++i] : std::string();
        const size_t comma = value.find(',');
        int32_t index = 0;
        if (comma == std::string::npos || !ToolParseInt(value.substr(0, comma), -1000000, 1000000, index))
            return ToolUsage("scenery");
        // Only the first comma separates, so "2,a,b" gives block 2 the file "a,b".
        materials.emplace_back(index, value.substr(comma + 1));
    }
    GfxOptions options;
    if (!ParseGfxOptions(rest, 1, options) || options.words.size() != 2 || !options.named.empty())
        return ToolUsage("scenery");
    return RunInSceneSession(options, [&](ToolEngine&, ZP_SCENE& scene) {
        ZPUID id;
        if (!scene.CreateObjectByType(id, 46, "xmesh"))
            return ToolFail("no mesh-file object was made");
        auto* xmesh = dynamic_cast<ZPGoXMesh*>(ZPIGObject::FromUid(id));
        if (!xmesh)
            return ToolFail("type 46 is not a mesh-file object");
        xmesh->LoadMeshGroup(options.words[0].c_str(), options.words[1].c_str());
        // The load's success is judged by whether the object now holds a model id that the
        // registry knows.
        if (!g_objectRegistry || !g_objectRegistry->IsValid(xmesh->GetModel()))
            return ToolFail("%s: no model file could be read", options.words[0].c_str());
        // Materials go on after the group is loaded, since its blocks exist only then. They are
        // applied in command-line order, so for a block named twice the later file is set last.
        for (const auto& [index, file] : materials)
        {
            xmesh->SetBlockMaterial(index, file.c_str());
            // The block is bound again after its material was changed, and before the blocks are
            // printed.
            xmesh->RebindBlock(index);
        }
        PrintXMeshBlocks(*xmesh);
        return 0;
    });
}

// Registers the verb table under the name "scene". RunSceneryXMesh is not in that table and
// reports its usage errors under "scenery".
ZPTOOL_GROUP("scene", "scene files through the scene: trees, settings, edits, binary scenes", kSceneVerbs, nullptr);
