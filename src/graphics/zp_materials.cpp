/*
 * Keeps a list of named materials that is read from text, edited by name or index, written back as
 * text and turned into Direct3D materials. Parse replaces the list, using keyword ids registered
 * with the script parser; Write produces blocks with the same keywords. Names serve only to find
 * an index, and the reading and changing of values then goes by that index. Colours are held
 * packed as 0x00RRGGBB and become floats only when a device material is filled.
 */
#include "graphics/zp_materials.h"

#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// These ids share one switch with the parser's BLOCK_IN and BLOCK_OUT tokens, so their values must
// stay different from those.
enum MaterialKeyword : int32_t
{
    KW_MATERIAL = 50,
    KW_DIFFUSE = 51,
    KW_SPECULAR = 52,
    KW_AMBIENT = 53,
    KW_EMISSIVE = 54,
    KW_SPEC_POWER = 55,
    KW_SPECULAR_ENABLE = 56,
};

// The two GetToken calls pass over the separators between the numbers. Each part keeps only its
// low byte, so 256 becomes 0 and is not clamped; 255,128,0 gives 0x00ff8000.
uint32_t ReadColour(ZP_PARSER& parser)
{
    int32_t red = parser.GetInt();
    parser.GetToken();
    int32_t green = parser.GetInt();
    parser.GetToken();
    int32_t blue = parser.GetInt();
    return (uint32_t(red & 0xff) << 16) | (uint32_t(green & 0xff) << 8) | uint32_t(blue & 0xff);
}

void AppendColour(std::string& out, const char* keyword, uint32_t colour)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s %d,%d,%d;\r\n", keyword, int((colour >> 16) & 0xff), int((colour >> 8) & 0xff),
                  int(colour & 0xff));
    out += line;
}

D3DCOLORVALUE ColourValue(uint32_t colour)
{
    // About 1 / 255, which maps a byte of 255 to 1.0.
    const float scale = 0.00392157f;
    return D3DCOLORVALUE{float((colour >> 16) & 0xff) * scale, float((colour >> 8) & 0xff) * scale,
                         float(colour & 0xff) * scale, 0.0f};
}

} // namespace

void MaterialList::Parse(const char* text, uint32_t length, const char* fileName)
{
    m_records.RemoveAll();
    // A closed copy; the parser is given its length, so a NUL byte inside is
    // skipped with a warning instead of ending the list there.
    std::string buffer(text ? text : "", text ? std::min<uint32_t>(length, INT32_MAX) : 0);
    ZP_PARSER parser;
    parser.AddKeyword(KW_MATERIAL, "material", "MATERIAL");
    parser.AddKeyword(KW_DIFFUSE, "diffuse", "DIFFUSE");
    parser.AddKeyword(KW_SPECULAR, "specular", "SPECULAR");
    parser.AddKeyword(KW_AMBIENT, "ambient", "AMBIENT");
    parser.AddKeyword(KW_EMISSIVE, "emissive", "EMISSIVE");
    parser.AddKeyword(KW_SPEC_POWER, "power", "SPEC_POWER");
    parser.AddKeyword(KW_SPECULAR_ENABLE, "specular_enable", "SPECULAR_ENABLE");
    parser.SetText(buffer.c_str(), int32_t(buffer.size()), CString(fileName ? fileName : ""));
    parser.SetLineMode(true);
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        if (token != KW_MATERIAL)
            continue;
        int32_t nameToken = parser.GetToken();
        if (nameToken == TOKEN_END || nameToken == END_OF_DATA)
            break;
        MaterialRecord& record = m_records.AddNew();
        // Keys missing from the block keep these defaults: white diffuse, and zero for the rest.
        record = MaterialRecord{};
        record.name = CString(parser.GetTokenText());
        // Depth starts at 1, the opening brace makes it 2 and the matching closing brace brings it
        // back to 1, which ends the block. The check comes after the switch, so the first token
        // after the name must be the opening brace; any other ends the block at once.
        int32_t depth = 1;
        for (;;)
        {
            int32_t inner = parser.GetToken();
            // Text that ends inside a block still leaves the record in the list, with the values
            // read so far.
            if (inner == TOKEN_END || inner == END_OF_DATA)
                break;
            switch (inner)
            {
            case BLOCK_IN:
                ++depth;
                break;
            case BLOCK_OUT:
                --depth;
                break;
            case KW_DIFFUSE:
                record.diffuse = ReadColour(parser);
                break;
            case KW_SPECULAR:
                record.specular = ReadColour(parser);
                break;
            case KW_AMBIENT:
                record.ambient = ReadColour(parser);
                break;
            case KW_EMISSIVE:
                record.emissive = ReadColour(parser);
                break;
            case KW_SPEC_POWER:
                record.power = parser.GetFloat();
                break;
            case KW_SPECULAR_ENABLE:
                // The keyword takes no value: its presence sets the low byte to 1 and leaves the
                // upper 24 bits alone.
                record.flags = (record.flags & ~0xffu) | 1u;
                break;
            default:
                break;
            }
            if (depth <= 1)
                break;
        }
    }
}

std::string MaterialList::Write() const
{
    std::string out = "// MATERIALS DESCRIPTION file\r\n";
    for (const MaterialRecord& record : m_records)
    {
        out += "material \"";
        out += record.name.GetText();
        out += "\"\r\n{\r\n";
        AppendColour(out, "diffuse", record.diffuse);
        AppendColour(out, "specular", record.specular);
        AppendColour(out, "ambient", record.ambient);
        AppendColour(out, "emissive", record.emissive);
        char line[96];
        // Even the largest float prints in under 60 characters with %f, so the line fits its
        // buffer.
        std::snprintf(line, sizeof line, "power %f;\r\n", double(record.power));
        out += line;
        out += "}\r\n";
    }
    return out;
}

// The first match wins, whatever its letter case. Parse does not look for repeated names, so a
// second record of the same name can be reached only by index.
int32_t MaterialList::Find(const char* name) const
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < m_records.GetCount(); ++i)
    {
        const CString& recordName = m_records[i].name;
        if (recordName.GetText()[0] == '\0')
        {
            LogError("invalid name in materials list");
            continue;
        }
        if (recordName.EqualNoCase(name))
            return int32_t(i);
    }
    return -1;
}

int32_t MaterialList::Add(const char* name)
{
    if (!name || Find(name) >= 0)
        return -1;
    int32_t index = int32_t(m_records.GetCount());
    MaterialRecord& record = m_records.AddNew();
    record = MaterialRecord{};
    record.name = CString(name);
    return index;
}

void MaterialList::Remove(const char* name)
{
    int32_t index = Find(name);
    if (index >= 0)
        m_records.RemoveAt(uint32_t(index));
}

uint8_t MaterialList::GetFlags(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_records.GetCount())
        return 0;
    return uint8_t(m_records[uint32_t(index)].flags & 0xffu);
}

bool MaterialList::Set(int32_t index, const uint32_t values[6])
{
    if (index < 0 || uint32_t(index) >= m_records.GetCount() || !values)
        return false;
    MaterialRecord& record = m_records[uint32_t(index)];
    record.diffuse = values[0];
    record.specular = values[1];
    record.ambient = values[2];
    record.emissive = values[3];
    // The power travels as the bit pattern of a float, so 1.0 arrives as 0x3f800000. Converting
    // the integer by value would give a huge number instead.
    std::memcpy(&record.power, &values[4], sizeof record.power);
    record.flags = values[5];
    return true;
}

bool MaterialList::Fill(int32_t& index, D3DMATERIAL9& out) const
{
    if (m_records.IsEmpty())
        return false;
    // A negative index falls back to material 0 as well. The caller's variable is changed, so it
    // then names the material really used.
    if (index < 0 || uint32_t(index) >= m_records.GetCount())
        index = 0;
    const MaterialRecord& record = m_records[uint32_t(index)];
    out.Diffuse = ColourValue(record.diffuse);
    out.Ambient = ColourValue(record.ambient);
    out.Specular = ColourValue(record.specular);
    out.Emissive = ColourValue(record.emissive);
    out.Power = record.power;
    return true;
}
