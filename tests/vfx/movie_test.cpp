// Movie files and the movie object: what each chunk makes, which files are
// refused and how, the frame loop (keys, several frames per step, the stop
// at the end with one "MovieStop"), parameter commands, and the frame
// streams that must not hang or read past their bytes. Particle flows: the
// frame clock, interpolation, shading, refused slots and the quads drawn.
#include "geometry/render_test_support.h"

#include "base/binary_io.h"
#include "geometry/zp_light.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "objects/effects/zp_go_movie.h"
#include "scene/zp_scene.h"
#include "objects/effects/zp_go_particles_flow.h"
#include "mesh/zp_mesh_manager.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace geometry_test;

namespace movie_test {

// Little-endian bytes of a movie file, field by field.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Text(const std::string& text)
    {
        U32(uint32_t(text.size() + 1));
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    Bytes& Attr(const std::string& name, const std::string& value) { return Text(name).Text(value); }
    Bytes& Header(std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        U32(MOVIE_CHUNK_HEADER).U32(0).U32(uint32_t(attributes.size()));
        for (const auto& [name, value] : attributes)
            Attr(name, value);
        return *this;
    }
    Bytes& End() { return U32(MOVIE_CHUNK_END).U32(0); }
    Bytes& Light(float r, float g, float b)
    {
        U32(MOVIE_CHUNK_LIGHT).U32(123456);
        U32(0);
        for (float v : {r, g, b, 1.0f})
            F32(v);
        for (int i = 0; i < 8; ++i)
            F32(0.0f);
        for (float v : {1.0f, 2.0f, 3.0f})
            F32(v);
        for (int i = 0; i < 3; ++i)
            F32(0.0f);
        F32(50.0f).F32(1.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.1f).F32(0.2f);
        return U32(4).U32(0x00636261).U32(0);
    }
    Bytes& Flow(uint32_t slots, uint32_t born)
    {
        U32(MOVIE_CHUNK_PARTICLE_FLOW).U32(0).U32(4).U32(0);
        Attr("name", "sparks").Attr("fps", "10").Attr("maxparticle", std::to_string(slots));
        return Attr("born", std::to_string(born));
    }
    Bytes& Track(uint32_t keys)
    {
        U32(MOVIE_CHUNK_CAMERA_TRACK).U32(0).U32(1).U32(keys).Attr("fps", "10");
        for (uint32_t k = 0; k < keys; ++k)
            F32(0).F32(0).F32(0).F32(1).F32(float(k)).F32(1).F32(2).F32(0.8f);
        return *this;
    }
    Bytes& Command(int32_t object, uint32_t code, uint32_t length)
    {
        return U32(uint32_t(object)).U32(code).U32(length);
    }
    Bytes& Key(int32_t object, const Vector3& p)
    {
        return Command(object, MOVIE_COMMAND_KEY, 28).F32(0).F32(0).F32(0).F32(1).F32(p.x).F32(p.y).F32(p.z);
    }
    Bytes& EndFrame() { return Command(-1, MOVIE_COMMAND_END_FRAME, 0); }
};

// The header attributes of a movie with n frames at fps.
Bytes MovieOf(int frames, const char* fps)
{
    Bytes b;
    const std::string count = std::to_string(frames);
    b.Header({{"AnimationFrames", count.c_str()}, {"Fps", fps}});
    return b;
}

int g_stops = 0;
void CountStops(const char* eventName, MESSAGE&)
{
    if (std::strcmp(eventName, "MovieStop") == 0)
        ++g_stops;
}

class Movie : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        g_stops = 0;
        kernel.AddProcessHook(&CountStops);
    }
    void TearDown() override { kernel.RemoveProcessHook(&CountStops); }

    ZPGoMovie* Make()
    {
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObjectByType(id, int32_t(MOVIE_OBJECT_KIND), "Movie", nullptr));
        return ZPGoMovie::FromUid(id);
    }
    ZPGoMovie* Read(const Bytes& bytes, bool expect = true)
    {
        ZPGoMovie* movie = Make();
        if (movie)
        {
            EXPECT_EQ(movie->ProcessBytes(bytes.data.data(), uint32_t(bytes.data.size()), "fx\\test.movie"), expect)
                << log.Text();
        }
        return movie;
    }
    void Restart(ZPGoMovie& movie, float dt)
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = dt;
        movie.StartMovie(1);
    }
};

class Flow : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    ZPParticlesFlow* Make(uint32_t slots, uint32_t born, const char* fps = "10")
    {
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObjectByType(id, int32_t(PARTICLES_FLOW_KIND), nullptr, nullptr));
        ZPParticlesFlow* flow = ZPParticlesFlow::FromUid(id);
        if (!flow)
            return nullptr;
        flow->attributes.SetString("fps", fps);
        flow->attributes.SetString("maxparticle", std::to_string(slots).c_str());
        flow->attributes.SetString("born", std::to_string(born).c_str());
        flow->LoadFromAttributes();
        return flow;
    }
    // A model of one particle-flow entry, held by the mesh manager under a
    // name: frames of records (id, x).
    std::string Model(const std::vector<std::vector<std::pair<int32_t, float>>>& frames, uint32_t slots)
    {
        const int32_t id = geometry->meshes.CreateNamedVirtualMesh("flow test model");
        MeshEntry* entry = geometry->meshes.GetEntry(id);
        auto flow = std::make_unique<MeshParticleFlow>();
        flow->attributes.SetString("fps", "10");
        flow->attributes.SetString("maxparticle", std::to_string(slots).c_str());
        flow->attributes.SetString("born", "16");
        for (const auto& frame : frames)
        {
            Bytes body;
            for (const auto& [slot, x] : frame)
                AppendRecord(body, slot, Vector3(x, 0, 0), Vector3(100, 100, 1), 0.0f, 0.5f);
            flow->lists.push_back(body.data);
        }
        entry->particleFlows.push_back(std::move(flow));
        return "flow test model";
    }
    static void AppendRecord(Bytes& b, int32_t id, const Vector3& p, const Vector3& s, float roll, float phase)
    {
        FlowRecord r;
        r.id = id;
        r.position = p;
        r.scale = s;
        r.roll = roll;
        r.alive = true;
        r.phase = phase;
        uint8_t bytes[FLOW_RECORD_BYTES];
        WriteFlowRecord(r, bytes);
        b.data.insert(b.data.end(), bytes, bytes + FLOW_RECORD_BYTES);
    }
    static Bytes Frame(const std::vector<int32_t>& ids)
    {
        Bytes b;
        b.U32(uint32_t(ids.size()));
        for (int32_t id : ids)
            AppendRecord(b, id, Vector3(float(id), 0, 0), Vector3(100, 100, 1), 0.0f, 0.5f);
        return b;
    }
};

} // namespace movie_test

using movie_test::Bytes;
using movie_test::Flow;
using movie_test::Movie;
using movie_test::MovieOf;

TEST_F(Movie, EachChunkKindMakesItsObjectInFileOrder)
{
    Bytes b = MovieOf(1, "25");
    b.U32(7).U32(3).U32(0xAABBCC).data.resize(b.data.size() - 1); // an unknown chunk of 3 bytes, skipped
    b.Light(0.5f, 0.25f, 1.0f).Track(3).U32(0).U32(0).Flow(8, 4).U32(11).U32(0).End();
    b.EndFrame();
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->objects.GetCount(), 3u);
    EXPECT_EQ(movie->objects[0].kind, 4u);
    EXPECT_EQ(movie->objects[1].kind, 17u);
    EXPECT_EQ(movie->objects[2].kind, PARTICLES_FLOW_KIND);
    EXPECT_FLOAT_EQ(movie->frameDuration, 0.04f);
    EXPECT_EQ(movie->frameCount, 1u);
    EXPECT_EQ(movie->frameData.size(), 12u);
    auto* light = dynamic_cast<ZPLight*>(movie->GetObject(0));
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->light.Diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(light->light.Range, 50.0f);
    EXPECT_FLOAT_EQ(light->position.z, 3.0f);
    EXPECT_TRUE(light->fading);
    EXPECT_FLOAT_EQ(light->fadeDuration, 0.04f);
    EXPECT_EQ(light->dwflags & GOFLAG_VISIBLE, 0u);
    auto* flow = ZPParticlesFlow::FromUid(movie->objects[2]);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->maxParticles, 8u);
    EXPECT_EQ(flow->born, 4u);
    EXPECT_TRUE(flow->externalFrames);
    EXPECT_STREQ(flow->name.GetText(), "sparks");
    EXPECT_FALSE(MovieReadingFlag);
    EXPECT_TRUE(CurrentModelFolder.IsEmpty());
}

TEST_F(Movie, SampleFlybyHoldsTheFlagTheLightAndTheCameraTrack)
{
    std::ifstream in(SourceDir() + "/data/Resources/FX/Movies/flag_flyby.movie", std::ios::binary);
    Bytes b;
    b.data.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(b.data.empty());
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->objects.GetCount(), 3u);
    EXPECT_EQ(movie->objects[0].kind, 3u);
    EXPECT_STREQ(movie->GetObject(0)->name.GetText(), "flag");
    EXPECT_EQ(movie->objects[1].kind, 4u);
    EXPECT_EQ(movie->objects[2].kind, 17u);
    EXPECT_GE(movie->meshSetId, 0);
}

TEST_F(Movie, RefusedFilesLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* line;
    };
    Bytes foreign;
    foreign.U32(2).U32(0).U32(0);
    Bytes shortHeader;
    shortHeader.U32(11);
    Bytes badAttributes;
    badAttributes.U32(11).U32(0).U32(5).Text("AnimationFrames");
    const Case cases[] = {
        {"a first chunk other than 11", foreign, "movie file format error: fx\\test.movie"},
        {"a header cut short", shortHeader, "ERROR: zp_go_movie"},
        {"attributes past the end", badAttributes, "ERROR: zp_go_movie"},
        {"nothing at all", Bytes(), "ERROR: zp_go_movie"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        ZPGoMovie* movie = Read(c.bytes, false);
        ASSERT_NE(movie, nullptr) << c.name;
        EXPECT_EQ(movie->objects.GetCount(), 0u) << c.name;
        EXPECT_TRUE(movie->frameData.empty()) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
        EXPECT_FALSE(MovieReadingFlag) << c.name;
        EXPECT_TRUE(CurrentModelFolder.IsEmpty()) << c.name;
    }
    ZPGoMovie* missing = Make();
    EXPECT_FALSE(missing->ProcessFile("resources\\no such.movie"));
    EXPECT_TRUE(log.Contains("cant open file: resources\\no such.movie"));
    EXPECT_FALSE(missing->ProcessFile(nullptr));
    EXPECT_TRUE(log.Contains("ZP_MOVIE::ProcessFile( invalid file name )"));
}

TEST_F(Movie, FilesEndingInsideTheObjectsKeepWhatWasRead)
{
    Bytes b = MovieOf(1, "10");
    b.Light(1, 1, 1).Flow(4, 4);
    b.data.resize(b.data.size() - 6);
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->objects.GetCount(), 1u);
    EXPECT_TRUE(movie->frameData.empty());
    Bytes onlyHeader = MovieOf(2, "10");
    onlyHeader.End().U32(1).U32(2).U32(3);
    movie = Read(onlyHeader);
    EXPECT_EQ(movie->objects.GetCount(), 0u);
    EXPECT_EQ(movie->frameData.size(), 12u);
}

TEST_F(Movie, FpsGivesTheFrameDuration)
{
    struct Case
    {
        const char* fps;
        float duration;
    };
    for (const Case& c : {Case{"25", 0.04f}, Case{"0", 0.0f}, Case{"4", 0.25f}})
    {
        ZPGoMovie* movie = Read(MovieOf(1, c.fps).End());
        EXPECT_FLOAT_EQ(movie->frameDuration, c.duration) << c.fps;
    }
    Bytes noFps;
    noFps.Header({{"AnimationFrames", "3"}}).End();
    EXPECT_FLOAT_EQ(Read(noFps)->frameDuration, 1.0f);
}

TEST_F(Movie, KeysInterpolateAndSeveralFramesAreReadInOneStep)
{
    Bytes b = MovieOf(40, "32");
    b.Light(1, 1, 1).End();
    for (int f = 0; f < 40; ++f)
        b.Key(0, Vector3(float(f), 0, 0)).EndFrame();
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    Restart(*movie, 0.0f);
    // The first frame read reads the next two at once.
    movie->Step(0.03125f);
    EXPECT_EQ(movie->framesRead, 3u);
    const uint64_t before = movie->framesRead;
    movie->Step(0.125f);
    EXPECT_EQ(movie->framesRead - before, 4u) << "an eighth of a second at 32 frames a second";
    // Halfway through a frame the light stands halfway between its keys.
    const MovieObjectState& state = movie->GetState(0);
    const float from = state.previousPosition.x, to = state.nextPosition.x;
    EXPECT_FLOAT_EQ(to - from, 1.0f);
    movie->Step(0.015625f);
    EXPECT_NEAR(movie->GetObject(0)->worldMatrix.GetRow(3).x, (from + to) / 2, 1e-4);
}

TEST_F(Movie, StopsAtItsEndWithOneMovieStop)
{
    Bytes b = MovieOf(3, "10");
    b.Light(1, 1, 1).End();
    for (int f = 0; f < 3; ++f)
        b.Key(0, Vector3(0, float(f), 0)).EndFrame();
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    movie->GetObject(0)->SetAlpha(1.0f, true);
    Restart(*movie, 0.1f);
    for (int k = 0; k < 20; ++k)
        movie->Step(1.0f);
    EXPECT_EQ(movie_test::g_stops, 1);
    EXPECT_TRUE(movie->IsStopped());
    EXPECT_EQ(movie->GetObject(0)->GetAlpha(), 0.0f);
    // Pause and Play replay it, and it stops once more.
    movie->Pause();
    movie->Play();
    for (int k = 0; k < 20; ++k)
        movie->Step(1.0f);
    EXPECT_EQ(movie_test::g_stops, 2);
}

TEST_F(Movie, FrameStreamsThatCannotBeReadEndTheLoop)
{
    struct Case
    {
        const char* name;
        float fps;
        std::vector<uint8_t> frames;
        uint64_t framesAfterTenSteps;
        bool loops = false;
    };
    auto frames = [](auto fill) {
        Bytes b;
        fill(b);
        return b.data;
    };
    const Case cases[] = {
        {"a frame duration of 0 shows the first frame only", 0.0f,
         frames([](Bytes& b) { b.Key(0, Vector3(1, 2, 3)).EndFrame().Key(0, Vector3(9, 9, 9)).EndFrame(); }), 1},
        {"a payload longer than the data", 10.0f, frames([](Bytes& b) { b.Command(0, 40, 1000).U32(1); }), 0},
        {"a key cut short", 10.0f, frames([](Bytes& b) { b.Command(0, 2, 28).F32(1); }), 0},
        {"no end of frame", 10.0f, frames([](Bytes& b) { b.Command(0, 0, 0).Command(0, 0, 0); }), 0},
        {"a pose without a skeleton skips its length", 10.0f,
         frames([](Bytes& b) { b.Command(-1, MOVIE_COMMAND_POSE, 8).U32(0).U32(0).EndFrame(); }), 15, true},
        {"indexes -1 and past the list only move on", 10.0f,
         frames([](Bytes& b) { b.Command(-1, 40, 4).U32(7).Command(99, 40, 4).U32(7).Key(99, Vector3()).EndFrame(); }),
         15, true},
        {"data shorter than its frame count ends the movie", 10.0f, frames([](Bytes& b) { b.EndFrame(); }), 1},
    };
    for (const Case& c : cases)
    {
        Bytes b = MovieOf(1000, c.fps == 0.0f ? "0" : "10");
        b.Light(1, 1, 1).End();
        b.data.insert(b.data.end(), c.frames.begin(), c.frames.end());
        ZPGoMovie* movie = Read(b);
        ASSERT_NE(movie, nullptr) << c.name;
        if (c.loops)
            movie->playFlags = 0;
        Restart(*movie, 0.1f);
        for (int k = 0; k < 10; ++k)
            movie->Step(0.1f);
        EXPECT_EQ(movie->framesRead, c.framesAfterTenSteps) << c.name;
        if (c.fps == 0.0f)
        {
            EXPECT_FLOAT_EQ(movie->GetState(0).nextPosition.x, 1.0f) << c.name;
        }
    }
}

TEST_F(Movie, LightsFadeThroughTheirFadeCommands)
{
    Bytes b = MovieOf(2, "10");
    b.Light(1, 1, 1).End();
    for (float level : {0.5f, 0.0f})
    {
        b.Command(0, ZPLIGHT_FADE_COMMAND, 24);
        for (float v : {level, level, level, 0.0f, 1.0f, 50.0f})
            b.F32(v);
        b.EndFrame();
    }
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    auto* light = dynamic_cast<ZPLight*>(movie->GetObject(0));
    ASSERT_NE(light, nullptr);
    Restart(*movie, 0.1f);
    for (int k = 0; k < 5; ++k)
    {
        movie->Step(0.1f);
        light->Process();
    }
    EXPECT_FLOAT_EQ(light->light.Diffuse.r, 0.0f);
    EXPECT_EQ(movie_test::g_stops, 1);
}

TEST_F(Flow, FirstStepFromRestMovesTwoFramesWithoutApplyingOne)
{
    ZPParticlesFlow* flow = Make(4, 4);
    ASSERT_NE(flow, nullptr);
    flow->frameCount = 10;
    flow->Step(0.25f);
    EXPECT_EQ(flow->previousFrame, 0u);
    EXPECT_EQ(flow->currentFrame, 2u);
    EXPECT_NEAR(flow->frameTime, 0.05f, 1e-6);
    EXPECT_NEAR(flow->fraction, 0.5f, 1e-5);
}

TEST_F(Flow, AFramePeriodOfZeroStandsStill)
{
    ZPParticlesFlow* flow = Make(4, 4, "0");
    ASSERT_NE(flow, nullptr);
    flow->frameCount = 10;
    for (int k = 0; k < 5; ++k)
        flow->Step(1.0f);
    EXPECT_EQ(flow->currentFrame, 0u);
    EXPECT_EQ(flow->fraction, 0.0f);
}

TEST_F(Flow, QuadsAreShadedScaledAndOnlyForSlotsAliveInBothFrames)
{
    ZPParticlesFlow* flow = Make(8, 5);
    ASSERT_NE(flow, nullptr);
    const Bytes first = Frame({0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(flow->SetFrameRecords(first.data.data(), uint32_t(first.data.size())));
    ASSERT_TRUE(flow->SetFrameRecords(first.data.data(), uint32_t(first.data.size())));
    std::vector<uint8_t> quads(8 * FLOW_QUAD_BYTES);
    Matrix4 camera;
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 5u) << "born 5 with 8 slots alive";
    auto vertex = [&](uint32_t quad, uint32_t v, uint32_t offset) {
        return quads.data() + quad * FLOW_QUAD_BYTES + v * FLOW_VERTEX_BYTES + offset;
    };
    auto grey = [&](uint32_t v) { return int(*vertex(0, v, 12)); };
    // Corners (-1,-1), (-1,+1), (+1,+1), (+1,-1): vertices 0, 1, 2, 4.
    EXPECT_EQ(grey(0), 0);
    EXPECT_EQ(grey(1), 76);
    EXPECT_EQ(grey(2), 204);
    EXPECT_EQ(grey(4), 76);
    float x0, x2;
    std::memcpy(&x0, vertex(1, 0, 0), 4);
    std::memcpy(&x2, vertex(1, 2, 0), 4);
    EXPECT_NEAR(x2 - x0, 1.0f, 1e-5) << "scale 100 draws a quad one unit wide";
    // A particle new in the current frame waits for the next.
    const Bytes second = Frame({0, 9});
    ASSERT_TRUE(flow->SetFrameRecords(second.data.data(), uint32_t(second.data.size())));
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 1u);
    EXPECT_EQ(flow->refusedRecords, 1u) << "slot 9 is past maxparticle";
    const Bytes none = Frame({});
    ASSERT_TRUE(flow->SetFrameRecords(none.data.data(), uint32_t(none.data.size())));
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 0u);
    // Records that do not fit their bytes are not read.
    // Without a visibility track (a block may resize the list) nothing is drawn.
    ASSERT_TRUE(flow->SetFrameRecords(first.data.data(), uint32_t(first.data.size())));
    ASSERT_TRUE(flow->SetFrameRecords(first.data.data(), uint32_t(first.data.size())));
    flow->ResizeTracks(3);
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 5u);
    EXPECT_EQ(flow->GetTrack(2), nullptr);
    flow->ResizeTracks(0);
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 0u);
    Bytes cut = Frame({0, 1});
    cut.data.resize(cut.data.size() - 1);
    EXPECT_FALSE(flow->SetFrameRecords(cut.data.data(), uint32_t(cut.data.size())));
}

TEST_F(Flow, ModelEntryFramesPlayAndLoop)
{
    std::vector<std::vector<std::pair<int32_t, float>>> frames;
    for (int f = 0; f < 10; ++f)
        frames.push_back({{0, float(f)}, {1, float(f)}});
    const std::string model = Model(frames, 2);
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObjectByType(id, int32_t(PARTICLES_FLOW_KIND), nullptr, nullptr));
    ZPParticlesFlow* flow = ZPParticlesFlow::FromUid(id);
    ASSERT_TRUE(flow->LoadResource(model.c_str(), 0)) << log.Text();
    EXPECT_EQ(flow->frameCount, 10u);
    EXPECT_FALSE(flow->LoadResource(model.c_str(), 1));
    EXPECT_TRUE(log.Contains("ERROR: zp_go_particles_flow"));
    EXPECT_EQ(flow->entry, nullptr);
    ASSERT_TRUE(flow->LoadResource(model.c_str(), 0));
    std::vector<uint8_t> quads(16 * FLOW_QUAD_BYTES);
    Matrix4 camera;
    for (int k = 0; k < 3; ++k)
        flow->Step(0.1f);
    EXPECT_EQ(flow->currentFrame, 3u);
    EXPECT_EQ(flow->BuildQuads(quads.data(), camera), 2u);
    EXPECT_FLOAT_EQ(flow->currentRecords[0].position.x, 3.0f);
    for (int k = 0; k < 7; ++k)
        flow->Step(0.1f);
    EXPECT_EQ(flow->currentFrame, 0u) << "past frame 9 the flow starts again";
    EXPECT_LT(flow->currentFrame, flow->previousFrame) << "and draws nothing until the next advance";
}

namespace movie_test {

// The sample fly-by's header and objects (flag, light, camera track), then
// the given frames in place of its own.
Bytes FlybyWith(const Bytes& frames)
{
    std::ifstream in(SourceDir() + "/data/Resources/FX/Movies/flag_flyby.movie", std::ios::binary);
    Bytes b;
    b.data.assign(std::istreambuf_iterator<char>(in), {});
    const uint8_t end[8] = {12, 0, 0, 0, 0, 0, 0, 0};
    const auto at = std::search(b.data.begin(), b.data.end(), std::begin(end), std::end(end));
    b.data.erase(at + 8, b.data.end());
    b.data.insert(b.data.end(), frames.data.begin(), frames.data.end());
    return b;
}

} // namespace movie_test

TEST_F(Movie, FrameCommandsOfEveryCode)
{
    struct Case
    {
        const char* name;
        bool alphaTrack;
        Bytes frames;
        float meshAlpha;
        Vector3 nextScale;
    };
    auto frame = [](auto fill) {
        Bytes b;
        fill(b);
        return b;
    };
    const Case cases[] = {
        {"30 hands the mesh its transparency", false,
         frame([](Bytes& b) { b.Command(0, 30, 4).F32(0.25f).EndFrame(); }), 0.75f, Vector3(1, 1, 1)},
        {"30 is passed on as 0 while the alpha track is on", true,
         frame([](Bytes& b) { b.Command(0, 30, 4).F32(0.25f).EndFrame(); }), 1.0f, Vector3(1, 1, 1)},
        {"34 keys the scale", false,
         frame([](Bytes& b) {
             b.Command(0, 34, 40).F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).F32(2).F32(3).F32(4).EndFrame();
         }),
         1.0f, Vector3(2, 3, 4)},
        {"0 does nothing, its length ignored", false,
         frame([](Bytes& b) { b.Command(0, 0, 999).Command(0, 30, 4).F32(0.5f).EndFrame(); }), 0.5f, Vector3(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        ZPGoMovie* movie = Read(movie_test::FlybyWith(c.frames));
        ASSERT_NE(movie, nullptr) << c.name;
        movie->frameCount = 100;
        movie->playFlags = 0;
        movie->EnableAlphaTrack(c.alphaTrack);
        movie->GetObject(0)->SetAlpha(1.0f, true);
        Restart(*movie, 0.05f);
        movie->Step(0.05f);
        EXPECT_NEAR(movie->GetObject(0)->GetAlpha(), c.meshAlpha, 1e-5) << c.name;
        EXPECT_FLOAT_EQ(movie->GetState(0).nextScale.y, c.nextScale.y) << c.name;
        EXPECT_FLOAT_EQ(movie->GetState(0).nextScale.z, c.nextScale.z) << c.name;
    }
}

TEST_F(Movie, APoseTakesTwentyEightBytesPerBoneOfItsSkeleton)
{
    Bytes pose;
    pose.U32(2).F32(10.0f);
    for (const char* bone : {"root", "tip"})
        pose.Text(bone).Text(std::string(bone) == "root" ? "" : "root");
    Bytes b = MovieOf(2, "10");
    b.U32(MOVIE_CHUNK_SKELETON).U32(uint32_t(pose.data.size()));
    b.data.insert(b.data.end(), pose.data.begin(), pose.data.end());
    b.Light(1, 1, 1).End();
    b.Command(-1, MOVIE_COMMAND_POSE, 0);
    for (int bone = 0; bone < 2; ++bone)
        b.F32(0).F32(0).F32(0).F32(1).F32(float(bone)).F32(0).F32(0);
    b.Key(0, Vector3(5, 6, 7)).EndFrame().EndFrame();
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(ZPIGObject::FromUid(movie->skeleton), nullptr);
    EXPECT_EQ(movie->objects.GetCount(), 1u) << "the skeleton takes no index";
    Restart(*movie, 0.1f);
    EXPECT_FLOAT_EQ(movie->GetState(0).nextPosition.z, 7.0f) << "the key after the pose was read in its place";
}

TEST_F(Movie, PlayRestartsOnlyAPausedMovie)
{
    Bytes b = MovieOf(50, "10");
    b.Light(1, 1, 1).End();
    for (int f = 0; f < 50; ++f)
        b.Key(0, Vector3(float(f), 0, 0)).EndFrame();
    ZPGoMovie* movie = Read(b);
    ASSERT_NE(movie, nullptr);
    Restart(*movie, 0.1f);
    for (int k = 0; k < 5; ++k)
        movie->Step(0.1f);
    const uint32_t at = movie->frameIndex;
    movie->Play();
    EXPECT_EQ(movie->frameIndex, at);
    movie->Stop();
    EXPECT_NE(movie->GetObject(0)->dwflags & (1u << 24), 0u) << "Stop hides the objects at once";
    movie->Step(1.0f);
    EXPECT_EQ(movie->frameIndex, at) << "a paused movie does not advance";
    movie->Play();
    EXPECT_LT(movie->frameIndex, at);
    EXPECT_EQ(movie->GetObject(0)->dwflags & (1u << 24), 0u);
}

TEST_F(Movie, MeshPairsAreWrittenOnlyWhileTheyDifferFromThePart)
{
    ZPGoMovie* movie = Read(movie_test::FlybyWith(Bytes()));
    ASSERT_NE(movie, nullptr);
    auto written = [&] {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(movie->WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    };
    EXPECT_EQ(written().find("objectparam"), std::string::npos) << written();
    movie->GetObject(0)->attributes.SetString("tech", "default");
    EXPECT_NE(written().find("\tobjectparam 0 mesh tech=default;"), std::string::npos) << written();
    movie->GetObject(0)->transparencyBits |= TRANSPARENCY_FINAL;
    EXPECT_NE(written().find("tech=default,transparent_final=1;"), std::string::npos) << written();
    movie->GetObject(0)->attributes.SetString("tech", "model");
    movie->GetObject(0)->transparencyBits = 0;
    EXPECT_EQ(written().find("objectparam"), std::string::npos) << written();
    EXPECT_NE(written().find("\tfilemovie \"fx\\test.movie\""), std::string::npos);
}

TEST_F(Movie, TheServiceMovieOperationsReachTheMovie)
{
    const ZPUID none;
    EXPECT_FALSE(geometry->MovieCommand(none, 1));
    EXPECT_EQ(geometry->CreateMovie("resources\\no such.movie", none), nullptr);
    auto* movie = static_cast<ZPGoMovie*>(geometry->CreateMovie("Resources\\FX\\Movies\\flag_flyby.movie", none));
    ASSERT_NE(movie, nullptr) << log.Text();
    EXPECT_EQ(movie->uid.kind, 68u);
    EXPECT_EQ(movie->objects.GetCount(), 3u);
    Matrix4 placed;
    placed.SetRow(3, Vector3(1, 2, 3));
    EXPECT_TRUE(geometry->SetMovieMatrix(movie->uid, placed));
    EXPECT_FLOAT_EQ(movie->worldMatrix.GetRow(3).z, 3.0f);
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.1f;
    EXPECT_TRUE(geometry->MovieCommand(movie->uid, 1));
    const uint64_t read = movie->framesRead;
    EXPECT_GT(read, 0u);
    geometry->ProcessMovieObjects();
    EXPECT_GT(movie->framesRead, read);
    delete movie;
    EXPECT_EQ(geometry->movies.movies.GetCount(), 0u);
}

namespace movie_test {

class MovieBlock : public Movie
{
protected:
    void SetUp() override
    {
        Movie::SetUp();
        ASSERT_TRUE(scene.Start());
    }
    void TearDown() override
    {
        scene.Shutdown();
        Movie::TearDown();
    }
    ZP_SCENE scene;
};

} // namespace movie_test

using movie_test::MovieBlock;

TEST_F(MovieBlock, BlockReadsTheFlowTracksAndWritesThemBack)
{
    const std::string text = "goclass \"ZPGoMovie\" \"burst\" \n{\n\tfilemovie \"Resources\\FX\\Movies\\spark_burst.movie\"\n"
                             "\tlooktocamera 0\nobjectparam 0 particles_flow\nparticle_tracknum 2\n"
                             "particle_track 0 \"Visibility\" 3\n1.000000\n0.500000\n0.000000\nparticle_end\n"
                             "\tenablealphatrack;\n}\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"));
    ZPUID id;
    scene.FindObject(id, "burst", ZPUID());
    ZPGoMovie* movie = ZPGoMovie::FromUid(id);
    ASSERT_NE(movie, nullptr) << log.Text();
    EXPECT_TRUE(movie->IsAlphaTrackEnabled());
    ASSERT_EQ(movie->objects.GetCount(), 1u);
    auto* flow = ZPParticlesFlow::FromUid(movie->objects[0]);
    ASSERT_NE(flow, nullptr);
    ASSERT_EQ(flow->GetTrackCount(), 2u);
    ASSERT_NE(flow->GetTrack(0), nullptr);
    ASSERT_EQ(flow->GetTrack(0)->keys.GetCount(), 3u);
    EXPECT_FLOAT_EQ(flow->GetTrack(0)->keys[1].value, 0.5f);
    EXPECT_EQ(flow->GetTrack(1), nullptr);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(movie->WriteToScript(buffer, length, nullptr));
    const std::string written(buffer, length);
    MemFree(buffer);
    EXPECT_NE(written.find("objectparam 0 particles_flow\nparticle_tracknum 2\nparticle_track 0 \"Visibility\" 3\n"
                           "1.000000\n0.500000\n0.000000\nparticle_track 1 \"(null)\" 0\nparticle_end\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("\tenablealphatrack;\r\n"), std::string::npos) << written;
}
