// The text form of scene objects: the growing write buffer, the shared
// keywords, the base animation lines and the shared block form.

#include "Headers/zp_igobject.h"

#include "geometry/zp_go_fields.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "geometry/zp_go_fields.h"
#include "script/zp_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each row holds the id the readers switch on, the word in the text and a token name. The words
// are matched as spelled, "aplly" included, and the writers use the same spelling; changing just
// one side would leave written lines unrecognised.
const GoKeyword kGoKeywords[] = {
    {GOKEY_SECTOR, "sector", "SECTOR"},
    {GOKEY_PROCESS_LEVEL, "plvl", "PROCESS_LEVEL"},
    {GOKEY_DWORDFLAGS, "dwflags", "DWORDFLAGS"},
    {GOKEY_GOATTRIBUTE, "attr", "GOATTRIBUTE"},
    {GOKEY_UID, "uid", "UID"},
    {GOKEY_BONESUID, "bonesuid", "BONESUID"},
    {GOKEY_COORDINATES, "coords", "COORDINATES"},
    {GOKEY_RESOURCEFILE, "file", "RESOURCEFILE"},
    {GOKEY_CHILD, "child", "CHILD"},
    {GOKEY_OBBDATA, "obbdata", "OBBDATA"},
    {GOKEY_LODGROUP, "lodgroup", "LODGROUP"},
    {GOKEY_LODGROUP_RANGE, "lodrange", "LODGROUP_RANGE"},
    {GOKEY_BONESLINK, "boneslink", "BONESLINK"},
    {GOKEY_GOCLASS, "goclass", "GOCLASS"},
    {GOKEY_ISROTATE, "isrotate", "ISROTATE"},
    {GOKEY_ROTATE, "rotate", "ROTATE"},
    {GOKEY_TRASFORMAPPLYTOCHILDREN, "apllytransformtochildren", "TRASFORMAPPLYTOCHILDREN"},
    {GOKEY_ISFLUCTUATION, "isfluctuation", "ISFLUCTUATION"},
    {GOKEY_FLUCTUATION, "fluctuation", "ROTATE"},
    {GOKEY_FLUCTUATION_AMPLITUDE, "fluctuationamplitude", "FLUCTUATION_AMPLITUDE"},
    {GOKEY_FLUCTUATIONAPPLYTOCHILDREN, "apllyfluctuationtochildren", "FLUCTUATIONAPPLYTOCHILDREN"},
    {GOKEY_TRANSPARENT_FINAL, "transparent_final", "TRANSPARENT_FINAL"},
};

// Both kinds of end must stop a reading loop, or a block cut short would never finish.
bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// Room for `added` more bytes and the terminator. False when the size would
// leave the heap's 32-bit sizes or the heap refuses; the buffer is unchanged.
bool GrowBuffer(char*& buffer, uint32_t length, uint64_t added)
{
    // Summed in 64 bits because a 32-bit sum could wrap: 0xFFFFFFFF + 0 + 1 would become 0 and ask
    // for a tiny block.
    uint64_t size = uint64_t(length) + added + 1;
    if (size > 0xFFFFFFF0u)
        return false;
    // Kept apart from the caller's pointer, so a refusal does not lose the old buffer. The size is
    // exact with no spare room, so each append reallocates.
    void* grown = MemRealloc(uint32_t(size), buffer);
    if (!grown)
        return false;
    buffer = static_cast<char*>(grown);
    return true;
}

// Three values after a keyword, each after the first behind a separator.
void ReadThreeInts(ZP_PARSER& parser, bool out[3])
{
    // For "1, 0, 1" the reads are number, comma, number, comma, number. The separator is not
    // checked, and any value other than zero counts as true.
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            parser.GetToken();
        out[i] = parser.GetInt() != 0;
    }
}

void ReadThreeFloats(ZP_PARSER& parser, float out[3])
{
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            parser.GetToken();
        out[i] = parser.GetFloat();
    }
}

} // namespace

const GoKeyword* GetGoKeywords(uint32_t& count)
{
    // The count comes from the table itself, so a new row needs no change here.
    count = uint32_t(sizeof(kGoKeywords) / sizeof(kGoKeywords[0]));
    return kGoKeywords;
}

void AddGoKeywords(ZP_PARSER& parser)
{
    for (const GoKeyword& keyword : kGoKeywords)
        parser.AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

bool GoReadRawBlock(ZP_PARSER& parser, CDynamicArray<uint8_t>& out)
{
    // Emptied before the token is checked, so a failed read also leaves no old bytes behind.
    out.SetSize(0);
    if (parser.GetToken() != RAWDATA)
    {
        // The token goes back so that the caller can read it as something else.
        parser.UngetToken();
        return false;
    }
    // The token holds what the text really has; a longer count was cut there.
    uint32_t size = parser.GetTokenLength();
    out.SetSize(size);
    // An empty raw block is still a success; the copy is skipped since there may be no storage to
    // copy to.
    if (size)
        std::memcpy(out.GetData(), parser.GetTokenText(), size);
    return true;
}

const GoLinkRecord* FindLinkRecord(const CDynamicArray<GoLinkRecord>& links, uint32_t savedObject,
                                   uint32_t savedSerial)
{
    // Compares object and serial alone, because the uid line saves just those two and
    // ReadSharedKey fills the other parts with 0xFFFFFFFF. The first match wins when ids repeat.
    // The result points into the array, so it should not be kept while records are still being
    // added.
    for (const GoLinkRecord& record : links)
        if (record.saved.object == savedObject && record.saved.serial == savedSerial)
            return &record;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Appending

void ZPIGObject::WriteText(const char* text, char*& buffer, uint32_t& length, uint32_t count)
{
    // Empty text returns before any allocation, so a null buffer stays null.
    if (!text || !text[0])
        return;
    // Never past the text's end, whatever the count says.
    uint32_t n = count ? uint32_t(strnlen(text, count)) : uint32_t(strlen(text));
    // A count of 0 means the whole text. When there is no room the text is dropped and logged,
    // with buffer and length unchanged; the caller gets no result to check.
    if (!GrowBuffer(buffer, length, n))
    {
        LogError("ERROR: %s, %d", "zp_igobject", 1215);
        return;
    }
    std::memcpy(buffer + length, text, n);
    // The length leaves out the terminator, so the next append starts on that zero and overwrites
    // it.
    length += n;
    buffer[length] = 0;
}

bool ZPIGObject::WriteData(const void* bytes, char*& buffer, uint32_t& length, uint32_t count)
{
    // Having nothing to write is reported as false, the same answer as a failed allocation.
    if (!bytes || count == 0)
        return false;
    if (!GrowBuffer(buffer, length, count))
    {
        LogError("ERROR: %s, %d", "zp_igobject", 1226);
        return false;
    }
    // The bytes may include zeros, so the length, not the terminator, tells where the data ends.
    std::memcpy(buffer + length, bytes, count);
    length += count;
    buffer[length] = 0;
    return true;
}

void ZPIGObject::WriteLine(char*& buffer, uint32_t& length, const char* format, ...)
{
    // The whole line however long: a cut line would lose its closing quote
    // and break the reading.
    va_list args;
    va_start(args, format);
    const std::string line = GoFormatList(format, args);
    va_end(args);
    // The finished line is passed as plain text, so a percent sign in a value is not formatted a
    // second time.
    WriteText(line.c_str(), buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
}

// ---------------------------------------------------------------------------
// The base animation lines

bool ZPIGObject::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* /*writer*/)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    // Large enough for the longest line: three floats of at most 47 characters, a keyword of 22,
    // two separators and the closing mark stay below 170.
    char line[256];
    auto ints = [&](const char* keyword, const bool v[3]) {
        std::snprintf(line, sizeof(line), "%s%d%s%d%s%d%s", keyword, v[0] ? 1 : 0, ", ", v[1] ? 1 : 0, ", ",
                      v[2] ? 1 : 0, ";");
        WriteText(line, buffer, length, 0);
        WriteText("\r\n", buffer, length, 0);
    };
    auto floats = [&](const char* keyword, const float v[3]) {
        std::snprintf(line, sizeof(line), "%s%f%s%f%s%f%s", keyword, double(v[0]), ", ", double(v[1]), ", ",
                      double(v[2]), ";");
        WriteText(line, buffer, length, 0);
        WriteText("\r\n", buffer, length, 0);
    };
    auto one = [&](const char* keyword, int value) {
        std::snprintf(line, sizeof(line), "%s%d%s", keyword, value, ";");
        WriteText(line, buffer, length, 0);
        WriteText("\r\n", buffer, length, 0);
    };
    // Has to be the first line, because ReadAnimationLines gives up unless the block starts with
    // "isrotate".
    ints("\tisrotate ", rotationOn);
    floats("\trotate ", rotationSpeed);
    one("\tapllyfluctuationtochildren ", 0);
    ints("\tisfluctuation ", fluctuationOn);
    floats("\tfluctuation ", fluctuationFrequency);
    floats("\tfluctuationamplitude ", fluctuationAmplitude);
    one("\tapllyfluctuationtochildren ", 0);
    // Written after the six keys that ReadAnimationLines counts, so in a full block it is
    // ReadBlock that picks this line up.
    std::snprintf(line, sizeof(line), "\ttransparent_final %d;", (transparencyBits & TRANSPARENCY_FINAL) ? 1 : 0);
    WriteText(line, buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

bool ZPIGObject::ReadFromScript(const ZPUID& /*newUid*/, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& /*links*/,
                                ZPSceneReader* /*reader*/)
{
    // An object without a block is valid: the token is put back for the caller and the object
    // keeps its defaults.
    if (parser.GetToken() != BLOCK_IN)
    {
        parser.UngetToken();
        return true;
    }
    // The closing brace is not consumed here, as ReadAnimationLines puts it back when it meets it.
    ReadAnimationLines(parser, false);
    return true;
}

// After "{": the animation keys up to the sixth counted one and the token
// after it. False when the first key is not "isrotate" (it is put back).
bool ZPIGObject::ReadAnimationLines(ZP_PARSER& parser, bool /*finalKey*/)
{
    int32_t token = parser.GetToken();
    if (token != GOKEY_ISROTATE)
    {
        parser.UngetToken();
        return false;
    }
    // Counts the keys that end the loop at six. In the text WriteToScript produces, the sixth is
    // "fluctuationamplitude", so the lines after it are left to the caller.
    int keys = 0;
    while (token != BLOCK_OUT && keys != 6 && !IsEnd(token))
    {
        switch (token)
        {
        case GOKEY_ISROTATE:
            ReadThreeInts(parser, rotationOn);
            ++keys;
            break;
        case GOKEY_ROTATE:
            ReadThreeFloats(parser, rotationSpeed);
            ++keys;
            break;
        case GOKEY_ISFLUCTUATION:
            ReadThreeInts(parser, fluctuationOn);
            ++keys;
            break;
        case GOKEY_FLUCTUATION:
            ReadThreeFloats(parser, fluctuationFrequency);
            ++keys;
            break;
        case GOKEY_FLUCTUATION_AMPLITUDE:
            ReadThreeFloats(parser, fluctuationAmplitude);
            ++keys;
            break;
        case GOKEY_TRASFORMAPPLYTOCHILDREN:
        case GOKEY_FLUCTUATIONAPPLYTOCHILDREN:
            // The value that follows is skipped as an unknown token.
            ++keys;
            break;
        case GOKEY_TRANSPARENT_FINAL:
            // Does not add to the count, so it may stand among the six keys without ending the
            // loop early.
            if (parser.GetInt() != 0)
                transparencyBits |= TRANSPARENCY_FINAL;
            else
                transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
            break;
        // Separators and skipped values land here and are passed over.
        default:
            break;
        }
        token = parser.GetToken();
    }
    // ReadBlock must see this brace itself, or it would read on past the end of the object. An end
    // of the text is not put back.
    if (token == BLOCK_OUT)
        parser.UngetToken();
    return true;
}

// ---------------------------------------------------------------------------
// The shared block form

namespace {

// The shared lines of the block form; coords from the object's own position
// and rotation (a class may place itself otherwise than its members say).
std::span<const GoField> SharedLineFields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedBonesUid(),
        GoSharedBonesLink(true),
        GoCustomField(GOKEY_COORDINATES, "coords",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          Vector3 p, r;
                          // Asks the virtual getters instead of the members, so a class that
                          // places itself differently saves what it reports.
                          o.GetPosition(p);
                          o.GetRotation(r);
                          char text[512];
                          // Position first, then rotation, the order ReadCoordinates expects. Six
                          // floats of at most 47 characters with five commas fit in 512. The row
                          // has no reader of its own, as ReadSharedKey handles "coords".
                          std::snprintf(text, sizeof text, "%f,%f,%f,%f,%f,%f", double(p.x), double(p.y),
                                        double(p.z), double(r.x), double(r.y), double(r.z));
                          GoValue value;
                          value.text = text;
                          WriteGoLine(o, "coords", GoFieldKind::Word, value, buffer, length);
                      },
                      nullptr)
            .Unregistered(),
        GoSharedDwFlags(),
        GoSharedPlvl(),
        GoSharedQuotedAttributes(),
    };
    return rows;
}

} // namespace

void ZPIGObject::WriteSharedLines(char*& buffer, uint32_t& length)
{
    // No writer is passed, so a row added to this table must cope with a null one.
    WriteGoFields(SharedLineFields(), *this, buffer, length, nullptr);
}

void ZPIGObject::WriteChildBlocks(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        // Children are held by id, so one that no longer exists is found as null below and
        // skipped.
        ZPUID child = children[i];
        ZPIGObject* object = FromUid(child);
        // A child that is not saved leaves no marker either.
        if (!object || (object->dwflags & GOFLAG_NOT_SAVED))
            continue;
        WriteText("\tchild ", buffer, length, 0);
        // The writer appends the child's own block straight after the marker, on the same buffer.
        if (writer)
            writer->WriteChild(child, buffer, length);
    }
}

// Writes header, optional animation lines, shared lines, children and closing brace, in the order
// ReadBlock needs. The animation lines come from a call qualified with ZPIGObject, which avoids
// the virtual override; a class whose WriteToScript calls this method would otherwise recurse
// without end.
bool ZPIGObject::WriteBlock(const char* blockClass, char*& buffer, uint32_t& length, ZPSceneReader* writer,
                            bool animation)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, ("\tgoclass \"" + std::string(blockClass) + "\"").c_str(), buffer, length, true);
    // The base reader takes the animation lines only right after the "{".
    if (animation)
        ZPIGObject::WriteToScript(buffer, length, writer);
    WriteSharedLines(buffer, length);
    // Children go last, because ReadBlock hands the rest of the block to the scene reader at the
    // first "child"; a shared line after that would not reach this object's reader.
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

// Handles one key whose token has been taken already and reads its values. False means the key is
// unknown and nothing more was read.
bool ZPIGObject::ReadSharedKey(int32_t token, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    switch (token)
    {
    case GOKEY_SECTOR:
        // The number is read to get past it and then dropped. Classes that need it, such as the
        // portal, take the key in their hook first.
        parser.GetInt();
        return true;
    case GOKEY_PROCESS_LEVEL:
        plvl = parser.GetInt();
        return true;
    case GOKEY_DWORDFLAGS:
        // Replaces the whole word, so the visible flag that ReadBlock sets beforehand survives
        // just when the saved value has it too.
        dwflags = uint32_t(parser.GetInt());
        return true;
    case GOKEY_GOATTRIBUTE:
    {
        // The name is held in its own string before the value is read, so it does not depend on
        // the parser's current token.
        CString attributeName(parser.GetString());
        CString value(parser.GetString());
        attributes.SetString(attributeName.GetText(), value.GetText());
        return true;
    }
    case GOKEY_UID:
    {
        // The text gives serial before object, while ZPUID takes object before serial. A line with
        // 7 and then 12 is therefore stored as object 12, serial 7.
        int32_t serial = parser.GetInt();
        int32_t object = parser.GetInt();
        GoLinkRecord& record = links.AddNew();
        // The object keeps its new id. The record pairs it with the saved one, so that links
        // written with old ids can be looked up through FindLinkRecord.
        record.object = uid;
        record.saved = ZPUID(0xFFFFFFFFu, uint32_t(object), uint32_t(serial), 0xFFFFFFFFu);
        return true;
    }
    case GOKEY_BONESUID:
    {
        int32_t serial = parser.GetInt();
        int32_t object = parser.GetInt();
        ZPUID saved(0xFFFFFFFFu, uint32_t(object), uint32_t(serial), 0xFFFFFFFFu);
        ZPUID found;
        // The saved id has to be translated into a live one by the scene reader. If that fails, or
        // there is no reader, the failure is logged, the bones id stays as it was, and the key
        // still counts as handled.
        if (reader && reader->FindBonesUid(found, saved))
            SetBonesUid(found);
        else
            ZP_LOG_CHECK_FAILED("zp_igobject");
        return true;
    }
    case GOKEY_COORDINATES:
    {
        Vector3 p, r;
        ReadCoordinates(parser, p, r);
        SetPosition(p);
        SetRotation(r);
        return true;
    }
    case GOKEY_BONESLINK:
    {
        // With a scene the link is made at once; without one the text is kept as the user string.
        CString link(parser.GetString());
        if (g_sceneGraph)
            g_sceneGraph->LinkBones(uid, link.GetText());
        else
            SetUserString(link.GetText());
        return true;
    }
    default:
        return false;
    }
}

void ZPIGObject::ReadCoordinates(ZP_PARSER& parser, Vector3& p, Vector3& r)
{
    float v[6];
    // Six numbers with a separator between them: "1,2,3,0,90,0" gives position (1, 2, 3) and
    // rotation (0, 90, 0).
    for (int i = 0; i < 6; ++i)
    {
        if (i > 0)
            parser.GetToken();
        v[i] = parser.GetFloat();
    }
    p = Vector3(v[0], v[1], v[2]);
    r = Vector3(v[3], v[4], v[5]);
}

bool ZPIGObject::ReadBlock(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                           ZPSceneReader* reader, bool animation, KeyHook hook)
{
    // The name is optional. Any other token goes back, since it may already be the opening brace.
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
    {
        name = "";
        parser.UngetToken();
    }
    // The id must be in place before the object joins the scene and before a "uid" line copies it
    // into a link record.
    uid = newUid;
    dwflags |= GOFLAG_VISIBLE;
    AddToScene();
    // Without a block the object is complete as it stands: named, visible and in the scene.
    if (parser.GetToken() != BLOCK_IN)
    {
        parser.UngetToken();
        return true;
    }
    if (animation)
        ReadAnimationLines(parser, true);
    // Blocks of unknown keywords are stepped over whole.
    int32_t depth = 0;
    // At the block's own level a key goes to the class's hook first, then to the cases below, and
    // last to ReadSharedKey. Keys nobody knows are ignored. Inside a nested block the tokens are
    // skipped and just the braces are counted.
    for (int32_t token = parser.GetToken(); !IsEnd(token); token = parser.GetToken())
    {
        if (token == BLOCK_IN)
            ++depth;
        else if (token == BLOCK_OUT)
        {
            // At depth 0 this is the object's own closing brace. For "{ a { b } c }" the inner
            // brace lowers depth from 1 to 0 and the last one ends the loop.
            if (depth == 0)
                break;
            --depth;
        }
        else if (depth > 0 || (hook && hook(*this, token, parser)))
            continue;
        else if (token == GOKEY_CHILD)
        {
            // The scene reader reads the rest of this block, children first,
            // and ends at its closing brace.
            if (reader)
            {
                // Returns instead of looping on, because the closing brace is already consumed and
                // further tokens belong to whatever follows this object.
                reader->ReadSceneObjects(uid, parser, links, 0);
                return true;
            }
        }
        else if (animation && token == GOKEY_TRANSPARENT_FINAL)
        {
            // Needed here because ReadAnimationLines has stopped after its sixth counted key,
            // ahead of this line.
            if (parser.GetInt() != 0)
                transparencyBits |= TRANSPARENCY_FINAL;
            else
                transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
        }
        else
            ReadSharedKey(token, parser, links, reader);
    }
    // A text that ends before the closing brace also arrives here, and the object keeps what was
    // read so far.
    return true;
}
