// Ambient sound configurations and the three ambient layers of the service.
#include "sound/zp_sound_ambience.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Configuration files larger than this are not read.
constexpr uint32_t kMostConfigBytes = 16 * 1024 * 1024;

// Every sound of a configuration plays, looping, from the start: a file of
// many thousand "file" lines would make as many voices. The game's own
// configurations hold a few sounds a group and a group a kind of terrain;
// the sounds after this many are not made.
constexpr size_t kMostConfigSounds = 256;

void AmbienceError(const char* format, const char* text) __attribute__((format(printf, 1, 0)));
// A null text is replaced by an empty string, because passing null for %s is undefined. The
// message goes to the kernel when there is one, and to the plain log otherwise.
void AmbienceError(const char* format, const char* text)
{
    if (g_kernel)
        g_kernel->Error(format, text ? text : "");
    else
        LogError(format, text ? text : "");
}

} // namespace

// Only the groups belong to the configuration. Their sounds are held by id and must be released
// through the service first, as ReleaseAmbience does.
AmbientSoundConfig::~AmbientSoundConfig()
{
    for (AmbientSoundGroup* group : groups)
        delete group;
}

// Volumes move in a straight line and stop once they are less than one step from the target, so
// they do not swing around it. With current 0.50, target 0.60 and step 0.04, the volume goes to
// 0.54 and 0.58, then stays there, since the remaining 0.02 is less than a step.
void AmbientSoundConfig::Step(SoundService&, float step)
{
    for (AmbientSoundGroup* group : groups)
    {
        if (group->target - group->current >= step)
            group->current += step;
        else if (group->current - group->target >= step)
            group->current -= step;
        // Ids are resolved again at each step, so a sound that has been deleted elsewhere is
        // passed over.
        for (const ZPUID& sound : group->sounds)
            if (SoundResource* object = SoundFromId(sound))
                object->SetVolume(group->current);
    }
}

// On failure config is left as it was. Success means only that the file was read: a file without
// groups also gives true.
bool ReadAmbientSoundConfig(SoundService& service, AmbientSoundConfig& config, const char* path)
{
    CDynamicArray<unsigned char> text;
    CString name;
    // Without an I/O service or a path nothing is read, and the case is reported like a missing
    // file.
    const ResourceReadResult read =
        g_ioService && path ? GetResourceReader()->ReadWholeResourceUpTo(path, kMostConfigBytes, text, name)
                            : ResourceReadResult::NotFound;
    if (read == ResourceReadResult::NotFound)
    {
        AmbienceError("Ambient Sound config not found %s", path);
        return false;
    }
    if (read != ResourceReadResult::Ok)
    {
        AmbienceError("Error read Ambient Sound config %s", name.GetText());
        return false;
    }
    // The size is taken before the terminating zero is added, so the parser's length does not
    // count that zero.
    const int32_t size = int32_t(text.GetCount());
    text.Add(0);
    ZP_PARSER parser;
    parser.AddKeyword(AMBIENCE_TOKEN_ASOUND, "asound", "ASOUND");
    parser.AddKeyword(AMBIENCE_TOKEN_FILE, "file", "FILE");
    parser.SetText(reinterpret_cast<const char*>(text.GetData()), size, name);
    size_t sounds = 0;
    // Either end id stops the loop. Tokens that are no keyword are passed over, and so is a "file"
    // keyword before the first group, since there is no group to put its sound in.
    for (int32_t id = parser.GetToken(); id != TOKEN_END && id != END_OF_DATA; id = parser.GetToken())
    {
        if (id == AMBIENCE_TOKEN_ASOUND)
        {
            auto* group = new AmbientSoundGroup;
            parser.GetToken();
            group->name = parser.GetTokenText();
            config.groups.push_back(group);
        }
        else if (id == AMBIENCE_TOKEN_FILE && !config.groups.empty())
        {
            parser.GetToken();
            // The path token is consumed before the limit is tested, so a skipped path is not read
            // as a keyword. The 256th sound raises the count to 256 and is made; the 257th finds
            // 256 there, logs the warning, and is skipped. Later ones are skipped without another
            // warning.
            if (sounds++ == kMostConfigSounds)
                LogWarning("Ambient Sound config %s: more than %zu sounds; the rest are not played", name.GetText(),
                           kMostConfigSounds);
            if (sounds > kMostConfigSounds)
                continue;
            CString file(parser.GetTokenText());
            config.groups.back()->sounds.push_back(service.CreateSound(file.GetText(), false));
        }
    }
    for (AmbientSoundGroup* group : config.groups)
        for (const ZPUID& sound : group->sounds)
            if (SoundResource* object = SoundFromId(sound))
            {
                // Play comes before the volume because a sound's Play may set a volume of its own,
                // as the Ogg sounds do. The sounds then run silently at 0, which matches each new
                // group's current value, until Step raises them.
                object->Play(true);
                object->SetVolume(0.0f);
            }
    return true;
}

void ComputeAmbienceTargets(AmbientSoundConfig& config, const AmbienceWeight* weights, int32_t count)
{
    for (AmbientSoundGroup* group : config.groups)
        group->target = 0;
    // No references at all: everything fades out.
    if (!weights || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // A reference to a group that does not exist adds nothing, but it still counts in the
        // division by count below.
        int32_t index = weights[i].group;
        if (index >= 0 && uint32_t(index) < config.groups.size())
            config.groups[uint32_t(index)]->target += (1.0f - std::fabs(weights[i].weight)) + 0.3f;
    }
    for (AmbientSoundGroup* group : config.groups)
    {
        // One reference of weight 0.5 among four gives 0.8 / 4 * 2 = 0.4. A NaN sum is not above
        // 1, so it reaches the negated test below, which turns it into 0.
        group->target = group->target / float(count) * 2.0f;
        if (group->target > 1.0f)
            group->target = 1.0f;
        // Only far references (weights beyond 1.3): silence, not below it,
        // so that the volume comes back in time once the group is near again.
        if (!(group->target >= 0.0f))
            group->target = 0.0f;
    }
}

// The service's operations

AmbientSoundConfig* SoundService::FindAmbience(const ZPUID& id)
{
    // The kernel check rejects ids of objects that are gone; the list search then rejects live
    // objects that are not ambience configurations.
    if (id.IsNull() || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    for (AmbientSoundConfig* config : m_ambience)
        if (config->id == id)
            return config;
    return nullptr;
}

// The result of reading is not passed on: a file that can't be read still leaves a registered
// configuration without groups, which the caller releases like any other. Without a sound device
// the id is null.
ZPUID SoundService::CreateAmbience(const char* path)
{
    if (!HasDevice())
        return ZPUID();
    auto* config = new AmbientSoundConfig;
    if (g_kernel)
        config->id = g_kernel->RegisterObject(config, 0);
    m_ambience.push_back(config);
    ReadAmbientSoundConfig(*this, *config, path);
    return config->id;
}

void SoundService::ReleaseAmbience(const ZPUID& id)
{
    AmbientSoundConfig* config = FindAmbience(id);
    if (!config)
        return;
    if (g_kernel)
        g_kernel->UnregisterObject(config->id);
    // The sounds go before the configuration is deleted, since its groups hold the only list of
    // their ids used here.
    for (AmbientSoundGroup* group : config->groups)
        for (const ZPUID& sound : group->sounds)
            ReleaseSound(sound);
    m_ambience.erase(std::find(m_ambience.begin(), m_ambience.end(), config));
    delete config;
}

// The index returned is the one AmbienceWeight::group takes. The comparison is case-sensitive, the
// first of several equal names wins, and a null name looks for a group with an empty name.
int32_t SoundService::FindAmbienceGroup(const ZPUID& id, const char* name)
{
    AmbientSoundConfig* config = FindAmbience(id);
    if (!config)
        return -1;
    for (uint32_t i = 0; i < config->groups.size(); ++i)
        if (std::strcmp(config->groups[i]->name.GetText(), name ? name : "") == 0)
            return int32_t(i);
    return -1;
}

// Only the targets change here; the sounds follow gradually in StepAmbience.
void SoundService::SetAmbienceWeights(const ZPUID& id, const AmbienceWeight* weights, int32_t count)
{
    if (AmbientSoundConfig* config = FindAmbience(id))
        ComputeAmbienceTargets(*config, weights, count);
}

void SoundService::StepAmbience()
{
    // At this rate a fade from 0 to 1 takes about 6.7 units of the kernel's time. Without a kernel
    // the step is 0 and the volumes stand still.
    float step = (g_kernel ? g_kernel->GetTimeStep() : 0.0f) * 0.15f;
    for (size_t i = 0; i < m_ambience.size(); ++i)
        m_ambience[i]->Step(*this, step);
}

// Layers

bool SoundService::SetAmbientLayerCoeff(int32_t layer, float coefficient)
{
    if (layer < 0 || layer > 2)
        return false;
    // The coefficient is stored even when the layer has no live sound, and is applied when
    // SetAmbientLayerSound assigns one.
    m_layers[layer].coefficient = coefficient;
    if (SoundResource* sound = SoundFromId(m_layers[layer].sound))
        sound->SetVolume(m_ambientVolume * coefficient);
    return true;
}

float SoundService::GetAmbientLayerCoeff(int32_t layer)
{
    return layer < 0 || layer > 2 ? 0.0f : m_layers[layer].coefficient;
}

bool SoundService::SetAmbientLayerPlaying(int32_t layer, bool playing)
{
    if (layer < 0 || layer > 2)
        return false;
    m_layers[layer].playing = playing;
    if (SoundResource* sound = SoundFromId(m_layers[layer].sound))
    {
        if (playing)
            sound->Play(true);
        else
            sound->Stop();
        // The volume is set after Play, which may have replaced it with the sound's own.
        sound->SetVolume(GetAmbientLayerCoeff(layer) * m_ambientVolume);
    }
    return true;
}

// An id without a live sound is refused and the layer keeps its former one. Assigning a sound sets
// its volume but does not start it; that takes a call to SetAmbientLayerPlaying.
bool SoundService::SetAmbientLayerSound(int32_t layer, const ZPUID& id)
{
    if (layer < 0 || layer > 2)
        return false;
    SoundResource* sound = SoundFromId(id);
    if (!sound)
        return false;
    m_layers[layer].sound = id;
    sound->SetVolume(m_layers[layer].coefficient * m_ambientVolume);
    return true;
}

bool SoundService::SetAmbientLayerName(int32_t layer, const char* name)
{
    if (layer < 0 || layer > 2)
        return false;
    m_layers[layer].name = name ? name : "";
    return true;
}

// The stored id is given as it is, so the caller must still check that the sound lives.
bool SoundService::GetAmbientLayerSound(int32_t layer, ZPUID* id)
{
    if (layer < 0 || layer > 2 || !id)
        return false;
    *id = m_layers[layer].sound;
    return true;
}

const char* SoundService::GetAmbientLayerName(int32_t layer)
{
    return layer < 0 || layer > 2 ? nullptr : m_layers[layer].name.GetText();
}
