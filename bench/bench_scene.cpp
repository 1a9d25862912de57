// The scene at 10,000 objects: a scene text read into the tree (beside a
// plain reader of the same text), the tree written back, and a search by name
// that walks the whole tree.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;

// 100 groups of 99 groups each below the root: 10,000 objects.
std::string LargeSceneText()
{
    std::string text = "group \"Scene Root\" \r\n{\r\n\tdwflags 1\r\n";
    for (int g = 0; g < kGroups; ++g)
    {
        text += "\tchild group \"group " + std::to_string(g) + "\" \r\n{\r\n\tcoords " + std::to_string(g) +
                ",0,0,0,0,0\r\n\tdwflags 1\r\n\tattr \"index\" \"" + std::to_string(g) + "\"\r\n";
        for (int c = 0; c < kPerGroup; ++c)
            text += "\tchild group \"item " + std::to_string(g) + "." + std::to_string(c) +
                    "\" \r\n{\r\n\tcoords 0,1,0,0,0,0\r\n\tdwflags 1\r\n}\r\n";
        text += "}\r\n";
    }
    return text + "}\r\n";
}

struct SceneWorld
{
    SceneWorld()
    {
        // Unknown lines and the load's notes stay out of the timing.
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        scene.Start();
    }
    ~SceneWorld()
    {
        LogSetSink(nullptr, nullptr);
        scene.Shutdown();
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }
    bool Load(const std::string& text)
    {
        return scene.LoadSceneText(text.c_str(), int32_t(text.size()), "large.scene");
    }
    // What the frame after a load does first: without frames the scene's
    // changed list would only grow from load to load.
    static void FlushSceneLists(benchmark::State& state)
    {
        state.PauseTiming();
        ZPRenderable::FlushSceneLists();
        state.ResumeTiming();
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
};

void SceneLoad10000(benchmark::State& state)
{
    const std::string text = LargeSceneText();
    SceneWorld world;
    for (auto _ : state)
    {
        if (!world.Load(text))
            state.SkipWithError("the scene did not load");
        SceneWorld::FlushSceneLists(state);
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

// The same scene in its binary form, tokenised as the converter does.
std::string LargeSceneBinary(SceneWorld& world)
{
    const std::string text = LargeSceneText();
    ZP_PARSER& parser = world.scene.GetParser();
    parser.SetBinaryMode(false);
    parser.SetLineMode(false);
    parser.SetText(text.c_str(), int32_t(text.size()));
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    ConvertTokensToBinary(parser, out);
    parser.SetText("", 0);
    parser.SetLineMode(true);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Against SceneLoad10000/engine: the text scanning the binary form skips.
void SceneLoadBinary10000(benchmark::State& state)
{
    SceneWorld world;
    const std::string binary = LargeSceneBinary(world);
    for (auto _ : state)
    {
        if (!world.Load(binary))
            state.SkipWithError("the scene did not load");
        SceneWorld::FlushSceneLists(state);
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

void SceneSave10000(benchmark::State& state)
{
    SceneWorld world;
    if (!world.Load(LargeSceneText()))
        state.SkipWithError("the scene did not load");
    for (auto _ : state)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        world.scene.WriteSceneBlock(buffer, length, nullptr);
        benchmark::DoNotOptimize(length);
        MemFree(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

void SceneFindObject10000(benchmark::State& state)
{
    SceneWorld world;
    if (!world.Load(LargeSceneText()))
        state.SkipWithError("the scene did not load");
    ZPUID found;
    for (auto _ : state)
    {
        // The last object in pre-order: the whole tree is walked.
        world.scene.FindObject(found, "item 99.98", nullptr);
        benchmark::DoNotOptimize(found);
    }
}

// A plain reader of the same text, beside the engine's load: words, quoted
// texts, numbers and braces scanned by hand into a tree of plain records
// (name, coordinates, flags, attributes, children), the tree before it
// emptied first, as the engine clears the scene before it.
class PlainSceneReader
{
public:
    struct Object
    {
        std::string name;
        float coords[6] = {};
        int32_t flags = 0;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<uint32_t> children;
    };

    bool Read(const std::string& text)
    {
        objects.clear();
        m_at = text.c_str();
        m_end = m_at + text.size();
        if (Next() != Token::Word || m_word != "group")
            return false;
        ReadObject();
        return !objects.empty();
    }

    std::vector<Object> objects;

private:
    enum class Token
    {
        End,
        Word,
        Text,
        Number,
        Open,
        Close,
        Other,
    };

    Token Next()
    {
        while (m_at < m_end && (std::isspace(static_cast<unsigned char>(*m_at)) || *m_at == ','))
            ++m_at;
        if (m_at >= m_end)
            return Token::End;
        const char c = *m_at;
        if (c == '{' || c == '}')
        {
            ++m_at;
            return c == '{' ? Token::Open : Token::Close;
        }
        if (c == '"')
        {
            const char* close = static_cast<const char*>(std::memchr(m_at + 1, '"', size_t(m_end - m_at - 1)));
            if (!close)
                return Token::End;
            m_word.assign(m_at + 1, close);
            m_at = close + 1;
            return Token::Text;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.')
        {
            char* after = nullptr;
            m_number = std::strtod(m_at, &after);
            m_at = after > m_at ? after : m_at + 1;
            return Token::Number;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            const char* start = m_at;
            while (m_at < m_end && (std::isalnum(static_cast<unsigned char>(*m_at)) || *m_at == '_'))
                ++m_at;
            m_word.assign(start, m_at);
            return Token::Word;
        }
        ++m_at;
        return Token::Other;
    }

    // After the object's keyword: its name and block.
    uint32_t ReadObject()
    {
        const uint32_t index = uint32_t(objects.size());
        objects.emplace_back();
        if (Next() == Token::Text)
            objects[index].name = m_word;
        if (Next() != Token::Open)
            return index;
        for (Token token = Next(); token != Token::End && token != Token::Close; token = Next())
        {
            if (token != Token::Word)
                continue;
            if (m_word == "coords")
            {
                for (float& value : objects[index].coords)
                    value = Next() == Token::Number ? float(m_number) : 0.0f;
            }
            else if (m_word == "dwflags")
                objects[index].flags = Next() == Token::Number ? int32_t(m_number) : 0;
            else if (m_word == "attr")
            {
                std::string name = Next() == Token::Text ? m_word : std::string();
                std::string value = Next() == Token::Text ? m_word : std::string();
                objects[index].attributes.emplace_back(std::move(name), std::move(value));
            }
            else if (m_word == "child" && Next() == Token::Word)
            {
                const uint32_t child = ReadObject();
                objects[index].children.push_back(child);
            }
        }
        return index;
    }

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::string m_word;
    double m_number = 0.0;
};

// The plain twin of SceneLoad10000/engine (the engine's load, which clears the
// scene before it): the same text into the plain reader's tree.
void SceneLoadPlain(benchmark::State& state)
{
    const std::string text = LargeSceneText();
    PlainSceneReader reader;
    for (auto _ : state)
    {
        if (!reader.Read(text) || reader.objects.size() != size_t(kGroups * (kPerGroup + 1) + 1))
            state.SkipWithError("the plain reader did not read the scene");
        benchmark::DoNotOptimize(reader.objects.data());
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}

} // namespace

BENCHMARK(SceneLoad10000)->Name("SceneLoad10000/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadPlain)->Name("SceneLoad10000/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoadBinary10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneSave10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneFindObject10000)->Unit(benchmark::kMicrosecond);
