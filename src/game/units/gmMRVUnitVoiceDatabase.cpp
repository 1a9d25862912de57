// The leaders' name lists and the unit voice profiles.
#include "game/units/gmMRVUnitVoiceDatabase.h"

#include "base/crt_rand.h"
#include "files/zp_modifications.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kVoicesFolder = "resources\\profiles\\sound\\voices\\";

// The whole file into the parser (preprocessor on); false, and nothing
// logged, when it does not exist.
bool LoadQuietly(const char* fileName, ZP_PARSER& parser, char*& text)
{
    // The bytes read here only tell whether the file exists; the parser loads it again by name
    // below. Just NotFound, a null name or a missing reader stops early, leaving text as the
    // caller set it; other read results still go on to LoadFile.
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (!fileName || !GetResourceReader() ||
        GetResourceReader()->ReadWholeResource(fileName, bytes, reported) == ResourceReadResult::NotFound)
        return false;
    return parser.LoadFile(fileName, &text, true);
}

} // namespace

// The position of a name is the id that FindVoiceEvent returns and Play expects, so inserting or
// reordering names shifts the ids.
const char* const VoiceEventNames[MRV_VOICE_EVENT_COUNT] = {
    "",      "Hire",       "Select_m", "Levelup", "Move_m_t", "Move_m_a",     "Start_b", "Select_c", "Strike",
    "Cover", "Health_low", "Thanks",   "Curse",   "Cant",     "Victory", "Killing_blow", "Crit",
};

int32_t FindVoiceEvent(const char* name)
{
    // Null is looked up as "", which matches entry 0 and so gives 0, not -1.
    const char* n = name ? name : "";
    for (int32_t i = 0; i < MRV_VOICE_EVENT_COUNT; ++i)
        if (strcasecmp(n, VoiceEventNames[i]) == 0)
            return i;
    return -1;
}

void UnitNameLists::Clear()
{
    for (UnitNameList* entry : entries)
        delete entry;
    entries.RemoveAll();
}

CString NameListFile(const char* listName)
{
    CString expanded;
    if (g_kernel)
        g_kernel->ExpandVariables(expanded, listName ? listName : "");
    else
        expanded = listName ? listName : "";
    const char* text = expanded.GetText();
    size_t length = std::strlen(text);
    size_t end = length;
    // Scans back from the end for the extension's dot and stops at a folder separator, so a dot in
    // a folder name is not taken for one. "names\orcs.ini" has its dot at index 10, keeps 10
    // characters and becomes "names\orcs.txt"; "a.b\list" keeps everything and becomes
    // "a.b\list.txt".
    for (size_t i = length; i > 0; --i)
    {
        char c = text[i - 1];
        if (c == '\\' || c == '/')
            break;
        if (c == '.')
        {
            end = i - 1;
            break;
        }
    }
    CString file;
    file.Append(TextSlice{text, uint32_t(end)});
    file.Append(TextSlice{".txt", 4});
    return file;
}

void ReadNameList(const char* listName, CDynamicArray<CString>& names)
{
    CString file = NameListFile(listName);
    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    char* text = nullptr;
    if (LoadQuietly(file.GetText(), parser, text))
        for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
        {
            if (token == STRING)
                names.Add(CString(parser.GetTokenText()));
            else if (token == SRC_FILE_NAME)
                SkipProfileFileMarker(parser);
            else if (token == UNKNOWN)
                parser.ErrorUnrecognizedToken();
        }
    // Runs whether or not the load succeeded, and only once the token loop is over.
    if (text)
        MemFree(text);
}

// Appends without clearing, so a second call on the same lists adds every entry again. A
// description whose file is missing still gets an entry, with no names in it.
void gmMRVUnitDescDatabase::LoadNames(UnitNameLists& lists, const gmMRVUnitDescDatabase& database)
{
    for (uint32_t i = 0; i < database.GetCount(); ++i)
    {
        const MRVUNITDESC* desc = database.GetDesc(i);
        if (desc->names.IsEmpty())
            continue;
        auto* entry = new UnitNameList;
        entry->id = desc->id;
        ReadNameList(desc->names.GetText(), entry->names);
        lists.entries.Add(entry);
    }
}

CString gmMRVUnitDescDatabase::GetRandomName(const UnitNameLists& lists, const char* id)
{
    for (const UnitNameList* entry : lists.entries)
    {
        // An entry with no names is passed over like a wrong id, so a later entry with the same id
        // can still supply one.
        if (!SameProfileId(entry->id.GetText(), id) || entry->names.IsEmpty())
            continue;
        uint32_t count = entry->names.GetCount();
        // Scales the draw to the list with a 64-bit product, which cannot overflow: a draw of
        // 16384 with 5 names gives 81920 / 32768 = 2. The clamp below keeps larger draws on the
        // last name.
        uint32_t index = uint32_t(uint64_t(uint32_t(crt_rand())) * count / 32768u);
        return entry->names[index < count ? index : count - 1];
    }
    return CString();
}

bool MRVVOICEEVENT::PickSound(CString& file) const
{
    // Maps the draw onto the total weight, the factor being about 1/32767. With weights 0.75 and
    // 0.25, a target of 0.8 passes the first sound (sum 0.75) and picks the second (sum 1.0). When
    // false is returned, file is left unchanged.
    float target = float(crt_rand()) * totalWeight * 3.0518509e-05f;
    float sum = 0.0f;
    for (const MRVVOICESOUND& sound : sounds)
    {
        sum += sound.weight;
        if (sum > target)
        {
            file = sound.file;
            return true;
        }
    }
    return false;
}

MRVVOICEPROFILE::~MRVVOICEPROFILE()
{
    for (MRVVOICEEVENT* event : events)
        delete event;
}

const MRVVOICEEVENT* MRVVOICEPROFILE::FindEvent(int32_t id) const
{
    for (const MRVVOICEEVENT* event : events)
        if (event->id == id)
            return event;
    return nullptr;
}

gmMRVUnitVoiceDatabase::~gmMRVUnitVoiceDatabase() { Clear(); }

// The switch in ReadVoiceProfile matches these numbers, so both must change together, and a parser
// needs these keywords before it is passed there.
void gmMRVUnitVoiceDatabase::RegisterKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(50, "profile_id", "MRVUNIT_SOUND_PROFILE_ID");
    parser.AddKeyword(51, "sound_event", "MRVUNIT_SOUND_EVENT");
    parser.AddKeyword(52, "sound_file", "MRVUNIT_SOUND_FILE");
}

bool gmMRVUnitVoiceDatabase::ReadVoiceProfile(const char* fileName, ZP_PARSER& parser)
{
    auto* profile = new MRVVOICEPROFILE;
    profile->path = fileName ? fileName : "";
    char* text = nullptr;
    bool loaded = fileName && parser.LoadFile(fileName, &text, true);
    MRVVOICEEVENT* current = nullptr;
    // Takes the following token as a keyword's value; at the end of the profile it gives an empty
    // string.
    auto next = [&parser]() {
        return IsProfileEnd(parser.GetToken()) ? CString() : CString(parser.GetTokenText());
    };
    if (loaded)
        for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
        {
            switch (token)
            {
            case SRC_FILE_NAME: SkipProfileFileMarker(parser); break;
            case 50: profile->id = next(); break;
            case 51:
                // Later sound_file lines attach to this event until the next sound_event. A
                // repeated name makes a separate event that FindEvent never reaches, and an
                // unknown name is kept with id -1.
                current = new MRVVOICEEVENT;
                current->name = next();
                current->id = FindVoiceEvent(current->name.GetText());
                profile->events.Add(current);
                break;
            case 52:
                if (current)
                {
                    MRVVOICESOUND sound;
                    sound.file = next();
                    // Steps onto the weight that follows the file name, so that GetInt reads it.
                    // Weights are written as whole hundredths: 75 becomes 0.75.
                    parser.GetToken();
                    sound.weight = float(parser.GetInt()) * 0.01f;
                    current->sounds.Add(sound);
                }
                break;
            default: break;
            }
        }
    if (text)
        MemFree(text);
    // Totals wait until parsing is done because an event's sounds arrive one by one. PickSound
    // scales its draw by this total, so it must be recomputed if sounds change.
    for (MRVVOICEEVENT* event : profile->events)
    {
        event->totalWeight = 0.0f;
        for (const MRVVOICESOUND& sound : event->sounds)
            event->totalWeight += sound.weight;
    }
    // From here the database owns the profile, and Clear deletes it.
    m_profiles.Add(profile);
    return loaded;
}

// Adds to the profiles already held. Since FindProfile returns the first match, a profile loaded
// earlier hides a later one with the same id.
void gmMRVUnitVoiceDatabase::Load(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder ? folder : kVoicesFolder, "ini", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
        ReadVoiceProfile(file.GetText(), parser);
}

int32_t gmMRVUnitVoiceDatabase::FindProfile(const char* id) const
{
    if (!id)
        return -1;
    for (uint32_t i = 0; i < m_profiles.GetCount(); ++i)
        if (SameProfileId(m_profiles[i]->id.GetText(), id))
            return int32_t(i);
    return -1;
}

// Only chooses a file name; no sound is started here. The -1 of a failed FindProfile can be passed
// straight in, as the sign is tested before the cast to unsigned.
bool gmMRVUnitVoiceDatabase::Play(int32_t profile, int32_t event, CString& file) const
{
    if (profile < 0 || uint32_t(profile) >= m_profiles.GetCount())
        return false;
    const MRVVOICEEVENT* e = m_profiles[uint32_t(profile)]->FindEvent(event);
    return e && e->PickSound(file);
}

// Pointers obtained from GetProfile dangle after this, and indices from FindProfile no longer
// apply.
void gmMRVUnitVoiceDatabase::Clear()
{
    for (MRVVOICEPROFILE* profile : m_profiles)
        delete profile;
    m_profiles.RemoveAll();
}
