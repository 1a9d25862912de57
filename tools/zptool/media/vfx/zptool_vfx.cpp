// zptool vfx: the effect objects' own pieces on their own: a track line
// evaluated at times, trajectory track files built from a listing and dumped
// back, trajectories sampled, a spell line's rebuild counted and a wing's
// joints stepped after a move.

#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_engine.h"

#include "base/crt_rand.h"
#include "geometry/zp_track_list.h"
#include "kernel/zp_cpu.h"
#include "game/core/gmMRVCore.h"
#include "geometry/zp_geometry.h"
#include "objects/effects/zp_effect_game.h"
#include "objects/effects/zp_go_event.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_go_way_object.h"
#include "objects/effects/zp_go_weapon_trace.h"
#include "objects/model/zp_go_bones.h"
#include "objects/effects/zp_go_line.h"
#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_particles.h"
#include "objects/effects/zp_particle_templates.h"
#include "objects/effects/zp_go_wing.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Splits at commas and appends to out, so "0,0.5,1" gives three times. A trailing comma adds
// nothing, because getline finds no further part, while an empty text fails. On a bad number the
// times already read stay in out.
bool ParseTimes(const std::string& text, std::vector<float>& out)
{
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
    {
        float t = 0.0f;
        if (!ToolParseFloat(part, t))
            return false;
        out.push_back(t);
    }
    return !out.empty();
}

// A value as printed with four decimals, never as "-0.0000".
double Plain(float value)
{
    // A value of -0.00003 would round to "-0.0000" and becomes 0.0, while -0.00006 prints as
    // "-0.0001" and passes unchanged.
    return value > -0.00005f && value < 0.00005f ? 0.0 : double(value);
}

// The point is written after the whole text has parsed, so a failure leaves out as the caller set
// it.
bool ParsePoint(const std::string& text, Vector3& out)
{
    std::vector<float> values;
    if (!ToolParseFloats(text, 3, values))
        return false;
    out = Vector3(values[0], values[1], values[2]);
    return true;
}

// ---------------------------------------------------------------------------
// track

int RunTrack(const ZpToolArgs& args)
{
    // Evaluates one track line without an engine session: the parser reads the keys, the track is
    // resampled, and each time of --at gives one printed line. Argument 0 is the verb, so the
    // options start at 1.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.Get("--at"))
        return ToolUsage("vfx");
    int32_t samples = 50;
    std::vector<float> times;
    if ((options.Get("--samples") && !ToolParseInt(*options.Get("--samples"), 1, 100000, samples)) ||
        !ParseTimes(*options.Get("--at"), times))
        return ToolUsage("vfx");
    std::string text = options.words[0];
    // The keyword may be left out on the command line. It is added here because the parser must
    // meet it as the first token.
    if (text.find("ps_spline_track") == std::string::npos)
        text = "ps_spline_track " + text;
    ZP_PARSER parser(false);
    // The keyword has to be registered before GetToken, whose answer is compared with the same
    // PS_SPLINE_TRACK id.
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.SetText(text.c_str(), int32_t(text.size()));
    if (parser.GetToken() != PS_SPLINE_TRACK)
        return ToolFail("not a track line: %s", options.words[0].c_str());
    // The reads follow the line's own order, keyword, name, then values; ReadValues goes on from
    // where the parser stands after the name.
    const CString name(parser.GetString());
    SplineTrack track(name.GetText());
    track.ReadValues(parser);
    // Done after the keys are in and before the first evaluation, with 50 samples unless --samples
    // gives 1 to 100000.
    track.Resample(samples);
    for (float t : times)
        std::printf("value %.4f %.4f\n", Plain(t), Plain(KeyTrack::Evaluate(&track, t)));
    return 0;
}

// ---------------------------------------------------------------------------
// pt build / dump: the listing has one line per item:
//   rate R | points N | trajectory | p X Y Z [VISIBLE] | range FIRST LAST
// Every trajectory holds N points; ranges are all given or none.

bool ParseListing(const std::string& text, TrackFileData& data, std::string& error)
{
    // Reads the listing line by line into one flat point list. pointCounts, hasRange and
    // data.ranges each grow by one entry per trajectory line, so back() on any of them means the
    // trajectory now being filled.
    std::istringstream lines(text);
    std::string line;
    bool haveRate = false, havePoints = false;
    // Stays -1 until the first trajectory line; p and range lines need it at 0 or more, and a
    // points line needs it still negative.
    int32_t trajectory = -1;
    std::vector<uint32_t> pointCounts;
    std::vector<bool> hasRange;
    // Blank and comment lines are counted as well, so an error names the line number that an
    // editor shows.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        // The empty test must come first, since w[0] does not exist on a blank line. Skipping '#'
        // lines also lets the closing remark of a dump be read back.
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        uint32_t value = 0;
        if (w[0] == "rate" && w.size() == 2 && ToolParseDecimal(w[1], 1, 1000000, value))
        {
            data.rate = value;
            haveRate = true;
        }
        else if (w[0] == "points" && w.size() == 2 && ToolParseDecimal(w[1], 1, 1000000, value) && trajectory < 0)
        {
            // The count is fixed before the first trajectory, because each p line is checked
            // against it. A points line that comes later falls through to "not understood".
            data.pointsPerTrajectory = value;
            havePoints = true;
        }
        else if (w[0] == "trajectory" && w.size() == 1 && havePoints)
        {
            // A range slot is added for every trajectory, given or not, so the indexes match; the
            // slots are dropped at the end when no range line came.
            ++trajectory;
            pointCounts.push_back(0);
            hasRange.push_back(false);
            data.ranges.emplace_back();
        }
        else if (w[0] == "p" && (w.size() == 4 || w.size() == 5) && trajectory >= 0)
        {
            TrackPoint point;
            uint32_t visible = 1;
            // The error returns in this function use the comma operator: the message is stored in
            // error first, and false is what the function returns. A fourth number is the
            // visibility, 0 or 1, and it counts as 1 when absent.
            if (!ToolParseFloat(w[1], point.x) || !ToolParseFloat(w[2], point.y) || !ToolParseFloat(w[3], point.z) ||
                (w.size() == 5 && !ToolParseDecimal(w[4], 0, 1, visible)))
                return error = where + "bad point", false;
            point.visible = uint8_t(visible);
            // A surplus point is caught at once so that the message can name its line; a shortage
            // can be known just after the whole listing is read.
            if (++pointCounts.back() > data.pointsPerTrajectory)
                return error = where + "more points than the trajectory holds", false;
            data.points.push_back(point);
        }
        else if (w[0] == "range" && w.size() == 3 && trajectory >= 0 && !hasRange.back())
        {
            TrackRange& range = data.ranges.back();
            if (!ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, range.first) || !ToolParseDecimal(w[2], 0, 0xFFFFFFFFu, range.last))
                return error = where + "bad range", false;
            // Marks the trajectory as having its range, so a second range line for it is refused.
            hasRange.back() = true;
        }
        else
            return error = where + "not understood: " + line, false;
    }
    if (!haveRate || !havePoints)
        return error = "the listing needs a rate and a points line", false;
    // With "points 3", a first trajectory of two points fails as "trajectory 0 has 2 points";
    // trajectories are numbered from 0. Equal counts matter because the flat point list is indexed
    // by multiplication.
    for (size_t i = 0; i < pointCounts.size(); ++i)
        if (pointCounts[i] != data.pointsPerTrajectory)
            return error = "trajectory " + std::to_string(i) + " has " + std::to_string(pointCounts[i]) + " points", false;
    size_t ranges = 0;
    for (bool has : hasRange)
        ranges += has ? 1 : 0;
    // The file holds ranges for all trajectories or for none, so two ranges for three trajectories
    // fail.
    if (ranges != 0 && ranges != hasRange.size())
        return error = "ranges are given for some trajectories only", false;
    // An empty list, not a list of default ranges, is what says that no ranges were given.
    if (ranges == 0)
        data.ranges.clear();
    data.count = uint32_t(pointCounts.size());
    return true;
}

// Six significant digits hide the float's rounding tail: 0.1f prints as "0.1". Longer values are
// rounded, so 1234567 comes out as "1.23457e+06" and a rebuilt file can differ slightly from the
// dumped one.
std::string FormatFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return text;
}

// Converts in both directions with the same line format, so the output of dump can serve as the
// listing of build. Any other word or argument count gives the usage text.
int RunPt(const ZpToolArgs& args)
{
    if (args.size() == 4 && args[1] == "build")
    {
        std::vector<unsigned char> listing;
        // The output path comes before the listing on the command line: args[2] is written and
        // args[3] is read.
        if (!ToolReadFile(args[3], listing))
            return 1;
        TrackFileData data;
        std::string error;
        if (!ParseListing(std::string(listing.begin(), listing.end()), data, error))
            return ToolFail("%s: %s", args[3].c_str(), error.c_str());
        // The file is composed in memory after the listing has passed every check, so a faulty
        // listing leaves an existing output file untouched.
        const std::vector<uint8_t> bytes = WriteTrackFile(data);
        if (!ToolWriteFile(args[2], std::vector<unsigned char>(bytes.begin(), bytes.end())))
            return 1;
        std::printf("wrote %s: %u trajectories of %u points, %zu bytes\n", args[2].c_str(), data.count,
                    data.pointsPerTrajectory, bytes.size());
        return 0;
    }
    if (args.size() == 3 && args[1] == "dump")
    {
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(args[2], bytes))
            return 1;
        TrackFileData data;
        const TrackFileResult result = ParseTrackFile(bytes.data(), bytes.size(), data);
        // Bad is the one result that stops the dump; NoRanges still carries points and is remarked
        // on after them.
        if (result == TrackFileResult::Bad)
            return ToolFail("%s: not a trajectory track file", args[2].c_str());
        std::printf("rate %u\npoints %u\n", data.rate, data.pointsPerTrajectory);
        for (uint32_t i = 0; i < data.count; ++i)
        {
            std::printf("trajectory\n");
            for (uint32_t j = 0; j < data.pointsPerTrajectory; ++j)
            {
                // Points lie trajectory after trajectory: with 4 points each, point 1 of
                // trajectory 2 is entry 2 * 4 + 1 = 9. The cast makes the product size_t, so it is
                // not cut to 32 bits.
                const TrackPoint& p = data.points[size_t(i) * data.pointsPerTrajectory + j];
                // A visible point is printed without its flag, since ParseListing takes 1 when the
                // word is absent.
                std::printf("p %s %s %s%s\n", FormatFloat(p.x).c_str(), FormatFloat(p.y).c_str(), FormatFloat(p.z).c_str(),
                            p.visible ? "" : " 0");
            }
            // The test covers files without ranges, whose list is shorter than the number of
            // trajectories.
            if (i < data.ranges.size())
                std::printf("range %u %u\n", data.ranges[i].first, data.ranges[i].last);
        }
        // Written as a '#' line so that ParseListing passes over it when the dump is built again.
        if (result == TrackFileResult::NoRanges && data.count > 0)
            std::printf("# no range chunk\n");
        return 0;
    }
    return ToolUsage("vfx");
}

// ---------------------------------------------------------------------------
// trajectory

int RunTrajectory(const ZpToolArgs& args)
{
    // Samples one of three generators through their shared interface: the options are checked, the
    // kind is built, the common parameters are set, and then every time is evaluated for every
    // trajectory. No engine session is opened.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.Get("--at"))
        return ToolUsage("vfx");
    const std::string& kind = options.words[0];
    Vector3 from, to;
    int32_t count = 3, seed = 1;
    float speed = 1.0f, delay = 0.0f, coil = 0.5f;
    std::vector<float> times;
    const std::string* fromText = options.Get("--from");
    const std::string* toText = options.Get("--to");
    // The last test compares two truths: --file is required for the kind "file" and refused for
    // the other two. All options are checked before the first output.
    if ((kind != "helix" && kind != "file" && kind != "random") || !fromText || !toText ||
        !ParsePoint(*fromText, from) || !ParsePoint(*toText, to) || !ParseTimes(*options.Get("--at"), times) ||
        (options.Get("--count") && !ToolParseInt(*options.Get("--count"), 0, MAX_TRAJECTORIES, count)) ||
        (options.Get("--speed") && !ToolParseFloat(*options.Get("--speed"), speed)) ||
        (options.Get("--delay") && !ToolParseFloat(*options.Get("--delay"), delay)) ||
        (options.Get("--coil") && !ToolParseFloat(*options.Get("--coil"), coil)) ||
        (options.Get("--seed") && !ToolParseInt(*options.Get("--seed"), 0, 2147483647, seed)) ||
        (kind == "file") != (options.Get("--file") != nullptr))
        return ToolUsage("vfx");
    // Seeded before a generator exists, so that any runtime random numbers it draws start from
    // --seed, and the same command prints the same paths.
    crt_srand(uint32_t(seed));
    std::unique_ptr<TrajectoryGenerator> generator;
    // Kept outside the helix branch because the helix is given its address, and the track must
    // still exist when the points are sampled.
    SplineTrack radius("Radius");
    radius.Resample(50);
    if (kind == "file")
    {
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(*options.Get("--file"), bytes))
            return 1;
        auto file = std::make_unique<TrackFileTrajectory>();
        // A false answer from the loader is fatal just when no trajectory came out of the file;
        // data that was read is still sampled.
        if (!file->LoadTrackBytes(bytes.data(), bytes.size()) && file->GetCount() == 0)
            return ToolFail("%s: not a trajectory track file", options.Get("--file")->c_str());
        generator = std::move(file);
    }
    else if (kind == "helix")
    {
        auto helix = std::make_unique<HelixTrajectory>();
        helix->SetRadiusTrack(&radius);
        generator = std::move(helix);
    }
    else
        generator = std::make_unique<RandomPathTrajectory>();
    // As a line base applies its parameters: the helix runs from the to point
    // to the from point.
    generator->SetSpeed(speed);
    // The count is a request; the loop below asks the generator for its own count instead of
    // reusing the option.
    generator->SetCount(uint32_t(count));
    generator->SetCoil(coil);
    generator->SetDelay(delay);
    // The --to point is handed over first for every kind: with --from 0,0,0 and --to 10,0,0 the
    // first endpoint is 10,0,0.
    generator->SetEndpoints(to, from);
    // Read after all setters, so that the speed, delay and endpoints given above are already in
    // place.
    std::printf("duration %.4f\n", double(generator->GetDuration()));
    // Times form the outer loop: two trajectories at "0,1" print 0 and 1 for time 0, then 0 and 1
    // for time 1. A point is printed even when the trajectory is inactive, with the active column
    // telling the two apart.
    for (float t : times)
        for (uint32_t i = 0; i < generator->GetCount(); ++i)
        {
            Vector3 p;
            generator->GetPoint(p, i, t);
            std::printf("traj %u t %.4f active %d point %.4f %.4f %.4f progress %.4f\n", i, double(t),
                        generator->IsActive(i, t) ? 1 : 0, Plain(p.x), Plain(p.y), Plain(p.z),
                        Plain(generator->GetProgress(i, t)));
        }
    return 0;
}

// ---------------------------------------------------------------------------
// line / wing: an object of a scene file

template <class Body>
int WithSceneObject(const ZpToolArgs& args, Body body, std::initializer_list<const char*> switches = {})
{
    // Runs the shared course of the scene verbs: parse, open a session on the null device, seed,
    // load the scene, look up --name, and let body produce the exit code. The object handed to
    // body is null when the name is unknown; a dynamic_cast of null gives null, so each body
    // reports a missing name and a wrong type with one message.
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options, switches) || options.words.size() != 1 || !options.Get("--name"))
        return ToolUsage("vfx");
    // A relative path is completed from the caller's folder before the kernel start enters the
    // program folder, where it would point elsewhere. If getcwd fails, the path stays as given.
    std::string path = options.words[0];
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    ToolEngine session("vfx");
    // Overrides any back end from the command line, so these verbs open no real device.
    options.backend = "null";
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    // "--seed S": the runtime random state and the particles' generator
    // before the scene loads (1, their start state, by default).
    int32_t seed = 1;
    if (options.Get("--seed") && !ToolParseInt(*options.Get("--seed"), 0, 2147483647, seed))
        return ToolUsage("vfx");
    crt_srand(uint32_t(seed));
    ParticleRandom::Seed(uint32_t(seed));
    // Stays 1 when the scene does not load; otherwise body replaces it.
    int result = 1;
    {
        // The world has a block of its own so that its objects are destroyed before session.Close
        // ends the services beneath them.
        ToolSceneWorld world;
        if (world.Load(path))
        {
            ZPUID id;
            world.scene.FindObject(id, options.Get("--name")->c_str(), nullptr);
            result = body(options, ZPIGObject::FromUid(id), world);
        }
        else
            ToolEngine::PrintLinesToStderr();
    }
    session.Close();
    return result;
}

// Sends the line the same commands the effects use and prints the counts of a rebuild made here,
// not those left from loading.
int RunLine(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld&) {
        auto* line = dynamic_cast<ZPGoLine2*>(object);
        if (!line)
            return ToolFail("no spell line named \"%s\"", options.Get("--name")->c_str());
        if (const std::string* toText = options.Get("--to"))
        {
            Vector3 to;
            if (!ParsePoint(*toText, to))
                return ToolUsage("vfx");
            // The end point is handed over before the rebuild command below, so that the new
            // geometry already reaches to it.
            line->ProcessCommandValue(LINE_COMMAND_TO, &to);
        }
        line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
        std::printf("line \"%s\" segments %u written %u drawn %u\n", line->name.GetText(),
                    line->segmentsPerTrajectory, line->GetWrittenTriangles(), line->GetTriangleCount());
        return 0;
    });
}

// Shifts a wing once, lets its joints follow for a number of frames, and prints where they end up.
int RunWing(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld&) {
        auto* wing = dynamic_cast<ZPGoWing*>(object);
        if (!wing)
            return ToolFail("no wing named \"%s\"", options.Get("--name")->c_str());
        // --frames and --dt are read just together with --move; without a move the joints are
        // printed as the scene load left them.
        if (const std::string* moveText = options.Get("--move"))
        {
            Vector3 move;
            int32_t frames = 1;
            float dt = 1.0f / 30.0f;
            if (!ParsePoint(*moveText, move) ||
                (options.Get("--frames") && !ToolParseInt(*options.Get("--frames"), 0, 100000, frames)) ||
                (options.Get("--dt") && !ToolParseFloat(*options.Get("--dt"), dt)))
                return ToolUsage("vfx");
            // The move is an offset from the wing's position in the scene, not a new place.
            wing->SetPosition(wing->position + move);
            for (int32_t i = 0; i < frames; ++i)
            {
                // The loop calls UpdateJoints directly, so it carries the previous matrix forward
                // itself; both matrices are equal when each joint step begins.
                wing->lastWorldMatrix = wing->worldMatrix;
                wing->UpdateJoints(dt);
            }
        }
        for (size_t i = 0; i < wing->joints.size(); ++i)
            std::printf("joint %zu %.4f %.4f %.4f\n", i, Plain(wing->joints[i].x), Plain(wing->joints[i].y),
                        Plain(wing->joints[i].z));
        // The first number is the length of one wing section: a length of 6 over 3 matrices prints
        // 2.0000. The other three are constants.
        std::printf("vwing %.4f %.4f %.4f %.4f\n", double(wing->wingLength / float(wing->matrixCount)), 0.0, 0.0, 1.0);
        return 0;
    });
}

// ---------------------------------------------------------------------------
// particles / templates

std::string ResolveHere(const std::string& path)
{
    // Run in the folder "/work", "a.txt" becomes "/work/a.txt". Absolute and empty paths come back
    // unchanged, as does a relative one when getcwd fails. Call it before a session opens, since
    // that changes the current folder.
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

// Bounded by both the system's number and the record list, so neither can be overrun. Dead records
// are skipped but still counted, so the printed index is the record's slot, not a running number.
void PrintParticleRecords(ZPParticlesSystem& system)
{
    const std::vector<ParticleRecord>& records = system.GetRecords();
    for (uint32_t i = 0; i < system.GetNumber() && i < records.size(); ++i)
    {
        const ParticleRecord& r = records[i];
        if (!r.alive)
            continue;
        std::printf("p %u %.4f %.4f %.4f size %.4f angle %.4f cell %d %d colour 0x%08X\n", i, Plain(r.drawPosition.x),
                    Plain(r.drawPosition.y), Plain(r.drawPosition.z), Plain(r.size), Plain(r.angle), r.atlasColumn,
                    r.atlasRow, r.colour);
    }
}

// Steps one particle system alone and prints a line per frame, then the final bounds and, with
// --records, the live particles.
int RunParticles(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld&) {
        auto* system = dynamic_cast<ZPParticlesSystem*>(object);
        if (!system)
            return ToolFail("no particle system named \"%s\"", options.Get("--name")->c_str());
        int32_t frames = 1;
        float dt = 1.0f / 30.0f;
        Vector3 move;
        if ((options.Get("--frames") && !ToolParseInt(*options.Get("--frames"), 0, 100000, frames)) ||
            (options.Get("--dt") && !ToolParseFloat(*options.Get("--dt"), dt)) ||
            (options.Get("--move") && !ParsePoint(*options.Get("--move"), move)))
            return ToolUsage("vfx");
        // Moved before the first step, so every frame runs at the new place.
        if (options.Get("--move"))
            system->SetPosition(system->position + move);
        // Process takes no time argument, so the step length reaches it through the system's own
        // fixed step fields.
        system->fixedStepMode = true;
        system->fixedStep = dt;
        for (int32_t k = 0; k < frames; ++k)
        {
            // The emitted count is a running total, so the births of a frame are a difference: 12
            // before and 15 after print as "emitted 3".
            const uint32_t before = system->GetEmittedCount();
            system->Process();
            uint32_t alive = 0;
            for (uint32_t i = 0; i < system->GetNumber(); ++i)
                alive += system->IsParticleAlive(i) ? 1u : 0u;
            std::printf("frame %d alive %u emitted %u drawn %u\n", k, alive, system->GetEmittedCount() - before,
                        system->GetDrawnCount());
        }
        const OrientedBox& box = system->GetWorldBox();
        // The extents are half sizes around the centre: a centre of 1 with an extent of 2 gives
        // the bounds -1 and 3.
        const Vector3 lo = box.worldCentre - box.extents, hi = box.worldCentre + box.extents;
        std::printf("bounds %.4f %.4f %.4f %.4f %.4f %.4f\n", Plain(lo.x), Plain(lo.y), Plain(lo.z), Plain(hi.x),
                    Plain(hi.y), Plain(hi.z));
        // "--records" takes no value; it is named in the switch list at the end of this call so
        // that the option parser does not swallow the next word.
        if (options.Count("--records") > 0)
            PrintParticleRecords(*system);
        return 0;
    }, {"--records"});
}

// Moves the particles of the whole scene, since a trail line depends on objects other than itself,
// and prints the line's totals after the last frame.
int RunTrails(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld& world) {
        auto* trail = dynamic_cast<ZPGoLine*>(object);
        if (!trail)
            return ToolFail("no trail line named \"%s\"", options.Get("--name")->c_str());
        int32_t frames = 1;
        float dt = 1.0f / 30.0f;
        if ((options.Get("--frames") && !ToolParseInt(*options.Get("--frames"), 0, 100000, frames)) ||
            (options.Get("--dt") && !ToolParseFloat(*options.Get("--dt"), dt)))
            return ToolUsage("vfx");
        // Every particle system of the scene and the line step together.
        ZPUID root;
        world.scene.GetRoot(root);
        CDynamicArray<ZPUID> all;
        world.scene.CollectSubtree(all, root, 0, 0, 0);
        std::vector<ZPParticlesSystem*> systems;
        // The systems are gathered once, before the first frame, and kept as pointers; each gets
        // the same fixed step that the line is given.
        for (const ZPUID& id : all)
            if (auto* system = dynamic_cast<ZPParticlesSystem*>(ZPIGObject::FromUid(id)))
            {
                system->fixedStepMode = true;
                system->fixedStep = dt;
                systems.push_back(system);
            }
        // All systems advance before the line does, so that the line sees the particle positions
        // of the same frame. Stepping it first would leave it one frame behind.
        for (int32_t k = 0; k < frames; ++k)
        {
            for (ZPParticlesSystem* system : systems)
                system->Process();
            trail->Step(dt);
        }
        std::printf("lines %zu triangles %u\n", trail->GetLines().size(), trail->GetTriangleCount());
        return 0;
    });
}

// ---------------------------------------------------------------------------
// timeline / event / trail

bool StepOptions(const GfxOptions& options, int32_t& steps, float& dt)
{
    // An absent option leaves the caller's default in place, which is how RunTimeline starts from
    // 10 steps and RunWay from none. At most 100000 steps are accepted.
    return (!options.Get("--steps") || ToolParseInt(*options.Get("--steps"), 0, 100000, steps)) &&
           (!options.Get("--dt") || ToolParseFloat(*options.Get("--dt"), dt));
}

// Gives "?" for an id that no longer resolves, so a change can still be printed. The text belongs
// to the object, so use it before the object can go.
const char* ObjectName(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object ? object->name.GetText() : "?";
}

// Starts a timeline and prints what changes: after each step it compares every entry's state with
// the one remembered from the step before.
int RunTimeline(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld& world) {
        auto* movie = dynamic_cast<ZPGoMovie2*>(object);
        if (!movie)
            return ToolFail("no timeline named \"%s\"", options.Get("--name")->c_str());
        int32_t steps = 10;
        float dt = 0.1f;
        if (!StepOptions(options, steps, dt))
            return ToolUsage("vfx");
        // The caster is set before the start, so the timeline has it from its first moment. An
        // unknown caster name ends the verb before anything plays.
        if (const std::string* casterName = options.Get("--caster"))
        {
            ZPUID caster;
            world.scene.FindObject(caster, casterName->c_str(), nullptr);
            if (!ZPIGObject::FromUid(caster))
                return ToolFail("no object named \"%s\"", casterName->c_str());
            movie->ProcessCommandData(MOVIE2_COMMAND_CASTER, &caster, 0);
        }
        movie->Show();
        movie->Start(true);
        // The states are taken after Start, so whatever Start itself switches is the baseline and
        // is not printed as a change.
        std::vector<uint32_t> states;
        for (const Movie2Entry& entry : movie->entries)
            states.push_back(entry.state);
        bool done = movie->IsDone();
        for (int32_t k = 0; k < steps && ZPIGObject::FromUid(movie->uid); ++k)
        {
            movie->Step(dt);
            std::printf("t %.1f\n", double(movie->time));
            // The second bound limits the comparison to entries that were there at the start, for
            // which a remembered state exists.
            for (uint32_t i = 0; i < movie->entries.GetCount() && i < states.size(); ++i)
            {
                const Movie2Entry& entry = movie->entries[i];
                if (entry.state == states[i])
                    continue;
                // State 1 is play, 2 is pause, and any other value prints as stop. The comparison
                // runs once per step, so an entry that goes from 1 to 2 and back within one step
                // prints nothing.
                const char* change = entry.state == 1 ? "play" : entry.state == 2 ? "pause" : "stop";
                std::printf("%s \"%s\"\n", change, ObjectName(entry.object));
                states[i] = entry.state;
            }
            const bool now = movie->IsDone();
            // Printed on the step where the timeline becomes done; one that is already done after
            // Start prints no such line.
            if (now && !done)
                std::printf("done\n");
            done = now;
        }
        return 0;
    });
}

// A way object played for a number of steps: every shown, active object of
// the scene steps as the geometry service steps it, then the copies are
// listed with the trajectory each follows.
int RunWay(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld& world) {
        auto* way = dynamic_cast<ZPGoWayObject*>(object);
        if (!way)
            return ToolFail("no way object named \"%s\"", options.Get("--name")->c_str());
        int32_t steps = 0;
        float dt = 0.1f;
        if (!StepOptions(options, steps, dt))
            return ToolUsage("vfx");
        // The objects' Process calls below take no time argument, so the step is set on the
        // kernel.
        if (g_kernel)
        {
            g_kernel->fixedStepEnabled = true;
            g_kernel->fixedStep = dt;
        }
        way->Play();
        // The same bit that the hide and show operations of RunEvent set and clear.
        constexpr uint32_t kHidden = 1u << 24;
        // The tree is collected anew in every step, so that objects added by one step take part in
        // the next.
        for (int32_t k = 0; k < steps; ++k)
        {
            ZPUID root;
            world.scene.GetRoot(root);
            CDynamicArray<ZPUID> all;
            world.scene.CollectSubtree(all, root, 0, 0, 0);
            // Ids are resolved one at a time because processing one object may remove another that
            // is still in the list.
            for (const ZPUID& id : all)
                if (ZPIGObject* item = ZPIGObject::FromUid(id))
                    if ((item->renderBits & RENDER_ACTIVE) && !(item->dwflags & kHidden))
                        item->Process();
        }
        std::printf("way \"%s\" time %.4f playing %d\n", way->name.GetText(), Plain(way->time),
                    way->playing ? 1 : 0);
        std::printf("copies %u\n", way->copies.GetCount());
        for (uint32_t i = 0; i < way->copies.GetCount(); ++i)
        {
            // Copies are held by id; one that no longer exists is printed as "none", so the later
            // copies keep their index.
            ZPIGObject* copy = ZPIGObject::FromUid(way->copies[i]);
            if (!copy)
            {
                std::printf("copy %u none\n", i);
                continue;
            }
            Vector3 p;
            copy->GetPosition(p);
            // Shown needs the visible flag set and the hidden bit clear, whereas the stepping loop
            // above tests the active render bit instead of the visible flag.
            const bool shown = (copy->dwflags & GOFLAG_VISIBLE) && !(copy->dwflags & kHidden);
            std::printf("copy %u \"%s\" trajectory %u shown %d playing %d pos %.4f %.4f %.4f\n", i,
                        copy->name.GetText(), way->TrajectoryOf(i), shown ? 1 : 0, copy->IsPlaying() ? 1 : 0,
                        Plain(p.x), Plain(p.y), Plain(p.z));
        }
        return 0;
    });
}

// Prints every message an event object sends, then hands it on to the game.
class EventPrinter final : public EffectGame
{
public:
    // Installs itself and keeps the handler it replaces, which may be null; the destructor puts
    // that one back. Printers must therefore end in the reverse order of their creation.
    EventPrinter() : m_next(SetEffectGame(this)) {}
    ~EventPrinter() override { SetEffectGame(m_next); }
    // Not copyable, because a copy's destructor would reinstall the old handler while the first
    // printer is still in use.
    EventPrinter(const EventPrinter&) = delete;
    EventPrinter& operator=(const EventPrinter&) = delete;
    bool SendToTarget(const ZPUID& target, const char* eventName, const ZPUID* sender,
                      const MessageArgs& args) override
    {
        // The message is passed on first and printed just when the next handler delivered it; with
        // no next handler it counts as undelivered.
        if (!m_next || !m_next->SendToTarget(target, eventName, sender, args))
            return false;
        std::printf("sent \"%s\" %s to target\n", eventName, args.signature ? args.signature : "");
        return true;
    }
    void SendToCore(const char* eventName, const MessageArgs& args) override
    {
        // Printed before it is passed on, unlike a message to a target, because the core gives no
        // answer to wait for.
        std::printf("sent \"%s\" %s to core\n", eventName, args.signature ? args.signature : "");
        if (m_next)
            m_next->SendToCore(eventName, args);
    }
    // With no handler behind it the battle counts as shown.
    bool IsBattleShown() override { return !m_next || m_next->IsBattleShown(); }

private:
    EffectGame* m_next;
};

// Applies a comma-separated list of operations to one event object and prints its armed state
// after each, along with the messages it sends.
int RunEvent(const ZpToolArgs& args)
{
    return WithSceneObject(args, [](const GfxOptions& options, ZPIGObject* object, ToolSceneWorld&) {
        auto* event = dynamic_cast<ZPGoEvent*>(object);
        if (!event)
            return ToolFail("no event named \"%s\"", options.Get("--name")->c_str());
        const std::string* opsText = options.Get("--ops");
        if (!opsText)
            return ToolUsage("vfx");
        std::vector<std::string> ops;
        std::stringstream in(*opsText);
        for (std::string op; std::getline(in, op, ',');)
        {
            // The whole list is checked before the first operation runs, so a misspelt word leaves
            // no partial output.
            if (op != "stop" && op != "play" && op != "hide" && op != "show")
                return ToolFail("unknown operation '%s'", op.c_str());
            ops.push_back(op);
        }
        // The game core answers the built-in names.
        auto core = std::make_unique<GMMRVCORE>();
        // Created after the core, so it stands in front of the handler in place by then. Locals
        // are destroyed in reverse order, so it also steps aside before the core goes.
        EventPrinter printer;
        for (const std::string& op : ops)
        {
            // Remembered before the operation, because firing shows as a change from armed to
            // disarmed.
            const bool wasArmed = event->armed;
            if (op == "stop")
                event->Stop();
            else if (op == "play")
                event->Play();
            else if (op == "hide")
                event->dwflags |= 1u << 24;
            else
                event->dwflags &= ~(1u << 24);
            std::printf("armed %d\n", event->armed ? 1 : 0);
            // Just a play that disarms the event counts as fired. Without this test the core's
            // last shake or wave, left by an earlier operation, would be printed again.
            const bool fired = op == "play" && wasArmed && !event->armed;
            if (fired && event->eventName == "cam_shake")
                std::printf("shake %.4f %.4f %.4f time %.4f\n", double(core->lastShake[0]), double(core->lastShake[1]),
                            double(core->lastShake[2]), double(core->lastShakeTime));
            if (fired && event->eventName == "grasswave")
                std::printf("wave speed %.4f radius %.4f\n", double(core->lastGrassWave.speed),
                            double(core->lastGrassWave.radius));
        }
        return 0;
    });
}

// Plays a skeleton state and follows the weapon trail found below it, printing the trail's size
// and alpha after every step.
int RunTrail(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1 || !options.Get("--skeleton") ||
        !options.Get("--state"))
        return ToolUsage("vfx");
    // The steps count from 0, so a start or end of -1 matches none of them and its command is not
    // sent unless the option is given.
    int32_t steps = 10, start = -1, end = -1;
    float dt = 1.0f / 20.0f;
    if (!StepOptions(options, steps, dt) ||
        (options.Get("--start") && !ToolParseInt(*options.Get("--start"), 0, 100000, start)) ||
        (options.Get("--end") && !ToolParseInt(*options.Get("--end"), 0, 100000, end)))
        return ToolUsage("vfx");
    // The scene's own options go on; the skeleton is the object looked up.
    ZpToolArgs sceneArgs = {args[0]};
    // Rewrites the arguments for WithSceneObject, which looks up --name: "--skeleton Hero --state
    // Run --dt 0.05" becomes "--name Hero". The value of --skeleton follows by itself as an
    // ordinary word.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& word = args[i];
        if (word == "--skeleton")
            sceneArgs.push_back("--name");
        else if ((word == "--state" || word == "--steps" || word == "--dt" || word == "--start" || word == "--end") &&
                 i + 1 < args.size())
        {
            // Drops the value together with its option; otherwise it would remain as a second
            // plain word, and the scene parser accepts exactly one.
            ++i;
            continue;
        }
        else
            sceneArgs.push_back(word);
    }
    // The body reads the outer options through its capture and ignores the ones passed in, since
    // --skeleton and --state were taken out of those.
    return WithSceneObject(sceneArgs, [&](const GfxOptions&, ZPIGObject* object, ToolSceneWorld& world) {
        auto* bones = dynamic_cast<ZPBones*>(object);
        if (!bones)
            return ToolFail("no skeleton named \"%s\"", options.Get("--skeleton")->c_str());
        ZPGoWeaponTrace* trail = nullptr;
        CDynamicArray<ZPUID> below;
        world.scene.CollectSubtree(below, bones->uid, 0, 0, 0);
        // The first weapon trace in the collected order is used; any further ones below the
        // skeleton are left alone.
        for (const ZPUID& id : below)
            if (!trail)
                trail = dynamic_cast<ZPGoWeaponTrace*>(ZPIGObject::FromUid(id));
        if (!trail)
            return ToolFail("no weapon trail below \"%s\"", options.Get("--skeleton")->c_str());
        if (!bones->SetStateByName(options.Get("--state")->c_str(), true, true))
            return ToolFail("no state \"%s\"", options.Get("--state")->c_str());
        if (g_kernel)
        {
            // The skeleton's Process takes its step from the kernel, while the trail receives the
            // same dt as an argument.
            g_kernel->fixedStepEnabled = true;
            g_kernel->fixedStep = dt;
        }
        // A start or end takes effect before the movement of its step, and with equal numbers the
        // start is sent first. The skeleton then moves ahead of the trail, so the trail works on
        // the bones' pose of the same step.
        for (int32_t k = 0; k < steps; ++k)
        {
            if (k == start)
                trail->ProcessCommand(WEAPON_TRACE_COMMAND_START, 0, 0);
            if (k == end)
                trail->ProcessCommand(WEAPON_TRACE_COMMAND_END, 0, 0);
            bones->Process();
            trail->Step(dt);
            std::printf("trail samples %zu bones %zu triangles %u alpha %u\n", trail->samples.size(),
                        trail->bones.size(), trail->GetTriangleCount(), unsigned(trail->CurrentAlpha()));
        }
        return 0;
    });
}

// Lists a template file and, on request, applies one template to a particle system of a scene and
// writes the library out again.
int RunTemplates(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 1)
        return ToolUsage("vfx");
    const std::string file = ResolveHere(options.words[0]);
    const std::string* applyName = options.Get("--apply");
    // --apply names the template, --to the scene file and --name the system in it, so the first is
    // useless without the other two.
    if (applyName && (!options.Get("--to") || !options.Get("--name")))
        return ToolUsage("vfx");
    // Paths from the caller's folder, before the session enters the program folder.
    const std::string scenePath = applyName ? ResolveHere(*options.Get("--to")) : std::string();
    const std::string savePath = options.Get("--save") ? ResolveHere(*options.Get("--save")) : std::string();
    ToolEngine session("vfx");
    options.backend = "null";
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int result = 1;
    {
        ToolSceneWorld world;
        IParticleTemplateManager* library = world.geometry.GetParticleTemplateManager();
        if (!library)
            return ToolFail("no particle template library");
        if (!library->Load(file.c_str()))
        {
            ToolEngine::PrintLinesToStderr();
            session.Close();
            return 1;
        }
        // The interface gives the count but the entries are listed from the concrete class, hence
        // the cast.
        auto* templates = static_cast<ParticleTemplates*>(library);
        std::printf("templates %u\n", library->GetTemplateCount());
        for (const auto& entry : templates->templates)
            std::printf("template \"%s\" number %u life %.4f\n", entry->name.GetText(), entry->GetNumber(),
                        double(entry->GetLife()));
        // Listing alone is a success. When a template is to be applied, the result goes back to 1
        // until ApplyTemplate has succeeded, so each failing branch below needs just its message.
        result = 0;
        if (applyName)
        {
            result = 1;
            // The scene is loaded into the same world whose geometry service holds the library
            // read above.
            if (world.Load(scenePath))
            {
                ZPUID id;
                world.scene.FindObject(id, options.Get("--name")->c_str(), nullptr);
                auto* system = dynamic_cast<ZPParticlesSystem*>(ZPIGObject::FromUid(id));
                if (!system)
                    ToolFail("no particle system named \"%s\"", options.Get("--name")->c_str());
                else if (system->ApplyTemplate(applyName->c_str()))
                {
                    std::printf("applied \"%s\" number %u life %.4f\n", applyName->c_str(), system->GetNumber(),
                                double(system->GetLife()));
                    result = 0;
                }
                else
                    ToolFail("no template \"%s\"", applyName->c_str());
            }
            else
                ToolEngine::PrintLinesToStderr();
        }
        // Writes the template library, not the changed scene, and just when every earlier step
        // succeeded; a failed apply leaves the output file alone.
        if (result == 0 && options.Get("--save") && !library->Save(savePath.c_str()))
            result = ToolFail("cannot write %s", options.Get("--save")->c_str());
    }
    session.Close();
    return result;
}

// Each row names its handler, so the group registration below passes none. A handler receives its
// verb as argument 0, which is why the parsers above start at 1.
const ZpToolVerb kVfxVerbs[] = {
    {"track", "LINE [--samples N] --at T,...", "a ps_spline_track line's value at normalised times", RunTrack,
     "LINE: \"NAME\",MIN,MAX,COUNT;TIME,VALUE,TANGENT_TIME,TANGENT_VALUE;... (50 samples by default)"},
    {"pt", "build OUT LISTING | dump FILE", "a trajectory track file built from a listing, or listed", RunPt,
     "listing lines: rate R | points N | trajectory | p X Y Z [VISIBLE] | range FIRST LAST"},
    {"trajectory", "helix|file|random --from X,Y,Z --to X,Y,Z [OPTIONS] --at T,...",
     "trajectories sampled at times", RunTrajectory,
     "--count N, --speed S, --delay D, --coil C, --file F (file), --seed S; a helix runs from --to to\n"
     "--from with a radius of 1; random paths run from (15, 3, 0) to the origin"},
    {"line", "FILE --name NAME [--to X,Y,Z]", "a scene's spell line rebuilt: segments and triangles", RunLine},
    {"wing", "FILE --name NAME [--move X,Y,Z --frames K --dt T]", "a scene's wing joints after a move", RunWing},
    {"particles", "FILE --name NAME [--frames K --dt T] [--seed S] [--move X,Y,Z] [--records]",
     "a scene's particle system stepped: births, live particles and bounds", RunParticles},
    {"trails", "FILE --name LINE --frames K --dt T", "a scene's trail line after its particles moved: lines, triangles",
     RunTrails},
    {"timeline", "FILE --name NAME [--steps K --dt T] [--caster NAME]",
     "a scene's effect timeline started and stepped: its time, each play, pause and stop, done", RunTimeline},
    {"way", "FILE --name NAME [--steps K --dt T]",
     "a scene's way object played for K steps: its copies, each one's trajectory, shown, playing, place",
     RunWay},
    {"event", "FILE --name NAME --ops stop,play,hide,show,...",
     "a scene's event object through the operations: what it sends, armed, the core's answer", RunEvent},
    {"trail", "FILE --skeleton NAME --state STATE [--steps K --dt T] [--start K] [--end K]",
     "the weapon trail below a skeleton playing a state: samples, bones, triangles, alpha", RunTrail},
    {"templates", "FILE [--apply NAME --to SCENE --name N] [--save OUT]",
     "a particle templates file listed, one template applied to a scene's system", RunTemplates},
};

} // namespace

ZPTOOL_GROUP("vfx", "spell lines, trajectories and effect tracks", kVfxVerbs, nullptr);
