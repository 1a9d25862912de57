// scenery sound, scenery sound-edit: the sound emitters of a scene file heard
// from listener positions given one by one, and the track editing step run
// with clicks given as world points.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/binary_io.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_sound.h"
#include "platform/dsound/dsound_control.h"
#include "scene/zp_scene.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The clock the sound service reads while a mix is made: it moves with the
// loopback device's steps.
uint32_t s_sceneryMixClock = 0;
// A plain function without arguments, as its address is handed to SetSoundClock. The time
// therefore sits in a file static and not in the verb's locals.
uint32_t SceneryMixClock()
{
    return s_sceneryMixClock;
}

// A 16-bit stereo wave file of the mix at 44100 Hz.
bool WriteMix(const std::string& path, const std::vector<int16_t>& mix)
{
    // mix holds interleaved left and right values, so its size counts single 16-bit values, two
    // bytes each, and not stereo frames.
    const uint32_t bytes = uint32_t(mix.size() * 2);
    std::vector<unsigned char> out(44 + bytes);
    unsigned char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 + bytes - 8. One second of sound is
    // 176400 data bytes, so 176436 is stored here.
    StoreU32LE(p + 4, 36 + bytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // Size of the format block that follows, then format 1 for plain PCM and two channels.
    StoreU32LE(p + 16, 16);
    StoreU16LE(p + 20, 1);
    StoreU16LE(p + 22, 2);
    StoreU32LE(p + 24, 44100);
    // Bytes per second: 44100 frames of 4 bytes, two channels of two bytes. The next field repeats
    // those 4 bytes as the frame size, so a change of channels or sample width touches several of
    // these fields.
    StoreU32LE(p + 28, 44100 * 4);
    StoreU16LE(p + 32, 4);
    StoreU16LE(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    StoreU32LE(p + 40, bytes);
    // Stored byte by byte in little-endian order whatever the host uses. The cast keeps the bit
    // pattern, so -1 is written as FF FF.
    for (size_t i = 0; i < mix.size(); ++i)
        StoreU16LE(p + 44 + 2 * i, uint16_t(mix[i]));
    return ToolWriteFile(path, out);
}

// Makes a relative path absolute from the current directory and leaves empty and absolute ones
// alone. Both input and output names have to pass through it before the session starts.
std::string SceneryLocalPath(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Reads "X,Y,Z" into a vector. On a parse failure out is left as it was.
bool ParsePoint(const std::string& text, Vector3& out)
{
    std::vector<float> v;
    if (!ToolParseFloats(text, 3, v))
        return false;
    out = Vector3(v[0], v[1], v[2]);
    return true;
}

// Walks the object tree depth first and appends emitters, a parent ahead of its children. This
// order decides the order of the printed lines and which of two emitters with the same name is
// found.
void CollectEmitters(ZPIGObject* object, std::vector<ZPGoSound*>& out, int depth)
{
    // Null ends a branch, so children whose id has no object are passed over. The depth limit
    // bounds the recursion.
    if (!object || depth > 4 * ZP_SCENE::kMaxDepth)
        return;
    // The cast is unchecked and relies on the "gosound" interface belonging to a ZPGoSound.
    // Objects without it are still searched for children.
    if (auto* emitter = static_cast<ZPGoSound*>(object->GetInterface("gosound")))
        out.push_back(emitter);
    for (const ZPUID& child : object->children)
        CollectEmitters(ZPIGObject::FromUid(child), out, depth + 1);
}

// The kernel, the null graphics device, the sound service on OpenAL's
// loopback device and the scene with FILE loaded; run gets its emitters.
int RunOnSoundScene(const GfxOptions& options, const std::string& file,
                    const std::function<int(ZP_SCENE&, std::vector<ZPGoSound*>&)>& run, bool steppedClock = false)
{
    // FILE is local to where the tool started, which the session leaves.
    const std::string path = SceneryLocalPath(file);
    // options is a const reference, so the default back end goes into a copy.
    GfxOptions sessionOptions = options;
    if (sessionOptions.backend.empty())
        sessionOptions.backend = "null";
    ToolEngine session("scenery");
    if (!OpenGfxKernel(session, sessionOptions) || !session.OpenService(sessionOptions.backend))
        return 1;
    std::vector<unsigned char> data;
    if (!ToolReadFile(path, data))
        return 1;
    // Puts a terminating zero after the text. The load call passes size() - 1, so a 10-byte file
    // makes 11 bytes in the vector and still reports a length of 10.
    data.push_back(0);
    // These options have to be in force before the service starts, because that is when it needs
    // its device. useSound keeps them for the rest of the function.
    DsOptions sound;
    sound.backend = DsBackendKind::Loopback;
    sound.steppedClock = steppedClock;
    DsScopedOptions useSound(sound);
    // The clock is a file static, so it is put back to zero before the service can read it.
    s_sceneryMixClock = 0;
    if (steppedClock)
        SetSoundClock(&SceneryMixClock);
    int result = 1;
    {
        // The service is declared before the world and so destroyed after it: emitters in the
        // scene go away while the service and the g_soundService pointer are still there.
        SoundService service;
        ScopedGlobal<SoundService> useService(g_soundService, &service);
        if (!service.Init())
            return ToolFail("the sound service could not start");
        ToolSceneWorld world;
        // The text is loaded under the name the user typed, not the absolute path, and the error
        // message uses the same name.
        if (!world.scene.LoadSceneText(reinterpret_cast<const char*>(data.data()), int32_t(data.size() - 1),
                                       file.c_str()))
            result = ToolFail("%s: the scene could not be read", file.c_str());
        else
        {
            ZPUID root;
            world.scene.GetRoot(root);
            std::vector<ZPGoSound*> emitters;
            // The list holds plain pointers into the scene, so it is valid only while the world
            // lives and its objects are not deleted.
            CollectEmitters(ZPIGObject::FromUid(root), emitters, 0);
            result = run(world.scene, emitters);
        }
    }
    // The normal clock comes back after the block above has closed, when the service that read the
    // stepped one is gone.
    if (steppedClock)
        SetSoundClock(nullptr);
    ToolEngine::PrintLinesToStderr();
    return result;
}

// Exact, case-sensitive match on the object name. With duplicates the first in tree order is
// returned, and null when there is none.
ZPGoSound* FindEmitter(std::vector<ZPGoSound*>& emitters, const std::string& name)
{
    for (ZPGoSound* emitter : emitters)
        if (name == emitter->name.GetText())
            return emitter;
    return nullptr;
}

// Updates the emitters from each listener position in turn and prints what they report. With --mix
// it also plays the whole scene and records the loopback output into one wave file.
int SoundVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 ||
        !options.NamedOnly({"--listener", "--name", "--mix"}))
        return ToolUsage("scenery");
    // Positions are used in the order given. Without any, no emitter line is printed and a
    // requested mix has no samples.
    std::vector<Vector3> listeners;
    for (const auto& [key, value] : options.named)
        if (key == "--listener")
        {
            Vector3 at;
            if (!ParsePoint(value, at))
                return ToolFail("--listener takes X,Y,Z: '%s'", value.c_str());
            listeners.push_back(at);
        }
    const std::string* wanted = options.Get("--name");
    const std::string* mixFile = options.Get("--mix");
    // Resolved now although it is written last, because the session changes the current directory
    // in between.
    const std::string mixPath = mixFile ? SceneryLocalPath(*mixFile) : std::string();
    // Lives outside the callback, which fills it by reference, so the samples outlast the sound
    // service and can be written after the session has ended.
    std::vector<int16_t> mix;
    const int result = RunOnSoundScene(
        options, options.words[0],
        [&](ZP_SCENE&, std::vector<ZPGoSound*>& emitters) {
            // The mix is the whole scene's: every emitter plays and is
            // updated; the lines are the named one's.
            const std::vector<ZPGoSound*> all = emitters;
            // Narrows the printed list to one emitter. The copy in all is taken beforehand, so the
            // others still play in the mix.
            if (wanted)
            {
                ZPGoSound* one = FindEmitter(emitters, *wanted);
                if (!one)
                    return ToolFail("no sound emitter \"%s\"", wanted->c_str());
                emitters.assign(1, one);
            }
            // Playing starts once, before the first listener, so the sounds run on from one
            // listener position to the next. The folder is set first because the play call needs
            // it to find the files.
            if (mixFile)
                for (ZPGoSound* emitter : all)
                {
                    // The scene's alias files are named under the program's
                    // sound folder.
                    emitter->SetSoundFolder("Sounds\\");
                    emitter->PlaySound();
                }
            for (const Vector3& listener : listeners)
            {
                for (ZPGoSound* emitter : emitters)
                {
                    // The update comes before the reads below, so volume and position are those
                    // for this listener.
                    ZPGoSound::UpdateFromListener(emitter, listener);
                    // An emitter may have no alias, and its volume is then printed as 0.
                    AliasSound* alias = emitter->GetAlias();
                    const Vector3& at = emitter->GetSoundPosition();
                    std::printf("sound \"%s\" type %d volume %.4f position %.4f %.4f %.4f\n",
                                emitter->name.GetText(), emitter->GetType(), double(alias ? alias->GetVolume() : 0.0f),
                                double(at.x), double(at.y), double(at.z));
                }
                if (!mixFile || !g_soundService)
                    continue;
                // Emitters left out of the printed list are updated here. The find skips those
                // already updated above, so each one gets a single update per listener.
                for (ZPGoSound* emitter : all)
                    if (std::find(emitters.begin(), emitters.end(), emitter) == emitters.end())
                        ZPGoSound::UpdateFromListener(emitter, listener);
                // Half a second of the mix at each place.
                g_soundService->SetListenerPosition(listener.x, listener.y, listener.z);
                // 25 steps of 20 ms make the half second. Two listeners therefore give one second
                // of sound.
                for (int frame = 0; frame < 25; ++frame)
                {
                    g_soundService->Process(4);
                    DsStep(g_soundService->GetDevice(), 20, &mix);
                    // Moves the service's clock by the same 20 ms the device has just rendered, so
                    // the two stay in step whatever the real time is.
                    s_sceneryMixClock += 20;
                }
            }
            // Runs for all emitters, also when none was played, while the world and the service
            // still exist.
            for (ZPGoSound* emitter : all)
                emitter->StopSound();
            return 0;
        },
        mixFile != nullptr);
    // A failed run leaves no wave file behind, and its exit code is passed on.
    if (result || !mixFile)
        return result;
    return WriteMix(mixPath, mix) ? 0 : 1;
}

// Clicks given as world points: the cursor ray comes straight down onto the
// point, and the pick under the cursor is the point itself.
class ToolEditHost final : public SoundTrackEditHost
{
public:
    // Keeps a reference to the scene, which therefore has to outlive the host.
    explicit ToolEditHost(ZP_SCENE& scene) : m_scene(scene) {}
    // The button number is ignored. The answer stays true until Release, so a click lasts for as
    // many updates as are run in between.
    bool ClickPressed(int32_t) override { return m_clicked; }
    // Always no window, so a click is not taken for one on the user interface.
    bool WindowUnderCursor() override { return false; }
    // On a miss out is not written, so the caller has to go by the return value.
    bool PickUnderCursor(Vector3& out) override
    {
        if (!m_hasGround)
            return false;
        out = m_point;
        return true;
    }
    // Succeeds even when the pick misses, because a cursor has a ray whether or not it meets
    // ground. A point at height 5 gives a segment from 105 down to -95.
    bool CursorSegment(Vector3& start, Vector3& end) override
    {
        start = Vector3(m_point.x, m_point.y + 100.0f, m_point.z);
        end = Vector3(m_point.x, m_point.y - 100.0f, m_point.z);
        return true;
    }
    // Locators are created as type 7 objects in the loaded scene itself, so they can be looked up
    // by id like its other objects.
    bool CreateLocator(ZPUID& out, const char* name) override { return m_scene.CreateObjectByType(out, 7, name); }
    void DeleteObject(const ZPUID& id) override { m_scene.DeleteObject(id); }

    // Sets point, button and pick result together. It has to be called before the update that is
    // meant to see the click.
    void Click(const Vector3& at, bool ground)
    {
        m_point = at;
        m_clicked = true;
        m_hasGround = ground;
    }
    // Lifts the button only. The point and the pick result remain until the next Click.
    void Release() { m_clicked = false; }

private:
    ZP_SCENE& m_scene;
    Vector3 m_point;
    bool m_clicked = false;
    bool m_hasGround = true;
};

// Replays clicks on one emitter's track through a ToolEditHost, then optionally moves the locator
// and deletes the selected point, and prints the resulting track. The steps run in that fixed
// order wherever the options stand on the command line.
int SoundEditVerb(const ZpToolArgs& args)
{
    GfxOptions options;
    // --delete is declared as a flag without a value, which is why it is counted further down and
    // not fetched with Get.
    if (!ParseGfxOptions(args, 1, options, {"--delete"}) || options.words.size() != 1 ||
        !options.NamedOnly({"--name", "--mode", "--click", "--locator", "--miss"}) || !options.Get("--name") ||
        !options.Get("--mode"))
        return ToolUsage("scenery");
    const std::string& modeName = *options.Get("--mode");
    // -1 marks an unknown word and is refused below, before a session is opened.
    int32_t mode = modeName == "add" ? SOUND_EDIT_ADD
                   : modeName == "click" ? SOUND_EDIT_CLICK
                   : modeName == "locator" ? SOUND_EDIT_LOCATOR
                                           : -1;
    if (mode < 0)
        return ToolFail("--mode is add, click or locator: '%s'", modeName.c_str());
    // Each click in order; --miss is a click on which the pick finds nothing.
    std::vector<std::pair<Vector3, bool>> clicks;
    for (const auto& [key, value] : options.named)
        if (key == "--click" || key == "--miss")
        {
            Vector3 at;
            if (!ParsePoint(value, at))
                return ToolFail("%s takes X,Y,Z: '%s'", key.c_str(), value.c_str());
            // The flag says whether the pick finds the point: true for --click, false for --miss.
            // Both kinds share one list to keep their order.
            clicks.emplace_back(at, key == "--click");
        }
    Vector3 locatorAt;
    const std::string* locator = options.Get("--locator");
    if (locator && !ParsePoint(*locator, locatorAt))
        return ToolFail("--locator takes X,Y,Z: '%s'", locator->c_str());
    const bool remove = options.Count("--delete") > 0;
    const std::string name = *options.Get("--name");
    return RunOnSoundScene(options, options.words[0], [&](ZP_SCENE& scene, std::vector<ZPGoSound*>& emitters) {
        ZPGoSound* emitter = FindEmitter(emitters, name);
        if (!emitter)
            return ToolFail("no sound emitter \"%s\"", name.c_str());
        ToolEditHost host(scene);
        // The host is static to the class while this one is a local, so it has to be taken out
        // again before the callback returns.
        ZPGoSound::SetEditHost(&host);
        emitter->SetEditing(true);
        emitter->SetEditMode(mode);
        // Taken by value before the first step, so every update below uses the same listener
        // position even if the emitter's own changes.
        const Vector3 listener = emitter->GetListenerPosition();
        for (const auto& [at, ground] : clicks)
        {
            // One update per click. Releasing afterwards keeps the later locator step from being
            // seen as another click.
            host.Click(at, ground);
            ZPGoSound::UpdateFromListener(emitter, listener);
            host.Release();
        }
        if (locator)
        {
            // The locator is there only if the emitter has one by now. Otherwise the move is
            // skipped, and the update after it still runs.
            if (ZPIGObject* object = emitter->HasLocator() ? ZPIGObject::FromUid(emitter->GetLocator()) : nullptr)
                object->SetPosition(locatorAt);
            ZPGoSound::UpdateFromListener(emitter, listener);
        }
        // Deletion comes last, so it works on whatever point the clicks and the locator step left
        // selected.
        if (remove)
            emitter->DeleteSelectedTrackPoint();
        std::printf("track %d\n", emitter->GetTrackPointCount());
        for (int32_t i = 0; i < emitter->GetTrackPointCount(); ++i)
        {
            const Vector3& p = emitter->GetTrackPoint(i);
            std::printf("point %.4f %.4f %.4f\n", double(p.x), double(p.y), double(p.z));
        }
        // A negative index means that no point is selected.
        if (emitter->GetSelectedPoint() >= 0)
            std::printf("selected %d\n", emitter->GetSelectedPoint());
        else
            std::printf("selected none\n");
        // Editing ends while the host is still installed, so the emitter can still reach it if it
        // needs to. Only then is the static pointer cleared.
        emitter->SetEditing(false);
        ZPGoSound::SetEditHost(nullptr);
        return 0;
    });
}

// The help texts describe the exact output lines and have to follow any change to the printf calls
// above.
const ZpToolVerb kScenerySoundVerbs[] = {
    {"sound", "FILE [--listener X,Y,Z]... [--name NAME] [--mix OUT.wav] [--program DIR]",
     "every sound emitter (or the one named) updated from each listener position", SoundVerb,
     "the sound service on OpenAL's loopback device; per listener and emitter:\n"
     "sound \"NAME\" type T volume V position X Y Z\n"
     "--mix: every emitter played (files under Sounds\\) and updated, half a second mixed per listener"},
    {"sound-edit",
     "FILE --name NAME --mode add|click|locator [--click|--miss X,Y,Z]... [OPTION]...",
     "the track editing step, each click a cursor ray straight down onto its point", SoundEditVerb,
     "--miss X,Y,Z: a click whose pick finds nothing; --locator X,Y,Z: the locator moved there,\n"
     "then one step; --delete: the selected point deleted; --program DIR;\n"
     "prints track N, point X Y Z per track point, selected I|none"},
};

} // namespace

// Adds the two sound verbs to the "scenery" group under its own description.
ZPTOOL_GROUP_PART("scenery", "scenery objects of scene files: sound emitters", kScenerySoundVerbs);
