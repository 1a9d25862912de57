// zptool model build | dump | info | desc | meshes: model and vertex-frame
// files written from text listings and back, what they hold, what a mesh-effect
// description asks for, and the model meshes a model makes under one.
//
// A listing holds one line per item, in file order:
//   chunk 18                       a group record:
//   group A                        its attribute count, then
//   attr "NAME" "VALUE"            A lines
//   chunk 17                       a model object:
//   model A MAXX MAXY MAXZ MINX MINY MINZ HEX56   its 56-byte header (the last
//                                  28 bytes as 56 hex digits), then A attr lines
//   sub ID SIZE                    a sub-chunk header; the lines up to the next
//                                  one are its body:
//   t A B C                        a triangle (three u32)
//   p X Y Z | n X Y Z              a position or a normal
//   name "TEXT"                    a length-prefixed text (set and bone names)
//   uv U V                         a pair of texture coordinates
//   c N                            a colour (u32)
//   bone "NAME" M00 .. M33         a bone name and its matrix
//   bi B B ...                     bone-index bytes
//   w F F ...                      weights
//   chunk 19                       a frame set:
//   frameset A                     its attribute count, A attr lines, then sub
//                                  lines as above, with
//   f X Y Z X Y Z ...              a frame's positions or normals on one line
//   hex 0011...                    raw bytes (any body)
//   raw ID / trailing              as in mesh listings
#include "zptool_model.h"

#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "mesh/zp_xmesh_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// ---- writing a listing ------------------------------------------------------

// A length-prefixed text as its listed name; text gets it up to its first
// zero, as the attribute list keeps it.
bool ListText(BinaryReader& reader, std::string& out, std::string* text = nullptr)
{
    uint32_t length = 0;
    // The length is checked against what is left before the span is taken, so a damaged length
    // fails here.
    if (!reader.ReadU32(length) || length > reader.GetRemaining())
        return false;
    const unsigned char* bytes = reader.ReadSpan(length);
    // A text of nonzero length must end in a zero that the length counts: "frame" is stored with
    // length 6. Length 0 is accepted as an empty text. This check also lets the bytes be read as a
    // C string below.
    if ((!bytes && length) || (length > 0 && bytes[length - 1] != 0))
        return false;
    out += NameText(bytes, length);
    if (text)
        *text = length ? reinterpret_cast<const char*>(bytes) : "";
    return true;
}

bool ListModelAttributes(BinaryReader& reader, uint32_t count, ZP_ATTRIBUTES& attributes, std::string& out)
{
    // Pairs are both listed and stored in attributes, because the callers look up the vertex,
    // triangle, bone and frame counts there to size the sub-chunks that follow. A line joins out
    // once both its texts have been read, so a broken pair leaves no half line.
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string line = "attr ", name, value;
        if (!ListText(reader, line, &name))
            return false;
        line += " ";
        if (!ListText(reader, line, &value))
            return false;
        attributes.AddString(name.c_str(), value.c_str());
        out += line + "\n";
    }
    return true;
}

uint32_t AttributeCount(ZP_ATTRIBUTES& attributes, const char* name)
{
    // A missing count reads as 0, and so does a negative one, which the cast would otherwise turn
    // into a huge number: -1 would become 4294967295.
    if (attributes.Find(name) < 0)
        return 0;
    const int32_t value = attributes.GetInt(name);
    return value < 0 ? 0u : uint32_t(value);
}

bool ListVectors(BinaryReader& reader, uint64_t count, const char* head, std::string& out)
{
    // A vector is three 4-byte floats, so 10 vectors need 120 bytes. Testing the total first keeps
    // a false count from running a long loop before the data gives out.
    if (count * 12 > reader.GetRemaining())
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        out += head;
        if (!ReadListedFloats(reader, 3, out))
            return false;
        out += "\n";
    }
    return true;
}

bool ListHexBody(BinaryReader& reader, uint32_t size, std::string& out)
{
    // An empty body is valid whatever pointer ReadSpan gives; a null pointer is an error just when
    // bytes were asked for.
    const unsigned char* bytes = size <= reader.GetRemaining() ? reader.ReadSpan(size) : nullptr;
    if (!bytes && size)
        return false;
    HexLines(out, bytes, size);
    return true;
}

// The sub-chunks up to id 9, listed by what the readers take of each id.
bool ListModelSubChunks(BinaryReader& reader, uint64_t vertices, uint64_t triangles, uint64_t bones,
                        std::string& out)
{
    // The loop ends at id 9 or at the first failed read, so a chunk that stops without its closing
    // header is rejected. For ids 0 to 7 the body length comes from the attribute counts, not from
    // the size in the header.
    for (;;)
    {
        uint32_t id = 0, size = 0;
        if (!reader.ReadU32(id) || !reader.ReadU32(size))
            return false;
        // The size is listed as it stands in the file, even where the body is measured another
        // way, so that a rebuild can write the same header again.
        out += "sub " + std::to_string(id) + " " + std::to_string(size) + "\n";
        if (id == 9)
            return true;
        bool ok = true;
        switch (id)
        {
        case 0:
            // Three u32 indices make 12 bytes per triangle. In this and the later loops, ok stops
            // the loop at the first failed read.
            ok = triangles * 12 <= reader.GetRemaining();
            for (uint64_t i = 0; ok && i < triangles; ++i)
            {
                uint32_t a = 0, b = 0, c = 0;
                ok = reader.ReadU32(a) && reader.ReadU32(b) && reader.ReadU32(c);
                out += "t " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
            }
            break;
        case 1: ok = ListVectors(reader, vertices, "p", out); break;
        case 2: ok = ListVectors(reader, vertices, "n", out); break;
        case 3:
            out += "name ";
            // The set name comes first and has its own length, so the space for the coordinates, 8
            // bytes per vertex, can be checked only after it is read.
            ok = ListText(reader, out) && vertices * 8 <= reader.GetRemaining();
            out += "\n";
            for (uint64_t i = 0; ok && i < vertices; ++i)
            {
                out += "uv";
                ok = ReadListedFloats(reader, 2, out);
                out += "\n";
            }
            break;
        case 4:
            out += "name ";
            // Same order as the texture coordinates, with one 4-byte colour per vertex after the
            // name.
            ok = ListText(reader, out) && vertices * 4 <= reader.GetRemaining();
            out += "\n";
            for (uint64_t i = 0; ok && i < vertices; ++i)
            {
                uint32_t colour = 0;
                ok = reader.ReadU32(colour);
                out += "c " + std::to_string(colour) + "\n";
            }
            break;
        case 5:
            // 68 is the least a bone can take: 4 bytes of name length and 64 for the 16 matrix
            // floats. Longer names pass this test and are caught by the reads in the loop.
            ok = bones * 68 <= reader.GetRemaining();
            for (uint64_t i = 0; ok && i < bones; ++i)
            {
                out += "bone ";
                ok = ListText(reader, out) && ReadListedFloats(reader, 16, out);
                out += "\n";
            }
            break;
        case 6:
        {
            // One sub-chunk holds one index byte per vertex. With no vertices a null span is fine,
            // since the loop then reads nothing.
            const unsigned char* bytes = vertices <= reader.GetRemaining() ? reader.ReadSpan(size_t(vertices)) : nullptr;
            ok = bytes || vertices == 0;
            out += "bi";
            for (uint64_t i = 0; ok && i < vertices; ++i)
                out += " " + std::to_string(bytes[i]);
            out += "\n";
            break;
        }
        case 7:
            out += "w";
            // One weight per vertex, all put on a single line. The size test runs first, so the
            // count is known to fit before the floats are read.
            ok = vertices * 4 <= reader.GetRemaining() && ReadListedFloats(reader, size_t(vertices), out);
            out += "\n";
            break;
        // Ids with no layout here, such as 8, are the ones that rely on the header's size, and
        // they are kept as raw hex.
        default: ok = ListHexBody(reader, size, out); break;
        }
        if (!ok)
            return false;
    }
}

bool ListModelObject(BinaryReader& body, std::string& out)
{
    uint32_t count = 0;
    if (!body.ReadU32(count))
        return false;
    out += "model " + std::to_string(count);
    // The header is 56 bytes: 4 for the attribute count, 24 for these six floats and 28 raw bytes.
    if (!ReadListedFloats(body, 6, out))
        return false;
    const unsigned char* extra = body.ReadSpan(28);
    if (!extra)
        return false;
    out += " ";
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 28; ++i)
    {
        // The high half of a byte comes first, so 0xa3 is written as "a3", the order
        // PutModelHexWord reads back.
        out += digits[extra[i] >> 4];
        out += digits[extra[i] & 15];
    }
    out += "\n";
    ZP_ATTRIBUTES attributes;
    // An attribute takes at least 8 bytes, the lengths of two empty texts. The count is widened
    // first so that the product can't wrap in 32 bits.
    if (uint64_t(count) * 8 > body.GetRemaining() || !ListModelAttributes(body, count, attributes, out))
        return false;
    // The attributes must be listed before this point, because the counts that measure the
    // sub-chunks come from them. Bytes left after id 9 make the chunk fail.
    return ListModelSubChunks(body, AttributeCount(attributes, "vertexnum"), AttributeCount(attributes, "trianglesnum"),
                              AttributeCount(attributes, "bonesnum"), out) &&
           body.GetRemaining() == 0;
}

bool ListFrameSet(BinaryReader& body, std::string& out)
{
    uint32_t count = 0;
    ZP_ATTRIBUTES attributes;
    if (!body.ReadU32(count) || uint64_t(count) * 8 > body.GetRemaining())
        return false;
    out += "frameset " + std::to_string(count) + "\n";
    if (!ListModelAttributes(body, count, attributes, out))
        return false;
    // Both counts come from the attribute list and are 0 when absent, in which case the bodies
    // measured by them are empty.
    const uint64_t vertices = AttributeCount(attributes, "vertexnum");
    const uint64_t frames = AttributeCount(attributes, "frame");
    for (;;)
    {
        uint32_t id = 0, size = 0;
        if (!body.ReadU32(id) || !body.ReadU32(size))
            return false;
        out += "sub " + std::to_string(id) + " " + std::to_string(size) + "\n";
        // The closing header must be the last thing in the chunk; leftover bytes make it fail.
        if (id == 9)
            return body.GetRemaining() == 0;
        // Ids 1 and 2 hold one block of vectors per frame: 3 frames of 4 vertices take 144 bytes
        // and list as three f lines of 12 floats. Id 8 takes 24 bytes per frame, and other ids
        // follow the size in their header.
        bool ok = true;
        if (id == 1 || id == 2)
        {
            ok = frames * vertices * 12 <= body.GetRemaining();
            for (uint64_t f = 0; ok && f < frames; ++f)
            {
                out += "f";
                ok = ReadListedFloats(body, size_t(vertices * 3), out);
                out += "\n";
            }
        }
        else if (id == 8)
            ok = frames * 24 <= body.GetRemaining() && ListHexBody(body, uint32_t(frames * 24), out);
        else
            ok = ListHexBody(body, size, out);
        if (!ok)
            return false;
    }
}

// ---- reading a listing ------------------------------------------------------

bool PutTextWord(std::vector<unsigned char>& out, const std::string& word)
{
    std::string bytes;
    uint32_t length = 0;
    // Reverses ListText: ParseName turns the listed word back into its bytes and the length to
    // store before them.
    if (!ParseName(word, bytes, length))
        return false;
    PutU32(out, length);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool PutModelHexWord(std::vector<unsigned char>& out, const std::string& word, size_t bytes)
{
    // The word must have exactly two digits per byte, so the 28 header bytes need 56. The exact
    // length also keeps the reads below inside the word. A bad digit fails after earlier bytes
    // have been added to out.
    if (word.size() != bytes * 2)
        return false;
    for (size_t i = 0; i < bytes; ++i)
    {
        unsigned value = 0;
        if (std::sscanf(word.c_str() + 2 * i, "%2x", &value) != 1)
            return false;
        out.push_back((unsigned char)value);
    }
    return true;
}

bool PutU32Words(const std::vector<std::string>& words, size_t first, std::vector<unsigned char>& out)
{
    // first skips the keyword and runs to the end of the line; callers check the word count
    // beforehand.
    for (size_t i = first; i < words.size(); ++i)
    {
        uint32_t value = 0;
        if (!ParseU32(words[i], value))
            return false;
        PutU32(out, value);
    }
    return true;
}

// One body line of a model chunk.
bool PutBodyLine(ListingReader& listing, const ListingLine& line, std::vector<unsigned char>& out)
{
    // The line must have at least one word. Fixed layouts compare the word count, keyword
    // included, before a word is indexed, so a short or overlong line fails.
    const std::vector<std::string>& w = line.words;
    const std::string& head = w[0];
    if (head == "attr")
        return w.size() == 3 && PutTextWord(out, w[1]) && PutTextWord(out, w[2]);
    if (head == "sub")
        return w.size() == 3 && PutU32Words(w, 1, out);
    if (head == "t")
        return w.size() == 4 && PutU32Words(w, 1, out);
    if (head == "c")
        return w.size() == 2 && PutU32Words(w, 1, out);
    if (head == "p" || head == "n")
        return w.size() == 4 && PutFloatWords(w, 1, out);
    if (head == "uv")
        return w.size() == 3 && PutFloatWords(w, 1, out);
    if (head == "name")
        return w.size() == 2 && PutTextWord(out, w[1]);
    // 18 words are the keyword, the bone name and 16 matrix values.
    if (head == "bone")
        return w.size() == 18 && PutTextWord(out, w[1]) && PutFloatWords(w, 2, out);
    // How many values belong here depends on the vertex count, which isn't known at this point, so
    // the line may be of whatever length the listing gives.
    if (head == "w" || head == "f")
        return PutFloatWords(w, 1, out);
    if (head == "bi")
    {
        for (size_t i = 1; i < w.size(); ++i)
        {
            uint32_t value = 0;
            // The value is stored in one byte, so 255 is the largest accepted.
            if (!ParseU32(w[i], value) || value > 255)
                return false;
            out.push_back((unsigned char)value);
        }
        return true;
    }
    if (head == "hex")
    {
        (void)listing;
        return false;
    }
    return false;
}

bool BuildBody(ListingReader& listing, std::vector<unsigned char>& body)
{
    // Peeking leaves the line that opens the next chunk unread for the caller. The end of the
    // listing closes the body too, and an empty body succeeds. Sub-chunk sizes and attribute
    // counts are written as listed, not worked out from the lines, so whoever edits a listing must
    // keep them in step.
    while (const ListingLine* line = listing.Peek())
    {
        const std::string& head = line->words[0];
        if (head == "chunk" || head == "raw" || head == "trailing")
            break;
        if (head == "hex")
        {
            // The hex line is still unread here, because BuildHex takes its lines from the listing
            // itself.
            if (!BuildHex(listing, body))
                return false;
            continue;
        }
        // The line obtained by Peek is still used after Next, so the reader must keep its lines in
        // place when it moves on.
        listing.Next();
        if (!PutBodyLine(listing, *line, body))
            return false;
    }
    return true;
}

bool IsHead(const ListingLine* line, const char* head, size_t words)
{
    // Accepts null, which stands for the end of the listing. The word count includes the keyword,
    // and callers rely on it before they index the words.
    return line && line->words.size() == words && line->words[0] == head;
}

// ---- model meshes on the null device -------------------------------------------

class ModelSession : public ToolEngine
{
public:
    ModelSession() : ToolEngine("model") {}
    ~ModelSession() override { Close(); }
};

void ApplyDescriptionText(const std::string& path, std::vector<unsigned char> text,
                          MeshEffectDescription& description, bool loadEffect)
{
    // The text is read through a char pointer, so it gets a closing zero; the length passed on
    // leaves that zero out. text is a by-value copy, so the caller's bytes stay as they were.
    text.push_back(0);
    description.fileName = path.c_str();
    ApplyMeshEffectText(description, reinterpret_cast<const char*>(text.data()), int32_t(text.size() - 1),
                        loadEffect);
}

bool ReadDescriptionFile(const std::string& path, MeshEffectDescription& description, bool loadEffect)
{
    std::vector<unsigned char> text;
    if (!ToolReadFile(path, text))
        return false;
    ApplyDescriptionText(path, std::move(text), description, loadEffect);
    return true;
}

int RunModelBuild(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("model");
    return ToolBuildListing(args[1], args[2], [](ListingReader& listing, std::vector<unsigned char>& out) {
        return BuildChunkedFile(listing, BuildModelChunk, out);
    });
}

int RunModelDump(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("model");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    // fputs writes the listing as it is, so percent signs in names are not taken for format codes.
    std::fputs(ListChunkedFile(bytes, ListModelChunk).c_str(), stdout);
    return 0;
}

void PrintModel(const XMeshModel& model)
{
    std::printf("model \"%s\" vertices %u triangles %u bones %u influences %zu uvsets %zu colors %zu textures %zu\n",
                model.name.GetText(), model.vertexnum, model.trianglesnum, model.bonesnum, model.boneIndices.size(),
                model.uvSets.size(), model.colorSets.size(), model.textures.size());
}

int RunModelInfo(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("model");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    ModelFile file;
    VertexFrameFile frames;
    std::string error;
    // The same bytes go through both readers, one for groups and models and one for frame sets,
    // and both must accept them. The second runs only if the first succeeds, so error belongs to
    // the reader that failed.
    if (!ReadModelFileData(file, bytes.data(), bytes.size(), &error) ||
        !ReadVertexFrameData(frames, bytes.data(), bytes.size(), &error))
        return ToolFail("file format error: %s (%s)", args[1].c_str(), error.c_str());
    for (const auto& group : file.groups)
    {
        std::printf("group \"%s\" models %zu\n", group->name.GetText(), group->owned.size());
        for (const auto& model : group->owned)
            PrintModel(*model);
    }
    for (const auto& set : frames.sets)
        std::printf("frameset \"%s\" vertices %u frames %u\n", set->uniqueName.GetText(), set->vertexnum, set->frames);
    return 0;
}

int RunDesc(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("model");
    MeshEffectDescription description;
    if (!ReadDescriptionFile(args[1], description, false))
        return 1;
    static const char* const types[] = {"static", "bones", "morph"};
    const int32_t type = description.meshType;
    // A type outside 0 to 2 prints as "unknown" and never indexes the table. The morph stride is
    // 12 bytes for a position, or 24 with a normal, and is 0 for the other types.
    std::printf("type %s normal %d bones %d colors %zu uvs %zu textures %zu fx \"%s\" stride %u morphstride %u\n",
                type >= 0 && type <= 2 ? types[type] : "unknown", description.normal, description.bonesPerVertex,
                description.colorNames.size(), description.uvNames.size(), description.textureNames.size(),
                description.effectFile.GetText(), ModelVertexStride(description),
                description.meshType == 2 ? (description.normal ? 24u : 12u) : 0u);
    return 0;
}

int RunMeshes(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseGfxOptions(args, 1, options) || options.words.size() != 2 || !options.NamedOnly({}))
        return ToolUsage("model");
    // Both files are read before the session moves to the program folder.
    std::vector<unsigned char> bytes, text;
    if (!ToolReadFile(options.words[0], bytes) || !ToolReadFile(options.words[1], text))
        return 1;
    ModelSession session;
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend.empty() ? "null" : options.backend))
        return 1;
    int result = 0;
    {
        // This block ends the library, description and file while the session is still open; the
        // session closes when the function returns.
        ModelFile file;
        std::string error;
        auto description = std::make_unique<MeshEffectDescription>();
        if (!ReadModelFileData(file, bytes.data(), bytes.size(), &error))
            result = ToolFail("file format error: %s (%s)", options.words[0].c_str(), error.c_str());
        else
            ApplyDescriptionText(options.words[1], text, *description, false);
        ModelLibrary library;
        int index = 0;
        // The break below leaves just the inner loop, so the test of result here is what stops the
        // remaining groups. It also skips the loop when the model file could not be read.
        for (size_t g = 0; result == 0 && g < file.groups.size(); ++g)
            for (const auto& model : file.groups[g]->owned)
            {
                std::vector<ZPUID> meshes;
                ToolEngine::Lines().clear();
                // The library is given ids, not the objects, so file and description stay alive in
                // this block for as long as models are being made.
                const bool made = library.MakeModelMeshes(model->id.uid, description->id.uid, meshes);
                // Engine messages are printed on success and failure alike, ahead of the mesh
                // lines or the error they explain.
                ToolEngine::PrintLines();
                if (!made)
                {
                    result = ToolFail("no model meshes for \"%s\"", model->name.GetText());
                    break;
                }
                for (const ZPUID& id : meshes)
                {
                    const XMeshPart* mesh = ModelLibrary::ResolveMesh(id);
                    // The cast gives null for a mesh that isn't skinned, which then prints 0
                    // bones. index keeps counting across models and groups.
                    const auto* skinned = dynamic_cast<const XMeshPartSkinned*>(mesh);
                    std::printf("mesh %d kind %d vertices %u triangles %u bones %zu %s\n", index++, mesh->GetKind(),
                                mesh->vertexCount, mesh->triangleCount, skinned ? skinned->boneNames.size() : 0,
                                mesh->index32 ? "index32" : "index16");
                }
            }
    }
    return result;
}

} // namespace

bool ListModelChunk(uint32_t id, BinaryReader& body, std::string& out)
{
    // Model objects and frame sets have their own listers; a group record is nothing but
    // attributes and is handled below. Other chunk ids return false with nothing added to out.
    if (id == kModelObjectChunk)
        return ListModelObject(body, out);
    if (id == kFrameSetChunk)
        return ListFrameSet(body, out);
    if (id != kModelGroupChunk)
        return false;
    uint32_t count = 0;
    ZP_ATTRIBUTES attributes;
    if (!body.ReadU32(count) || uint64_t(count) * 8 > body.GetRemaining())
        return false;
    out += "group " + std::to_string(count) + "\n";
    // The attributes must fill the rest of the record exactly.
    return ListModelAttributes(body, count, attributes, out) && body.GetRemaining() == 0;
}

bool BuildModelChunk(uint32_t id, ListingReader& listing, std::vector<unsigned char>& body)
{
    // The first line of a chunk's body is taken before the id is looked at; it is null at the end
    // of the listing, which IsHead turns into a failure.
    const ListingLine* head = listing.Next();
    if (id == kModelObjectChunk)
    {
        // Nine words: the keyword, the attribute count, six corner values and the hex word. The
        // copy of words 2 to 7 below depends on this check.
        if (!IsHead(head, "model", 9))
            return false;
        uint32_t count = 0;
        // PutFloatWords runs to the end of the words it gets, so the corners are copied out to
        // keep the hex word away from it.
        const std::vector<std::string> corners(head->words.begin() + 2, head->words.begin() + 8);
        if (!ParseU32(head->words[1], count))
            return false;
        PutU32(body, count);
        // Together with the count, this writes the 56 header bytes in the order ListModelObject
        // reads them: 4, then 24, then 28.
        if (!PutFloatWords(corners, 0, body) || !PutModelHexWord(body, head->words[8], 28))
            return false;
        return BuildBody(listing, body);
    }
    if (id == kModelGroupChunk || id == kFrameSetChunk)
    {
        // Both records start with just an attribute count; the attr lines, and a frame set's
        // sub-chunks, follow through BuildBody.
        if (!IsHead(head, id == kModelGroupChunk ? "group" : "frameset", 2) || !PutU32Words(head->words, 1, body))
            return false;
        return BuildBody(listing, body);
    }
    return false;
}
namespace {
// Handlers receive the verb itself as the first argument, so dump, with one file, checks for a
// size of 2 and reads its path from args[1].
const ZpToolVerb kModelVerbs[] = {
    {"build", "OUT LISTING", "a model or vertex-frame file from its text listing", RunModelBuild},
    {"dump", "FILE", "a model or vertex-frame file as its text listing, byte for byte", RunModelDump},
    {"info", "FILE", "a model file's groups, model objects and frame sets", RunModelInfo},
    {"desc", "FILE", "what a mesh-effect description asks for", RunDesc},
    {"meshes", "MODEL DESC [--program DIR]", "the model meshes a model makes under a description", RunMeshes},
};
} // namespace

ZPTOOL_GROUP("model", "model and vertex-frame files and mesh-effect descriptions", kModelVerbs, nullptr);
