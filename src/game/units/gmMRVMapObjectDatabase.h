#pragma once
// gmMRVMapObjectDatabase: the common part of the map-object profiles (the
// "mobj" files of "resources\profiles\mapobjects\"). One process-wide
// database, filled by the first game core and kept until exit.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <vector>

class gmMRVEffectManager;
class ZP_PARSER;
struct KeywordWord;
struct MRVEFFECT;

struct MRVMAPOBJECTPROFILE
{
    CString id;
    CString name;
    CString scene;
    CString desc;
    CString icon;
    CString script;
    CString sound;
    CString sound_interract;
    CString default_nation;
    CString action_class = CString("object");
    CString action_class_script;
    CString action_class_desc;
    CString default_unit;
    CString arena;
    CString msg;
    CString msg_inactive;
    CString desc_inactive;
    const MRVEFFECT* game_effect = nullptr;
    CString effect_desc;
    CString random;
    CString item_id;
    int32_t item_num = 1;
    bool landguardian = false;
    bool once = false;
    int32_t respawn = -1;
    bool quest = false;
    bool item = false;
    CString item_icon;
    int32_t slots[2] = {1, 1};
    CDynamicArray<CString> interact_type;
    CString fx_start;
    int32_t heap_resource = -1;
    int32_t heap_amount = 0;
    CString msg_popup;
    CString ambient_sound;
    bool allside = false;
};

// The keywords of the "mobj" files as their reader's table gives them.
std::vector<KeywordWord> GetMapObjectKeywords();

class gmMRVMapObjectDatabase
{
public:
    gmMRVMapObjectDatabase() = default;
    virtual ~gmMRVMapObjectDatabase();
    gmMRVMapObjectDatabase(const gmMRVMapObjectDatabase&) = delete;
    gmMRVMapObjectDatabase& operator=(const gmMRVMapObjectDatabase&) = delete;

    // The process-wide database.
    static gmMRVMapObjectDatabase& Get();

    // Lists and reads the folder's profiles and sets the loaded flag.
    static void Load(const char* folder, gmMRVMapObjectDatabase& database);
    // Reads one file and appends its profile; false when it cannot be read.
    static bool ReadProfiles(const char* fileName, gmMRVMapObjectDatabase& database, ZP_PARSER& parser);
    static void RegisterKeywords(ZP_PARSER& parser);
    // Reads the parser's current text as one profile and appends it.
    void ReadStatements(ZP_PARSER& parser);

    // Case-insensitive; null or empty ids find nothing.
    const MRVMAPOBJECTPROFILE* Find(const char* id) const;
    void Clear();

    uint32_t GetCount() const { return m_profiles.GetCount(); }
    const MRVMAPOBJECTPROFILE* GetProfile(uint32_t i) const
    {
        return i < m_profiles.GetCount() ? m_profiles[i] : nullptr;
    }
    bool IsLoaded() const { return m_loaded; }
    gmMRVEffectManager* GetEffects() const { return m_effects; }
    void SetEffects(gmMRVEffectManager* effects) { m_effects = effects; }

private:
    CDynamicArray<MRVMAPOBJECTPROFILE*> m_profiles;
    bool m_loaded = false;
    gmMRVEffectManager* m_effects = nullptr;
};
