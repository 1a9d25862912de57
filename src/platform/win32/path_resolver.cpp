#include "platform/win32/path_resolver.h"

#include "platform/win32/untraced.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <dirent.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A listing read less than this long after its folder last changed may miss an
// entry made later in the same timestamp tick (coarse clocks, 2 s on FAT), so
// it is not trusted on its own (see FindInFolder).
constexpr time_t kRacySeconds = 2;
// Bounds the cache; the engine's own folders number far fewer.
constexpr size_t kMaxListings = 1024;

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = FoldCase(c);
    return out;
}

struct FolderListing
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool racy = false;
    std::vector<std::string> names; // byte order
    // Folded name with the index of its entry in names; equal folded names
    // keep byte order, so the first of them is the deterministic choice.
    std::vector<std::pair<std::string, uint32_t>> folded;
};

std::mutex g_lock;
std::unordered_map<std::string, FolderListing> g_listings;
std::atomic<PathListingClock> g_clock{nullptr};

// One comparison, not one per field: whether two changes of a folder fell in
// the same second is the clock's business, not a branch of the caller's. The
// numbers compared are the file system's (see untraced.h).
ZP_UNTRACED bool SameFolderState(const FolderListing& listing, const struct stat& st)
{
    return ((uint64_t(listing.device) ^ uint64_t(st.st_dev)) | (uint64_t(listing.inode) ^ uint64_t(st.st_ino)) |
            (uint64_t(listing.modified.tv_sec) ^ uint64_t(st.st_mtim.tv_sec)) |
            (uint64_t(listing.modified.tv_nsec) ^ uint64_t(st.st_mtim.tv_nsec))) == 0;
}

// True when a change made now would give the folder a later time than this.
ZP_UNTRACED bool Settled(const timespec& modified)
{
    timespec now{};
    if (PathListingClock clock = g_clock.load())
        now.tv_sec = clock();
    else
        clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - modified.tv_sec >= kRacySeconds;
}

bool ReadListing(const std::string& folder, const struct stat& before, FolderListing& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir))
    {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            out.names.emplace_back(name);
    }
    closedir(dir);
    std::sort(out.names.begin(), out.names.end());
    out.folded.reserve(out.names.size());
    for (uint32_t i = 0; i < out.names.size(); ++i)
        out.folded.emplace_back(Folded(out.names[i]), i);
    std::stable_sort(out.folded.begin(), out.folded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    out.device = before.st_dev;
    out.inode = before.st_ino;
    out.modified = before.st_mtim;
    out.racy = !Settled(before.st_mtim);
    return true;
}

enum class Match
{
    Missing,
    Folded,
    Exact,
};

// Finds the entry of a folder that stands for one written component: the exact
// name if present, else the first name in byte order equal without regard to
// case. Needs the listing lock.
Match MatchEntry(const FolderListing& listing, std::string_view component, std::string& out)
{
    auto exact = std::lower_bound(listing.names.begin(), listing.names.end(), component,
                                  [](const std::string& a, std::string_view b) { return a < b; });
    if (exact != listing.names.end() && *exact == component)
    {
        out = *exact;
        return Match::Exact;
    }
    std::string key = Folded(component);
    auto folded = std::lower_bound(listing.folded.begin(), listing.folded.end(), key,
                                   [](const auto& a, const std::string& b) { return a.first < b; });
    if (folded == listing.folded.end() || folded->first != key)
        return Match::Missing;
    out = listing.names[folded->second];
    return Match::Folded;
}

bool Exists(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.back() != '/')
        path.push_back('/');
    path.append(name);
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool FindInFolder(const std::string& folder, std::string_view component, std::string& out)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    bool verify = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_listings.find(folder);
        if (it != g_listings.end() && SameFolderState(it->second, st))
        {
            const FolderListing& listing = it->second;
            if (!listing.racy)
                return MatchEntry(listing, component, out) != Match::Missing;
            // A racy listing is read again once its folder has settled; until
            // then only an exact hit is taken on trust.
            if (!Settled(listing.modified))
            {
                Match match = MatchEntry(listing, component, out);
                if (match == Match::Exact)
                    return true;
                verify = match == Match::Folded;
            }
        }
    }
    // A folded hit stands unless the exact name has appeared or the hit has gone.
    if (verify && !Exists(folder, component) && Exists(folder, out))
        return true;
    // Read outside the lock: the I/O thread should not wait on a slow disk.
    FolderListing fresh;
    if (!ReadListing(folder, st, fresh))
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_listings.size() >= kMaxListings && !g_listings.count(folder))
        g_listings.clear();
    FolderListing& stored = g_listings[folder] = std::move(fresh);
    return MatchEntry(stored, component, out) != Match::Missing;
}

// '\' -> '/', runs of separators collapsed.
std::string WithSlashes(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p)
    {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string ResolvePath(const char* name)
{
    if (!name)
        return {};
    std::string written = WithSlashes(name);
    struct stat st;
    if (written.empty() || lstat(written.c_str(), &st) == 0)
        return written;

    // The longest leading part that exists as written needs no listing:
    // looked for from the end, since a name is mostly written wrong near it.
    std::string real;
    size_t pos = 0;
    for (size_t slash = written.rfind('/'); slash != std::string::npos && slash > 0;
         slash = written.rfind('/', slash - 1))
    {
        const std::string part = written.substr(0, slash);
        if (lstat(part.c_str(), &st) == 0)
        {
            real = part + '/';
            pos = slash + 1;
            break;
        }
    }
    if (pos == 0 && written[0] == '/')
    {
        real.push_back('/');
        pos = 1;
    }
    bool lost = false; // a component is missing: nothing below it can be listed
    // The first component after that part was just found not to exist as
    // written (with it, the part was one tried above, or the whole name).
    bool triedExact = true;
    std::string match;
    while (pos < written.size())
    {
        size_t end = written.find('/', pos);
        if (end == std::string::npos)
            end = written.size();
        std::string_view component(written.data() + pos, end - pos);
        if (lost || component == "." || component == "..")
        {
            real.append(component);
        }
        else
        {
            std::string folder = real.empty() ? std::string(".") : real;
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            // An exact entry wins and needs no listing.
            if (!triedExact && Exists(folder, component))
            {
                real.append(component);
            }
            else if (FindInFolder(folder, component, match))
            {
                real += match;
            }
            else
            {
                real.append(component);
                lost = true;
            }
        }
        triedExact = false;
        if (end < written.size())
            real.push_back('/');
        pos = end + 1;
    }
    return real;
}

std::string ResolvePath(const std::string& name)
{
    return ResolvePath(name.c_str());
}

void SetPathListingClock(PathListingClock clock)
{
    g_clock.store(clock);
}

void ForgetResolvedPaths()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_listings.clear();
}

void ForgetResolvedPaths(const std::string& realFolder)
{
    std::string folder = WithSlashes(realFolder.c_str());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return;
    std::string below = folder == "/" ? folder : folder + "/";
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_listings.begin(); it != g_listings.end();)
    {
        const std::string& key = it->first;
        if (key == folder || key.compare(0, below.size(), below) == 0)
            it = g_listings.erase(it);
        else
            ++it;
    }
}
