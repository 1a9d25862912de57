// The sculpted terrain's side files: macros (.pmm), texture sets (.pmt) and
// stamp files, all in the keyword text of the scene block.
#include "terrain/zp_pmsblock_subdivision.h"
#include "zp_go_progressive_mesh.h"
#include "zp_pms_bytes.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "script/zp_parser.h"

#include <cstring>
#include <string>
#include <strings.h>

using namespace pms;

namespace {

// Appends one step in the layout ReadSteps takes apart. Sculpt and paint steps have a fixed size,
// brush image steps do not, so a change of field order or size here needs the same change in
// ReadSteps and in the step size constants.
void PutStep(std::vector<uint8_t>& out, const MacroStep& step)
{
    out.push_back(step.kind);
    if (step.kind == MACRO_BRUSH_IMAGE)
    {
        // The name is written with a closing zero, by which the reader finds its end. A name of
        // five characters makes a step of 1 + 5 + 1 = 7 bytes.
        const char* text = step.imageFile.GetText();
        out.insert(out.end(), text, text + std::strlen(text));
        out.push_back(0);
        return;
    }
    // Three zero bytes after the kind byte put the first float at offset 4. A sculpt step then
    // takes 4 + 8 + 24 = 36 bytes and a paint step 4 + 8 + 8 = 20.
    out.insert(out.end(), 3, 0);
    PutF32(out, step.centreX);
    PutF32(out, step.centreZ);
    if (step.kind == MACRO_SCULPT)
    {
        PutF32(out, step.direction.x);
        PutF32(out, step.direction.y);
        PutF32(out, step.direction.z);
        PutF32(out, step.radius);
        PutF32(out, step.strength);
        PutU32(out, uint32_t(step.mode));
    }
    else
    {
        PutF32(out, step.radius);
        PutU32(out, uint32_t(step.textureIndex));
    }
}

// The steps of a macro run; false for a step of an unknown kind or one that
// runs past the end of the run.
bool ReadSteps(const uint8_t* run, size_t size, std::vector<MacroStep>& steps)
{
    size_t at = 0;
    // Steps follow each other without a length of their own, so the next one is found only by
    // knowing the size of this one. That is why an unknown kind ends the reading instead of being
    // skipped.
    while (at < size)
    {
        MacroStep step;
        step.kind = run[at];
        const size_t left = size - at;
        if (step.kind == MACRO_SCULPT)
        {
            // The whole step must fit in what is left before any field is read, or the reads below
            // would go past the run.
            if (left < MACRO_SCULPT_BYTES)
                return false;
            const uint8_t* p = run + at + 4;
            step.centreX = GetF32(p);
            step.centreZ = GetF32(p + 4);
            step.direction = {GetF32(p + 8), GetF32(p + 12), GetF32(p + 16)};
            step.radius = GetF32(p + 20);
            step.strength = GetF32(p + 24);
            step.mode = int32_t(GetU32(p + 28));
            at += MACRO_SCULPT_BYTES;
        }
        else if (step.kind == MACRO_PAINT)
        {
            if (left < MACRO_PAINT_BYTES)
                return false;
            const uint8_t* p = run + at + 4;
            step.centreX = GetF32(p);
            step.centreZ = GetF32(p + 4);
            step.radius = GetF32(p + 8);
            step.textureIndex = int32_t(GetU32(p + 12));
            at += MACRO_PAINT_BYTES;
        }
        else if (step.kind == MACRO_BRUSH_IMAGE)
        {
            // The search stops at the end of the run. left is at least 1 here, so left - 1 cannot
            // wrap; at 0 nothing is searched and the step is refused.
            const void* zero = std::memchr(run + at + 1, 0, left - 1);
            if (!zero)
                return false;
            const size_t textLength = size_t(static_cast<const uint8_t*>(zero) - (run + at + 1));
            step.imageFile = std::string(reinterpret_cast<const char*>(run + at + 1), textLength).c_str();
            // The 2 stands for the kind byte and the closing zero around the name.
            at += textLength + 2;
        }
        else
            return false;
        steps.push_back(std::move(step));
    }
    return true;
}

// "name" plus extension unless the text after the last "." is exactly it.
std::string WithExtension(const char* file, const char* extension)
{
    std::string name = file;
    const size_t dot = name.rfind('.');
    // The comparison is exact, case included. With "pmm", "hills" becomes "hills.pmm", "hills.v2"
    // becomes "hills.v2.pmm" and "hills.PMM" becomes "hills.PMM.pmm".
    if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, extension) != 0)
        name += std::string(".") + extension;
    return name;
}

} // namespace

// The zero added at the end counts in text.size(), so callers hand the parser text.size() - 1 as
// the length. When the read fails, text keeps what it held.
bool ZPProgressiveMesh::ReadResourceText(const char* file, std::vector<char>& text)
{
    CDynamicArray<unsigned char> bytes;
    CString reported;
    if (GetResourceReader()->ReadWholeResource(file, bytes, reported) != ResourceReadResult::Ok)
        return false;
    text.assign(bytes.GetData(), bytes.GetData() + bytes.GetCount());
    text.push_back(0);
    return true;
}

// The extension is settled before the path is resolved, and the result is that of
// ReplaceFileContents. The bytes go out by length, so they may hold zeros, as macro runs do.
bool ZPProgressiveMesh::WriteWholeFile(const char* file, const char* extension, const char* bytes, uint32_t length)
{
    const std::string name = WithExtension(file, extension);
    return ReplaceFileContents(ResolvePath(name).c_str(), bytes, length, nullptr);
}

// ---------------------------------------------------------------------------
// Macros

void ZPProgressiveMesh::WriteMacro(const Macro& macro, char*& buffer, uint32_t& length)
{
    GoValue line;
    // The text after the keyword is the quoted name, a comma and the step count, for example
    // "ridge",3. ReadMacro expects these parts in this order, followed by the run.
    line.text =
        CString(("\"" + std::string(macro.name.GetText()) + "\"," + std::to_string(macro.steps.size())).c_str());
    WriteGoLine(*this, "macros", GoFieldKind::Word, line, buffer, length);
    std::vector<uint8_t> body;
    for (const MacroStep& step : macro.steps)
        PutStep(body, step);
    // The body is binary and can hold any byte value, so its size in bytes goes ahead of it. That
    // size leaves out the "@ " mark and the size field itself.
    std::vector<uint8_t> run{'@', ' '};
    PutU32(run, uint32_t(body.size()));
    run.insert(run.end(), body.begin(), body.end());
    WriteData(run.data(), buffer, length, uint32_t(run.size()));
}

// Called with the macros keyword already taken. The macro joins the list only once its whole run
// has been decoded, so a refused one leaves no partial entry.
bool ZPProgressiveMesh::ReadMacro(ZP_PARSER& parser)
{
    if (parser.GetToken() != STRING)
        return false;
    auto macro = std::make_unique<Macro>();
    macro->name = parser.GetTokenText();
    parser.GetToken(); // separator
    parser.GetInt();   // the step count, which the run itself gives
    if (parser.GetToken() != RAWDATA)
        return false;
    if (!ReadSteps(reinterpret_cast<const uint8_t*>(parser.GetTokenText()), parser.GetTokenLength(), macro->steps))
    {
        LogError("Macro '%s' refused: a step of an unknown kind or past the end of its run", macro->name.GetText());
        return false;
    }
    macros.push_back(std::move(macro));
    return true;
}

bool ZPProgressiveMesh::WriteMacrosFile(const char* file)
{
    if (!file)
        return false;
    // The buffer starts null, grows as each macro is appended and is released here whether or not
    // the write succeeds. With no macros the length stays 0, no file is written and the result is
    // false.
    char* buffer = nullptr;
    uint32_t length = 0;
    for (const auto& macro : macros)
        WriteMacro(*macro, buffer, length);
    bool done = false;
    if (length > 0)
        done = WriteWholeFile(file, "pmm", buffer, length);
    MemFree(buffer);
    return done;
}

bool ZPProgressiveMesh::ReadMacrosFile(const char* file, bool append)
{
    std::vector<char> text;
    if (!file || !ReadResourceText(file, text))
        return false;
    // The file is read whole into a list of its own: a replacing load
    // changes the terrain's list only after it.
    std::vector<std::unique_ptr<Macro>> kept;
    // ReadMacro appends to the member list, so that list is emptied for the time of the parse and
    // the existing macros wait in kept.
    kept.swap(macros);
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetText(text.data(), int32_t(text.size() - 1), CString(file));
    parser.SetLineMode(true);
    // The result of ReadMacro is ignored: a refused macro is left out and reading goes on with the
    // next token.
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
        if (token == PMKEY_MACROS)
            ReadMacro(parser);
    std::vector<std::unique_ptr<Macro>> read;
    read.swap(macros);
    macros.swap(kept);
    // With two macros held and three read, appending gives five, the old ones first, and replacing
    // gives three.
    if (!append)
        macros.clear();
    for (auto& macro : read)
        macros.push_back(std::move(macro));
    return true;
}

// ---------------------------------------------------------------------------
// Texture sets

bool ZPProgressiveMesh::WriteTextureSetFile(const char* file)
{
    if (!file)
        return false;
    char* buffer = nullptr;
    uint32_t length = 0;
    // Only the texture entries are walked; the textureSets list is not written from here. An empty
    // texture list gives false and no file.
    for (const auto& entry : textures)
        WriteTextureEntry(*entry, buffer, length);
    bool done = false;
    if (length > 0)
        done = WriteWholeFile(file, "pmt", buffer, length);
    MemFree(buffer);
    return done;
}

bool ZPProgressiveMesh::ReadTextureSetFile(const char* file, bool append)
{
    std::vector<char> text;
    if (!file || !ReadResourceText(file, text))
        return false;
    // Clearing waits until the file has been read, so an unreadable file leaves both lists as they
    // were. They are cleared together because set members hold indices into the texture list.
    if (!append)
    {
        textures.clear();
        textureSets.clear();
    }
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    parser.SetText(text.data(), int32_t(text.size() - 1), CString(file));
    parser.SetLineMode(true);
    // Lines are handled in file order, and a set looks up its members as it is read. A texture
    // entry therefore has to come before the set that names it.
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        if (token == PMKEY_TEXTURE)
            ReadTextureEntry(parser);
        else if (token == PMKEY_TEXTURE_SET)
            ReadTextureSet(parser);
    }
    // A shorter list can leave the selection past its end: index 5 with three textures goes back
    // to 0. With an empty list it is 0 too, which then names no entry.
    if (currentTexture >= int32_t(textures.size()))
        currentTexture = 0;
    return true;
}

// Called after the set's keyword. The set is added only when its name and opening bracket were
// found, and a name already in the list is not merged but gets a second set.
bool ZPProgressiveMesh::ReadTextureSet(ZP_PARSER& parser)
{
    auto set = std::make_unique<TextureSet>();
    if (parser.GetToken() != STRING)
        return false;
    set->name = parser.GetTokenText();
    if (parser.GetToken() != BLOCK_IN)
        return false;
    // Tokens other than strings, such as separators, are passed over, so only quoted names become
    // members.
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
        if (token == STRING)
        {
            const CString file = parser.GetTokenText();
            set->members.push_back({file, FindTexture(file.GetText(), true)});
        }
    textureSets.push_back(std::move(set));
    return true;
}

// ---------------------------------------------------------------------------
// Stamps

bool ZPProgressiveMesh::SetCurrentStamp(int32_t index)
{
    if (index < 0 || size_t(index) >= stamps.size())
        return false;
    // Only the current stamp keeps its images, so the outgoing one drops them before the index
    // moves. Choosing the current stamp again drops its images too; nothing is loaded here.
    if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
        UnloadStampData(*stamps[size_t(currentStamp)]);
    currentStamp = index;
    return true;
}

void ZPProgressiveMesh::UnloadStampData(Stamp& stamp)
{
    // The sizes go to zero along with the images so that the two agree. The file names stay, since
    // they are needed to load the images again.
    for (auto& v : stamp.variants)
    {
        v->heightImage = {};
        v->heightWidth = v->heightHeight = 0;
        v->lightmapImage = {};
        v->lightmapWidth = v->lightmapHeight = 0;
        v->maskImage = {};
        v->maskWidth = v->maskHeight = 0;
    }
}

void ZPProgressiveMesh::UnloadAllStampData()
{
    for (auto& stamp : stamps)
        UnloadStampData(*stamp);
}

bool ZPProgressiveMesh::LoadStampFile(const char* file)
{
    // A null name is treated as an empty one. The name is compared without regard to case, and a
    // stamp already in the list is made current without reading its file again.
    const char* wanted = file ? file : "";
    for (size_t i = 0; i < stamps.size(); ++i)
        if (strcasecmp(stamps[i]->file.GetText(), wanted) == 0)
        {
            if (currentStamp >= 0 && size_t(currentStamp) < stamps.size())
                UnloadStampData(*stamps[size_t(currentStamp)]);
            currentStamp = int32_t(i);
            return true;
        }
    ZP_PARSER parser(true);
    RegisterKeywords(parser);
    char* text = nullptr;
    if (!parser.LoadFile(wanted, &text, true))
    {
        LogError("Cant load stamp file: %s", wanted);
        return false;
    }
    parser.SetLineMode(true);
    auto stamp = std::make_unique<Stamp>();
    stamp->file = wanted;
    // The map is sized for the default block size first, so a file without a block size line still
    // gets a full map with no stamp in any cell.
    stamp->cellMap.assign(StampCellMapSize(stamp->blockSize), PMS_NO_STAMP);
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        switch (token)
        {
        case PMKEY_STAMPTILED: stamp->tiled = 1; break;
        case PMKEY_NAME: stamp->name = parser.GetString(); break;
        case PMKEY_ICON: stamp->icon = parser.GetString(); break;
        case PMKEY_STAMPVARIANT: {
            auto variant = std::make_unique<StampVariant>();
            // This leaves the switch, not the token loop: a variant without an opening bracket is
            // dropped and the rest of the file is still read.
            if (parser.GetToken() != BLOCK_IN)
                break;
            for (int32_t t = parser.GetToken(); !IsEndToken(t) && t != BLOCK_OUT; t = parser.GetToken())
            {
                if (t == PMKEY_LIGHTMAP)
                    variant->lightmapFile = parser.GetString();
                else if (t == PMKEY_HEIGHTMAP)
                    variant->heightmapFile = parser.GetString();
                else if (t == PMKEY_MTLMASK)
                    variant->maskFile = parser.GetString();
            }
            stamp->variants.push_back(std::move(variant));
            break;
        }
        case PMKEY_MTLCOLOR:
        case PMKEY_MTLTRANSPARENTCOLOR: {
            uint32_t colour = 0;
            // Four numbers, each with the token after it, are packed with the first in the top
            // byte: 255, 128, 64, 0 gives 0xFF804000. Only the low eight bits count, so 256
            // becomes 0.
            for (int k = 0; k < 4; ++k)
            {
                colour = (colour << 8) | (uint32_t(parser.GetInt()) & 0xFFu);
                parser.GetToken();
            }
            StampMaterial material;
            material.colour = colour;
            material.transparent = token == PMKEY_MTLTRANSPARENTCOLOR ? 1 : 0;
            if (!material.transparent)
                material.name = parser.GetString();
            stamp->materials.push_back(std::move(material));
            break;
        }
        case PMKEY_BLOCKSIZE: {
            const int32_t size = parser.GetInt();
            // A block size of 0 or less has no cells; it is refused.
            if (size <= 0)
            {
                LogError("ERROR: %s, %d", "zp_go_progressive_mesh", __LINE__);
                break;
            }
            stamp->blockSize = uint32_t(size);
            // The map's size depends on the block size, so it is made anew whenever that changes.
            // A refused size keeps the earlier block size and map.
            stamp->cellMap.assign(StampCellMapSize(stamp->blockSize), PMS_NO_STAMP);
            break;
        }
        case PMKEY_HEIGHT: stamp->height = parser.GetFloat(); break;
        case PMKEY_ZEROLEVEL: stamp->zeroLevel = parser.GetFloat(); break;
        default: break;
        }
    }
    // LoadFile handed this buffer over, and it is released only after the last token has been
    // taken.
    MemFree(text);
    // The index is the stamp's place in the list, so it is taken just before the stamp is
    // appended. SetCurrentStamp must come after that, as it refuses an index beyond the list.
    stamp->index = int32_t(stamps.size());
    stamps.push_back(std::move(stamp));
    SetCurrentStamp(int32_t(stamps.size() - 1));
    return true;
}
