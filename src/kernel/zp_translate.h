#pragma once
// TRANSLATE: the localised texts. Maps string ids (str_..., sid_..., msg_...,
// net_...) to the texts of the selected language, read from the text files
// of the common folder "$(Texts)" and of the language's folder
// "Language\<name>". Ids match without regard to ASCII case; the first text
// read for an id stays, so the common folder wins over the language folder.
// A missing id never fails: the caller gets its default or the id itself.
//
// Text files hold pairs of an id (a word) and a quoted text, read with the
// tokenizer and its preprocessor:
//
//     str_hello "Hello"
//     Str_Points1 "$(count) point"

#include "kernel/zp_globals.h"
#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"

#include <cstdint>

class TRANSLATE;

// The text of an id through g_translate; without an instance, the default
// when it is not empty, else the id.
const char* TranslateText(const char* id, const char* defaultText);

// Lists the "txt" files directly in a folder, as folder-qualified names in
// listing order. The file service's mods manager takes this over.
using TranslateFileLister = bool (*)(const char* folder, CDynamicArray<CString>& files);
bool ListTextFilesOnDisk(const char* folder, CDynamicArray<CString>& files);
// Null restores the disk lister.
void SetTranslateFileLister(TranslateFileLister lister);

// Reads one texts file: add gets each id with its text, in file order; false
// when the file cannot be read. The script library installs its tokenizer's
// reader at start-up; without one no texts file loads.
using TextsPairSink = void (*)(void* user, const char* id, const char* text);
using TextsFileReader = bool (*)(const char* fileName, TextsPairSink add, void* user);
void SetTextsFileReader(TextsFileReader reader);

// Expands "$(Name)" references of folder names when no kernel runs (tools).
// Null leaves names as they are.
using TranslateNameExpander = void (*)(CString& out, const char* name);
void SetTranslateNameExpander(TranslateNameExpander expander);

class TRANSLATE_TABLE
{
public:
    explicit TRANSLATE_TABLE(uint32_t buckets);
    ~TRANSLATE_TABLE();
    TRANSLATE_TABLE(const TRANSLATE_TABLE&) = delete;
    TRANSLATE_TABLE& operator=(const TRANSLATE_TABLE&) = delete;

    // Ids are given lower-cased. Null when absent; valid until Clear.
    const CString* Find(const char* id) const;
    // False, keeping the stored text, when the id is there already.
    bool Add(const char* id, const CString& text);
    void Clear();
    uint32_t GetCount() const { return m_count; }

private:
    struct ENTRY
    {
        uint32_t hash;
        CString id;
        CString text;
        ENTRY* next;
    };
    void Grow();

    CDynamicArray<ENTRY*> m_buckets;
    uint32_t m_count = 0;
};

class TRANSLATE : public ZP_MEL_SERVICE
{
public:
    // Becomes g_translate when there is none yet, then selects the language
    // of the setting sLanguage.
    TRANSLATE();
    ~TRANSLATE() override;

    // Never processed: bit 1 selects no phase.
    uint32_t GetFlags() override { return 1; }

    virtual const char* GetLanguage();
    // Clears and loads both folders of the language; false, keeping the
    // table, when it is the current language already.
    virtual bool SetLanguage(const char* language);
    virtual bool IsLoaded();
    virtual void Clear();
    virtual bool HasText(const char* id);
    // Kept for its place among the operations; answers an empty text.
    virtual CString GetEmptyText(const char* id);
    // The stored text (valid until the table is cleared); else the default
    // when it is not empty, else the id (the caller's pointer), or
    // "strid is NULL" for a null or empty id.
    virtual const char* GetText(const char* id, const char* defaultText);
    // Selects "English" when no language was ever selected; out becomes empty.
    virtual void EnsureLoaded(CString& out, const void* unused1, const void* unused2);

    // Loads every "txt" file directly in the folder (variables expanded);
    // false when there is none.
    bool LoadFolder(const char* folder);
    // False when the file cannot be read.
    bool LoadTextFile(const char* fileName);

    uint32_t GetTextCount() const { return m_table.GetCount(); }

private:
    // The id lower-cased in the scratch buffer.
    const char* LowerId(const char* id);

    CString m_language;
    CDynamicArray<char> m_scratch;
    uint8_t m_loaded = 0;
    TRANSLATE_TABLE m_table;
};
