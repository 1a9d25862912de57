// The alias registry of the sound service, its files and the alias sound set.
#include "sound/zp_sound_alias.h"

#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "platform/win32/win_files.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Alias folders nest no deeper than this below the folder given.
constexpr int kMostFolderDepth = 16;

// Brings paths to one separator, so that FindAliasByFile can match a path however its slashes were
// written. Null counts as empty text.
std::string Slashed(const char* text)
{
    std::string out = text ? text : "";
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The folder part of a path: up to and including its last separator.
std::string FolderPart(const std::string& path)
{
    // For \"Sounds/step.wav\" this gives \"Sounds/\". A bare file name gives empty text, so folder
    // plus name can be joined without a special case.
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The copy comes from malloc, so whoever receives a key or path made with it frees it with
// std::free. It is null when memory runs out, which the callers in this code test for.
char* NewText(const std::string& text)
{
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Last occurrence of word in text without regard to case, or npos.
size_t FindLastNoCase(const std::string& text, const char* word)
{
    size_t n = std::strlen(word);
    if (text.size() < n)
        return std::string::npos;
    // Starts at the last place where the word still fits and counts down. The decrement inside the
    // test lets position 0 be checked without the unsigned index wrapping first.
    for (size_t at = text.size() - n + 1; at-- > 0;)
        if (strncasecmp(text.c_str() + at, word, n) == 0)
            return at;
    return std::string::npos;
}

// Letter case is ignored in the search, but the text around each match keeps its own.
void ReplaceAllNoCase(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (size_t at = 0; at + from.size() <= text.size();)
    {
        if (strncasecmp(text.c_str() + at, from.c_str(), from.size()) == 0)
        {
            text.replace(at, from.size(), to);
            // Steps past the inserted text. Without this, replacing \"Sounds\" by \"$(Sounds)\"
            // would find the word again inside its own replacement and never end.
            at += to.size();
        }
        else
            ++at;
    }
}

bool SameNoCase(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// A name the writer may turn into a file name: no folder in it and no way up.
bool IsPlainAliasName(const char* name)
{
    if (!name || !*name)
        return false;
    // A colon could name a drive, so it is refused along with the separators and \"..\".
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..") &&
           !std::strchr(name, ':');
}

// Creates each parent in turn: for \"a/b/c.alias\" first \"a\", then \"a/b\". The part after the
// last separator is taken as the file and left alone. The search starts at 1 so that a leading
// slash does not yield an empty name, and results are ignored because a folder may already exist.
void MakeFolders(const std::string& path)
{
    for (size_t at = path.find_first_of("/\\", 1); at != std::string::npos; at = path.find_first_of("/\\", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

void DestroyAlias(SoundAlias* alias)
{
    delete alias;
}

} // namespace

// SoundAlias

SoundAlias::~SoundAlias()
{
    // Users go first: each set drops its pointer to this alias while the alias can still answer
    // the call.
    DetachUsers();
    ClearEntries();
}

// The alias owns the entry from here on and deletes it in RemoveEntryAt or ClearEntries; the back
// pointer lets an entry lead to its alias.
SoundAliasEntry* SoundAlias::AddEntry()
{
    auto* entry = new SoundAliasEntry;
    entry->alias = this;
    entries.push_back(entry);
    return entry;
}

void SoundAlias::RemoveEntryAt(uint32_t index)
{
    if (index >= entries.size())
        return;
    delete entries[index];
    // The last entry fills the gap, which is quick but changes the order: removing index 0 of A,
    // B, C leaves C, B. Indices kept by a caller may then mean another entry.
    entries[index] = entries.back();
    entries.pop_back();
}

void SoundAlias::ClearEntries()
{
    for (SoundAliasEntry* entry : entries)
        delete entry;
    entries.clear();
}

void SoundAlias::AddUser(SoundAliasSet* user)
{
    // A set is listed at most once, so DetachUsers calls it once.
    if (std::find(users.begin(), users.end(), user) == users.end())
        users.push_back(user);
}

void SoundAlias::RemoveUser(SoundAliasSet* user)
{
    users.erase(std::remove(users.begin(), users.end(), user), users.end());
}

void SoundAlias::DetachUsers()
{
    std::vector<SoundAliasSet*> leaving;
    // SetAlias(nullptr) calls RemoveUser on this alias, which would erase from the list during the
    // walk. Swapping it out first leaves RemoveUser an empty list to work on.
    leaving.swap(users);
    for (SoundAliasSet* user : leaving)
        user->SetAlias(nullptr);
}

// Writes the syntax that ParseAliasFile reads, with the fields in the same order: weight, file,
// chance, flags, as in sound 1, \"step.wav\", 100, 1. A change to one of the two needs the same
// change in the other.
CString FormatAlias(const SoundAlias& alias)
{
    std::string text = "alias \"" + std::string(alias.name.GetText()) + "\" {\n";
    // Whole lines whatever the length of a file name.
    for (const SoundAliasEntry* entry : alias.entries)
        text += "\tsound " + std::to_string(entry->weight) + ", \"" + entry->file.GetText() + "\", " +
                std::to_string(entry->chance) + ", " + std::to_string(entry->flags) + ";\n";
    text += "}\n";
    return CString(text.c_str());
}

// Reading and writing alias files

bool SoundService::ParseAliasFile(const char* path, const char* nameForMessages)
{
    // Despite its name, nameForMessages also supplies the key and the file of each alias read.
    // With null the path itself is used, which is what lets FindAliasByFile find the alias by that
    // path afterwards.
    const char* source = nameForMessages ? nameForMessages : path;
    const char* where = path ? path : "";
    ZP_PARSER parser(true);
    parser.AddKeyword(ALIAS_TOKEN_ALIAS, "alias", "ALIAS");
    parser.AddKeyword(ALIAS_TOKEN_SOUND, "sound", "SOUND");
    char* text = nullptr;
    if (!path || !parser.LoadFile(path, &text, true))
    {
        // The text may be set even when loading failed, so it is freed on this way out too. The
        // result is true even then, so callers learn whether an alias arrived by searching the
        // registry again.
        if (text)
            MemFree(text);
        return true;
    }
    // Holds the alias whose block is being read. It belongs to this function until the closing
    // brace hands it to m_aliases.
    SoundAlias* open = nullptr;
    for (int32_t id = parser.GetToken(); id != TOKEN_END && id != END_OF_DATA; id = parser.GetToken())
    {
        if (id == ALIAS_TOKEN_ALIAS)
        {
            if (open)
            {
                SoundDebug("*** ERROR (%s): nested alias are not supported (%s is open)", source ? source : "",
                           open->name.GetText());
                // The outer alias gives up its entries and names, and its object is reused for the
                // inner one. Of A { B { } } only B is registered, at the first closing brace; the
                // second brace is reported as out of block.
                open->ClearEntries();
                open->name = CString();
                open->key = CString();
            }
            else
                open = new SoundAlias;
            // The key comes from the file and not from the alias name, so aliases that share a
            // file share a key, and FindAliasByKey returns the first of them.
            char* key = MakeAliasKey(source);
            open->key = key ? key : "";
            std::free(key);
            open->file = Slashed(source).c_str();
            parser.GetToken();
            open->name = parser.GetTokenText();
            if (parser.GetToken() != BLOCK_IN)
            {
                SoundDebug("*** ERROR (%s): expected {", where);
                // What stood there is read again as the next statement.
                parser.UngetToken();
            }
        }
        else if (id == ALIAS_TOKEN_SOUND)
        {
            // The entry is read to its end even outside a block, so that its tokens are used up
            // and do not raise further messages as statements of their own.
            auto* entry = new SoundAliasEntry;
            entry->weight = parser.GetInt();
            // This call takes the comma after the weight and the next one the file name; the
            // single calls further down take the commas before chance and flags.
            parser.GetToken();
            parser.GetToken();
            entry->file = parser.GetTokenText();
            parser.GetToken();
            entry->chance = parser.GetInt();
            parser.GetToken();
            entry->flags = parser.GetInt();
            if (entry->chance > 100)
            {
                SoundDebug("* WARNING (%s): chance must be in range of 0..100; cropped to 100", where);
                entry->chance = 100;
            }
            if (!open)
            {
                SoundDebug("*** ERROR (%s): out of block tag; need alias \"<name>\" {};", where);
                delete entry;
            }
            else
            {
                entry->alias = open;
                open->entries.push_back(entry);
            }
        }
        else if (id == BLOCK_OUT)
        {
            if (!open)
                SoundDebug("*** ERROR (%s): out of block tag; need alias \"<name>\" {};", where);
            else
            {
                m_aliases.push_back(open);
                // Must be cleared once the registry owns the alias, or the delete after the loop
                // would free it.
                open = nullptr;
            }
        }
        else if (id >= FIRST_FORMAT_KEYWORD)
        {
            char line[1024];
            std::snprintf(line, sizeof line, "* WARNING (%s): Unrecognized token: %d = %s\n", where, id,
                          parser.GetTokenText());
            SoundDebuggerOutput(line);
        }
    }
    // An alias whose closing brace never came is dropped here and is not registered.
    delete open;
    MemFree(text);
    return true;
}

bool SoundService::WriteAliasFile(SoundAlias* alias)
{
    if (!alias)
        return false;
    // The name becomes part of a path, so it is checked before anything is changed or written.
    if (!IsPlainAliasName(alias->name.GetText()))
    {
        SoundDebug("*** ERROR (SoundService::WriteAliasFile): '%s' cannot name a file", alias->name.GetText());
        return false;
    }
    CString text = FormatAlias(*alias);
    // The file stays in the alias's present folder but is named after the alias, so writing a
    // renamed alias goes to a new file, which alias->file then records.
    std::string path = FolderPart(alias->file.GetText()) + alias->name.GetText() + ".alias";
    alias->file = path.c_str();
    if (!g_ioService)
        return false;
    MakeFolders(path);
    if (!g_ioService->ReplaceFile(path.c_str(), text.GetText(), text.GetLength()))
    {
        SoundDebug("*** ERROR (SoundService::WriteAliasFile): cannot write %s", path.c_str());
        return false;
    }
    return true;
}

namespace {

bool LoadAliasFolder(SoundService& service, const char* folder, int depth)
{
    // The folder given has depth 0, so levels 0 to 16 are searched. The limit also ends the
    // descent should folders lead back into each other.
    if (depth > kMostFolderDepth)
        return false;
    bool found = false;
    CDynamicArray<CString> folders;
    GetModifications().FindFolders(folder, folders);
    // The recursive call stands on the left of ||, so it runs for every subfolder even after one
    // has reported a find.
    for (const CString& sub : folders)
        found = LoadAliasFolder(service, sub.GetText(), depth + 1) || found;
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "alias", files, false);
    for (const CString& file : files)
    {
        service.ParseAliasFile(file.GetText(), nullptr);
        // Counts files that were found, whether or not they held a usable alias.
        found = true;
    }
    return found;
}

} // namespace

bool SoundService::LoadAliasFiles(const char* folder)
{
    return folder && LoadAliasFolder(*this, folder, 0);
}

// The registry

SoundAlias* SoundService::CreateAlias(const char* soundPath)
{
    std::string path = Slashed(soundPath);
    auto* alias = new SoundAlias;
    char* key = MakeAliasKey(soundPath);
    alias->key = key ? key : "";
    std::free(key);
    std::string folder = FolderPart(path);
    std::string base = path.substr(folder.size());
    size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot);
    // Splits the trailing number off the base name. \"Sounds/step07.wav\" gives \"step\" and 7, so
    // the name is step07, or step08 if that is taken; \"step.wav\" starts at step00.
    size_t digits = base.size();
    while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9')
        --digits;
    long long n = 0;
    // Stops taking in digits once n reaches 100000000, which keeps a long row of digits from
    // overflowing it. The erase below removes them all the same.
    for (size_t i = digits; i < base.size() && n < 100000000; ++i)
        n = n * 10 + (base[i] - '0');
    base.erase(digits);
    char name[600];
    for (;; ++n)
    {
        std::snprintf(name, sizeof name, "%s%02lld", base.c_str(), n);
        if (!FindAliasByName(name))
            break;
    }
    alias->name = name;
    alias->file = (folder + name + ".alias").c_str();
    // The new alias is registered without entries; adding the sound itself is left to the caller.
    m_aliases.push_back(alias);
    return alias;
}

// Without a source the result is simply a new empty alias.
SoundAlias* SoundService::DuplicateAlias(SoundAlias* source, const char* soundPath)
{
    SoundAlias* copy = CreateAlias(soundPath);
    if (!source)
        return copy;
    for (SoundAliasEntry* entry : source->entries)
    {
        SoundAliasEntry* added = AddAliasEntry(copy, entry->file.GetText());
        if (!added)
            continue;
        added->weight = entry->weight;
        // AddAliasEntry may have rewritten folders in the file text as variables, so the source's
        // exact text is put back.
        added->file = entry->file;
        added->chance = entry->chance;
        added->flags = entry->flags;
    }
    return copy;
}

bool SoundService::RemoveAlias(SoundAlias* alias)
{
    // Only an alias found in the registry is deleted, so null, or a pointer that was removed
    // before, returns false untouched.
    auto it = std::find(m_aliases.begin(), m_aliases.end(), alias);
    if (!alias || it == m_aliases.end())
        return false;
    *it = m_aliases.back();
    m_aliases.pop_back();
    // Destroyed only after leaving the list, so the registry does not hold it while its destructor
    // calls the sets that use it.
    DestroyAlias(alias);
    return true;
}

void SoundService::ClearAliases()
{
    std::vector<SoundAlias*> all;
    // The registry is already empty while the aliases are destroyed one after another.
    all.swap(m_aliases);
    for (SoundAlias* alias : all)
        DestroyAlias(alias);
}

SoundAlias* SoundService::FindAliasByKey(const char* key)
{
    for (SoundAlias* alias : m_aliases)
        if (SameNoCase(alias->key, key))
            return alias;
    return nullptr;
}

SoundAlias* SoundService::FindAliasByName(const char* name)
{
    for (SoundAlias* alias : m_aliases)
        if (SameNoCase(alias->name, name))
            return alias;
    return nullptr;
}

SoundAlias* SoundService::FindAliasByFile(const char* path)
{
    std::string wanted = Slashed(path);
    // Searches from the end, so of several aliases from one file the one registered last is found,
    // while the searches by key and by name return the first. RemoveAlias moves the last alias
    // into the gap and can change which one that is.
    for (auto it = m_aliases.rbegin(); it != m_aliases.rend(); ++it)
        if (strcasecmp(Slashed((*it)->file.GetText()).c_str(), wanted.c_str()) == 0)
            return *it;
    return nullptr;
}

// Keeps the part after the Resources folder, joins folders with underscores and drops the
// extension: \"C:/game/Resources/Sounds/step.wav\" becomes \"Sounds_step\". The caller frees the
// result with std::free.
char* SoundService::MakeAliasKey(const char* path)
{
    std::string text = path ? path : "";
    std::string key = text;
    size_t at = FindLastNoCase(text, "Resources");
    if (at != std::string::npos)
    {
        size_t after = at + std::strlen("Resources");
        // Resources must be a whole folder name: \"MyResources/step.wav\" is not cut and gives
        // \"MyResources_step\".
        bool startsComponent = at == 0 || text[at - 1] == '/' || text[at - 1] == '\\';
        bool endsComponent = after == text.size() || text[after] == '/' || text[after] == '\\';
        if (startsComponent && endsComponent)
            key = after == text.size() ? std::string() : text.substr(after + 1);
    }
    std::replace(key.begin(), key.end(), '/', '_');
    std::replace(key.begin(), key.end(), '\\', '_');
    size_t dot = key.rfind('.');
    if (dot != std::string::npos)
        key.erase(dot);
    return NewText(key);
}

// Turns \"Sounds_step\" into \"Resources/Sounds/step\". It cannot tell an underscore of the
// original name from a separator, and the extension is not restored. The caller frees the result
// with std::free.
char* SoundService::AliasKeyToPath(const char* key)
{
    std::string path = key ? key : "";
    std::replace(path.begin(), path.end(), '_', '/');
    return NewText("Resources/" + path);
}

// Entries

SoundAliasEntry* SoundService::AddAliasEntry(SoundAlias* alias, const char* soundFile)
{
    if (!alias)
        return nullptr;
    std::string file = soundFile ? soundFile : "";
    std::replace(file.begin(), file.end(), '/', '\\');
    // Replaces a variable's present value in the path by a reference to the variable, so the entry
    // still fits when the folder changes. A variable that is unknown or empty is left out.
    auto fold = [&](const char* variable) {
        bool found = false;
        const char* value = g_kernel ? g_kernel->GetStringVar(variable, &found) : nullptr;
        if (!found || !value || !*value)
            return;
        std::string folder = value;
        // The path has backslashes by now, so the value needs them too or it would not match.
        std::replace(folder.begin(), folder.end(), '/', '\\');
        ReplaceAllNoCase(file, folder, std::string("$(") + variable + ")");
    };
    fold("sLanguage");
    fold("sDefaultLanguage");
    // Runs after both language folds, so the entry refers to the default language whichever of the
    // two matched. If sLanguage holds Resources/English, \"Resources/English/hi.wav\" is stored as
    // \"$(sDefaultLanguage)\\hi.wav\".
    ReplaceAllNoCase(file, "$(sLanguage)", "$(sDefaultLanguage)");
    fold("Sounds");
    SoundAliasEntry* entry = alias->AddEntry();
    entry->file = file.c_str();
    return entry;
}

bool SoundService::RemoveAliasEntryByFile(SoundAlias* alias, const char* file)
{
    if (!alias)
        return false;
    for (uint32_t i = 0; i < alias->entries.size(); ++i)
        if (std::strcmp(alias->entries[i]->file.GetText(), file ? file : "") == 0)
        {
            alias->RemoveEntryAt(i);
            return true;
        }
    return false;
}

bool SoundService::RemoveAliasEntryAt(SoundAlias* alias, int32_t index)
{
    if (!alias || index < 0 || uint32_t(index) >= alias->entries.size())
        return false;
    alias->RemoveEntryAt(uint32_t(index));
    return true;
}

int32_t SoundService::GetAliasEntryCount(SoundAlias* alias)
{
    return alias ? int32_t(alias->entries.size()) : 0;
}

SoundAliasEntry* SoundService::GetAliasEntry(SoundAlias* alias, int32_t index)
{
    // The sign is tested before the cast; as unsigned, -1 would become a huge index.
    if (!alias || index < 0 || uint32_t(index) >= alias->entries.size())
        return nullptr;
    return alias->entries[uint32_t(index)];
}

SoundAliasEntry* SoundService::FindAliasEntryByFile(SoundAlias* alias, const char* file)
{
    if (!alias)
        return nullptr;
    for (SoundAliasEntry* entry : alias->entries)
        if (SameNoCase(entry->file, file))
            return entry;
    return nullptr;
}

// Gives each entry the same share and looks at neither weight nor flags. With 3 entries a draw of
// 16384 gives 49152 / 32767 = 1, the second entry.
SoundAliasEntry* SoundService::GetRandomAliasEntry(SoundAlias* alias)
{
    if (!alias || alias->entries.empty())
        return nullptr;
    uint32_t count = uint32_t(alias->entries.size());
    uint32_t i = uint32_t(SoundRand()) * count / 32767u;
    // A draw of 32767 makes i equal to count, one past the end, and yields null.
    return i < count ? alias->entries[i] : nullptr;
}

SoundAliasEntry* SoundService::ChooseAliasEntry(SoundAlias* alias)
{
    if (!alias || alias->entries.empty())
        return nullptr;
    uint32_t total = 0;
    // Only entries with flag bit 1 take part, here and in the walk below; both must use the same
    // test or r would not fit the ranges. If their weights sum to zero there is nothing to choose.
    for (const SoundAliasEntry* entry : alias->entries)
        if (entry->flags & 1)
            total += uint32_t(entry->weight);
    if (total == 0)
        return nullptr;
    uint32_t r = uint32_t(SoundRand()) * total / 32767u;
    uint32_t c = 0;
    for (SoundAliasEntry* entry : alias->entries)
    {
        if (!(entry->flags & 1))
            continue;
        // Each entry covers a half-open range as wide as its weight. With weights 1 and 3, r = 0
        // takes the first and r from 1 to 3 the second. A draw of 32767 gives r = 4, which lies in
        // no range and takes the last entry of the list.
        if (c <= r && r < c + uint32_t(entry->weight))
            return entry;
        c += uint32_t(entry->weight);
    }
    return alias->entries.back();
}

// Playing

bool SoundService::PlayAliasRecord(SoundAlias* alias, float factor, bool oneShot)
{
    // A disabled service counts as success, so callers do not take silence for a missing alias.
    if (!m_enabled)
        return true;
    SoundAliasEntry* entry = ChooseAliasEntry(alias);
    if (!entry)
        return false;
    if (entry->chance > 0)
    {
        int32_t r = int32_t(SoundRand() * 100 / 32767);
        // r runs from 0 to 100 for draws up to 32767, so a chance of 100 plays each time. The test
        // above keeps a chance of 0 silent, which r = 0 would otherwise let through. A skipped
        // play still returns true.
        if (r <= entry->chance)
            PlayFile(entry->file.GetText(), factor, oneShot, false);
    }
    return true;
}

bool SoundService::PlayAlias(const char* key, float factor, bool oneShot)
{
    if (!m_enabled)
        return true;
    SoundAlias* alias = FindAliasByKey(key);
    if (!alias)
    {
        SoundDebug("*** ERROR (SoundService::PlayAlias): alias was not found: %s", key ? key : "");
        return false;
    }
    return PlayAliasRecord(alias, factor, oneShot);
}

bool SoundService::PlayAliasFromFile(const char* path, float factor, bool oneShot)
{
    if (!m_enabled)
        return true;
    SoundAlias* alias = FindAliasByFile(path);
    if (!alias)
    {
        // Loads the file on first use. Its result says nothing about success, so the registry is
        // searched again; later calls find the alias without reading the file.
        ParseAliasFile(path, nullptr);
        alias = FindAliasByFile(path);
    }
    if (!alias)
    {
        SoundDebug("*** ERROR (SoundService::PlayAlias): alias file was not found: %s", path ? path : "");
        return false;
    }
    return PlayAliasRecord(alias, factor, oneShot);
}

// SoundAliasSet

SoundAliasSet::~SoundAliasSet()
{
    // Leaves the alias's user list, or DetachUsers would later call a set that no longer exists.
    if (m_alias)
        m_alias->RemoveUser(this);
    m_alias = nullptr;
}

bool SoundAliasSet::Load(const char* path)
{
    SoundService* service = g_soundService;
    if (!service || !path)
        return false;
    SoundAlias* alias = service->FindAliasByFile(path);
    if (!alias)
    {
        service->ParseAliasFile(path, nullptr);
        alias = service->FindAliasByFile(path);
    }
    // A failed load changes nothing: the set keeps its former alias and name.
    if (!alias)
        return false;
    SetAlias(alias);
    SetName(path);
    return true;
}

// The one place that moves a set between aliases; it keeps m_alias and the alias's user list in
// step. The early return spares a set given its own alias from leaving and joining again.
void SoundAliasSet::SetAlias(SoundAlias* alias)
{
    if (alias == m_alias)
        return;
    if (m_alias)
        m_alias->RemoveUser(this);
    m_alias = alias;
    if (m_alias)
        m_alias->AddUser(this);
}

bool SoundAliasSet::Play(bool loop)
{
    SoundService* service = g_soundService;
    if (!m_alias || !service)
        return false;
    SoundAliasEntry* entry = service->ChooseAliasEntry(m_alias);
    if (!entry)
        return false;
    if (entry->weight > 0 && SoundRand() * 100 / 32767 <= entry->weight)
    {
        // Keeps the ID and not the pointer, so Stop can look the sound up again and do nothing if
        // it no longer exists.
        m_lastSound = service->CreateSound(entry->file.GetText(), false);
        if (SoundResource* sound = SoundFromId(m_lastSound))
        {
            sound->SetVolume(m_volume);
            // With the service disabled the sound is still created and marked as a one-shot; only
            // its playing is left out.
            if (service->IsEnabled())
                sound->Play(loop);
            sound->MarkOneShot();
        }
    }
    return true;
}

void SoundAliasSet::Stop()
{
    if (SoundResource* sound = SoundFromId(m_lastSound))
        sound->Stop();
}

void SoundAliasSet::SetVolume(float volume)
{
    // Takes effect with the next Play; the sound already started keeps its volume.
    m_volume = volume;
}

bool SoundAliasSet::CopyFrom(SoundResource* other)
{
    // The cast yields null for another kind of sound and for a null pointer, and both are refused
    // before anything changes.
    auto* set = dynamic_cast<SoundAliasSet*>(other);
    if (!set)
        return false;
    m_volume = set->m_volume;
    // Both sets now hold the same sound ID, so Stop on either one stops that sound.
    m_lastSound = set->m_lastSound;
    // Goes through SetAlias so that this set is entered in the alias's user list as well.
    SetAlias(set->m_alias);
    return true;
}
