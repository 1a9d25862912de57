// Compiled programs kept between runs: keys, records that serve only while
// their includes are unchanged, damaged and unwritable records, and the shader
// library's compiles through the cache.

#include "graphics/shader_test_support.h"

#include "graphics/zp_shader_cache.h"
#include "kernel/zp_digest.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace graphics_test;

namespace {

const char kPixelSource[] = "float4 vGrayscaleFactors;\n"
                            "float4 ps_main(float4 c : COLOR0) : COLOR { return c * vGrayscaleFactors; }\n";

const char kThreeConstantPixel[] = R"(float4 vColor;
float4 vOffsets;
float4 vGrayscaleFactors;
float4 ps_main(float4 c : COLOR0) : COLOR { return c * vColor + vOffsets + vGrayscaleFactors; }
)";

// An include handler over a table of names and texts.
class TableInclude final : public ID3DXInclude
{
public:
    std::map<std::string, std::string> files;

    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override
    {
        auto found = files.find(name ? name : "");
        if (found == files.end())
            return E_FAIL;
        *data = found->second.data();
        *bytes = UINT(found->second.size());
        return S_OK;
    }
    HRESULT Close(const void*) override { return S_OK; }
};

std::vector<uint8_t> CompiledProgram(const char* source)
{
    ID3DXBuffer* code = nullptr;
    HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, "ps_main", "ps_2_0", 0, &code,
                                   nullptr, nullptr);
    std::vector<uint8_t> bytes;
    if (SUCCEEDED(hr) && code)
    {
        const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(p, p + code->GetBufferSize());
    }
    if (code)
        code->Release();
    return bytes;
}

std::string ReadBytes(const std::string& path)
{
    return ReadWholeFile(path);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

class ShaderCacheRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        code = CompiledProgram(kPixelSource);
        ASSERT_FALSE(code.empty());
        cache.MakeKey(ShaderCompileInput{kPixelSource, nullptr, "ps_main", "ps_2_0", 0}, key);
        include.files["common.fx"] = "float4 vShared;\n";
    }

    // The uses a compile would record that opened common.fx and looked for
    // absent.fx in vain.
    std::vector<ShaderIncludeUse> RecordedUses()
    {
        ShaderIncludeRecorder recorder(&include);
        const void* data = nullptr;
        UINT bytes = 0;
        EXPECT_EQ(recorder.Open(D3DXINC_LOCAL, "common.fx", nullptr, &data, &bytes), S_OK);
        recorder.Close(data);
        EXPECT_NE(recorder.Open(D3DXINC_SYSTEM, "absent.fx", nullptr, &data, &bytes), S_OK);
        return recorder.Uses();
    }

    TempDir dir;
    ShaderCompileCache cache{dir.File("cache"), "compiler A"};
    TableInclude include;
    unsigned char key[SHADER_CACHE_KEY_SIZE] = {};
    std::vector<uint8_t> code;
};

} // namespace

TEST_F(ShaderCacheRecords, KeyFollowsEveryInputOfTheCompile)
{
    const D3DXMACRO defineA[] = {{"A", "1"}, {nullptr, nullptr}};
    const D3DXMACRO defineA2[] = {{"A", "2"}, {nullptr, nullptr}};
    const D3DXMACRO defineAB[] = {{"AB", "C"}, {nullptr, nullptr}};
    const D3DXMACRO defineABC[] = {{"A", "BC"}, {nullptr, nullptr}};
    const ShaderCompileInput base{"text", defineA, "ps_main", "ps_2_0", 0};
    unsigned char baseKey[SHADER_CACHE_KEY_SIZE];
    cache.MakeKey(base, baseKey);
    unsigned char again[SHADER_CACHE_KEY_SIZE];
    cache.MakeKey(ShaderCompileInput{std::string("text").c_str(), defineA, "ps_main", "ps_2_0", 0}, again);
    EXPECT_EQ(std::memcmp(baseKey, again, sizeof again), 0);

    struct Case
    {
        const char* what;
        ShaderCompileInput input;
    };
    const Case cases[] = {
        {"text", {"text ", defineA, "ps_main", "ps_2_0", 0}},
        {"macro value", {"text", defineA2, "ps_main", "ps_2_0", 0}},
        {"no macros", {"text", nullptr, "ps_main", "ps_2_0", 0}},
        {"entry", {"text", defineA, "main", "ps_2_0", 0}},
        {"profile", {"text", defineA, "ps_main", "ps_3_0", 0}},
        {"flags", {"text", defineA, "ps_main", "ps_2_0", 1}},
    };
    for (const Case& c : cases)
    {
        unsigned char other[SHADER_CACHE_KEY_SIZE];
        cache.MakeKey(c.input, other);
        EXPECT_NE(std::memcmp(baseKey, other, sizeof other), 0) << c.what;
    }
    // Name and value do not run together.
    unsigned char ab[SHADER_CACHE_KEY_SIZE];
    unsigned char abc[SHADER_CACHE_KEY_SIZE];
    cache.MakeKey(ShaderCompileInput{"text", defineAB, "ps_main", "ps_2_0", 0}, ab);
    cache.MakeKey(ShaderCompileInput{"text", defineABC, "ps_main", "ps_2_0", 0}, abc);
    EXPECT_NE(std::memcmp(ab, abc, sizeof ab), 0);
    // Another compiler: another key.
    ShaderCompileCache otherCompiler(dir.File("cache"), "compiler B");
    unsigned char otherKey[SHADER_CACHE_KEY_SIZE];
    otherCompiler.MakeKey(base, otherKey);
    EXPECT_NE(std::memcmp(baseKey, otherKey, sizeof otherKey), 0);
}

TEST_F(ShaderCacheRecords, RecordServesOnlyWhileItsIncludesGiveTheSameBytes)
{
    struct Case
    {
        const char* what;
        std::function<void(TableInclude&)> change;
        bool serves;
    };
    const Case cases[] = {
        {"unchanged", [](TableInclude&) {}, true},
        {"include changed", [](TableInclude& t) { t.files["common.fx"] = "float4 vOther;\n"; }, false},
        {"include gone", [](TableInclude& t) { t.files.erase("common.fx"); }, false},
        {"absent include appeared", [](TableInclude& t) { t.files["absent.fx"] = ""; }, false},
        {"unrelated file added", [](TableInclude& t) { t.files["other.fx"] = "x"; }, true},
    };
    std::vector<ShaderIncludeUse> uses = RecordedUses();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_TRUE(uses[0].found);
    EXPECT_FALSE(uses[1].found);
    EXPECT_EQ(uses[1].type, D3DXINC_SYSTEM);
    ASSERT_TRUE(cache.Store(key, uses, code.data(), code.size()));
    for (const Case& c : cases)
    {
        TableInclude now = include;
        c.change(now);
        LogCapture log;
        std::vector<uint8_t> found;
        EXPECT_EQ(cache.Find(key, &now, found), c.serves) << c.what;
        EXPECT_EQ(found == code, c.serves) << c.what;
        // A record left behind by a change is no fault.
        EXPECT_FALSE(log.HasErrorOrWarning()) << c.what << ": " << log.Text();
    }
    // A key with no record: nothing found, nothing logged.
    unsigned char absent[SHADER_CACHE_KEY_SIZE] = {};
    LogCapture log;
    std::vector<uint8_t> found;
    EXPECT_FALSE(cache.Find(absent, &include, found));
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST_F(ShaderCacheRecords, DamagedRecordIsLoggedAndTheNextStoreReplacesIt)
{
    ASSERT_TRUE(cache.Store(key, RecordedUses(), code.data(), code.size()));
    const std::string path = cache.RecordPath(key);
    const std::string good = ReadBytes(path);
    ASSERT_FALSE(good.empty());
    // A record with a correct check whose program is no program record.
    std::string notAProgram;
    {
        std::vector<uint8_t> junk(code.size(), 0x5A);
        ASSERT_TRUE(cache.Store(key, {}, junk.data(), junk.size()));
        notAProgram = ReadBytes(path);
    }
    // A whole record of another compiler under this key's name.
    std::string otherCompiler;
    {
        ShaderCompileCache other(dir.File("cache"), "compiler B");
        ASSERT_TRUE(other.Store(key, {}, code.data(), code.size()));
        otherCompiler = ReadBytes(path);
    }
    auto flip = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one byte more", good + "x"},
        {"magic", flip(0)},
        {"include count", flip(4 + 4 + 4 + 10 + SHADER_CACHE_KEY_SIZE)},
        {"program byte", flip(good.size() - SHA256_DIGEST_SIZE - 5)},
        {"check", flip(good.size() - 1)},
        {"not a program record", notAProgram},
        {"another compiler's record", otherCompiler},
        {"text", "program digests 1\n"},
    };
    for (const Case& c : cases)
    {
        WriteBytes(path, c.bytes);
        {
            LogCapture log;
            std::vector<uint8_t> found;
            EXPECT_FALSE(cache.Find(key, &include, found)) << c.what;
            EXPECT_TRUE(found.empty()) << c.what;
            EXPECT_EQ(log.Count("Shader cache: the record"), 1u) << c.what << ": " << log.Text();
            EXPECT_EQ(log.Count("is damaged; compiled anew"), 1u) << c.what << ": " << log.Text();
        }
        ASSERT_TRUE(cache.Store(key, RecordedUses(), code.data(), code.size())) << c.what;
        std::vector<uint8_t> found;
        EXPECT_TRUE(cache.Find(key, &include, found)) << c.what;
        EXPECT_EQ(found, code) << c.what;
    }
}

TEST_F(ShaderCacheRecords, RecordThatCannotBeWrittenIsLogged)
{
    // The cache folder's name is taken by a file.
    TempDir other;
    const std::string blocked = other.Write("cache", "a file");
    ShaderCompileCache cacheInFile(blocked, "compiler A");
    LogCapture log;
    EXPECT_FALSE(cacheInFile.Store(key, {}, code.data(), code.size()));
    EXPECT_EQ(log.Count("Shader cache: the record"), 1u) << log.Text();
    EXPECT_EQ(log.Count("cannot be written"), 1u) << log.Text();
    EXPECT_EQ(ReadBytes(blocked), "a file");
}

namespace {

// The process's cache for one test, none after it.
class ScopedShaderCache
{
public:
    explicit ScopedShaderCache(const std::string& folder) { SetShaderCompileCache(folder.c_str(), "test program"); }
    ~ScopedShaderCache() { SetShaderCompileCache(nullptr, nullptr); }
    ScopedShaderCache(const ScopedShaderCache&) = delete;
    ScopedShaderCache& operator=(const ScopedShaderCache&) = delete;
};

} // namespace

TEST_F(ShaderService, CompileIsKeptAndTheKeptProgramServesTheNextCompile)
{
    TempDir dir;
    ScopedShaderCache scoped(dir.File("shader_cache"));
    const ShaderCompileCache* cache = GetShaderCompileCache();
    ASSERT_NE(cache, nullptr);
    unsigned char key[SHADER_CACHE_KEY_SIZE];
    const D3DXMACRO none[] = {{nullptr, nullptr}};
    cache->MakeKey(ShaderCompileInput{kThreeConstantPixel, none, "ps_main", "ps_2_0", 0}, key);

    ShaderProgram* first = Compile(kThreeConstantPixel, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetConstantUses().size(), 3u);
    first->Release();
    const std::string path = cache->RecordPath(key);
    ASSERT_FALSE(ReadBytes(path).empty()) << "no record at " << path;

    // The kept program serves as it is kept: put another one in its place.
    std::vector<uint8_t> other = CompiledProgram(kPixelSource);
    ASSERT_TRUE(cache->Store(key, {}, other.data(), other.size()));
    ShaderProgram* kept = Compile(kThreeConstantPixel, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetConstantUses().size(), 1u);
    kept->Release();

    // A damaged record: one log line, a new compile, a good record again.
    WriteBytes(path, "damaged");
    LogCapture log;
    ShaderProgram* again = Compile(kThreeConstantPixel, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetConstantUses().size(), 3u);
    again->Release();
    EXPECT_EQ(log.Count("is damaged; compiled anew"), 1u) << log.Text();
    std::vector<uint8_t> found;
    EXPECT_TRUE(cache->Find(key, nullptr, found));
}

TEST_F(ShaderService, FailedCompileKeepsNothing)
{
    TempDir dir;
    ScopedShaderCache scoped(dir.File("shader_cache"));
    QuietLog quiet;
    EXPECT_EQ(Compile("float4 ps_main() : COLOR { return undefinedName; }\n", false), nullptr);
    std::string out;
    EXPECT_EQ(RunCommand("ls -A '" + dir.File("shader_cache") + "' 2>/dev/null | wc -l", &out), 0);
    EXPECT_EQ(out, "0\n");
}
