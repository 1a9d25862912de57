// The compiled-shader cache: sources by name and exact text, the helper and
// constant-list checks, the file's layout, damaged and foreign files, saves
// that fail, the switch, and a service that finds what another one compiled.

#include "graphics/shader_test_support.h"

#include "base/binary_io.h"
#include "graphics/zp_shader_cache.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace graphics_test;

namespace {

// The helper header's name as the cache stores it, with backslashes. It is the first source in a
// saved file, so its 36 characters and zero byte also fix where the first text length lies.
const char kMeshHelpers[] = "System\\Shaders\\mesh_shader_helpers.h";

// Reads in binary mode so no byte is translated. A missing or unreadable file gives an empty
// string, the same as an empty file, so a comparison with earlier content means little if that
// content was empty.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Appends four bytes, low byte first, the form of the counts and lengths in the cache file: 13
// becomes 0d 00 00 00.
void PutU32(std::string& out, uint32_t value)
{
    unsigned char bytes[4];
    StoreU32LE(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// A program folder with both helper headers, served by its own file service.
class CacheFolder : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so the headers land in the folder the
    // file service points at. They have to exist before a test makes its first cache, because the
    // cache reads and compares them when it starts.
    CacheFolder()
    {
        dir.Write("System/Shaders/mesh_shader_helpers.h", "float4 mesh;\n");
        dir.Write("System/Shaders/shadow_shader_helpers.h", "float4 shadow;\n");
    }
    std::string CachePath() const { return dir.File("shaders.cache"); }
    std::vector<uint8_t> Bytes(const std::string& text) const { return std::vector<uint8_t>(text.begin(), text.end()); }
    // Asking for an id also registers the source: a new text under a known name replaces the old
    // one and drops its entries. The length is passed explicitly, so zero bytes in the text count.
    int32_t Id(ZP_SHADER_CACHE& cache, const char* name, const std::string& text)
    {
        return cache.GetSourceId(name, text.data(), text.size());
    }
    // An entry is keyed by source id, kind and the exact defines string. Nothing is returned, so a
    // refused store shows only when a later lookup finds no entry.
    void Put(ZP_SHADER_CACHE& cache, int32_t id, uint32_t kind, const char* defines, const std::string& bytes)
    {
        cache.Store(id, kind, defines, bytes.data(), bytes.size());
    }
    static std::string Found(const ZP_SHADER_CACHE& cache, int32_t id, uint32_t kind, const char* defines)
    {
        const std::vector<uint8_t>* bytes = cache.Find(id, kind, defines);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }

    // The order of these three matters: the service takes the folder's path and the global then
    // points at the service. They end in reverse, so the global override goes before the service,
    // and the service before the folder is removed.
    TempDir dir;
    ZP_IO_SERVICE files{dir.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
};

} // namespace

// Follows one source through a change of its text. The entries of the old text must vanish both in
// memory and in the saved file, while those of the new text survive a restart.
TEST_F(CacheFolder, SourcesAreKnownByNameWithoutCaseAndByTheirExactText)
{
    ZP_SHADER_CACHE cache(CachePath(), true);
    int32_t a = Id(cache, "System\\Shaders\\model.fx", "text A");
    EXPECT_GE(a, 0);
    EXPECT_EQ(Id(cache, "system\\shaders\\MODEL.FX", "text A"), a) << "names differing in case are one source";
    Put(cache, a, SHADER_CACHE_VERTEX, "SKIN", "vertex code");
    Put(cache, a, SHADER_CACHE_PIXEL, "SKIN", "pixel code");
    // A third entry for the same source. It differs from the first only in its defines, so the
    // lookups below would return the wrong bytes if one of the three parts were left out of the
    // key.
    Put(cache, a, SHADER_CACHE_VERTEX, "SKIN,FOG", "other code");
    EXPECT_EQ(Found(cache, a, SHADER_CACHE_VERTEX, "SKIN"), "vertex code");
    EXPECT_EQ(Found(cache, a, SHADER_CACHE_PIXEL, "SKIN"), "pixel code");
    EXPECT_EQ(Found(cache, a, SHADER_CACHE_VERTEX, "skin"), "<none>") << "defines compare byte for byte";
    // One byte more: a new id, and the old one's entries are gone.
    int32_t b = Id(cache, "System\\Shaders\\model.fx", "text AB");
    // The changed text gets a higher id instead of taking over the old one. Code that still holds
    // the old id therefore cannot reach the new text's entries.
    EXPECT_GT(b, a);
    EXPECT_EQ(Found(cache, a, SHADER_CACHE_VERTEX, "SKIN"), "<none>");
    EXPECT_EQ(Found(cache, b, SHADER_CACHE_VERTEX, "SKIN"), "<none>");
    // A store under the replaced id must not be redirected to the new id either, or code compiled
    // from the old text would be served for the new one.
    Put(cache, a, SHADER_CACHE_VERTEX, "SKIN", "stale");
    EXPECT_EQ(Found(cache, a, SHADER_CACHE_VERTEX, "SKIN"), "<none>") << "a replaced id takes nothing";
    Put(cache, b, SHADER_CACHE_VERTEX, "SKIN", "new code");
    // Ids out of range are refused.
    for (int32_t id : {-1, int32_t(cache.GetSlotCount()), 1 << 30})
    {
        // The ids are -1, which a lookup returns when it has no source, the slot count, which is
        // the first id past the end, and one far beyond it. Both calls have to reject them before
        // indexing.
        Put(cache, id, SHADER_CACHE_VERTEX, "", "x");
        EXPECT_EQ(Found(cache, id, SHADER_CACHE_VERTEX, ""), "<none>") << id;
    }
    // Saved by hand because this cache is still alive when the file is read below. Other tests let
    // the end of a scope write it.
    ASSERT_TRUE(cache.Save());

    // The old text's entries are not written: the file holds the helpers,
    // the constant list and one source with its one entry.
    ShaderCacheFile file;
    std::string reason;
    ASSERT_TRUE(ReadShaderCacheFileAt(CachePath().c_str(), file, &reason)) << reason;
    // The four are two helper headers, the constant list and model.fx. No program name is set
    // here, so no "##program##" source is added, and the replaced text leaves no empty place
    // behind.
    ASSERT_EQ(file.sources.size(), 4u);
    EXPECT_EQ(file.sources[0].name, kMeshHelpers);
    EXPECT_EQ(file.sources[2].name, "##consts dump##");
    std::vector<uint8_t> names = DumpConstantNames();
    EXPECT_EQ(file.sources[2].text, names);
    EXPECT_EQ(file.sources[3].name, "System\\Shaders\\model.fx");
    EXPECT_EQ(file.sources[3].text, Bytes("text AB"));
    ASSERT_EQ(file.entries.size(), 1u);
    // An entry's source field is a position in the file's source list, not the id used in memory.
    // Whatever b was, model.fx is the fourth source, so its entry says 3.
    EXPECT_EQ(file.entries[0].source, 3u) << "ids are renumbered in order";
    EXPECT_EQ(file.entries[0].kind, SHADER_CACHE_VERTEX);
    EXPECT_EQ(file.entries[0].defines, "SKIN");
    EXPECT_EQ(file.entries[0].data, Bytes("new code"));

    // A second start finds it.
    ZP_SHADER_CACHE again(CachePath(), true);
    // Loading a file whose helpers and constant list still match changes nothing, so there is
    // nothing to write back.
    EXPECT_FALSE(again.IsDirty());
    // The lookup has to pass the exact text that was saved. Another text under this name would
    // count as a change and drop the loaded entry.
    int32_t id = Id(again, "SYSTEM\\SHADERS\\MODEL.FX", "text AB");
    EXPECT_EQ(Found(again, id, SHADER_CACHE_VERTEX, "SKIN"), "new code");
}

// Compares raw bytes instead of going through the reader, so a mistake made alike in writing and
// reading would still show.
TEST_F(CacheFolder, FileLayoutIsLittleEndianWithZeroEndedNames)
{
    {
        ZP_SHADER_CACHE cache(CachePath(), true);
        ASSERT_TRUE(cache.Save());
    }
    std::string bytes = ReadAll(CachePath());
    ASSERT_GE(bytes.size(), 8u);
    // The magic number 0x20111227 is stored low byte first. The explicit length is a habit these
    // byte strings need, since a zero byte would otherwise end them early.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x27\x12\x11\x20", 4));
    // The source count is 3: two helper headers and the constant list. Without the length argument
    // the string would stop after its first byte.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x03\x00\x00\x00", 4));
    std::string first = std::string(kMeshHelpers) + '\0';
    // 13 is the length of "float4 mesh;\n" with its line end. The text that follows has no zero
    // byte of its own; only the name is zero-ended.
    PutU32(first, 13);
    first += "float4 mesh;\n";
    // The first source starts at byte 8, right after the magic number and the source count.
    EXPECT_EQ(bytes.substr(8, first.size()), first);
    // Nothing compiled: the file ends with an entry count of 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
}

// Compiled code depends on the helper headers and on the ids of the constants, so a difference in
// either must drop the entries even though the source a.fx itself has not changed.
TEST_F(CacheFolder, AChangedHelperOrConstantListEmptiesTheCacheAtTheNextStart)
{
    struct Change
    {
        // A label for failure messages. The row labelled "nothing" is also the one expected to
        // keep its entry.
        const char* what;
        std::function<void(TempDir&)> apply;
    };
    // Three rows alter or remove a header between two starts. The last leaves the folder alone and
    // shows that the entry would otherwise have been found.
    const Change changes[] = {
        {"mesh helper", [](TempDir& d) { d.Write("System/Shaders/mesh_shader_helpers.h", "float4 mesh2;\n"); }},
        {"shadow helper", [](TempDir& d) { d.Write("System/Shaders/shadow_shader_helpers.h", "float4 shadow2;\n"); }},
        {"missing helper", [](TempDir& d) { std::remove(d.File("System/Shaders/shadow_shader_helpers.h").c_str()); }},
        {"nothing", [](TempDir&) {}},
    };
    for (const Change& change : changes)
    {
        // The row before may have changed or deleted a header and left a cache file, so each row
        // begins from the same two headers and no file.
        dir.Write("System/Shaders/mesh_shader_helpers.h", "float4 mesh;\n");
        dir.Write("System/Shaders/shadow_shader_helpers.h", "float4 shadow;\n");
        std::remove(CachePath().c_str());
        {
            // This cache must end before the folder changes. The end of its scope writes the file
            // that the second cache reads.
            ZP_SHADER_CACHE cache(CachePath(), true);
            Put(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "", "code");
        }
        change.apply(dir);
        ZP_SHADER_CACHE cache(CachePath(), true);
        bool kept = Found(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "") == "code";
        EXPECT_EQ(kept, std::string(change.what) == "nothing") << change.what;
    }
    // A changed constant list: the stored "##consts dump##" differs.
    {
        ZP_SHADER_CACHE cache(CachePath(), true);
        Put(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "", "code");
        std::vector<uint8_t> other = DumpConstantNames();
        // Changes one letter and keeps the length: the list begins with "mWorld", which becomes
        // "MWorld". A check of the size alone would miss it.
        other[0] = 'M';
        // Registers the altered list in place of the real one after the entry was stored, so the
        // saved file holds code that appears to belong to other constants.
        cache.GetSourceId("##consts dump##", other.data(), other.size());
    }
    ZP_SHADER_CACHE cache(CachePath(), true);
    EXPECT_EQ(Found(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, ""), "<none>");
    // The start replaced the altered list with the real one, so a check made right after it finds
    // no difference.
    EXPECT_TRUE(cache.CheckHelpers()) << "the new texts are registered";
}

// Two starts per row, each under its own program name. The name belongs to the process, not to a
// cache object, and has to be set before a cache is made.
TEST_F(CacheFolder, ACacheOfAnotherProgramIsEmptiedAndOneOfTheSameProgramServes)
{
    struct Start
    {
        // The program names at the writing and at the reading start. An empty string means that no
        // name was set.
        const char* writer;
        const char* reader;
        // Whether the reading start is expected to still find the entry.
        bool kept;
    };
    // The stored name matters only when the reader has one. A nameless reader accepts the file of
    // "program 1111", but a named reader rejects a file that carries no name, because it cannot
    // tell who wrote it.
    const Start starts[] = {
        {"program 1111", "program 1111", true},
        {"program 1111", "program 2222", false},
        {"", "program 2222", false},
        {"program 1111", "", true},
        {"", "", true},
    };
    for (const Start& start : starts)
    {
        std::remove(CachePath().c_str());
        SetShaderCacheProgram(start.writer);
        {
            ZP_SHADER_CACHE cache(CachePath(), true);
            Put(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "", "code");
        }
        SetShaderCacheProgram(start.reader);
        bool kept;
        {
            // The reading cache also ends before the file is inspected, so the check below sees
            // what the reader left on disk and not what the writer put there.
            ZP_SHADER_CACHE cache(CachePath(), true);
            kept = Found(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "") == "code";
        }
        EXPECT_EQ(kept, start.kept) << start.writer << " -> " << start.reader;
        // The program's name is stored only when there is one.
        ShaderCacheFile file;
        ASSERT_TRUE(ReadShaderCacheFileAt(CachePath().c_str(), file));
        bool named = std::any_of(file.sources.begin(), file.sources.end(), [&](const ShaderCacheFile::Source& source) {
            return source.name == "##program##" && std::string(source.text.begin(), source.text.end()) == start.reader;
        });
        // A named reader must leave its own name in the file, whether it kept the cache or emptied
        // it. Otherwise its next start would reject its own entries.
        EXPECT_EQ(named, *start.reader != '\0') << start.writer << " -> " << start.reader;
    }
    // The name outlives this test, so it is cleared. A leftover would add a source to the files of
    // later tests and upset their counts.
    SetShaderCacheProgram("");
}

// Fills a file with the cache on, then shows that a cache that is off neither uses it nor touches
// it, not even when it ends.
TEST_F(CacheFolder, SwitchedOffNothingIsReadStoredOrWritten)
{
    {
        ZP_SHADER_CACHE cache(CachePath(), true);
        Put(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "", "code");
    }
    const std::string before = ReadAll(CachePath());
    ASSERT_FALSE(before.empty());
    {
        ZP_SHADER_CACHE cache(CachePath(), false);
        // No slot at all: the helper headers and the constant list are not registered either.
        EXPECT_EQ(cache.GetSlotCount(), 0u);
        // A source that the file does hold is refused just like the unknown one below, so the file
        // was not consulted.
        EXPECT_EQ(Id(cache, "a.fx", "a"), -1);
        EXPECT_EQ(Id(cache, "b.fx", "b"), -1);
        // Id 0 is valid in a cache that is on. Here there is no slot for it, so the store has no
        // effect.
        Put(cache, 0, SHADER_CACHE_PIXEL, "", "other");
        EXPECT_EQ(Found(cache, 0, SHADER_CACHE_PIXEL, ""), "<none>");
        EXPECT_EQ(cache.GetEntryCount(), 0u);
    }
    // Compared after the cache that was off has gone, since a write would come at the end of its
    // scope.
    EXPECT_EQ(ReadAll(CachePath()), before);
    // Through the kernel's setting too.
    ZP_COMPILER compiler;
    ZP_CPU kernel(&compiler);
    ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
    // A cache made without arguments takes its switch from this kernel variable, so the kernel has
    // to be the global one and the variable set before fromSettings is built.
    kernel.CreateScriptVariable("UseShaderCache", "int", 1, 0);
    ASSERT_TRUE(kernel.SetIntVar("UseShaderCache", 0));
    ZP_SHADER_CACHE fromSettings;
    EXPECT_FALSE(fromSettings.IsEnabled());
    EXPECT_EQ(Id(fromSettings, "a.fx", "a"), -1);
}

// Builds one good file and damages it in many ways. Each damaged file must behave like no file at
// all: nothing found, nothing logged, and the cache marked for writing.
TEST_F(CacheFolder, AForeignOrDamagedFileGivesAnEmptyCacheWithoutAMessage)
{
    {
        ZP_SHADER_CACHE cache(CachePath(), true);
        int32_t id = Id(cache, "a.fx", "a");
        Put(cache, id, SHADER_CACHE_PIXEL, "X 1", "code");
        // The two entries have different shapes, one with defines and text and one with empty
        // defines and eight data bytes, so the cuts below fall into names, lengths and data.
        Put(cache, id, SHADER_CACHE_CONSTANT_IDS, "", std::string(8, '\1'));
    }
    const std::string good = ReadAll(CachePath());
    std::vector<std::string> bad;
    std::string foreign = good;
    // Replaces the first byte of the magic number, 0x27, and leaves everything after it valid.
    foreign[0] = 0x28;
    bad.push_back(foreign);
    // Every cut: no prefix of a good file reads.
    for (size_t size = 0; size < good.size(); size += 3)
        bad.push_back(good.substr(0, size));
    // Counts and lengths far beyond the file.
    std::string counts = good;
    // Sets the source count to 0x7fffffff. A reader must not reserve room for a count before
    // comparing it with the bytes that remain.
    std::memcpy(&counts[4], "\xff\xff\xff\x7f", 4);
    bad.push_back(counts);
    std::string length = good;
    // The first text length follows the 8 header bytes and the 36-character name with its zero
    // byte, so it lies at byte 45.
    size_t at = 8 + std::strlen(kMeshHelpers) + 1;
    // The length becomes 0xfffffff0. Added to the read position 49 in 32 bits it would wrap to 33,
    // which looks as if it were inside the file, so it has to be compared with what is left
    // instead.
    std::memcpy(&length[at], "\xf0\xff\xff\xff", 4);
    bad.push_back(length);
    // No sources, then an entry count of 0xffffffff with nothing behind it.
    bad.push_back(std::string("\x27\x12\x11\x20\0\0\0\0\xff\xff\xff\xff", 12));
    // One entry whose fields are complete up to its data length, 0x7fffffff, with no data after
    // it. The 25 bytes are three header numbers, source, kind, the zero byte of empty defines and
    // the length.
    bad.push_back(std::string("\x27\x12\x11\x20\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\x7f", 25));
    // A word over the file's end inside an entry's defines.
    bad.push_back(std::string("\x27\x12\x11\x20\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0AB", 22));
    // A name without its zero byte.
    std::string open("\x27\x12\x11\x20\x01\x00\x00\x00", 8);
    open += std::string(40, 'n');
    bad.push_back(open);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        {
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before the cache opens the file.
            std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << bad[i];
        }
        // Capturing starts before the cache is built, because the file is read in its constructor.
        LogCapture log;
        ZP_SHADER_CACHE cache(CachePath(), true);
        EXPECT_TRUE(log.Lines().empty()) << i << "\n" << log.Text();
        EXPECT_EQ(Found(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "X 1"), "<none>") << i;
        // Counted after the source was registered again, so registering a source brings no entries
        // back.
        EXPECT_EQ(cache.GetEntryCount(), 0u) << i;
        EXPECT_TRUE(cache.IsDirty()) << i << ": written anew at the end";
    }
    ShaderCacheFile file;
    std::string reason;
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << foreign;
    // The cache drops the reason in silence, while the reader itself reports it to a caller that
    // passes a string.
    EXPECT_FALSE(ReadShaderCacheFileAt(CachePath().c_str(), file, &reason));
    EXPECT_EQ(reason, "not a shader cache (foreign magic)");
}

// The old file must survive a save that breaks off in the middle, and the cache must keep its
// changes so that a later save can still succeed.
TEST_F(CacheFolder, AFailedSaveKeepsTheOldFile)
{
    {
        ZP_SHADER_CACHE cache(CachePath(), true);
        Put(cache, Id(cache, "a.fx", "a"), SHADER_CACHE_PIXEL, "", "code");
    }
    const std::string before = ReadAll(CachePath());
    ZP_SHADER_CACHE cache(CachePath(), true);
    // The 4096 bytes make the new file far larger than the limit set below, which leaves just 16
    // bytes over the old size. The save is therefore certain to run into it.
    Put(cache, Id(cache, "b.fx", "b"), SHADER_CACHE_PIXEL, "", std::string(4096, 'b'));
    {
        // The limit is confined to this block, because the save at the end of the test has to get
        // through.
        FileSizeLimit limit(before.size() + 16);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(cache.Save());
    }
    // The flag is cleared by a successful save only. Otherwise the second Save would have no
    // reason to write.
    EXPECT_TRUE(cache.IsDirty());
    EXPECT_EQ(ReadAll(CachePath()), before);
    // No leftover beside it.
    size_t count = 0;
    // Counts names that begin with "shaders.cache", so a temporary file that adds a suffix to the
    // cache's name is counted as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        count += entry.path().filename().string().rfind("shaders.cache", 0) == 0 ? 1 : 0;
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(cache.Save());
    EXPECT_NE(ReadAll(CachePath()), before);
}

// Runs two services one after the other over the same cache file and compares their counters. What
// the first compiled, the second has to take from the cache.
TEST_F(ShaderService, ASecondServiceCreatesWhatTheFirstCompiledFromTheCache)
{
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    ASSERT_TRUE(library->GetCache().IsEnabled());
    const std::string path = library->GetCache().GetPath();
    ASSERT_FALSE(path.empty());
    // The start already makes programs, so later counts are given relative to this one.
    uint32_t firstCompiled = library->GetCompileCounts().compiled;
    EXPECT_GT(firstCompiled, 0u) << "the start compiles the declarations' programs";
    ShaderProgram* program = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "A,B 2");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(library->GetCompileCounts().compiled, firstCompiled + 1);
    // Copied before the release, since the program may be freed by it.
    std::vector<int32_t> ids = program->GetConstantIds();
    program->Release();
    // The end of the first service writes the cache file. The pointer is cleared so that a failed
    // assertion before the next service is made leaves no stale pointer behind.
    delete graphics;
    graphics = nullptr;
    ASSERT_TRUE(Exists(path));

    graphics = new TestGraphics;
    ASSERT_TRUE(InitGraphics());
    library = graphics->GetShaderLibrary();
    EXPECT_EQ(library->GetCompileCounts().compiled, 0u);
    // One hit for each program the first start compiled. A smaller number would mean that some
    // were not kept.
    EXPECT_EQ(library->GetCompileCounts().cacheHits, firstCompiled);
    // A name differing in case is the same file, served from its one cached
    // source.
    program = graphics->LoadPixelShader("SYSTEM\\Shaders\\Grayscale.fx", "A,B 2");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->HasShader());
    // Nothing was compiled in this run, so the constant ids were restored from the cache too.
    EXPECT_EQ(program->GetConstantIds(), ids);
    EXPECT_EQ(library->GetCompileCounts().compiled, 0u);
    EXPECT_EQ(library->GetCompileCounts().cacheHits, firstCompiled + 1);
    // A register can be looked up only with a constant table, so this shows that the cached
    // program brought a usable one.
    int32_t reg = graphics->GetShaderConstantRegister(program, "vGrayscaleFactors");
    EXPECT_GE(reg, 0);
    program->Release();
}

// The ids are stored once per source under empty defines, apart from the compiled programs, and
// are shared by compiles with different defines.
TEST_F(ShaderService, ConstantIdsAreKeptAsFourBytesPerIdOfTheSource)
{
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    // The zero byte is part of the text and so part of what identifies the source. The later
    // GetSourceId call must pass this same string or it would drop the entries.
    const std::string text = std::string("float4 vCamPos;\nfloat4 vColor;\nfloat4 vOffsets;\n"
                                         "float4 ps_main() : COLOR { return vColor + vCamPos + vOffsets; }\n") +
                             '\0';
    std::vector<int32_t> ids;
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_TRUE(library->CompileWithCache(text, "ids.fx", "", "ids.fx", false, false, nullptr, &ids, nullptr, &shader));
    shader->Release();
    // Ids in the order of first use: vCamPos is 61, vColor 91 and vOffsets 110.
    EXPECT_EQ(ids, (std::vector<int32_t>{61, 91, 110}));
    ZP_SHADER_CACHE& cache = library->GetCache();
    int32_t id = cache.GetSourceId("ids.fx", text.data(), text.size());
    const std::vector<uint8_t>* stored = cache.Find(id, SHADER_CACHE_CONSTANT_IDS, "");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, (std::vector<uint8_t>{61, 0, 0, 0, 91, 0, 0, 0, 110, 0, 0, 0}));
    // The kept list is what the next compile of that text answers.
    const uint8_t other[] = {3, 0, 0, 0};
    // Plants a list that the text could not produce. If the next compile answers 3, it read the
    // stored list and did not scan the text again.
    cache.Store(id, SHADER_CACHE_CONSTANT_IDS, "", other, sizeof other);
    // Other defines than before, yet the ids come from the entry with empty defines.
    ASSERT_TRUE(library->CompileWithCache(text, "ids.fx", "X", "ids.fx", false, false, nullptr, &ids, nullptr, &shader));
    shader->Release();
    EXPECT_EQ(ids, (std::vector<int32_t>{3}));
}

namespace {

// A program folder whose pixel source includes one file next to it (which
// includes another) and one from the top; each run is a new library over the
// same cache file, as a new start of the game.
class IncludedFiles : public ShaderService
{
protected:
    // The base comes first, as it builds the graphics service whose device the runs use. The two
    // helper headers are needed for the cache to keep anything.
    void SetUp() override
    {
        ShaderService::SetUp();
        dir.Write("System/Shaders/mesh_shader_helpers.h", "// mesh\n");
        dir.Write("System/Shaders/shadow_shader_helpers.h", "// shadow\n");
        // deep.fxh is reached only through this file, so a change to it is noticed only if nested
        // includes are recorded as well.
        dir.Write("fx/common.fxh", "#include \"deep.fxh\"\nfloat4 vColor;\n");
        dir.Write("fx/deep.fxh", "float4 vOffsets;\n");
        dir.Write("tint.fxh", "float4 vGrayscaleFactors;\n#define TINT vGrayscaleFactors\n");
        dir.Write("fx/main.fx", "#include \"common.fxh\"\n#include \"tint.fxh\"\n"
                                "float4 ps_main() : COLOR { return vColor + vOffsets + TINT; }\n");
    }
    struct Run
    {
        ShaderCompileCounts counts;
        bool made = false;
        // Whether the program's constant table names it.
        bool hasOther = false;
    };
    // The library lives only for this call. Its end writes the cache, which is how one run hands
    // its programs to the next, and the counters start from zero each time.
    Run RunOnce()
    {
        ZP_IO_SERVICE files(dir.Path().c_str());
        ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
        ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(cachePath, true));
        library.SetDevice(graphics->GetDevice());
        ZPShaderConstantSet constants;
        IDirect3DPixelShader9* shader = library.CreatePixelShader("fx\\main.fx", "A", constants);
        Run result;
        result.counts = library.GetCompileCounts();
        result.made = shader != nullptr;
        // None of the files written by SetUp mentions vOther, so finding it proves that the
        // program was made from a changed file.
        result.hasOther = ZP_SHADER_LIBRARY::GetConstantRegister(constants, "vOther") >= 0;
        if (shader)
            shader->Release();
        return result;
    }

    TempDir dir;
    // Declared after dir because its initial value is taken from it.
    std::string cachePath = dir.File("shaders.cache");
};

} // namespace

// Each row changes one file, expects one compile and then one hit, and restores the folder. The
// source fx/main.fx stays the same throughout, so its own text never explains a compile.
TEST_F(IncludedFiles, AKeptProgramServesOnlyWhileEveryFileItIncludedReadsTheSame)
{
    LogCapture log;
    // The starting point: the first run compiles and the second is served. Without this the rows
    // below would prove nothing, hence the assertions.
    ASSERT_EQ(RunOnce().counts.compiled, 1u);
    ASSERT_EQ(RunOnce().counts.cacheHits, 1u);
    struct Case
    {
        const char* what;
        const char* file;
        const char* text;
    };
    // Each change uses a constant the old program does not have, so a stale
    // program shows.
    const Case cases[] = {
        {"an include next to the source", "fx/common.fxh",
         "#include \"deep.fxh\"\nfloat4 vOther;\n#define vColor vOther\n"},
        {"an include of an include", "fx/deep.fxh", "float4 vOther;\n#define vOffsets vOther\n"},
        {"an include from the top", "tint.fxh", "float4 vOther;\n#define TINT vOther\n"},
        {"a file next to the source that now hides the top one", "fx/tint.fxh",
         "float4 vOther;\n#define TINT (vOther * 2)\n"},
    };
    for (const Case& c : cases)
    {
        dir.Write(c.file, c.text);
        Run changed = RunOnce();
        EXPECT_EQ(changed.counts.compiled, 1u) << c.what;
        EXPECT_EQ(changed.counts.cacheHits, 0u) << c.what;
        EXPECT_TRUE(changed.made) << c.what;
        EXPECT_TRUE(changed.hasOther) << c.what << ": the program is made from the changed file";
        // A second run with nothing changed is a hit, so the compile replaced both the program and
        // the record of what it included.
        Run again = RunOnce();
        EXPECT_EQ(again.counts.cacheHits, 1u) << c.what << ": kept with the new text";
        EXPECT_TRUE(again.hasOther) << c.what;
        // Back to a program without the constant for the next row.
        dir.Write("fx/common.fxh", "#include \"deep.fxh\"\nfloat4 vColor;\n");
        dir.Write("fx/deep.fxh", "float4 vOffsets;\n");
        dir.Write("tint.fxh", "float4 vGrayscaleFactors;\n#define TINT vGrayscaleFactors\n");
        // This file is not part of the original folder, so it is removed instead of rewritten. In
        // the rows that did not create it, the call finds nothing and does nothing.
        std::filesystem::remove(dir.File("fx/tint.fxh"));
        Run back = RunOnce();
        // The original texts were compiled before, yet they compile again: the changed program
        // took the place of the old one, so just the latest version is kept.
        EXPECT_EQ(back.counts.compiled, 1u) << c.what;
        EXPECT_FALSE(back.hasOther) << c.what;
    }
    // An include that is gone: the compile names the source, nothing is served.
    std::filesystem::remove(dir.File("fx/deep.fxh"));
    // A program for the earlier text is still in the cache, but with an include missing it can't
    // be shown to be current, so the run fails instead of serving it.
    Run lost = RunOnce();
    EXPECT_FALSE(lost.made);
    EXPECT_EQ(lost.counts.cacheHits, 0u);
    EXPECT_TRUE(log.Contains("fx\\main.fx (A) : ")) << log.Text();
    // A file that is missing or changed is an ordinary miss. The message is kept for lists whose
    // own bytes make no sense.
    EXPECT_EQ(log.Count("damaged include list"), 0u) << log.Text();
}

// Rewrites the cache file with one bad include list at a time while the compiled program next to
// it stays intact. The program must not be served without a readable list.
TEST_F(IncludedFiles, AKeptIncludeListThatIsDamagedOrMissingIsCompiledAgain)
{
    ASSERT_EQ(RunOnce().counts.compiled, 1u);
    ShaderCacheFile file;
    ASSERT_TRUE(ReadShaderCacheFileAt(cachePath.c_str(), file));
    // Picks the list that belongs to the program RunOnce makes, which is a pixel program with the
    // defines "A".
    auto list = std::find_if(file.entries.begin(), file.entries.end(), [](const ShaderCacheFile::Entry& entry) {
        return entry.kind == SHADER_CACHE_PIXEL_INCLUDES && entry.defines == "A";
    });
    ASSERT_NE(list, file.entries.end());
    const std::vector<uint8_t> whole = list->data;
    std::vector<uint8_t> countTooLarge = whole;
    // The first four bytes of a list are its count, so this promises 1000 names where the data
    // holds a few.
    StoreU32LE(countTooLarge.data(), 1000);
    std::vector<uint8_t> trailing = whole;
    trailing.push_back(7);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // False leaves the whole entry out of the file, which differs from an entry with no bytes.
        bool kept;
    };
    // {1, 0} has two of the four count bytes. {1, 0, 0, 0, 'a', 'b'} promises one name and then
    // ends before the name does.
    const Case cases[] = {
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 3), true},
        {"a count larger than the list", countTooLarge, true},
        {"bytes after the list", trailing, true},
        {"no whole count", {1, 0}, true},
        {"a name without its zero byte", {1, 0, 0, 0, 'a', 'b'}, true},
        // A cache written before the lists were kept: compiled again without
        // a message.
        {"no list", {}, false},
    };
    LogCapture log;
    size_t logged = 0;
    for (const Case& c : cases)
    {
        // The file as the first run wrote it, with this list in its place.
        std::string bytes;
        // Written field by field in the file's order: magic, source count, sources, entry count,
        // entries. The other records are copied unchanged, so the list is the one difference.
        PutU32(bytes, SHADER_CACHE_MAGIC);
        PutU32(bytes, uint32_t(file.sources.size()));
        for (const ShaderCacheFile::Source& source : file.sources)
        {
            bytes.append(source.name).push_back('\0');
            PutU32(bytes, uint32_t(source.text.size()));
            bytes.append(source.text.begin(), source.text.end());
        }
        // The count has to match what follows. If it still included the dropped entry, the whole
        // file would be rejected and the row would test something else.
        PutU32(bytes, uint32_t(file.entries.size() - (c.kept ? 0 : 1)));
        for (const ShaderCacheFile::Entry& entry : file.entries)
        {
            // The entry is recognised by its address, not its content. That works because the loop
            // and the iterator refer to the same vector, which is not changed in between.
            const std::vector<uint8_t>& data = &entry == &*list ? c.bytes : entry.data;
            if (&entry == &*list && !c.kept)
                continue;
            PutU32(bytes, entry.source);
            PutU32(bytes, entry.kind);
            bytes.append(entry.defines).push_back('\0');
            PutU32(bytes, uint32_t(data.size()));
            bytes.append(data.begin(), data.end());
        }
        dir.Write("shaders.cache", bytes);
        Run damaged = RunOnce();
        EXPECT_EQ(damaged.counts.compiled, 1u) << c.what;
        EXPECT_EQ(damaged.counts.cacheHits, 0u) << c.what;
        EXPECT_TRUE(damaged.made) << c.what;
        // One log serves all rows, so the expected number grows: it reaches 5 after the five
        // damaged lists and stays 5 for the row without a list.
        logged += c.kept ? 1 : 0;
        EXPECT_EQ(log.Count("damaged include list of shader 'fx\\main.fx' (A) in the shader cache"), logged)
            << c.what << "\n"
            << log.Text();
        EXPECT_EQ(RunOnce().counts.cacheHits, 1u) << c.what << ": the list was replaced";
    }
}

// File names are matched without regard to case, defines with regard to it. Three loads therefore
// give two programs.
TEST_F(ShaderService, FileNamesDifferingOnlyInCaseAreOneProgram)
{
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    // Compiles and hits are added together, because a program may come from either, and the sum
    // tells how many were made.
    const uint32_t before = library->GetCompileCounts().compiled + library->GetCompileCounts().cacheHits;
    ShaderProgram* lower = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "Q");
    ShaderProgram* upper = graphics->LoadPixelShader("SYSTEM\\Shaders\\GrayScale.FX", "Q");
    ShaderProgram* otherDefines = graphics->LoadPixelShader("SYSTEM\\Shaders\\GrayScale.FX", "q");
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(lower->HasShader());
    EXPECT_EQ(upper, lower) << "one file, one program";
    EXPECT_EQ(lower->GetRefCount(), 2);
    // The shared program keeps the spelling of the first request, though the second used another.
    EXPECT_STREQ(lower->GetName().GetText(), "system\\shaders\\grayscale.fx") << "named as first asked";
    ASSERT_NE(otherDefines, nullptr);
    EXPECT_TRUE(otherDefines->HasShader());
    EXPECT_NE(otherDefines, lower) << "defines are compared byte for byte";
    // Two more programs: one for "Q", shared by both spellings, and one for "q".
    EXPECT_EQ(library->GetCompileCounts().compiled + library->GetCompileCounts().cacheHits, before + 2);
    otherDefines->Release();
    upper->Release();
    EXPECT_EQ(lower->GetRefCount(), 1);
    lower->Release();
}
