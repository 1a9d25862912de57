/*
 * Keeps the localised texts in memory and answers lookups by id. SetLanguage empties the table,
 * then LoadFolder expands a folder name, lists its files through the current lister and passes
 * each to the installed reader, whose callback adds the pairs to a chained hash table. Loading and
 * lookup both lower-case ids through LowerId, which is what makes them match. The lister, reader
 * and name expander are shared by all instances and must be in place before a language is
 * selected. TranslateText is the entry that also works without an instance.
 */
#include "kernel/zp_translate.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "platform/win32/win_files.h"

#include <cstring>

namespace {

// Error lines for ids without a text.
int32_t LogStridNotFound = 0;
ZP_KERNEL_SETTING(LogStridNotFound);

constexpr uint32_t kTableBuckets = 100;
constexpr uint32_t kScratchReserve = 100;
const char* const kNullIdText = "strid is NULL";
const char* const kFallbackLanguage = "English";

TranslateFileLister s_fileLister = ListTextFilesOnDisk;
TextsFileReader s_textsReader = nullptr;
TranslateNameExpander s_nameExpander = nullptr;

char LowerIdChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsEmptyText(const char* text)
{
    return !text || !text[0];
}

void ExpandFolderName(CString& out, const char* name)
{
    // A running kernel takes precedence over an installed expander, which serves only while
    // g_kernel is null.
    if (g_kernel)
        g_kernel->ExpandVariables(out, name);
    else if (s_nameExpander)
        s_nameExpander(out, name);
    else
        out = CString(name);
}

CString LanguageSetting()
{
    if (!g_kernel)
        return CString("");
    bool found = false;
    const char* language = g_kernel->GetStringVar("sLanguage", &found);
    return CString(found ? language : "");
}

} // namespace

const char* TranslateText(const char* id, const char* defaultText)
{
    if (g_translate)
        return g_translate->GetText(id, defaultText);
    if (!IsEmptyText(defaultText))
        return defaultText;
    return IsEmptyText(id) ? kNullIdText : id;
}

bool ListTextFilesOnDisk(const char* folder, CDynamicArray<CString>& files)
{
    CString prefix(folder);
    // An empty folder gets no separator, so the pattern stays "*.txt" and searches the current
    // directory rather than the root.
    if (!prefix.IsEmpty())
    {
        char last = prefix.GetText()[prefix.GetLength() - 1];
        if (last != '/' && last != '\\')
            prefix += "/";
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((prefix + "*.txt").GetText(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    do
    {
        // A directory can match the pattern too. The continue jumps to the loop condition, so the
        // search still advances.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        files.Add(prefix + data.cFileName);
        any = true;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return any;
}

void SetTranslateFileLister(TranslateFileLister lister)
{
    s_fileLister = lister ? lister : ListTextFilesOnDisk;
}

void SetTextsFileReader(TextsFileReader reader)
{
    s_textsReader = reader;
}

void SetTranslateNameExpander(TranslateNameExpander expander)
{
    s_nameExpander = expander;
}

// ---------------------------------------------------------------------------
// Table

TRANSLATE_TABLE::TRANSLATE_TABLE(uint32_t buckets)
{
    // At least one bucket, because Find and Add take the hash modulo the bucket count.
    m_buckets.SetSize(buckets ? buckets : 1);
}

TRANSLATE_TABLE::~TRANSLATE_TABLE()
{
    Clear();
}

const CString* TRANSLATE_TABLE::Find(const char* id) const
{
    uint32_t hash = ElfHash(id);
    // The stored hash is compared first, so ids are compared as strings only when the full hashes
    // agree, not merely the buckets.
    for (const ENTRY* entry = m_buckets[hash % m_buckets.GetCount()]; entry; entry = entry->next)
        if (entry->hash == hash && entry->id == id)
            return &entry->text;
    return nullptr;
}

bool TRANSLATE_TABLE::Add(const char* id, const CString& text)
{
    if (Find(id))
        return false;
    // Growth must come before the bucket is picked, since it changes the modulus and replaces the
    // array that head refers into. A table of 100 buckets grows to 200 when an entry is added to
    // 200 existing ones.
    if (m_count >= m_buckets.GetCount() * 2)
        Grow();
    uint32_t hash = ElfHash(id);
    ENTRY*& head = m_buckets[hash % m_buckets.GetCount()];
    head = new ENTRY{hash, CString(id), text, head};
    ++m_count;
    return true;
}

void TRANSLATE_TABLE::Grow()
{
    // Entries move as a whole, so the texts handed out stay where they are.
    CDynamicArray<ENTRY*> old(static_cast<CDynamicArray<ENTRY*>&&>(m_buckets));
    m_buckets.SetSize(old.GetCount() * 2);
    for (ENTRY* entry : old)
    {
        while (entry)
        {
            // The link is saved first because the entry's next is overwritten when it joins its
            // new chain. The stored hash spares hashing the id again.
            ENTRY* next = entry->next;
            ENTRY*& head = m_buckets[entry->hash % m_buckets.GetCount()];
            entry->next = head;
            head = entry;
            entry = next;
        }
    }
}

void TRANSLATE_TABLE::Clear()
{
    // head refers to the bucket itself, so each chain ends with a null bucket and the table can be
    // filled again at its present size.
    for (ENTRY*& head : m_buckets)
    {
        while (head)
        {
            ENTRY* next = head->next;
            delete head;
            head = next;
        }
    }
    m_count = 0;
}

// ---------------------------------------------------------------------------
// Service

ZP_MEL_REGISTER_CLASS(TRANSLATE, "TRANSLATE");

TRANSLATE::TRANSLATE() : m_language(""), m_table(kTableBuckets)
{
    // Room for an id of 100 characters and its closing zero.
    m_scratch.Reserve(kScratchReserve + 1);
    if (!g_translate)
        g_translate = this;
    CString language = LanguageSetting();
    // During construction this virtual call runs TRANSLATE's own SetLanguage, even when a derived
    // class overrides it. The table and scratch buffer it uses are already built.
    SetLanguage(language.GetText());
}

TRANSLATE::~TRANSLATE()
{
    // Only the instance that holds the pointer gives it up.
    if (g_translate == this)
        g_translate = nullptr;
}

const char* TRANSLATE::GetLanguage()
{
    return m_language.GetText();
}

bool TRANSLATE::SetLanguage(const char* language)
{
    m_loaded = 1;
    const char* name = language ? language : "";
    // The comparison is case-sensitive, so "english" after "English" loads everything again. Clear
    // resets the name, so selecting the same non-empty language after it reloads the texts.
    if (std::strcmp(m_language.GetText(), name) == 0)
        return false;
    // Clear also empties m_language, so the new name has to be stored after it.
    Clear();
    m_language = CString(name);
    // The order decides which text wins, because the table keeps the first text of an id. Results
    // are ignored: a folder without files just adds nothing.
    LoadFolder("$(Texts)/");
    CString languageFolder("Language\\");
    languageFolder += name;
    languageFolder += "/";
    LoadFolder(languageFolder.GetText());
    return true;
}

bool TRANSLATE::IsLoaded()
{
    return m_loaded != 0;
}

void TRANSLATE::Clear()
{
    m_table.Clear();
    m_language = CString("");
}

// The result lives in the shared scratch buffer and is overwritten by the next call, so use or
// copy it at once. Bytes outside A to Z pass unchanged; id must not be null.
const char* TRANSLATE::LowerId(const char* id)
{
    uint32_t length = uint32_t(std::strlen(id));
    m_scratch.SetSize(length + 1);
    char* out = m_scratch.GetData();
    for (uint32_t i = 0; i < length; ++i)
        out[i] = LowerIdChar(id[i]);
    out[length] = 0;
    return out;
}

bool TRANSLATE::HasText(const char* id)
{
    if (IsEmptyText(id))
        return false;
    return m_table.Find(LowerId(id)) != nullptr;
}

CString TRANSLATE::GetEmptyText(const char*)
{
    return CString("");
}

const char* TRANSLATE::GetText(const char* id, const char* defaultText)
{
    if (IsEmptyText(id))
    {
        if (LogStridNotFound)
            LogError("string id is NULL");
        return IsEmptyText(defaultText) ? kNullIdText : defaultText;
    }
    // Lower-casing leaves the caller's id untouched, so the log line and the fallback below show
    // it as it was written.
    if (const CString* text = m_table.Find(LowerId(id)))
        return text->GetText();
    if (LogStridNotFound)
        LogError("string id \"%s\" not found", id);
    return IsEmptyText(defaultText) ? id : defaultText;
}

void TRANSLATE::EnsureLoaded(CString& out, const void*, const void*)
{
    if (!m_loaded)
        SetLanguage(kFallbackLanguage);
    out = CString("");
}

bool TRANSLATE::LoadFolder(const char* folder)
{
    CString expanded;
    ExpandFolderName(expanded, folder ? folder : "");
    CDynamicArray<CString> files;
    if (!s_fileLister(expanded.GetText(), files) || files.IsEmpty())
        return false;
    // A file that fails to load does not stop the others, and true means only that files were
    // listed.
    for (const CString& file : files)
        LoadTextFile(file.GetText());
    return true;
}

bool TRANSLATE::LoadTextFile(const char* fileName)
{
    if (!s_textsReader)
        return false;
    // The lambda captures nothing, so it converts to the plain function pointer the reader
    // expects; the instance travels through user instead.
    TextsPairSink add = [](void* user, const char* id, const char* text) {
        auto* self = static_cast<TRANSLATE*>(user);
        CString lower(self->LowerId(id));
        // A repeated id is dropped without notice, whether the earlier one came from this file or
        // from another.
        self->m_table.Add(lower.GetText(), CString(text));
    };
    return s_textsReader(fileName, add, this);
}
