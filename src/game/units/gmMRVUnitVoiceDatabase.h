#pragma once
// The leaders' name lists and the voice profiles of units: for each voice
// event a weighted set of sound files ("resources\profiles\sound\voices\").

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class gmMRVUnitDescDatabase;
class ZP_PARSER;

constexpr int32_t MRV_VOICE_EVENT_COUNT = 17;
// Event id = index: "" 0, "Hire" 1 ... "Crit" 16.
extern const char* const VoiceEventNames[MRV_VOICE_EVENT_COUNT];
// The index of a name among the voice events (any case; "" is 0), else -1.
int32_t FindVoiceEvent(const char* name);

struct UnitNameList
{
    CString id;
    CDynamicArray<CString> names;
};

// The name lists of the descriptions that name one, in description order.
struct UnitNameLists
{
    CDynamicArray<UnitNameList*> entries;

    UnitNameLists() = default;
    ~UnitNameLists() { Clear(); }
    UnitNameLists(const UnitNameLists&) = delete;
    UnitNameLists& operator=(const UnitNameLists&) = delete;
    void Clear();
};

// The file of a list name: its variables expanded, its extension replaced by
// ".txt".
CString NameListFile(const char* listName);
// Appends the quoted names of the list's file; a missing file adds none.
void ReadNameList(const char* listName, CDynamicArray<CString>& names);

struct MRVVOICESOUND
{
    CString file;
    float weight = 0.0f;
};

struct MRVVOICEEVENT
{
    CString name;
    int32_t id = -1;
    float totalWeight = 0.0f;
    CDynamicArray<MRVVOICESOUND> sounds;

    // A weighted draw with the C library's rand(); false when the draw
    // reaches the total or there are no sounds.
    bool PickSound(CString& file) const;
};

struct MRVVOICEPROFILE
{
    CString id;
    CString path;
    CDynamicArray<MRVVOICEEVENT*> events;

    ~MRVVOICEPROFILE();
    // The first event of that id, else null.
    const MRVVOICEEVENT* FindEvent(int32_t id) const;
};

class gmMRVUnitVoiceDatabase
{
public:
    gmMRVUnitVoiceDatabase() = default;
    virtual ~gmMRVUnitVoiceDatabase();
    gmMRVUnitVoiceDatabase(const gmMRVUnitVoiceDatabase&) = delete;
    gmMRVUnitVoiceDatabase& operator=(const gmMRVUnitVoiceDatabase&) = delete;

    // Reads the folder's "ini" files ("resources\profiles\sound\voices\" by
    // default).
    void Load(const char* folder = nullptr);
    static void RegisterKeywords(ZP_PARSER& parser);
    // Reads one file into a new profile appended to the list; false when the
    // file could not be read (an empty profile is still added).
    bool ReadVoiceProfile(const char* fileName, ZP_PARSER& parser);
    // Index of the first profile of that id (any case), -1 for null or none.
    int32_t FindProfile(const char* id) const;
    // The picked sound of the profile's event; false when there is none.
    bool Play(int32_t profile, int32_t event, CString& file) const;
    void Clear();

    uint32_t GetCount() const { return m_profiles.GetCount(); }
    const MRVVOICEPROFILE* GetProfile(uint32_t i) const { return i < m_profiles.GetCount() ? m_profiles[i] : nullptr; }
    int32_t GetEventCount() const { return MRV_VOICE_EVENT_COUNT; }

private:
    CDynamicArray<MRVVOICEPROFILE*> m_profiles;
};
