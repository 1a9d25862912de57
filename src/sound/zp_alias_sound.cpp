/*
 * Turns one emitter into a group of short-lived wave sounds that it creates through the sound
 * service. Load only records an entry; Play draws an entry, creates the sound and gives it the
 * stored volume, threshold and placement. SetPosition merely stores the emitter's place, and
 * Update turns it into the placement that goes to the sub-sounds. The list m_subSounds and the
 * sub-sounds' owner pointers must agree, so Stop and the destructor clear the owner before letting
 * a sub-sound go.
 */
#include "sound/zp_alias_sound.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Numbers the default names, \"!a0\", \"!a1\" and so on, so that each emitter starts with a name
// of its own within the run.
long s_aliasSoundCounter = 0;

} // namespace

AliasSound::AliasSound() : m_service(g_soundService)
{
    char name[32];
    std::snprintf(name, sizeof name, "!a%ld", s_aliasSoundCounter++);
    SetName(name);
    if (!m_service && g_kernel)
    {
        g_kernel->Error("ERROR: %s, %d", "SoundAlies", 30);
        g_kernel->Error("no sound service");
    }
}

AliasSound::~AliasSound()
{
    // Sub-sounds outlive this object in the service's list: they must not
    // call back into it.
    for (SoundResource* sound : m_subSounds)
        sound->SetOwner(nullptr);
    m_subSounds.clear();
}

// Nothing is opened here, so a missing file shows up only in Play. The entry takes nextWeight as
// it stands, so the owner sets that first.
bool AliasSound::Load(const char* file)
{
    AliasSoundEntry entry;
    entry.file = file ? file : "";
    entry.folder = m_folder;
    entry.weight = nextWeight;
    entries.push_back(entry);
    return true;
}

// Walks the running sum of weights. With weights 3 and 2, r from 0 to 2 takes entry 0 and r from 3
// to 5 takes entry 1; a larger r falls through to the last entry. An empty list gives -1, which
// Play rules out beforehand.
int32_t AliasSound::ChooseEntry(uint32_t r) const
{
    uint32_t c = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        uint32_t previous = c;
        c += uint32_t(entries[i].weight);
        if (i == 0 ? c > r : previous <= r && r <= c)
            return int32_t(i);
    }
    return int32_t(entries.size()) - 1;
}

bool AliasSound::Play(bool)
{
    if (entries.empty() || !m_service)
        return false;
    uint32_t total = 0;
    for (const AliasSoundEntry& entry : entries)
        total += uint32_t(entry.weight);
    uint32_t r = uint32_t(SoundRand()) * (total + 1) / 32767u;
    const AliasSoundEntry& entry = entries[size_t(ChooseEntry(r))];
    // A looping emitter ends its previous sub-sound first, so loops do not pile up; one-shots may
    // overlap.
    if (loop)
        Stop();
    char path[1024];
    std::snprintf(path, sizeof path, "%s\\%s%s", entry.folder.GetText(), entry.file.GetText(), ".wav");
    ZPUID id = m_service->CreateSound(path, is3D);
    SoundResource* sound = SoundFromId(id);
    // The second attempt runs the path through SelectLanguage, which may rewrite it, before giving
    // up.
    if (!sound && g_kernel)
    {
        CString fallback(path);
        g_kernel->SelectLanguage(fallback, nullptr);
        sound = SoundFromId(m_service->CreateSound(fallback.GetText(), is3D));
    }
    if (!sound)
        return false;
    sound->SetPositionThreshold(m_threshold[0], m_threshold[1], m_threshold[2]);
    sound->SetMaxDistance(20);
    sound->SetMinDistance(10);
    sound->SetPosition(m_placement[0], m_placement[1], m_placement[2]);
    sound->SetVolume(volumeFactor * m_volume);
    sound->SetMode(2);
    m_subSounds.push_back(sound);
    sound->SetOwner(this);
    sound->Play(loop);
    sound->MarkOneShot();
    return true;
}

// The list is swapped out and all owners are cleared before any sound is stopped, so no callback
// into ForgetSubSound can change a list being walked.
void AliasSound::Stop()
{
    std::vector<SoundResource*> sounds;
    sounds.swap(m_subSounds);
    for (SoundResource* sound : sounds)
        sound->SetOwner(nullptr);
    for (SoundResource* sound : sounds)
        sound->Stop();
    for (SoundResource* sound : sounds)
        sound->Unload();
}

void AliasSound::SetVolume(float volume)
{
    for (SoundResource* sound : m_subSounds)
        sound->SetVolume(volumeFactor * volume);
    // The plain volume is stored, because Play multiplies by volumeFactor itself.
    m_volume = volume;
}

void AliasSound::Unload()
{
    Stop();
    m_subSounds.clear();
    entries.clear();
}

void AliasSound::SetPosition(float x, float y, float z)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

void AliasSound::SetPositionThreshold(float x, float y, float z)
{
    for (SoundResource* sound : m_subSounds)
        sound->SetPositionThreshold(x, y, z);
    m_threshold[0] = x;
    m_threshold[1] = y;
    m_threshold[2] = z;
}

void AliasSound::Update(float dt, bool* alive)
{
    if (alive)
        *alive = true;
    m_clock += dt;
    if (repeat && m_clock > m_nextPlayTime && maximumPause - minimumPause >= 0)
    {
        // Pauses of 2 to 6 put the next play between 2 and 6 after the present clock. As
        // m_nextPlayTime starts at 0, a repeating emitter first plays on its first update with a
        // positive dt.
        m_nextPlayTime = m_clock + double(SoundRand()) * double(maximumPause - minimumPause) / 32767.0 + minimumPause;
        Play(false);
    }
    Vector3 listener = m_service ? m_service->GetListenerPosition() : Vector3();
    float d[3] = {m_position[0] - listener.x, m_position[1] - listener.y, m_position[2] - listener.z};
    // Divides by the sum of the magnitudes, not the Euclidean length: an offset of (3, 0, 1)
    // becomes (0.75, 0, 0.25) and the placement (2.25, 0, 0.75). At the listener itself s is 0 and
    // the placement stays zero.
    float s = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    for (float& component : d)
        if (s > 0)
            component /= s;
    for (int i = 0; i < 3; ++i)
        m_placement[i] = 3 * d[i];
    for (SoundResource* sound : m_subSounds)
        sound->SetPosition(m_placement[0], m_placement[1], m_placement[2]);
}

const char* AliasSound::GetEntryFile(int32_t index) const
{
    if (index < 0 || size_t(index) >= entries.size())
        return nullptr;
    return entries[size_t(index)].file.GetText();
}

bool AliasSound::RemoveEntry(int32_t index)
{
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    entries.erase(entries.begin() + index);
    return true;
}

void AliasSound::ForgetSubSound(SoundResource* sound)
{
    m_subSounds.erase(std::remove(m_subSounds.begin(), m_subSounds.end(), sound), m_subSounds.end());
}
