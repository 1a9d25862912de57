// Pack archives: name lookups in a large directory, reading a large entry,
// building an archive of many small files.
#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "files/zp_pack_writer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Measures pack archives in memory and on disk. The inputs are built by helper functions that keep
// their result in a function-local static: the first benchmark to ask pays for the work before its
// timed loop, and later ones reuse it. Names are stored in lower case and asked for in upper case,
// so lookups depend on the match ignoring case. Files on disk go below one scratch folder that is
// deleted when the program exits.
constexpr int kLookupEntries = 30000;
// 67,108,864 bytes, an exact multiple of the 1 MiB block that LargeArchive writes; its loop stops
// only on whole blocks, so another size would have to keep to that.
constexpr uint32_t kLargeEntry = 64u << 20;
constexpr int kSmallFiles = 10000;

// A scratch folder for the run, removed at exit.
class Scratch
{
public:
    // mkdtemp replaces the six X characters in place, so pattern then holds the real folder name.
    // If it fails, m_path stays empty and the destructor deletes nothing.
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-pack-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Scratch()
    {
        // With an error code, a failed removal is reported in ec rather than thrown out of a
        // destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Created on first use. The helpers call this while their own statics are still being initialised,
// so the folder object is finished before those strings and destroyed after them.
Scratch& GetScratch()
{
    static Scratch scratch;
    return scratch;
}

// Zero padding gives each name below kLookupEntries the same length: 7 becomes unit_00007.dds, and
// the whole path takes 39 characters of the 64 in the buffer.
std::string LookupName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "resources\\textures\\units\\unit_%05d.dds", i);
    return name;
}

// The names as a caller would ask for them: another case than stored.
const std::vector<std::string>& AskedNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kLookupEntries; ++i)
        {
            std::string name = LookupName(i);
            // Only the letters a to z move, by 32 in ASCII; digits, underscores and backslashes
            // stay, so unit_00007.dds is asked for as UNIT_00007.DDS.
            for (char& c : name)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

// Keeps one image per format, slot 0 for Indexed and slot 1 for any other value, and an empty
// image means not built yet. The images live until exit, so memory sources may point into them
// without a copy of their own.
const CDynamicArray<unsigned char>& LookupArchive(PackFormat format)
{
    static CDynamicArray<unsigned char> images[2];
    CDynamicArray<unsigned char>& image = images[format == PackFormat::Indexed ? 0 : 1];
    if (image.IsEmpty())
    {
        CDynamicArray<PackInput> inputs;
        inputs.SetSize(kLookupEntries);
        for (int i = 0; i < kLookupEntries; ++i)
        {
            inputs[i].name = LookupName(i).c_str();
            // One byte of content per entry keeps the archive almost entirely directory, which is
            // what the lookups exercise. The size of 1 leaves out the literal's terminating zero.
            inputs[i].bytes = "x";
            inputs[i].size = 1;
        }
        PackMemoryOutput out;
        WritePackArchive(format, inputs, out);
        image = out.bytes;
    }
    return image;
}

const std::string& LargeArchive()
{
    static std::string path = [] {
        std::string folder = GetScratch().Path() + "/large";
        std::filesystem::create_directories(folder);
        {
            // The inner scope closes the stream, so all 64 MiB are written out before
            // BuildPackFile reads the folder.
            std::ofstream out(folder + "/big.bin", std::ios::binary);
            std::vector<char> block(1 << 20);
            // The cast keeps the low byte of the product. As 131 is odd, each run of 256 bytes
            // holds every byte value once before the pattern repeats.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>(i * 131);
            for (uint32_t written = 0; written < kLargeEntry; written += uint32_t(block.size()))
                out.write(block.data(), std::streamsize(block.size()));
        }
        std::string archive = GetScratch().Path() + "/large.zppack";
        BuildPackFile(archive.c_str(), folder.c_str(), nullptr);
        // The source file is no longer needed once it is packed, and removing it gives back 64 MiB
        // of disk space for the rest of the run.
        std::filesystem::remove(folder + "/big.bin");
        return archive;
    }();
    return path;
}

const std::string& SmallFilesFolder()
{
    static std::string folder = [] {
        std::string root = GetScratch().Path() + "/small";
        for (int i = 0; i < kSmallFiles; ++i)
        {
            // File 1234 goes to group2 and holds 100 + 334 = 434 copies of the letter m (1234 % 26
            // is 12). Sizes run from 100 to 999 bytes.
            std::string sub = root + "/group" + std::to_string(i / 500);
            // Files are numbered upwards, so the first of each 500 creates the folder that the
            // other 499 need.
            if (i % 500 == 0)
                std::filesystem::create_directories(sub);
            std::ofstream out(sub + "/file" + std::to_string(i) + ".txt", std::ios::binary);
            out << std::string(100 + i % 900, static_cast<char>('a' + i % 26));
        }
        return root;
    }();
    return folder;
}

} // namespace

// 30,000 case-insensitive lookups, each of a name the directory holds.
static void PackLookupDirectory(benchmark::State& state)
{
    const CDynamicArray<unsigned char>& image = LookupArchive(PackFormat::Directory);
    ZP_PACK pack;
    if (!pack.Attach(new PackMemorySource(image.GetData(), image.GetCount()), "lookup.zppack"))
    {
        state.SkipWithError("archive not built");
        return;
    }
    // Fetched before the loop, so that building the 30,000 upper-case names is not timed.
    const std::vector<std::string>& names = AskedNames();
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(pack.FindEntry(name.c_str()));
    state.SetItemsProcessed(state.iterations() * kLookupEntries);
}
BENCHMARK(PackLookupDirectory)->Unit(benchmark::kMillisecond);

static void PackLookupIndexed(benchmark::State& state)
{
    const CDynamicArray<unsigned char>& image = LookupArchive(PackFormat::Indexed);
    // The index is read straight from a source on the stack, without a ZP_PACK, so the loop times
    // PackFileIndex::Find alone.
    PackMemorySource source(image.GetData(), image.GetCount());
    PackFileIndex index;
    if (!index.Read(source, "lookup.zppack"))
    {
        state.SkipWithError("archive not built");
        return;
    }
    const std::vector<std::string>& names = AskedNames();
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(index.Find(name.c_str()));
    state.SetItemsProcessed(state.iterations() * kLookupEntries);
}
BENCHMARK(PackLookupIndexed)->Unit(benchmark::kMillisecond);

// Opening the archive and reading its directory, then the lookups: what a
// mod's first use costs.
static void PackOpenAndLookupDirectory(benchmark::State& state)
{
    const CDynamicArray<unsigned char>& image = LookupArchive(PackFormat::Directory);
    const std::vector<std::string>& names = AskedNames();
    for (auto _ : state)
    {
        // A new pack each round makes the directory be read again, and its destruction at the end
        // of the round is timed too. The image itself was built before the loop.
        ZP_PACK pack;
        pack.Attach(new PackMemorySource(image.GetData(), image.GetCount()), "lookup.zppack");
        for (const std::string& name : names)
            benchmark::DoNotOptimize(pack.FindEntry(name.c_str()));
    }
}
BENCHMARK(PackOpenAndLookupDirectory)->Unit(benchmark::kMillisecond);

namespace {
// RUSAGE_THREAD limits the count to the calling thread, so work on other threads does not show up.
// The counter only grows, so callers take the difference of two readings.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The 30,000-entry archive written once as a file.
const std::string& LookupArchiveFile()
{
    static std::string path = [] {
        const CDynamicArray<unsigned char>& image = LookupArchive(PackFormat::Directory);
        std::string file = GetScratch().Path() + "/lookup.zppack";
        // The stream closes when the lambda returns, so the file is complete before any caller
        // gets its path.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.GetData()), std::streamsize(image.GetCount()));
        return file;
    }();
    return path;
}
} // namespace

// Opening a 30,000-entry archive file and looking up 1,000 of its names, with
// the page faults each round takes: memory freed by one round should serve
// the next without being faulted in again.
static void PackOpenFileAndLookup1000(benchmark::State& state)
{
    const std::string& file = LookupArchiveFile();
    const std::vector<std::string>& names = AskedNames();
    long faults = 0;
    for (auto _ : state)
    {
        const long before = MinorFaults();
        ZP_PACK pack;
        if (!pack.Open(file.c_str()))
        {
            state.SkipWithError("archive not opened");
            return;
        }
        // The step is 30,000 / 1,000 = 30, so entries 0, 30, 60 up to 29,970 are asked for, spread
        // over the whole directory rather than taken from its start.
        for (int i = 0; i < kLookupEntries; i += kLookupEntries / 1000)
            benchmark::DoNotOptimize(pack.FindEntry(names[size_t(i)].c_str()));
        // Closed before the second reading, so that faults taken while releasing the pack count
        // towards this round.
        pack.Close();
        faults += MinorFaults() - before;
    }
    // kAvgIterations divides the sum by the number of rounds, so the counter shows the faults of
    // one round.
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PackOpenFileAndLookup1000)->Unit(benchmark::kMillisecond);

// One 64 MiB entry read from the archive file in 64 KiB steps.
static void PackReadLargeEntry(benchmark::State& state)
{
    PackFileSource source;
    PackFileIndex index;
    // The checks run in this order because the index is read through the opened source. Exactly
    // one entry is required, as entry 0 below is taken to be the large file.
    if (!source.Open(LargeArchive().c_str()) || !index.Read(source, "large.zppack") || index.GetCount() != 1)
    {
        state.SkipWithError("archive not built");
        return;
    }
    std::vector<unsigned char> block(1 << 16);
    const PackFileEntry& entry = index.GetEntry(0);
    for (auto _ : state)
    {
        // A fresh stream each round starts again at the beginning of the entry, while the source
        // and the index stay open across rounds.
        PackEntryStream stream(&source, entry.dataOffset, entry.dataSize);
        uint32_t got = 0;
        // The end of the entry shows as a read of zero bytes, so got is tested besides the return
        // value. If each read fills the block, that is 1,024 reads and one empty one.
        while (stream.Read(block.data(), uint32_t(block.size()), &got) && got)
            benchmark::DoNotOptimize(block[0]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kLargeEntry));
}
BENCHMARK(PackReadLargeEntry)->Unit(benchmark::kMillisecond);

// A folder of 10,000 small files in 20 subfolders into one indexed archive.
static void PackBuildSmallFiles(benchmark::State& state)
{
    const std::string& folder = SmallFilesFolder();
    std::string archive = GetScratch().Path() + "/small.zppack";
    for (auto _ : state)
    {
        // Every round builds from the same folder to the same path, so scratch space does not grow
        // with the number of rounds.
        if (!BuildPackFile(archive.c_str(), folder.c_str(), "*.txt"))
        {
            state.SkipWithError("build failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}
BENCHMARK(PackBuildSmallFiles)->Unit(benchmark::kMillisecond);
