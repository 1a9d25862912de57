// zptool anim build | dump | info | pose | states: animation files written
// from text listings and back, animation files and animation-state
// definitions read through the animation library's own code. FILE is a local
// path; the animation files a states file names are read under the program
// folder (--program DIR, data by default).
//
// A listing holds one line per item, in file order:
//   chunk 9                      an animation chunk, then
//   tracks N unused U fps F      its head and, per track,
//   track "NAME" parent "P" keys K length L    (a name written - has length 0)
//   key QX QY QZ QW PX PY PZ     K lines
//   a2 VX VY VZ A B C D          K lines, only in files whose name ends in ".a2"
//   chunk 14 | chunk 20          a vertex animation, then
//   vertexanim fps F counts A B name "N"
//   v X Y Z                      (2 for chunk 20, else 1) x A x B lines
//   raw ID                       any other chunk (or one that does not read
//   hex 0011...                  as its kind): its body as hex lines
//   trailing                     bytes after the last whole chunk, as hex lines
// Floats are written in their shortest exact form, so a file and its listing
// convert both ways byte for byte.
#include "zptool.h"
#include "zptool_listing.h"
#include "zptool_engine.h"

#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_animation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Converts animation files to text listings and back, and prints what the animation library reads
// from them. Build and dump work on the raw bytes: for an animation track or a vertex animation
// there is a list function and a build function that mirror each other field by field, so a change
// to one needs the same change in the other. Info, pose and states load through LoadedAnimation,
// which starts a file service on the file's folder, points the global registry at its own and
// keeps the library alive while results are read. The verb table at the end ties the command words
// to their handlers.
int RunAnimPlay(const ZpToolArgs& args);
int RunAnimBakeSprite(const ZpToolArgs& args);
int RunAnimService(const ZpToolArgs& args);

namespace {

// The comparison is case-sensitive, so "walk.A2" is not an a2 file here.
bool EndsWithA2(const std::string& path)
{
    // The size test comes first because size() - 3 would wrap for a shorter path.
    return path.size() >= 3 && path.compare(path.size() - 3, 3, ".a2") == 0;
}

// Reads the body strictly in file order and appends text as it goes, so out can already hold some
// lines when a later read fails and false is returned.
bool ListAnimationChunk(BinaryReader& body, bool a2, std::string& out)
{
    uint32_t trackCount = 0, unused = 0, fps = 0;
    if (!body.ReadU32(trackCount) || !body.ReadU32(unused) || !body.ReadU32(fps))
        return false;
    out += "tracks " + std::to_string(trackCount) + " unused " + std::to_string(unused) + " fps " +
           std::to_string(fps) + "\n";
    for (uint32_t t = 0; t < trackCount; ++t)
    {
        uint32_t nameLength = 0, parentLength = 0, keyCount = 0;
        std::string length, name, parent;
        // Both name lengths, the key count and the track length come before the two names, so the
        // names can only be read once the whole fixed head is in.
        if (!body.ReadU32(nameLength) || !body.ReadU32(parentLength) || !body.ReadU32(keyCount) ||
            !ReadListedFloat(body, length) || !ReadListedName(body, nameLength, name) ||
            !ReadListedName(body, parentLength, parent))
            return false;
        // A key is 7 floats, 28 bytes, and a2 adds 7 more for 56. The product is taken in 64 bits:
        // 153391690 keys times 28 would wrap to 24 in 32 bits and pass. The test also bounds the
        // loop and the vector of lines below by the bytes that are really there.
        if (uint64_t(keyCount) * (a2 ? 56 : 28) > body.GetRemaining())
            return false;
        // No space follows "length" because the text from ReadListedFloat brings its own, as it
        // does after "key" and "v".
        out += "track " + name + " parent " + parent + " keys " + std::to_string(keyCount) + " length" + length + "\n";
        for (uint32_t k = 0; k < keyCount; ++k)
        {
            out += "key";
            if (!ReadListedFloats(body, 7, out))
                return false;
            out += "\n";
        }
        if (!a2)
            continue;
        // The a2 values are stored by column: three floats for each key in turn, then four floats
        // for each key. With 2 keys that is 6 floats followed by 8. A listing line needs the 7
        // values of one key together, so the lines are started in the first pass and completed in
        // the second, then written out.
        std::vector<std::string> lines(keyCount, "a2");
        for (std::string& line : lines)
            if (!ReadListedFloats(body, 3, line))
                return false;
        for (std::string& line : lines)
            if (!ReadListedFloats(body, 4, line))
                return false;
        for (const std::string& line : lines)
            out += line + "\n";
    }
    // Leftover bytes make the chunk unreadable as an animation; accepting them would drop them
    // from the listing and break the exact round trip.
    return body.GetRemaining() == 0;
}

// Accepts a body only if its size matches the counts exactly. An empty name is refused here and in
// BuildVertexChunk, so this does not produce a listing that cannot be built again.
bool ListVertexChunk(BinaryReader& body, bool two, std::string& out)
{
    uint32_t fps = 0, first = 0, second = 0, nameLength = 0;
    std::string name;
    if (!body.ReadU32(fps) || !body.ReadU32(first) || !body.ReadU32(second) || !body.ReadU32(nameLength) ||
        !ReadListedName(body, nameLength, name) || nameLength == 0)
        return false;
    // Two 32-bit counts multiplied in 64 bits cannot overflow.
    uint64_t entries = uint64_t(first) * second;
    // An entry is three floats, 12 bytes, doubled when two is set. The division is tested first so
    // that the multiplication after it works on a bounded number and cannot wrap. Counts 3 and 4
    // with two set need 12 x 12 x 2 = 288 remaining bytes, neither more nor less.
    if (entries > body.GetRemaining() / 12 || entries * 12 * (two ? 2 : 1) != body.GetRemaining())
        return false;
    uint64_t count = entries * (two ? 2 : 1);
    out += "vertexanim fps " + std::to_string(fps) + " counts " + std::to_string(first) + " " +
           std::to_string(second) + " name " + name + "\n";
    for (uint64_t i = 0; i < count; ++i)
    {
        out += "v";
        if (!ReadListedFloats(body, 3, out))
            return false;
        out += "\n";
    }
    return true;
}

// The callback returns true only for a known id whose body read completely. False covers both an
// unknown id and a known one with an unexpected body, and leaves the chunk to be listed as raw
// hex. The a2 flag matters to animation chunks alone.
std::string ListFile(const std::vector<unsigned char>& bytes, bool a2)
{
    return ListChunkedFile(bytes, [a2](uint32_t id, BinaryReader& chunk, std::string& out) {
        return (id == ANIMATION_CHUNK && ListAnimationChunk(chunk, a2, out)) ||
               ((id == VERTEX_ANIMATION_CHUNK || id == VERTEX_ANIMATION2_CHUNK) &&
                ListVertexChunk(chunk, id == VERTEX_ANIMATION2_CHUNK, out));
    });
}

// Rebuilds what one pass of the track loop in ListAnimationChunk printed. The track line must have
// exactly 8 words with the keywords in place, and its key count decides how many lines are taken
// from the listing after it.
bool BuildTrack(ListingReader& listing, bool a2, std::vector<unsigned char>& body)
{
    const ListingLine* line = listing.Next();
    if (!line || line->words.size() != 8 || line->words[0] != "track" || line->words[2] != "parent" ||
        line->words[4] != "keys" || line->words[6] != "length")
        return false;
    std::string name, parent;
    uint32_t nameLength = 0, parentLength = 0, keys = 0;
    if (!ParseName(line->words[1], name, nameLength) || !ParseName(line->words[3], parent, parentLength) ||
        !ParseU32(line->words[5], keys))
        return false;
    // The byte order differs from the order of the words: both name lengths, the key count and the
    // track length go first, then the two names without a terminator.
    PutU32(body, nameLength);
    PutU32(body, parentLength);
    PutU32(body, keys);
    if (!PutFloat(body, line->words[7]))
        return false;
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), parent.begin(), parent.end());
    for (uint32_t k = 0; k < keys; ++k)
        if (!PutFloatLine(listing.Next(), "key", 7, body))
            return false;
    if (!a2)
        return true;
    // The lines are collected before they are parsed, so this relies on pointers from Next staying
    // valid while further lines are read. A null from a listing that ends early is stored too and
    // refused in the loop below.
    std::vector<const ListingLine*> lines;
    for (uint32_t k = 0; k < keys; ++k)
        lines.push_back(listing.Next());
    // Turns the lines back into columns. Words 1 to 3 go straight to the body, while words 4 to 7
    // wait in values and are appended after the last key. Two lines thus give 6 floats and then 8,
    // the order ListAnimationChunk reads.
    std::vector<unsigned char> values;
    for (const ListingLine* a2Line : lines)
    {
        if (!a2Line || a2Line->words.size() != 8 || a2Line->words[0] != "a2")
            return false;
        for (size_t i = 1; i < 4; ++i)
            if (!PutFloat(body, a2Line->words[i]))
                return false;
        for (size_t i = 4; i < 8; ++i)
            if (!PutFloat(values, a2Line->words[i]))
                return false;
    }
    body.insert(body.end(), values.begin(), values.end());
    return true;
}

// The "unused" number is carried through as it stands, since a rebuilt file must match the listed
// one in that field as well.
bool BuildAnimationChunk(ListingReader& listing, bool a2, std::vector<unsigned char>& body)
{
    const ListingLine* head = listing.Next();
    uint32_t tracks = 0, unused = 0, fps = 0;
    if (!head || head->words.size() != 6 || head->words[0] != "tracks" || head->words[2] != "unused" ||
        head->words[4] != "fps" || !ParseU32(head->words[1], tracks) || !ParseU32(head->words[3], unused) ||
        !ParseU32(head->words[5], fps))
        return false;
    PutU32(body, tracks);
    PutU32(body, unused);
    PutU32(body, fps);
    for (uint32_t t = 0; t < tracks; ++t)
        if (!BuildTrack(listing, a2, body))
            return false;
    return true;
}

// The head line has to split into exactly 8 words, and the counts on it, not the number of "v"
// lines present, decide how many lines are read.
bool BuildVertexChunk(ListingReader& listing, bool two, std::vector<unsigned char>& body)
{
    const ListingLine* head = listing.Next();
    uint32_t fps = 0, first = 0, second = 0, nameLength = 0;
    std::string name;
    if (!head || head->words.size() != 8 || head->words[0] != "vertexanim" || head->words[1] != "fps" ||
        head->words[3] != "counts" || head->words[6] != "name" || !ParseU32(head->words[2], fps) ||
        !ParseU32(head->words[4], first) || !ParseU32(head->words[5], second) ||
        !ParseName(head->words[7], name, nameLength) || nameLength == 0)
        return false;
    PutU32(body, fps);
    PutU32(body, first);
    PutU32(body, second);
    PutU32(body, nameLength);
    body.insert(body.end(), name.begin(), name.end());
    // The first factor is widened so the whole product is computed in 64 bits: 70000 x 70000 is
    // 4900000000, which does not fit in 32.
    uint64_t count = uint64_t(two ? 2 : 1) * first * second;
    for (uint64_t i = 0; i < count; ++i)
        if (!PutFloatLine(listing.Next(), "v", 3, body))
            return false;
    return true;
}

// The name of the output file, not of the listing, decides whether "a2" lines are expected.
// Building an a2 listing to another extension therefore fails at the first "a2" line, where a
// "track" line or a new item is due.
int RunBuild(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("anim");
    bool a2 = EndsWithA2(args[1]);
    return ToolBuildListing(args[1], args[2], [a2](ListingReader& listing, std::vector<unsigned char>& out) {
        // False for another id means that a "chunk" line is accepted only for the three kinds that
        // have a text form.
        auto buildChunk = [a2](uint32_t id, ListingReader& listing, std::vector<unsigned char>& body) {
            if (id == ANIMATION_CHUNK)
                return BuildAnimationChunk(listing, a2, body);
            if (id == VERTEX_ANIMATION_CHUNK || id == VERTEX_ANIMATION2_CHUNK)
                return BuildVertexChunk(listing, id == VERTEX_ANIMATION2_CHUNK, body);
            return false;
        };
        return BuildChunkedFile(listing, buildChunk, out);
    });
}

// The layout is chosen from the input's name, as the bytes are not examined for it. An a2 file
// under another extension has its extra columns read as the next track head or as leftover bytes.
int RunDump(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("anim");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    std::fputs(ListFile(bytes, EndsWithA2(args[1])).c_str(), stdout);
    return 0;
}

// ---- reading through the library ---------------------------------------------

// Log lines on stdout without their level prefix.
void PrintLine(const char* line, size_t length, void*)
{
    // Line ends are cut here because the printf below adds exactly one.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    // The prefix is five characters: a bracket, two characters, a bracket and a space, so "[ab]
    // text" becomes "text". The length test keeps the index reads inside the line.
    if (length >= 5 && line[0] == '[' && line[3] == ']' && line[4] == ' ')
    {
        line += 5;
        length -= 5;
    }
    // The length is passed as the precision, because after trimming the text no longer ends at a
    // terminator.
    std::printf("%.*s\n", int(length), line);
}

// A folder as a file service's root, made absolute.
std::string AbsoluteFolder(std::string folder)
{
    // An empty folder becomes the current directory with a slash after it, and is tested first so
    // that folder[0] is a real character. If getcwd fails, "." is used and the result stays
    // relative.
    if (folder.empty() || folder[0] != '/')
    {
        char here[4096];
        folder = std::string(getcwd(here, sizeof here) ? here : ".") + "/" + folder;
    }
    return folder;
}

// The file's folder as the program folder, an id table and a library.
struct LoadedAnimation
{
    // "a/b.anm" splits into folder "a/" and name "b.anm". The slash stays with the folder so that
    // "/b.anm" gives "/" and not an empty string; a path without a slash uses ".". The library is
    // then asked for the bare name. The states flag selects which kind of file is loaded, and so
    // which resolve call suits uid afterwards.
    explicit LoadedAnimation(const std::string& path, bool states = false)
    {
        size_t slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        ToolStartFiles(files,
                       AbsoluteFolder(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1)));
        // The registry is made global and the sink set before the load, so the load runs with both
        // in place. The sink is taken off right after, which limits PrintLine's output to messages
        // of the load.
        g_objectRegistry = &registry;
        LogSetSink(&PrintLine, nullptr);
        loaded = states ? library.LoadStateDefinition(name.c_str(), uid)
                        : library.LoadAnimationFile(name.c_str(), uid);
        LogSetSink(nullptr, nullptr);
    }
    // This body runs before the members are destroyed, so the library goes down with the file
    // service stopped and the global registry already null. The global is shared: only one
    // LoadedAnimation should be alive at a time, or the first to end would clear it for the other.
    ~LoadedAnimation()
    {
        files.Stop();
        g_objectRegistry = nullptr;
    }

    std::string name;
    ObjectRegistry registry;
    EngineStart files{ToolOwnServices()};
    // Declared after registry and files, so it is destroyed before them.
    AnimationLibrary library;
    // Meaningful only when loaded is true; the callers test that before they resolve it.
    ZPUID uid;
    bool loaded = false;
};

// A failed load ends with 1 and no message of its own, as log lines from the load have already
// gone to stdout.
int RunInfo(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("anim");
    auto file = std::make_unique<LoadedAnimation>(args[1]);
    Animation* animation = file->loaded ? file->library.Resolve(file->uid) : nullptr;
    if (!animation)
        return 1;
    std::printf("tracks %u fps %g maxkeys %u vertexanims %zu\n", animation->GetTrackCount(),
                double(animation->GetFps()), animation->GetMaxKeyCount(), animation->vertexAnimations.size());
    for (uint32_t i = 0; i < animation->GetTrackCount(); ++i)
    {
        AnimationTrack* track = animation->GetTrack(int32_t(i));
        std::printf("track %u \"%s\" parent \"%s\" keys %u length %g\n", i, track->name.GetText(),
                    track->parentName.GetText(), track->keyCount, double(track->length));
    }
    return 0;
}

int RunPose(const ZpToolArgs& args)
{
    std::string path, trackName;
    int32_t keyA = 0, keyB = 0;
    float fraction = 0.0f;
    // Kept apart from trackName so that an empty name can be asked for with --track "" and still
    // count as given.
    bool haveTrack = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--track" && more)
        {
            trackName = args[++i];
            haveTrack = true;
        }
        else if (args[i] == "--key" && more)
        {
            // The whole int32 range is let through; the key numbers are not compared with the
            // track's key count here but handed to the library as they are.
            if (!ToolParseInt(args[++i], INT32_MIN, INT32_MAX, keyA))
                return ToolFail("bad value for --key");
        }
        else if (args[i] == "--next" && more)
        {
            if (!ToolParseInt(args[++i], INT32_MIN, INT32_MAX, keyB))
                return ToolFail("bad value for --next");
        }
        else if (args[i] == "--frac" && more)
        {
            if (!ToolParseFloat(args[++i], fraction))
                return ToolFail("bad value for --frac");
        }
        else if (path.empty())
            path = args[i];
        else
            return ToolUsage("anim");
    }
    if (path.empty() || !haveTrack)
        return ToolUsage("anim");
    auto file = std::make_unique<LoadedAnimation>(path);
    if (!file->loaded)
        return 1;
    // A negative index is the library's answer for a name it does not have.
    int32_t track = file->library.FindTrack(file->uid, trackName.c_str());
    if (track < 0)
        return ToolFail("no track \"%s\"", trackName.c_str());
    Quaternion q;
    Vector3 p;
    Matrix4 m;
    // The same two keys and fraction go to both calls, so the printed quaternion and position can
    // be compared with the matrix. The second call is skipped when the first fails.
    if (!file->library.SlerpKeys(file->uid, track, q, p, nullptr, keyA, fraction, keyB) ||
        !file->library.GetTrackMatrix(m, file->uid, track, keyA, fraction, keyB))
        return ToolFail("track \"%s\" has no keys", trackName.c_str());
    std::printf("quat %.6f %.6f %.6f %.6f\n", double(q.x), double(q.y), double(q.z), double(q.w));
    std::printf("pos %.6f %.6f %.6f\n", double(p.x), double(p.y), double(p.z));
    for (int r = 0; r < 4; ++r)
        std::printf("%.6f %.6f %.6f %.6f\n", double(m(r, 0)), double(m(r, 1)), double(m(r, 2)), double(m(r, 3)));
    return 0;
}

// Negative frames are ruled out before the cast, which would turn -1 into 4294967295. With a key
// count of 10, frames 0 to 9 pass; with a count of 0 none does.
bool IsKey(int32_t frame, Animation& animation)
{
    return frame >= 0 && uint32_t(frame) < animation.GetMaxKeyCount();
}

// Every state's animation file, named inside the definition, read under the
// program folder: it must load and hold the state's first and last frames. The log lines
// of a failed load and one line per fault are printed; false on any fault.
bool CheckStateFiles(LoadedAnimation& file, StateDefinition& definition, const std::string& program)
{
    // The program folder's file service serves while it is up; the file's
    // own comes back after it.
    EngineStart programFiles(ToolOwnServices());
    ToolStartFiles(programFiles, AbsoluteFolder(program));
    bool good = true;
    for (uint32_t i = 0; i < definition.GetStateCount(); ++i)
    {
        const AnimationState& state = *definition.GetState(int32_t(i));
        ZPUID uid;
        LogSetSink(&PrintLine, nullptr);
        // Loads into the same library that definition was resolved from, and both definition and
        // state are used again afterwards, so they must stay valid across the load.
        bool loaded = file.library.LoadAnimationFile(state.file.GetText(), uid);
        LogSetSink(nullptr, nullptr);
        Animation* animation = loaded ? file.library.Resolve(uid) : nullptr;
        // A load that succeeds but whose id does not resolve counts as a failed one. The loop goes
        // on after a fault, so one run reports the faulty states together.
        if (!animation)
        {
            std::printf("state %u %s: file %s does not load under %s\n", i, state.name.GetText(),
                        state.file.GetText(), program.c_str());
            good = false;
        }
        else if (!IsKey(state.firstFrame, *animation) || !IsKey(state.lastFrame, *animation))
        {
            std::printf("state %u %s: frames %d %d are not within the %u keys of %s\n", i, state.name.GetText(),
                        state.firstFrame, state.lastFrame, animation->GetMaxKeyCount(), state.file.GetText());
            good = false;
        }
    }
    return good;
}

// Two folders are in play: the definition is read from its own folder by LoadedAnimation, and the
// animation files it names from the program folder by CheckStateFiles.
int RunStates(const ZpToolArgs& args)
{
    std::string path, program = "data";
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else if (path.empty())
            path = args[i];
        else
            return ToolUsage("anim");
    }
    if (path.empty())
        return ToolUsage("anim");
    auto file = std::make_unique<LoadedAnimation>(path, true);
    // The load must have been made with the states flag for this call to fit the id.
    StateDefinition* definition = file->loaded ? file->library.ResolveStateDefinition(file->uid) : nullptr;
    if (!definition)
        return 1;
    for (uint32_t i = 0; i < definition->GetStateCount(); ++i)
    {
        const AnimationState& state = *definition->GetState(int32_t(i));
        std::printf("state %u %s file %s frames %d %d fps %.6f flags %u links %zu events %zu\n", i,
                    state.name.GetText(), state.file.GetText(), state.firstFrame, state.lastFrame, double(state.fps),
                    state.flags, state.links.size(), state.events.size());
        for (const StateLink& link : state.links)
            std::printf("link %s %d %d\n", link.target.GetText(), link.type, link.blend);
        for (const StateEvent& event : state.events)
            std::printf("event %s %d enabled %d fast %d \"%s\" \"%s\"\n", event.name.GetText(), event.frame,
                        event.enabled, event.firesWhenFast, event.firstArgument.GetText(),
                        event.secondArgument.GetText());
    }
    // The listing is printed in full before the check, so a missing animation file changes the
    // exit code but does not hide the definition.
    return CheckStateFiles(*file, *definition, program) ? 0 : 1;
}

} // namespace

namespace {
// A row holds the verb, its argument text, a summary, the handler and, for some, a longer note.
// The handlers parse their arguments themselves, so a new option has to be added both there and in
// the text here.
const ZpToolVerb kAnimVerbs[] = {
    {"build", "OUT LISTING", "an animation file from its text listing (samples in data/Sources/)", RunBuild},
    {"dump", "FILE", "an animation file as its text listing, byte for byte", RunDump},
    {"info", "FILE", "an animation file's tracks", RunInfo},
    {"pose", "FILE --track NAME --key A --frac F --next B", "one interpolated key of a track", RunPose},
    {"states", "FILE [--program DIR]", "an animation-state definition, its animation files checked", RunStates,
     "the animation files are looked for under the program folder, data by default"},
    {"play", "SCENE --bones NAME [--state S] --dt T --steps K [--program DIR]",
     "a bones object's animation states played step by step", RunAnimPlay},
    {"bake-sprite", "SCENE --bones NAME --out SHEET.t [--png SHEET.png] [--program DIR] [--backend gl|null]",
     "a bones object's animation baked into a sprite sheet", RunAnimBakeSprite},
    {"service", "FILE [--find NAME]... [--rename I NAME] [--sample STATE TIME]...",
     "an animation (.anm) or state definition (.states) through the geometry service: its states, lookups, "
     "a rename and sampled keys",
     RunAnimService,
     "an animation's states are its tracks; a state definition's are its states (only tracks carry keys)\n"
     "--sample: the key at TIME (past the end wraps to 0): translation, then the rotation's 3 x 3"},
};
} // namespace

ZPTOOL_GROUP("anim", "animation files, animation states and sprite sheets", kAnimVerbs, nullptr);
