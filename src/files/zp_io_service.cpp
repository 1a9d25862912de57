/*
 * Opens game files by name from several kinds of source and gives them one set of handle
 * operations. A name to be read is expanded, checked and passed through the lookup; the result is
 * tried as a pack entry, then in the pack file system, then on disk, with localised names as the
 * last resort. The record behind the handle remembers which source answered, and the later calls
 * branch on that. Statistics records found by file name supply the open rules and collect times
 * and byte counts. Pack ids from the lookup are ids of this service's own pack table.
 */
#include "files/zp_io_service.h"

#include "files/zp_background_load.h"
#include "files/zp_file_names.h"
#include "files/zp_io_service_file.h"
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "files/zp_packfile_config.h"
#include "files/zp_packfile_system.h"
#include "files/zp_perf_log.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_time.h"

#include <cstring>

namespace {
// The game-data index of ZP_MODIFICATIONS; before its Load, and while it is
// disabled, names pass unchanged.
void LookupInModifications(const char* name, ZPLookupResult& out)
{
    // Resetting first leaves nothing of an earlier lookup in a result that the caller uses again.
    out = ZPLookupResult();
    ModDigests digests;
    bool check = false;
    GetModifications().LookupFile(name, out.name, out.packId, out.entryIndex, &digests, &check);
    out.checkDigests = check;
    // The digests are copied even when no check is wanted; checkDigests alone decides whether
    // CreateFile uses them. The order, MD5 in the first 16 bytes and SHA-256 in the next 32, is
    // the one CheckFileHash builds for its comparison.
    memcpy(out.digests, digests.bytes, ZP_DIGESTS_SIZE);
}

void FileErrorOfModifications(const char* textId, const char* fileName)
{
    GetModifications().SetFileError(textId, fileName);
}

// Neither pointer is ever null: the setters turn null back into the default, so the calls through
// them need no test.
ZPFileLookup s_lookup = &LookupInModifications;
ZPFileErrorSink s_fileError = &FileErrorOfModifications;

// The kernel's frame step reaches the service through the process pointer.
void BackgroundLoadStep()
{
    if (g_ioService)
        g_ioService->Process();
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of "Resources\Languages" plus its separator when the name begins with
// it (any case, either separator), else 0.
uint32_t LanguagesPrefix(const char* name)
{
    static const char kPrefix[] = "Resources?Languages";
    uint32_t n = sizeof(kPrefix) - 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        char c = name[i];
        // Stopping at the terminator keeps the loop from reading beyond a name shorter than the
        // prefix.
        if (!c)
            return 0;
        // '?' in the pattern accepts either separator. For the letters, setting bit 0x20 on both
        // sides folds upper and lower case together.
        if (kPrefix[i] == '?' ? !IsSeparator(c) : (c | 0x20) != (kPrefix[i] | 0x20))
            return 0;
    }
    // The pattern has 19 characters, so a match returns 20 with the separator.
    // "Resources\LanguagesOld" returns 0, because a letter follows where the separator should be.
    return IsSeparator(name[n]) ? n + 1 : 0;
}

bool BeginsWithFolder(const char* text, const char* folder)
{
    size_t n = strlen(folder);
    // A match of n characters proves that text[n] can be read. The separator test keeps
    // "SoundsOld\a" from counting as being in "Sounds".
    return strncasecmp(text, folder, n) == 0 && IsSeparator(text[n]);
}
} // namespace

void SetFileLookup(ZPFileLookup lookup)
{
    s_lookup = lookup ? lookup : &LookupInModifications;
}

void LookupGameFile(const char* name, ZPLookupResult& out)
{
    // A null name is looked up as an empty one, so a lookup function always receives a string.
    s_lookup(name ? name : "", out);
}

void SetFileErrorSink(ZPFileErrorSink sink)
{
    s_fileError = sink ? sink : &FileErrorOfModifications;
}

// ---- construction ----

ZP_IO_SERVICE::ZP_IO_SERVICE(const char* programFolder)
    : m_packs(new PackTable), m_extStats(new ZPExtStatsTable), m_cachedFiles(NewCachedFiles())
{
    m_lastRedraw = LoadingClockNow();
    m_perfExtEnabled = !g_kernel || g_kernel->GetIntVar("bPerfExtEnable", nullptr) == 0;
    // This has to come before the steps below: the program folder is taken from the file system,
    // and the path of packfile.ini is built from that folder.
    m_packFileSystem = new ZP_PACKFILE_SYSTEM(programFolder);
    m_programFolder = m_packFileSystem->GetProgramFolder();
    ReadExtensionRules((m_programFolder + "\\System\\packfile.ini").GetText(), *m_extStats);
    InstallServiceReader(this);
    // The manager opens its packs in this service's table, so the pack ids
    // of its index are ids of this service.
    m_modAccess = new PackTableFileAccess(*m_packs);
    // An access object that is already installed stays in use. The destructor makes the matching
    // test and takes back only this service's own.
    if (!GetModifications().GetFileAccess())
        GetModifications().SetFileAccess(m_modAccess);
    if (g_kernel)
        g_kernel->SetBackgroundLoadStep(&BackgroundLoadStep);
}

ZP_IO_SERVICE::~ZP_IO_SERVICE()
{
    RemoveServiceReader(this);
    if (g_kernel)
        g_kernel->SetBackgroundLoadStep(nullptr);
    // The log reads the statistics table, so it is written before the table is deleted at the end.
    if (m_perfExtEnabled && g_kernel)
        WritePerfExtLog(*m_extStats, g_kernel->GetDebugFolder());
    // No completion may run while the cached files go.
    if (m_packFileSystem)
        m_packFileSystem->GetIoThread().Stop();
    if (GetModifications().GetFileAccess() == m_modAccess)
        GetModifications().SetFileAccess(nullptr);
    // The access object was built on the pack table, so it goes while the table still exists.
    delete m_modAccess;
    DeleteCachedFiles(m_cachedFiles);
    // Open records still hold pack files and entry handles.
    ReleaseResources();
    m_packs->CloseAll();
    delete m_packFileSystem;
    m_packFileSystem = nullptr;
    delete m_packs;
    // File records hold pointers obtained from this table, so it is deleted only after they have
    // been released.
    delete m_extStats;
}

// ---- names ----

CString ZP_IO_SERVICE::ExpandName(const char* name) const
{
    CString expanded;
    if (g_kernel)
        g_kernel->ExpandVariables(expanded, name);
    else
        expanded = name;
    const char* text = expanded.GetText();
    // Most of the work is avoided when the expanded name has no doubled backslash.
    if (!strstr(text, "\\\\"))
        return expanded;
    std::string collapsed;
    // A backslash is dropped when the text collected so far already ends in one, so a run of three
    // becomes one. This also shortens a pair at the start of the name; '/' is left alone.
    for (const char* p = text; *p; ++p)
        if (*p != '\\' || collapsed.empty() || collapsed.back() != '\\')
            collapsed += *p;
    return CString(collapsed.c_str());
}

// Decides whether a name, already expanded, may be opened for reading. A relative name is judged
// as it stands. An absolute one must lie below the program folder or, when there is a kernel, the
// user folder, and only the part below that folder is judged, because IsNameInsideFolder refuses
// every drive and leading separator. With the program folder "C:\Game", "C:\Game\Data\a.txt" is
// judged as "Data\a.txt", while "C:\Game\..\a.txt" is refused for its "..". A refusal is logged
// and sets ERROR_ACCESS_DENIED.
bool ZP_IO_SERVICE::MayRead(const char* name) const
{
    bool absolute = IsSeparator(name[0]) || (name[0] && name[1] == ':');
    const char* rest = name;
    if (absolute)
    {
        rest = NameBelowFolder(name, m_programFolder.GetText());
        if (!rest && g_kernel)
            rest = NameBelowFolder(name, g_kernel->GetUserFolder());
    }
    if (rest && IsNameInsideFolder(rest))
        return true;
    LogWarning("Io: \"%s\" leads outside the game's folders; refused", EscapeForLog(name).GetText());
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// Expands the name just as CreateFile does before its own check, so both judge the same text. A
// null or empty name gives false without a log line or an error code.
bool ZP_IO_SERVICE::MayReadName(const char* name) const
{
    if (!name || !*name)
        return false;
    return MayRead(ExpandName(name).GetText());
}

std::string ZP_IO_SERVICE::DiskPath(const char* name) const
{
    if (IsSeparator(name[0]) || m_programFolder.IsEmpty())
        return ResolvePath(name);
    return ResolvePath(std::string(m_programFolder.GetText()) + "\\" + name);
}

ZPExtStats* ZP_IO_SERVICE::ExtensionRecord(const char* name)
{
    return m_extStats->ForName(name);
}

// ---- CreateFile ----

HANDLE ZP_IO_SERVICE::CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                                 DWORD flags, HANDLE templateFile)
{
    // A name of one single space counts as no name at all, as in ReplaceFile.
    if (!name || !name[0] || strcmp(name, " ") == 0)
        return INVALID_HANDLE_VALUE;
    CString expanded = ExpandName(name);
    bool writing = (access & (FILE_WRITE_DATA | GENERIC_WRITE)) != 0;
    if (!writing && !MayRead(expanded.GetText()))
        return INVALID_HANDLE_VALUE;
    ZPLookupResult found;
    LookupGameFile(expanded.GetText(), found);
    // A write ignores what the lookup found: it goes to the name the caller gave, not to a pack
    // entry, and no digests are checked.
    if (writing)
    {
        found.name = name;
        found.checkDigests = false;
        found.packId = -1;
    }
    const unsigned char* digests = found.checkDigests ? found.digests : nullptr;

    ZP_IO_FILE* file = new ZP_IO_FILE;
    file->name = found.name;
    // The rule flags of this record steer the search below; without a record no rule applies.
    file->stats = found.name.IsEmpty() ? nullptr : ExtensionRecord(found.name.GetText());
    uint32_t rules = file->stats ? file->stats->ruleFlags : 0;

    if (found.packId != -1)
    {
        file->entryHandle = m_packs->OpenEntryHandle(found.packId, found.entryIndex);
        // Once the lookup has named a pack, a failed open ends the search. The disk and the
        // localised names are not tried in its place.
        if (file->entryHandle == -1)
        {
            delete file;
            return INVALID_HANDLE_VALUE;
        }
        file->packId = found.packId;
        file->sourceKind = found.sourceKind;
        // A mismatch is reported through the error sink only; the file is still returned to the
        // caller, rewound to its start.
        if (digests)
            CheckFileHash(file, digests);
        return file;
    }
    // Reads go through the pack file system first. The extension rules can shut out loose files or
    // archives here, and the rule against loose files also rules out the direct disk open further
    // down.
    if (!writing && !found.name.IsEmpty() && m_packFileSystem)
    {
        uint32_t openFlags = (access & (FILE_READ_DATA | GENERIC_READ)) ? ZP_OPEN_READ : 0;
        if (rules & ZP_EXT_RULE_NO_LOOSE_FILES)
            openFlags |= ZP_OPEN_NO_LOOSE_FILES;
        if (rules & ZP_EXT_RULE_NO_ARCHIVES)
            openFlags |= ZP_OPEN_NO_ARCHIVES;
        if (file->stats)
            file->stats->BeginTiming();
        file->packFile = m_packFileSystem->Open(found.name.GetText(), openFlags);
        if (file->stats)
            file->stats->EndTiming();
        if (file->packFile)
        {
            if (digests)
                CheckFileHash(file, digests);
            return file;
        }
    }
    if ((!found.name.IsEmpty() && !(rules & ZP_EXT_RULE_NO_LOOSE_FILES)) || writing)
    {
        if (file->stats)
            file->stats->BeginTiming();
        OpenOnDisk(file->disk, found.name.GetText(), access, disposition);
        if (file->stats)
            file->stats->EndTiming();
        if (file->disk.IsOpen())
        {
            if (digests)
                CheckFileHash(file, digests);
            return file;
        }
        // A failed write must not reach the language fallbacks, which would open a file of another
        // name.
        if (writing)
        {
            delete file;
            return INVALID_HANDLE_VALUE;
        }
    }
    delete file;
    // The fallbacks work from the expanded name and not from the lookup's result, since each
    // replacement name passes through CreateFile and gets a lookup of its own.
    return OpenWithDefaultLanguage(expanded.GetText(), access, share, security, disposition, flags, templateFile);
}

bool ZP_IO_SERVICE::OpenOnDisk(OsFile& file, const char* name, DWORD access, DWORD disposition)
{
    if (!file.Open(DiskPath(name).c_str(), access, disposition))
        return false;
    // These dispositions can create a file, so path results remembered from before the open may no
    // longer hold.
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
        ForgetResolvedPaths();
    return true;
}

bool ZP_IO_SERVICE::ReplaceFile(const char* name, const void* bytes, size_t size, std::string* reason)
{
    if (!name || !name[0] || strcmp(name, " ") == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        if (reason)
            *reason = "no file name";
        return false;
    }
    ZPExtStats* stats = ExtensionRecord(name);
    stats->BeginTiming();
    // The timing covers failed attempts too, but bytes are counted and resolved paths forgotten
    // only after success.
    bool ok = ReplaceFileContents(DiskPath(name).c_str(), bytes, size, reason);
    stats->EndTiming();
    if (!ok)
        return false;
    stats->bytesWritten += size;
    ForgetResolvedPaths();
    return true;
}

// ---- localised fallbacks ----

HANDLE ZP_IO_SERVICE::OpenLocalised(const CString& name, DWORD access, DWORD share, void* security, DWORD disposition,
                                    DWORD flags, HANDLE templateFile)
{
    // While the flag is set, a CreateFile that finds nothing gets INVALID_HANDLE_VALUE from the
    // fallbacks instead of starting them again. Without it, a missing default-language file would
    // lead to endless recursion. It must be cleared after the call, or later opens would have no
    // fallback.
    m_inFallback = true;
    HANDLE file = CreateFile(name.GetText(), access, share, security, disposition, flags, templateFile);
    m_inFallback = false;
    return file;
}

HANDLE ZP_IO_SERVICE::OpenWithDefaultLanguage(const char* name, DWORD access, DWORD share, void* security,
                                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (m_inFallback || !name)
        return INVALID_HANDLE_VALUE;
    uint32_t prefix = LanguagesPrefix(name);
    const char* language = g_kernel ? g_kernel->GetStringVar("sDefaultLanguage", nullptr) : nullptr;
    // Without a default language the English fallback is not reached from here either.
    if (!prefix || !language || !language[0])
        return INVALID_HANDLE_VALUE;
    // Skips the language folder of the request, so that rest is either empty or begins with the
    // separator after it.
    const char* rest = name + prefix;
    while (*rest && !IsSeparator(*rest))
        ++rest;
    // The prefix keeps its separator and rest brings its own. With the default language "german",
    // "Resources\Languages\french\Sounds\a.wav" becomes "Resources\Languages\german\Sounds\a.wav".
    CString localised(name, name + prefix);
    localised += language;
    localised += rest;
    HANDLE file = OpenLocalised(localised, access, share, security, disposition, flags, templateFile);
    if (file != INVALID_HANDLE_VALUE)
        return file;
    if (*rest && BeginsWithFolder(rest + 1, "Sounds"))
    {
        CString sound("Resources\\Sounds\\");
        // Skips the separator and the 7 characters of "Sounds" with its separator: "\Sounds\a.wav"
        // leaves "a.wav", which gives "Resources\Sounds\a.wav".
        sound += rest + 1 + 7;
        file = OpenLocalised(sound, access, share, security, disposition, flags, templateFile);
        if (file != INVALID_HANDLE_VALUE)
            return file;
    }
    return OpenWithEnglishFallback(localised.GetText(), access, share, security, disposition, flags, templateFile);
}

HANDLE ZP_IO_SERVICE::OpenWithEnglishFallback(const char* name, DWORD access, DWORD share, void* security,
                                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (m_inFallback || !name)
        return INVALID_HANDLE_VALUE;
    uint32_t prefix = LanguagesPrefix(name);
    if (!prefix)
        return INVALID_HANDLE_VALUE;
    const char* rest = name + prefix;
    while (*rest && !IsSeparator(*rest))
        ++rest;
    // A name that ends with the language folder has no file part to carry over.
    if (!*rest)
        return INVALID_HANDLE_VALUE;
    CString english;
    // Texts move to a different root, while everything else only loses its language part.
    // "Resources\Languages\german\Texts\a.txt" becomes "Languages\English\a.txt", where skipping 5
    // characters keeps the separator; "Resources\Languages\german\Maps\b.dat" becomes
    // "Resources\Maps\b.dat".
    if (BeginsWithFolder(rest + 1, "Texts"))
    {
        english = "Languages\\English";
        english += rest + 1 + 5;
    }
    else
    {
        english = "Resources\\";
        english += rest + 1;
    }
    return OpenLocalised(english, access, share, security, disposition, flags, templateFile);
}

// ---- operations on file records ----

bool ZP_IO_SERVICE::CloseHandle(HANDLE handle)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    if (!file)
        return false;
    // The source is released before its record. The order of the tests is that of ReadFile, so a
    // handle is closed through the source it was read from. A handle that AsIoFile does not
    // recognise gives false.
    if (file->packFile)
        delete file->packFile;
    else if (file->disk.IsOpen())
        file->disk.Close();
    else if (file->entryHandle != -1)
        m_packs->ReleaseEntryHandle(file->entryHandle);
    delete file;
    return true;
}

bool ZP_IO_SERVICE::ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, void*)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    // Clearing the count first means that a caller sees 0 even when the handle is refused.
    if (bytesRead)
        *bytesRead = 0;
    if (!file)
        return false;
    uint32_t got = 0;
    bool ok = false;
    if (file->stats)
        file->stats->BeginTiming();
    // CreateFile fills in just one source for each record, so one branch serves the call. A record
    // with no open source fails with NERR_UseNotFound.
    if (file->packFile)
        ok = file->packFile->Read(buffer, count, &got);
    else if (file->disk.IsOpen())
        ok = ReadFromDisk(file->disk, buffer, count, got);
    else if (file->entryHandle != -1)
        ok = m_packs->ReadEntry(file->entryHandle, buffer, count, &got);
    else
        SetLastError(NERR_UseNotFound);
    if (file->stats)
    {
        file->stats->EndTiming();
        // Bytes are counted from what arrived, so a short read adds only its real length. The
        // reads made by CheckFileHash come through here and are counted too.
        file->stats->bytesRead += got;
    }
    if (bytesRead)
        *bytesRead = got;
    return ok;
}

bool ZP_IO_SERVICE::WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, void*)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    if (bytesWritten)
        *bytesWritten = 0;
    if (!file)
        return false;
    uint32_t put = 0;
    bool ok = false;
    if (file->stats)
        file->stats->BeginTiming();
    // There is no branch for pack entries: a write to one of them fails with NERR_UseNotFound and
    // counts no bytes.
    if (file->packFile)
        ok = file->packFile->Write(buffer, count, &put);
    else if (file->disk.IsOpen())
        ok = WriteToDisk(file->disk, buffer, count, put);
    else
        SetLastError(NERR_UseNotFound);
    if (file->stats)
    {
        file->stats->EndTiming();
        file->stats->bytesWritten += put;
    }
    if (bytesWritten)
        *bytesWritten = put;
    return ok;
}

DWORD ZP_IO_SERVICE::SetFilePointer(HANDLE handle, LONG distance, LONG* high, DWORD method)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    if (!file)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (file->packFile)
    {
        // The Win32 methods run from FILE_BEGIN (0) to FILE_END (2), and adding ZP_SEEK_BEGIN
        // shifts them to the file system's own values. This relies on those values following each
        // other in the same order. A larger method is refused before the shift.
        if (method > FILE_END || !file->packFile->Seek(distance, int(method) + ZP_SEEK_BEGIN))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        // The returned position is the whole result for a pack file, so the high half is set to 0.
        if (high)
            *high = 0;
        return file->packFile->Tell();
    }
    if (file->disk.IsOpen())
        return SeekOnDisk(file->disk, distance, high, method);
    if (file->entryHandle != -1)
    {
        DWORD position = m_packs->SeekEntry(file->entryHandle, distance, method);
        // The pack table reports failure through the returned position alone; the error code for
        // the caller is added here.
        if (position == INVALID_SET_FILE_POINTER)
            SetLastError(ERROR_INVALID_PARAMETER);
        return position;
    }
    SetLastError(NERR_UseNotFound);
    return INVALID_SET_FILE_POINTER;
}

DWORD ZP_IO_SERVICE::GetFileSize(HANDLE handle, DWORD* high)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    // Disk files go first because they alone can fill the high half with something other than 0.
    if (file && file->disk.IsOpen())
        return SizeOnDisk(file->disk, high);
    DWORD size = INVALID_FILE_SIZE;
    if (file && file->packFile)
        size = file->packFile->GetSize();
    else if (file && file->entryHandle != -1)
        size = m_packs->GetEntrySize(file->entryHandle);
    else
        SetLastError(NERR_UseNotFound);
    // On failure the caller's high half is left as it was.
    if (high && size != INVALID_FILE_SIZE)
        *high = 0;
    return size;
}

CString ZP_IO_SERVICE::GetFileName(HANDLE handle)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    return file ? file->name : CString();
}

const char* ZP_IO_SERVICE::DescribeSource(HANDLE handle, CString& path)
{
    ZP_IO_FILE* file = AsIoFile(handle);
    path = CString();
    if (!file)
        return "none";
    // Names the kind of source for display and puts its path into path: the pack's name, the
    // archive or the disk file. An unknown handle gives "none" and an empty path.
    if (file->entryHandle != -1)
    {
        path = m_packs->GetPackName(file->packId);
        // A kind supplied by the lookup takes precedence. Otherwise the pack's name decides, in
        // any letter case: one containing ".zppatch" is a "patch", others are a "pack".
        if (file->sourceKind)
            return file->sourceKind;
        return path.GetText()[0] && strcasestr(path.GetText(), ".zppatch") ? "patch" : "pack";
    }
    if (file->packFile)
    {
        ZPFileSystem* fs = file->packFile->GetFileSystem();
        // The pack file system serves archives and loose files alike, so the type of the file
        // system behind the file tells which one this is.
        if (fs && dynamic_cast<ZPPackFS*>(fs))
        {
            path = fs->GetSource();
            return "pack";
        }
        ZPFileNode* node = file->packFile->GetNode();
        // A file without a node has no disk path to ask for, so the name it was opened under
        // stands in.
        path = node ? m_packFileSystem->GetDiskPath(node) : file->name;
        return "loose";
    }
    path = DiskPath(file->name.GetText()).c_str();
    return "loose";
}

// ---- digests ----

void ZP_IO_SERVICE::CheckFileHash(HANDLE handle, const unsigned char* expected)
{
    if (!AsIoFile(handle) || !expected)
        return;
    bool match = false;
    DWORD size = GetFileSize(handle, nullptr);
    // A failed size query leaves match false, so a file that cannot be measured is reported just
    // like one with wrong contents.
    if (size != INVALID_FILE_SIZE)
    {
        CDynamicArray<unsigned char> bytes;
        bytes.SetSize(size);
        DWORD got = 0;
        // An empty file needs no read and is hashed as zero bytes. For others a short read counts
        // as a failure, since digests of part of the file would mean nothing.
        bool read = size == 0 || (ReadFile(handle, bytes.GetData(), size, &got, nullptr) && got == size);
        if (read)
        {
            unsigned char actual[ZP_DIGESTS_SIZE];
            Md5Digest(bytes.GetData(), size, actual);
            // SHA-256 follows directly after the MD5, giving the same layout as the expected
            // digests, so one comparison covers both.
            Sha256Digest(bytes.GetData(), size, actual + MD5_DIGEST_SIZE);
            match = memcmp(actual, expected, ZP_DIGESTS_SIZE) == 0;
        }
    }
    // The check has moved the position to the end, so the file is rewound for its user whether or
    // not the digests match.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    if (!match)
        s_fileError("str_not_valid_hash_for_file", GetFileName(handle).GetText());
}

// ---- copies ----

void ZP_IO_SERVICE::CopyFile(const char* source, const char* target, bool failIfExists)
{
    HANDLE from = CreateFile(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    // The source is opened first, so a missing one returns before CREATE_ALWAYS can empty an
    // existing target.
    if (from == INVALID_HANDLE_VALUE)
        return;
    HANDLE to = CreateFile(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (to == INVALID_HANDLE_VALUE)
    {
        CloseHandle(from);
        return;
    }
    DWORD size = GetFileSize(from, nullptr);
    unsigned char block[1024];
    // Copies in blocks of at most 1024 bytes: a source of 2500 bytes takes 1024, 1024 and 452.
    // With an unknown size the loop does not run and the target stays empty.
    for (DWORD copied = 0; size != INVALID_FILE_SIZE && copied < size;)
    {
        DWORD want = size - copied < sizeof(block) ? size - copied : DWORD(sizeof(block));
        DWORD got = 0;
        ReadFile(from, block, want, &got, nullptr);
        DWORD put = 0;
        // A source that ends early (it changed meanwhile) ends the copy.
        if (got == 0 || !WriteFile(to, block, got, &put, nullptr) || put != got)
            break;
        // Advancing by what was really read keeps the count right after a short read; the next
        // pass asks for the rest.
        copied += got;
    }
    CloseHandle(to);
    CloseHandle(from);
}

void ZP_IO_SERVICE::InitFilesCopy()
{
    m_copyMode = g_kernel && g_kernel->GetIntVar("gFilesCopyMode", nullptr) != 0;
    m_copyFolder = CString();
    // Copy mode is on only with a kernel, so the code below this return may use g_kernel without a
    // test.
    if (!m_copyMode)
        return;
    m_copyFolder = g_kernel->GetStringVar("sFilesCopyDir", nullptr);
    if (!m_copyFolder.IsEmpty())
        CreateDirectoryA(m_copyFolder.GetText(), nullptr);
}

// ---- packs ----

int32_t ZP_IO_SERVICE::OpenPack(const char* fileName)
{
    return m_packs->OpenPack(fileName);
}

void ZP_IO_SERVICE::ClosePack(int32_t packId)
{
    m_packs->ClosePack(packId);
}

CString ZP_IO_SERVICE::GetPackName(int32_t packId)
{
    return m_packs->GetPackName(packId);
}

uint32_t ZP_IO_SERVICE::GetPackDataSize(int32_t packId)
{
    return m_packs->GetPackDataSize(packId);
}

void ZP_IO_SERVICE::ListPackFiles(int32_t packId, CDynamicArray<CString>& names)
{
    m_packs->ListPackFiles(packId, names);
}

ZP_IO_HANDLE ZP_IO_SERVICE::OpenPackFile(int32_t packId, const char* entryName, const unsigned char* expectedDigests)
{
    ZP_PACK* pack = m_packs->GetPack(packId);
    // A missing pack, a null name and an unknown entry all end as -1 here, so one test below
    // handles every failure before a record is made.
    int32_t entry = pack && entryName ? pack->FindEntry(entryName) : -1;
    int32_t handle = entry == -1 ? -1 : m_packs->OpenEntryHandle(packId, entry);
    if (handle == -1)
        return ZP_IO_HANDLE{-1, 0};
    ZP_IO_FILE* file = new ZP_IO_FILE;
    file->entryHandle = handle;
    file->packId = packId;
    // The record's name takes the form "pack:entry", the form the file index uses for the real
    // path of a pack entry.
    file->name = m_packs->GetPackName(packId);
    file->name += ":";
    file->name += entryName;
    // Statistics go by the entry's own name, not by the combined one.
    file->stats = ExtensionRecord(entryName);
    if (expectedDigests)
        CheckFileHash(file, expectedDigests);
    // The slot and its kind travel together in the returned handle; a failed open has slot -1 and
    // kind 0.
    return ZP_IO_HANDLE{AddSlot(file, ZP_IO_KIND_PACK_ENTRY), ZP_IO_KIND_PACK_ENTRY};
}

bool ZP_IO_SERVICE::MountPackFile(const char* archivePath)
{
    // Without a pack file system or a path, mounting simply reports false, and ReleasePackFile
    // does the same.
    return m_packFileSystem && archivePath && m_packFileSystem->Mount(archivePath, 0) != nullptr;
}

bool ZP_IO_SERVICE::ReleasePackFile(const char* archivePath)
{
    return m_packFileSystem && archivePath && m_packFileSystem->Unmount(archivePath);
}
