/*
 * Keeps a library of named particle systems and reads and writes it as text made of "particles"
 * blocks. Load and ReadText empty the list and let ReadTemplates fill it; AddTemplate and
 * UpdateTemplate copy a system's settings in and rewrite the file if one is known, and
 * ApplyTemplate copies them out to another system. Templates are whole particle system objects
 * with a null owner. FormatText and ReadTemplates must agree on keywords and value order, or a
 * saved library does not load back.
 */
#include "objects/effects/zp_particle_templates.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "objects/effects/zp_go_particles.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "script/zp_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : int32_t
{
    kTplParticles = 52,
    kTplFile = 51,
    kTplTechnique = 53,
    kTplPsFlags = 54,
    kTplGravity = 55,
    kTplAirResistance = 56,
    kTplDirRand = 57,
    kTplNumber = 58,
    kTplLife = 59,
    kTplEmissionSpeed = 60,
    kTplEmitterVolume = 61,
    kTplEmissionMultiplier = 62,
    kTplTrack = 63,
    kTplSpinRand = 64,
    kTplSpeedRand = 65,
    kTplSinPhaseRand = 66,
    kTplSplineTrack = 67,
};

struct TemplateKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// A new setting needs an id, a row here, a case in ReadTemplates and a line in FormatText.
const TemplateKeyword kTemplateKeywords[] = {
    {kTplParticles, "particles", "PARTICLES"},
    {kTplFile, "file", "RESOURCEFILE"},
    {kTplTechnique, "tech", "TECHNIQUE"},
    {kTplPsFlags, "psdwflags", "PSDWORDFLAGS"},
    {kTplGravity, "gravity", "GRAVITY"},
    {kTplAirResistance, "airres", "AIRRESISTANCE"},
    {kTplDirRand, "dirrand", "DIRECTION_RANDOMIZER"},
    {kTplNumber, "ps_number", "PS_NUMBER"},
    {kTplLife, "ps_life", "PS_LIFETIME"},
    {kTplEmissionSpeed, "ps_emissionspeed", "PS_EMISSIONSPEED"},
    {kTplEmitterVolume, "ps_emittervol", "PS_EMITTERVOLUME"},
    {kTplEmissionMultiplier, "ps_emismult", "PS_EMISSIONMULTIPLIER"},
    {kTplTrack, "ps_track", "PS_TRACK"},
    {kTplSpinRand, "spinrand", "SPIN_RANDOMIZER"},
    {kTplSpeedRand, "speedrand", "SPEED_RANDOMIZER"},
    {kTplSinPhaseRand, "sinpr", "PSSINPHASERAND"},
    {kTplSplineTrack, "ps_track_spline", "PS_TRACK_SPLINE"},
};

bool IsTemplateTextEnd(int32_t token)
{
    // Loops must stop on both tokens, or a text that ends inside a block would be read past its
    // end.
    return token == TOKEN_END || token == END_OF_DATA;
}

void AppendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string& out, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters; the line end is added afterwards, so it survives the
    // cut.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out += line;
    out += "\r\n";
}

std::unique_ptr<IParticleTemplateManager> MakeTemplates(ZP_GEOMETRY* owner)
{
    return std::make_unique<ParticleTemplates>(owner);
}

// The geometry service makes its library through this factory.
const bool s_templatesRegistered = [] {
    ParticleTemplateManager::RegisteredFactory() = &MakeTemplates;
    return true;
}();

} // namespace

ParticleTemplates::ParticleTemplates(ZP_GEOMETRY* geometry) : owner(geometry), parser(std::make_unique<ZP_PARSER>(true))
{
    (void)s_templatesRegistered;
    // The words are registered once and the parser is used again for every load; without them the
    // switch in ReadTemplates would match nothing.
    for (const TemplateKeyword& keyword : kTemplateKeywords)
        parser->AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

ParticleTemplates::~ParticleTemplates() = default;

void ParticleTemplates::Clear()
{
    // Destroys the templates, so pointers from Find and GetTemplateName are invalid after this.
    templates.clear();
}

ZPParticlesSystem* ParticleTemplates::Find(const char* name) const
{
    if (!name)
        return nullptr;
    // Names match exactly, case included, and the first of several equal names wins.
    for (const auto& entry : templates)
        if (std::strcmp(entry->name.GetText(), name) == 0)
            return entry.get();
    return nullptr;
}

const char* ParticleTemplates::GetTemplateName(uint32_t index)
{
    return index < templates.size() ? templates[index]->name.GetText() : nullptr;
}

bool ParticleTemplates::AddTemplate(const char* name, ZPIGObject* system)
{
    auto* source = dynamic_cast<ZPParticlesSystem*>(system);
    // A null or foreign object fails the cast and is refused like a taken name; UpdateTemplate is
    // the way to change an existing template.
    if (!name || !source || Find(name))
        return false;
    auto entry = std::make_unique<ZPParticlesSystem>(owner);
    entry->owner = nullptr; // a template is never part of the scene
    ZPParticlesSystem::CopyParameters(*source, *entry);
    entry->name = name;
    templates.push_back(std::move(entry));
    modified = true;
    // The returned true only says that the list took the template: the result of the save is not
    // passed on.
    if (!fileName.IsEmpty())
        Save(fileName.GetText());
    return true;
}

bool ParticleTemplates::UpdateTemplate(const char* name, ZPIGObject* system)
{
    auto* source = dynamic_cast<ZPParticlesSystem*>(system);
    ZPParticlesSystem* entry = Find(name);
    if (!entry || !source)
        return false;
    ZPParticlesSystem::CopyParameters(*source, *entry);
    modified = true;
    if (!fileName.IsEmpty())
        Save(fileName.GetText());
    return true;
}

bool ParticleTemplates::ApplyTemplate(const char* name, ZPIGObject* system)
{
    auto* target = dynamic_cast<ZPParticlesSystem*>(system);
    ZPParticlesSystem* entry = Find(name);
    if (!entry || !target)
        return false;
    ZPParticlesSystem::CopyParameters(*entry, *target);
    // The number and texture go through the setters after the copy, since a template read from
    // text holds them only as plain values.
    target->SetNumber(int32_t(entry->capacity));
    const CString texture = entry->textureName;
    target->SetTexture(texture.GetText());
    return true;
}

bool ParticleTemplates::Load(const char* path)
{
    // The path is kept and the old list dropped even when the load fails, so a later AddTemplate
    // writes to that path.
    fileName = path ? path : "";
    modified = false;
    Clear();
    // This method must free buffer itself, while outside goes with its scope: both texts stay
    // alive until ReadTemplates is done, whether or not the parser keeps its own copy.
    char* buffer = nullptr;
    std::string outside;
    bool opened = false;
    if (path && path[0] == '/')
    {
        // A file named by a real path (tools, tests) is read as it stands.
        opened = ReadWholeFile(path, outside, PARSER_MAX_RAW_DATA, nullptr);
        if (opened)
            parser->SetText(outside.c_str(), int32_t(outside.size()), CString(path));
    }
    else
        opened = path && parser->LoadFile(path, &buffer, true) && buffer;
    if (!opened)
    {
        LogWarning("cant load PS templates file: %s", path ? path : "");
        return false;
    }
    ReadTemplates();
    if (buffer)
        MemFree(buffer);
    return true;
}

void ParticleTemplates::ReadTemplates()
{
    {
        ZP_PARSER& p = *parser;
        for (int32_t token = p.GetToken(); !IsTemplateTextEnd(token); token = p.GetToken())
        {
            if (token != kTplParticles)
                continue;
            auto entry = std::make_unique<ZPParticlesSystem>(owner);
            entry->owner = nullptr;
            ZPParticlesSystem& t = *entry;
            // Added before its block is read, so a cut-off block still leaves a template with the
            // values read so far. The reference t stays valid while the list grows, as the list
            // holds pointers.
            templates.push_back(std::move(entry));
            // A name is a quoted string that a templates file can hold again:
            // any other token is left for the block, and a name with a quote
            // or a line break in it is dropped (the template stays unnamed).
            if (p.GetToken() == STRING)
            {
                const char* name = p.GetTokenText();
                if (!std::strpbrk(name, "\"\r\n"))
                    t.name = name;
            }
            else
                p.UngetToken();
            // The preprocessing parser reports line ends as tokens of their own.
            do
                token = p.GetToken();
            while (token == LINEFEED);
            if (token != BLOCK_IN)
            {
                // No block follows: the token goes back, so that a next "particles" word begins
                // its own template.
                p.UngetToken();
                continue;
            }
            for (token = p.GetToken(); token != BLOCK_OUT && !IsTemplateTextEnd(token); token = p.GetToken())
            {
                // Unknown tokens, and the values of words without a case, reach the default and
                // are stepped over.
                switch (token)
                {
                case kTplFile: t.textureName = p.GetString(); break;
                case kTplTechnique:
                {
                    const CString technique(p.GetString());
                    t.SetTechnique(technique.GetText(), false);
                    break;
                }
                case kTplPsFlags: t.SetPsFlags(uint32_t(p.GetInt())); break;
                case kTplGravity: t.SetGravity(p.GetFloat()); break;
                case kTplAirResistance: t.SetAirResistance(p.GetFloat()); break;
                case kTplNumber:
                {
                    const int32_t n = p.GetInt();
                    // The sign is tested before the cast: -3 as unsigned would be 4294967293 and
                    // end up as the maximum instead of 0.
                    t.capacity = n < 0 ? 0u : std::min<uint32_t>(uint32_t(n), PARTICLES_MAX_CAPACITY);
                    break;
                }
                case kTplLife: t.SetLife(p.GetFloat()); break;
                case kTplEmissionSpeed: t.SetEmissionSpeed(p.GetFloat()); break;
                case kTplEmitterVolume:
                    for (int32_t axis = 0; axis < 3; ++axis)
                    {
                        // Steps over the comma: for "1,2,3" the reads are 1, comma, 2, comma, 3.
                        if (axis > 0)
                            p.GetToken();
                        t.SetEmitterVolume(p.GetFloat(), axis);
                    }
                    break;
                case kTplEmissionMultiplier: t.SetEmissionMultiplier(uint32_t(p.GetInt())); break;
                case kTplSpinRand: t.SetSpinRandomizer(p.GetFloat()); break;
                case kTplSpeedRand: t.SetSpeedRandomizer(p.GetFloat()); break;
                case kTplSinPhaseRand: t.SetSinPhaseRandomizer(p.GetFloat()); break;
                // Two forms of track are read, but FormatText writes the ps_track_spline form
                // only.
                case kTplTrack: t.tracks.ReadTwoValueLine(p); break;
                case kTplSplineTrack: t.tracks.ReadLine(p); break;
                default: break;
                }
            }
            // The end token is already used up here, so the outer loop must not ask for another.
            if (IsTemplateTextEnd(token))
                break;
        }
    }
}

void ParticleTemplates::ReadText(const char* text, int32_t length, const char* name)
{
    Clear();
    // fileName is not touched: name goes to the parser only, and a later AddTemplate still saves
    // to the file set before.
    parser->SetText(text, length, CString(name ? name : ""));
    ReadTemplates();
}

std::string ParticleTemplates::FormatText() const
{
    std::string out;
    for (const auto& entry : templates)
    {
        ZPParticlesSystem& t = *entry;
        AppendLine(out, "particles \"%s\" \n{", t.name.GetText());
        // Flags are written signed: with only the top bit set, 0x80000000 becomes -2147483648, and
        // the cast in ReadTemplates turns it back.
        AppendLine(out, "\tpsdwflags %d", int32_t(t.psFlags));
        if (!t.textureName.IsEmpty())
            AppendLine(out, "\tfile \"%s\"", t.textureName.GetText());
        AppendLine(out, "\tps_number %d", int32_t(t.capacity));
        AppendLine(out, "\tps_life %f", double(t.life));
        AppendLine(out, "\tgravity %f", double(t.gravity));
        AppendLine(out, "\tairres %f", double(t.airResistance));
        AppendLine(out, "\tps_emissionspeed %f", double(t.GetEmissionSpeed()));
        AppendLine(out, "\tps_emismult %d", int32_t(t.emissionMultiplier));
        AppendLine(out, "\tps_emittervol %f,%f,%f", double(t.emitterVolume.x), double(t.emitterVolume.y),
                   double(t.emitterVolume.z));
        AppendLine(out, "\tspinrand %f", double(t.spinRandomizer));
        AppendLine(out, "\tspeedrand %f", double(t.speedRandomizer));
        AppendLine(out, "\tsinpr %f", double(t.sinPhaseRandomizer));
        if (const char* technique = t.GetTechnique(); technique && technique[0])
            AppendLine(out, "\ttech \"%s\"", technique);
        for (uint32_t i = 0; i < t.GetTrackCount(); ++i)
        {
            const SplineTrack* track = t.GetTrack(i);
            // The line is built in pieces, since a track with many keys would outgrow AppendLine's
            // buffer. It holds the name, the value range and the key count, then four numbers per
            // key, each group closed by a semicolon: two keys make a head ending in ",2;" and two
            // groups.
            char head[512];
            std::snprintf(head, sizeof(head), "\tps_track_spline \"%s\",%f,%f,%d;", track->name.GetText(),
                          double(track->valueMin), double(track->valueMax), int32_t(track->keys.GetCount()));
            out += head;
            for (const SplineKey& key : track->keys)
            {
                char values[256];
                std::snprintf(values, sizeof(values), "%f,%f,%f,%f;", double(key.time), double(key.value),
                              double(key.tangentTime), double(key.tangentValue));
                out += values;
            }
            out += "\r\n";
        }
        out += "}\r\n\r\n";
    }
    return out;
}

bool ParticleTemplates::Save(const char* path)
{
    // Null is refused before fileName changes; otherwise the path becomes the file that later
    // AddTemplate and UpdateTemplate calls rewrite, even if this write fails.
    if (!path)
        return false;
    fileName = path;
    const std::string text = FormatText();
    // Written to a temporary name and renamed: a failed write keeps the old file.
    return ReplaceFileContents(ResolvePath(path).c_str(), text.data(), text.size(), nullptr);
}
