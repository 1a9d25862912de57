#pragma once
// Sound aliases: named groups of sound files of which one is picked by weight
// each time the alias plays. The registry lives in the sound service, filled
// from ".alias" files; SoundAliasSet is the sound object that plays an alias.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "sound/zp_sound_resource.h"

#include <cstdint>
#include <vector>

class SoundAlias;
class SoundAliasSet;

// Keyword ids of the alias file format.
constexpr int32_t ALIAS_TOKEN_ALIAS = 50;
constexpr int32_t ALIAS_TOKEN_SOUND = 51;

struct SoundAliasEntry
{
    int32_t weight = 100;
    CString file;
    int32_t chance = 100;
    // Bit 0: the entry takes part in the weighted choice; the other bits are
    // kept as read.
    int32_t flags = 3;
    SoundAlias* alias = nullptr;
};

class SoundAlias
{
public:
    SoundAlias() = default;
    ~SoundAlias();
    SoundAlias(const SoundAlias&) = delete;
    SoundAlias& operator=(const SoundAlias&) = delete;

    SoundAliasEntry* AddEntry();
    // Destroys the entry; the last entry moves into its place.
    void RemoveEntryAt(uint32_t index);
    void ClearEntries();
    void AddUser(SoundAliasSet* user);
    void RemoveUser(SoundAliasSet* user);
    // Every user is detached (SetAlias (null)).
    void DetachUsers();

    CString name;
    CString key;
    CString file;
    std::vector<SoundAliasEntry*> entries;
    std::vector<SoundAliasSet*> users;
};

// The alias text as the writer writes it.
CString FormatAlias(const SoundAlias& alias);

class SoundAliasSet : public SoundResource
{
public:
    SoundAliasSet() = default;
    ~SoundAliasSet() override;

    bool Load(const char* path) override;
    bool Play(bool loop) override;
    void Stop() override;
    void SetVolume(float volume) override;
    bool CopyFrom(SoundResource* other) override;
    int32_t GetType() override { return SOUND_TYPE_ALIAS; }
    virtual void SetAlias(SoundAlias* alias);

    SoundAlias* GetAlias() const { return m_alias; }
    const ZPUID& GetLastSound() const { return m_lastSound; }
    float GetSetVolume() const { return m_volume; }

private:
    SoundAlias* m_alias = nullptr;
    ZPUID m_lastSound;
    float m_volume = 1.0f;
};
