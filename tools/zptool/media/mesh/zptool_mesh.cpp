// zptool mesh build | dump | parts | morph: mesh files written from text
// listings and back, and the mesh objects of a file built into mesh parts on
// the graphics service's null device (the parts with their formats and
// palettes, and the morph playback of the first part).
//
// A listing holds one line per item, in file order:
//   chunk 1                      the mesh objects, then
//   meshes N                     their count and, per mesh,
//   mesh                         its header (id 2, size counted by the writer)
//   record W0 vertices V triangles T words W12 W16 pivot X Y Z second X Y Z
//          max X Y Z min X Y Z radius R word W72 attributes A   (one line)
//   attr "NAME" "VALUE"          A lines
//   v WORD X Y Z NX NY NZ COLOUR U V [WEIGHTS.. BONES..]   V lines; 0, 1 + 2,
//                                2 + 3 or 3 + 4 trailing words after the
//                                texture coordinates give the 40, 46, 51 and
//                                56-byte vertex records
//   tri A B C                    T lines
//   lightmap U V | bump U V | detail U V    the extra texture-coordinate sets
//   frame X Y Z ...              a morph frame, the V positions on one line
//   bone "NAME" M00 .. M33       a bone record (a name written - has no bytes)
//   tangent HEX16                a tangent block's 8 leading bytes, then
//   t TX TY TZ BX BY BZ          V lines
//   raw ID                       any other chunk (or a chunk 1 that does not
//   hex 0011...                  read as mesh objects): its body as hex lines
//   trailing                     bytes after the last whole chunk, as hex lines
// The writer follows the lines as they come; the listing of a file follows the
// attributes of each mesh as the mesh builder does (weights per vertex, bones,
// texture-coordinate sets, morph frames, tangent blocks).
#include "zptool.h"
#include "zptool_listing.h"

#include "gfx/zptool_gfx_options.h"
#include "zptool_mesh_load.h"
#include "zptool_mesh_batch.h"
#include "zptool_model.h"
#include "zptool_engine.h"

#include "base/binary_io.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "mesh/zp_rc_mesh_splitter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two ids sit at different levels: 1 is a chunk of the file itself, 2 heads each mesh record
// inside the body of that chunk.
constexpr uint32_t kMeshObjectsChunk = 1;
constexpr uint32_t kMeshRecordChunk = 2;

// ---- writing a listing ------------------------------------------------------

bool ListU32(BinaryReader& reader, std::string& out)
{
    uint32_t value = 0;
    if (!reader.ReadU32(value))
        return false;
    out += " " + std::to_string(value);
    return true;
}

bool ListBytes(BinaryReader& reader, size_t count, std::string& out)
{
    // ReadSpan hands back a pointer to the next count bytes, or null when it cannot. The bytes are
    // listed in decimal, the form PutVertex reads bone bytes in.
    const unsigned char* bytes = reader.ReadSpan(count);
    if (!bytes)
        return false;
    for (size_t i = 0; i < count; ++i)
        out += " " + std::to_string(bytes[i]);
    return true;
}

// Gives two lowercase digits per byte, high half first, so the byte 0x0f becomes "0f". PutHexWord
// reads the pairs in the same order.
std::string HexWord(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// The 80-byte record; false when a float has no text form.
bool ListRecord(BinaryReader& reader, uint32_t& vertices, uint32_t& triangles, uint32_t& attributes, std::string& out)
{
    // The line is put together apart from out, so a record that breaks off half way adds nothing
    // to the listing.
    std::string line = "record";
    uint32_t word0 = 0;
    // The fields add up to the 80 bytes: three words (12), two more words (to 20), four float
    // triples (to 68), the radius (to 72), one word (to 76) and the attribute count (to 80).
    // PutRecord writes the same order.
    if (!reader.ReadU32(word0) || !reader.ReadU32(vertices) || !reader.ReadU32(triangles))
        return false;
    line += " " + std::to_string(word0) + " vertices " + std::to_string(vertices) + " triangles " +
            std::to_string(triangles) + " words";
    if (!ListU32(reader, line) || !ListU32(reader, line))
        return false;
    for (const char* label : {" pivot", " second", " max", " min"})
    {
        line += label;
        if (!ReadListedFloats(reader, 3, line))
            return false;
    }
    line += " radius";
    if (!ReadListedFloats(reader, 1, line))
        return false;
    line += " word";
    // The attribute count is the last word of the record, at offset 76. It goes back to the caller
    // because the attribute pairs follow directly.
    if (!ListU32(reader, line) || !reader.ReadU32(attributes))
        return false;
    out += line + " attributes " + std::to_string(attributes) + "\n";
    return true;
}

// A counted text of an attribute pair, which must hold its zero.
bool ListCountedText(BinaryReader& reader, std::string& listed, std::string& text)
{
    uint32_t length = 0;
    // The length counts the closing zero, so an empty text has length 1. Length 0 is refused
    // before bytes[length - 1] is looked at, since that index would wrap around.
    const unsigned char* bytes = reader.ReadU32(length) ? reader.ReadSpan(length) : nullptr;
    if (!bytes || length == 0 || bytes[length - 1] != 0)
        return false;
    // The listed form is made from all length bytes, while text ends at the first zero. A value
    // with an inner zero can therefore differ between the listing and the attribute lookups.
    listed = NameText(bytes, length);
    text = reinterpret_cast<const char*>(bytes); // as the attribute reader keeps it: up to the first zero
    return true;
}

// Lists the pairs and stores them in attributes at the same time, because ListGeometry takes the
// layout of the bytes that follow from these values. It has to run before ListGeometry.
bool ListAttributes(BinaryReader& reader, uint32_t count, ZP_ATTRIBUTES& attributes, std::string& out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name, value, nameText, valueText;
        if (!ListCountedText(reader, name, nameText) || !ListCountedText(reader, value, valueText))
            return false;
        attributes.AddString(nameText.c_str(), valueText.c_str());
        out += "attr " + name + " " + value + "\n";
    }
    return true;
}

// Bytes of one vertex record and the weights and bone bytes past its 40
// leading bytes, by the weights per vertex and bone count of the mesh.
bool VertexRecordShape(int32_t weights, int32_t bones, uint32_t& weightFloats, uint32_t& boneBytes)
{
    // One weight on a single bone uses the plain 40-byte record, just as no weights at all.
    if (weights == 0 || (weights == 1 && bones == 1))
        weightFloats = boneBytes = 0;
    else if (weights >= 1 && weights <= 4)
    {
        // One weight on several bones shares the shape of two weights: 1 float and 2 bone bytes,
        // 40 + 4 + 2 = 46 bytes. From two weights up there is one float fewer than bone bytes, so
        // 3 weights give 40 + 8 + 3 = 51 and 4 give 40 + 12 + 4 = 56.
        weightFloats = weights == 1 ? 1 : uint32_t(weights) - 1;
        boneBytes = weights == 1 ? 2 : uint32_t(weights);
    }
    else
        return false;
    return true;
}

bool ListTangentBlock(BinaryReader& reader, uint32_t vertices, std::string& out)
{
    const unsigned char* head = reader.ReadSpan(8);
    // Six floats per vertex make 24 bytes. The product is taken in 64 bits and tested before the
    // loop, so that a wrong vertex count fails at once instead of after a long partial listing.
    if (!head || uint64_t(vertices) * 24 > reader.GetRemaining())
        return false;
    out += "tangent " + HexWord(head, 8) + "\n";
    for (uint32_t i = 0; i < vertices; ++i)
    {
        out += "t";
        if (!ReadListedFloats(reader, 6, out))
            return false;
        out += "\n";
    }
    return true;
}

// Tangent blocks of a static mesh: one per material that has triangles.
uint32_t StaticTangentBlocks(ZP_ATTRIBUTES& attributes, uint32_t triangles)
{
    int32_t materials = attributes.GetInt("materials_num");
    // Without a positive material count the whole mesh is one material, which has a block if there
    // is any triangle.
    if (materials <= 0)
        return triangles > 0 ? 1 : 0;
    uint32_t blocks = 0;
    for (int32_t d = 0; d < materials; ++d)
    {
        char name[48];
        std::snprintf(name, sizeof name, "material%d_triangles_num", d);
        // Counting stops at the first material without a triangle attribute. With materials_num 3
        // and triangle counts 10, 0 and 5 the result is 2; if the second attribute were absent
        // altogether it would be 1.
        if (attributes.Find(name) < 0)
            break;
        if (attributes.GetInt(name) > 0)
            ++blocks;
    }
    return blocks;
}

// Lists everything after the attribute pairs. The bytes carry no section marks: the attributes
// alone tell which sections exist and how long they are, and the order is fixed as vertices,
// triangles, coordinate sets, morph frames, bones, tangent blocks. One misjudged size shifts all
// that follows, which the size test in ListMeshObjects then catches.
bool ListGeometry(BinaryReader& reader, uint32_t vertices, uint32_t triangles, ZP_ATTRIBUTES& attributes,
                  std::string& out)
{
    int32_t weights = attributes.GetInt("weights_on_vertex");
    // Presence is kept apart from the value, because the bone section below depends on the
    // attribute being there, not on its number.
    bool hasBones = attributes.Find("bones_num") >= 0;
    int32_t bones = attributes.GetInt("bones_num");
    uint32_t weightFloats = 0, boneBytes = 0;
    if (!VertexRecordShape(weights, bones, weightFloats, boneBytes))
        return false;
    uint64_t recordSize = 40 + 4 * weightFloats + boneBytes;
    // Each count is held against the bytes left on its own, before the loops start. This is a
    // quick bound and not an exact fit: the reads inside the loops still have to succeed.
    if (uint64_t(vertices) * recordSize > reader.GetRemaining() ||
        uint64_t(triangles) * 12 > reader.GetRemaining())
        return false;
    for (uint32_t i = 0; i < vertices; ++i)
    {
        // The 40 leading bytes are the tag word (4), six floats (24), the colour word (4) and two
        // texture coordinates (8). Weight floats and then bone bytes come after them.
        uint32_t tag = 0, colour = 0;
        std::string line = "v";
        if (!reader.ReadU32(tag))
            return false;
        line += " " + std::to_string(tag);
        if (!ReadListedFloats(reader, 6, line) || !reader.ReadU32(colour))
            return false;
        char colourText[16];
        // The colour is printed as a number, highest byte first and padded to eight digits, which
        // is the width PutVertex insists on.
        std::snprintf(colourText, sizeof colourText, " %08x", colour);
        line += colourText;
        if (!ReadListedFloats(reader, 2 + weightFloats, line) || !ListBytes(reader, boneBytes, line))
            return false;
        out += line + "\n";
    }
    for (uint32_t i = 0; i < triangles; ++i)
    {
        out += "tri";
        for (int k = 0; k < 3; ++k)
            if (!ListU32(reader, out))
                return false;
        out += "\n";
    }
    // Each pair is the attribute that holds a set's entry count and the word its lines start with.
    // The order of the rows is the order of the sets in the file.
    const char* sets[3][2] = {{"lmuvdata", "lightmap"}, {"bumpuvdata", "bump"}, {"detailuvdata", "detail"}};
    for (const auto& set : sets)
    {
        int32_t count = attributes.GetInt(set[0]);
        // The sign is tested before the cast, as a negative count would become a huge unsigned
        // one. Counts of zero or less simply list nothing.
        if (count > 0 && uint64_t(count) * 8 > reader.GetRemaining())
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            out += set[1];
            if (!ReadListedFloats(reader, 2, out))
                return false;
            out += "\n";
        }
    }
    int32_t frames = attributes.GetInt("morph_frames");
    // A negative frame count is refused before it reaches the unsigned product. A frame takes 12
    // bytes per vertex: 2 frames of 100 vertices need 2400 bytes.
    if (frames < 0 || uint64_t(frames) * vertices * 12 > reader.GetRemaining())
        return false;
    for (int32_t f = 0; f < frames; ++f)
    {
        out += "frame";
        if (!ReadListedFloats(reader, size_t(vertices) * 3, out))
            return false;
        out += "\n";
    }
    // Bone records are read for weighted meshes that have the bones_num attribute; a mesh without
    // weights goes straight on to its tangent blocks.
    if (weights != 0 && hasBones)
    {
        // 68 bytes is the least a bone can take: a 4-byte name length, an empty name and 16 floats
        // of 4 bytes.
        if (bones < 0 || uint64_t(bones) * 68 > reader.GetRemaining())
            return false;
        for (int32_t b = 0; b < bones; ++b)
        {
            uint32_t length = 0;
            std::string name;
            if (!reader.ReadU32(length) || !ReadListedName(reader, length, name))
                return false;
            out += "bone " + name;
            if (!ReadListedFloats(reader, 16, out))
                return false;
            out += "\n";
        }
    }
    // The attribute's presence decides here, whatever its value. A weighted mesh has one block for
    // the whole mesh, a static one has a block per material with triangles, and every block covers
    // all vertices of the mesh.
    if (attributes.Find("tangent") >= 0)
    {
        uint32_t blocks = weights != 0 ? 1 : StaticTangentBlocks(attributes, triangles);
        for (uint32_t b = 0; b < blocks; ++b)
            if (!ListTangentBlock(reader, vertices, out))
                return false;
    }
    return true;
}

bool ListMeshObjects(BinaryReader& body, std::string& out)
{
    uint32_t count = 0;
    if (!body.ReadU32(count))
        return false;
    out += "meshes " + std::to_string(count) + "\n";
    for (uint32_t m = 0; m < count; ++m)
    {
        uint32_t id = 0, size = 0, vertices = 0, triangles = 0, attributeCount = 0;
        // The id is checked after both words are read, so the reader stands at the first byte of
        // the record when start is taken.
        if (!body.ReadU32(id) || !body.ReadU32(size) || id != kMeshRecordChunk)
            return false;
        size_t start = body.GetPosition();
        out += "mesh\n";
        // Each mesh gets fresh attributes; values left from the mesh before would give a wrong
        // layout.
        ZP_ATTRIBUTES attributes;
        // The three steps run left to right and each needs what the one before filled in: counts
        // first, then attributes, then geometry. The bytes used must equal the stored size
        // exactly, because the size is not listed and BuildMesh works it out again from the lines.
        if (!ListRecord(body, vertices, triangles, attributeCount, out) ||
            !ListAttributes(body, attributeCount, attributes, out) ||
            !ListGeometry(body, vertices, triangles, attributes, out) || body.GetPosition() - start != size)
            return false;
    }
    // Bytes left after the last mesh have no line of their own, so the chunk is refused rather
    // than listed with a loss.
    return body.GetRemaining() == 0;
}

std::string ListFile(const std::vector<unsigned char>& bytes)
{
    // The callback's result says whether the chunk was understood. Model chunks go to the model
    // lister, and any id other than these two gives false.
    return ListChunkedFile(bytes, [](uint32_t id, BinaryReader& chunk, std::string& out) {
        if (id == kModelObjectChunk)
            return ListModelChunk(id, chunk, out);
        return id == kMeshObjectsChunk && ListMeshObjects(chunk, out);
    });
}

// ---- reading a listing ------------------------------------------------------

bool Is(const ListingLine* line, const char* head, size_t words)
{
    // A null line, as at the end of the listing, is allowed and simply does not match. The word
    // count must be exact, so callers may index up to words - 1 afterwards.
    return line && line->words.size() == words && line->words[0] == head;
}

bool PutU32Word(std::vector<unsigned char>& out, const std::string& word)
{
    uint32_t value = 0;
    if (!ParseU32(word, value))
        return false;
    PutU32(out, value);
    return true;
}

bool PutHexWord(std::vector<unsigned char>& out, const std::string& word, size_t bytes)
{
    // The exact length is asked for first, which also keeps the loop's pairs inside the word.
    if (word.size() != bytes * 2)
        return false;
    for (size_t i = 0; i < word.size(); i += 2)
    {
        unsigned value = 0;
        // from_chars stops at the first character that is no hex digit, so both digits were good
        // only if it ended right after the pair. "1g" and "0x" each stop one short and are
        // refused.
        if (std::from_chars(word.data() + i, word.data() + i + 2, value, 16).ptr != word.data() + i + 2)
            return false;
        out.push_back((unsigned char)value);
    }
    return true;
}

// Turns the one-line record back into its 80 bytes. On a failure some bytes may already be in out,
// which does no harm as BuildMesh then drops its whole buffer.
bool PutRecord(const ListingLine& line, std::vector<unsigned char>& out)
{
    const std::vector<std::string>& w = line.words;
    struct Label
    {
        size_t at;
        const char* word;
    };
    // The positions count the head word as 0. The values lie between them: with "vertices" at 2
    // the count is word 3, and "words" at 6 is followed by two values, at 7 and 8.
    static const Label labels[] = {{2, "vertices"}, {4, "triangles"}, {6, "words"}, {9, "pivot"},
                                   {13, "second"},  {17, "max"},      {21, "min"},  {25, "radius"},
                                   {27, "word"},    {29, "attributes"}};
    // This test must come before the label loop, which reads up to word 29, and before the
    // attribute count at word 30.
    if (w.size() != 31)
        return false;
    for (const Label& label : labels)
        if (w[label.at] != label.word)
            return false;
    if (!PutU32Word(out, w[1]) || !PutU32Word(out, w[3]) || !PutU32Word(out, w[5]) || !PutU32Word(out, w[7]) ||
        !PutU32Word(out, w[8]))
        return false;
    // Four triples and the radius make 13 floats. With the five words before them and the two
    // after, that is 20 + 52 + 8 = 80 bytes.
    for (size_t i : {10, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23, 24, 26})
        if (!PutFloat(out, w[i]))
            return false;
    return PutU32Word(out, w[28]) && PutU32Word(out, w[30]);
}

bool PutText(std::vector<unsigned char>& out, const std::string& word, bool allowNone)
{
    std::string bytes;
    uint32_t length = 0;
    // Bone names may have no bytes, so that call passes allowNone. Attribute texts may not, in
    // keeping with ListCountedText, which refuses a length of 0.
    if (!ParseName(word, bytes, length) || (length == 0 && !allowNone))
        return false;
    PutU32(out, length);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool PutVertex(const ListingLine& line, std::vector<unsigned char>& out)
{
    const std::vector<std::string>& w = line.words;
    // Eleven words are the head, the tag, six floats, the colour and two coordinates. With fewer
    // words extra wraps to a huge value, which is harmless because the size is tested before
    // anything is indexed.
    size_t extra = w.size() - 11;
    // The number of trailing words gives the shape: 3 is 1 float + 2 bones, 5 is 2 + 3 and 7 is 3
    // + 4. The value 9 stands for no known shape and is refused below.
    size_t weightFloats = extra == 0 ? 0 : extra == 3 ? 1 : extra == 5 ? 2 : extra == 7 ? 3 : 9;
    uint32_t tag = 0;
    if (w.size() < 11 || weightFloats == 9 || !ParseU32(w[1], tag))
        return false;
    PutU32(out, tag);
    for (size_t i = 2; i < 8; ++i)
        if (!PutFloat(out, w[i]))
            return false;
    std::vector<unsigned char> colour;
    if (!PutHexWord(colour, w[8], 4))
        return false;
    // The digits are joined into a number, highest byte first, so "ff102030" becomes 0xff102030.
    // PutU32 then stores it like any other word, the reverse of the listing's %08x.
    PutU32(out, uint32_t(colour[0]) << 24 | uint32_t(colour[1]) << 16 | uint32_t(colour[2]) << 8 | colour[3]);
    // The two texture coordinates and the weights lie side by side, so one loop writes both. With
    // 3 trailing words it covers words 9 to 11, and the bones are words 12 and 13.
    for (size_t i = 9; i < 11 + weightFloats; ++i)
        if (!PutFloat(out, w[i]))
            return false;
    for (size_t i = 11 + weightFloats; i < w.size(); ++i)
    {
        uint32_t bone = 0;
        // Each bone index is stored in one byte, hence the limit of 255.
        if (!ToolParseDecimal(w[i], 0, 255, bone))
            return false;
        out.push_back((unsigned char)bone);
    }
    return true;
}

// One line of a mesh's geometry.
bool PutGeometryLine(const ListingLine& line, std::vector<unsigned char>& out)
{
    // Lines are written in the order they come. The vertex and triangle counts in the record line
    // are written as listed too and are not compared with the number of v and tri lines.
    const std::string& head = line.words[0];
    const std::vector<std::string>& w = line.words;
    if (head == "v")
        return PutVertex(line, out);
    if (head == "tri")
        return w.size() == 4 && PutU32Word(out, w[1]) && PutU32Word(out, w[2]) && PutU32Word(out, w[3]);
    if (head == "lightmap" || head == "bump" || head == "detail" || head == "t" || head == "frame")
    {
        // A t line is its head and 6 floats. A frame line is its head and whole triples, so 1, 4,
        // 7 and so on words pass; the bare head fits a mesh without vertices. The coordinate sets
        // take 2 floats each.
        if (head == "t" ? w.size() != 7 : head == "frame" ? w.size() % 3 != 1 : w.size() != 3)
            return false;
        return PutFloatWords(w, 1, out);
    }
    if (head == "bone")
    {
        // Head, name and the 16 floats of the matrix make 18 words.
        if (w.size() != 18 || !PutText(out, w[1], true))
            return false;
        return PutFloatWords(w, 2, out);
    }
    if (head == "tangent")
        return w.size() == 2 && PutHexWord(out, w[1], 8);
    return false;
}

// Reads the lines of one mesh, from its record line on; the caller has already taken the "mesh"
// line. The body is gathered in its own buffer because its size stands in front of it and is known
// only at the end.
bool BuildMesh(ListingReader& listing, std::vector<unsigned char>& out)
{
    const ListingLine* record = listing.Next();
    std::vector<unsigned char> body;
    if (!Is(record, "record", 31) || !PutRecord(*record, body))
        return false;
    while (const ListingLine* line = listing.Peek())
    {
        const std::string& head = line->words[0];
        // These heads open the next item. The line has been peeked at and not taken, so it is
        // still there for the caller.
        if (head == "mesh" || head == "chunk" || head == "raw" || head == "trailing")
            break;
        // The line is taken here but used further down, so the listing reader has to keep it alive
        // after Next.
        listing.Next();
        if (head == "attr")
        {
            if (line->words.size() != 3 || !PutText(body, line->words[1], false) ||
                !PutText(body, line->words[2], false))
                return false;
        }
        else if (!PutGeometryLine(*line, body))
            return false;
    }
    // The size covers the body without these 8 leading bytes, which matches ListMeshObjects, where
    // counting starts after id and size.
    PutU32(out, kMeshRecordChunk);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

bool BuildMeshObjects(ListingReader& listing, std::vector<unsigned char>& body)
{
    const ListingLine* head = listing.Next();
    // The count is written as listed. The loop below goes by the "mesh" lines and does not compare
    // their number with it.
    if (!Is(head, "meshes", 2) || !PutU32Word(body, head->words[1]))
        return false;
    while (Is(listing.Peek(), "mesh", 1))
    {
        listing.Next();
        if (!BuildMesh(listing, body))
            return false;
    }
    return true;
}

int RunMeshBuild(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("mesh");
    return ToolBuildListing(args[1], args[2], [](ListingReader& listing, std::vector<unsigned char>& out) {
        auto buildChunk = [](uint32_t id, ListingReader& listing, std::vector<unsigned char>& body) {
            // Mirrors the choice in ListFile: a chunk kind added to one side needs its counterpart
            // in the other, or a dump can no longer be built.
            if (id == kModelObjectChunk)
                return BuildModelChunk(id, listing, body);
            return id == kMeshObjectsChunk && BuildMeshObjects(listing, body);
        };
        return BuildChunkedFile(listing, buildChunk, out);
    });
}

int RunMeshDump(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("mesh");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    std::fputs(ListFile(bytes).c_str(), stdout);
    return 0;
}

// ---- building parts -----------------------------------------------------------

// One mesh object of chunk 1 built into parts.
struct BuiltMesh
{
    std::string name;
    // Stays false when the builder fails; such a mesh is still in the list, so callers must look
    // at this before they use the parts.
    bool built = false;
    ZP_ATTRIBUTES attributes;
    std::vector<std::unique_ptr<RcMeshSplitter>> parts;
    std::vector<MeshTextureSet> textureSets;
    std::vector<CString> boneNames;
    std::vector<Matrix4> boneOffsets;
    std::vector<MeshSkinVertex> skinCopy;
};

// Builds the mesh objects of the first chunk 1 in turn, as the mesh-file
// reader hands them to the builders; false when the chunk cannot be read.
bool BuildMeshObjects(const std::vector<unsigned char>& bytes, std::vector<std::unique_ptr<BuiltMesh>>& out)
{
    BinaryReader reader(bytes.data(), bytes.size());
    // Fewer than 8 bytes cannot hold a chunk's id and size, so trailing bytes end the walk without
    // an error.
    while (reader.GetRemaining() >= 8)
    {
        uint32_t id = 0, size = 0;
        reader.ReadU32(id);
        reader.ReadU32(size);
        if (id != kMeshObjectsChunk)
        {
            // Chunks before the first chunk 1 are stepped over; a size that reaches past the end
            // is an error.
            if (!reader.ReadSpan(size))
                return false;
            continue;
        }
        uint8_t countBytes[4];
        // The stream starts at the chunk's body and runs to the end of the bytes. From here on the
        // position is kept by the stream, not by reader.
        AttributeMemoryStream stream(bytes.data() + reader.GetPosition(), uint32_t(reader.GetRemaining()));
        if (!stream.Read(countBytes, 4))
            return false;
        // The count is stored low byte first: 02 01 00 00 is 258.
        uint32_t count = uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 | uint32_t(countBytes[2]) << 16 |
                         uint32_t(countBytes[3]) << 24;
        for (uint32_t m = 0; m < count; ++m)
        {
            uint8_t head[8], record[80];
            // The size in the last four head bytes is not used. The next mesh is found by where
            // the builder leaves the stream, so each step below must read its part in full.
            if (!stream.Read(head, 8) || head[0] != kMeshRecordChunk || !stream.Read(record, 80))
                return false;
            auto mesh = std::make_unique<BuiltMesh>();
            BinaryReader fields(record, 80);
            MeshRecord header;
            uint32_t skip = 0, attributeCount = 0;
            fields.ReadU32(skip);
            fields.ReadU32(header.vertexCount);
            fields.ReadU32(header.triangleCount);
            // The attribute count is the last word of the 80-byte record, see ListRecord. The
            // words between are passed over, as the build takes just the two counts.
            fields.Seek(76);
            fields.ReadU32(attributeCount);
            // The pairs must be loaded before the build: they lie in front of the geometry in the
            // stream, and the builder is handed both.
            if (!mesh->attributes.Load(attributeCount, stream))
                return false;
            const char* name = mesh->attributes.GetString("name");
            mesh->name = name && *name ? name : "unknown mesh";
            MeshBuild build;
            build.attributes = &mesh->attributes;
            build.parts = &mesh->parts;
            build.stream = &stream;
            build.header = header;
            build.textureSets = &mesh->textureSets;
            build.boneNames = &mesh->boneNames;
            build.boneOffsets = &mesh->boneOffsets;
            build.skinCopy = &mesh->skinCopy;
            mesh->built = BuildMeshParts(build);
            // The mesh is stored even when its build failed, so that RunParts can print it and
            // report the failure.
            out.push_back(std::move(mesh));
            // True here means that the chunk itself could be read; the failed build shows in the
            // last entry's built flag.
            if (!out.back()->built)
                return true; // the stream is not at the next mesh any more
        }
        return true;
    }
    // A file without a chunk 1 counts as read and gives an empty list.
    return true;
}

// The file's bytes, then the kernel and the graphics service on the null
// device (unless another back end is asked for).
class MeshSession : public ToolEngine
{
public:
    MeshSession() : ToolEngine("mesh") {}
    ~MeshSession() override { Close(); }

    bool Open(const GfxOptions& options)
    {
        // The kernel comes first, and the service is not tried when that fails.
        return OpenGfxKernel(*this, options) && OpenService(options.backend.empty() ? "null" : options.backend);
    }
};

bool ParseMeshOptions(const ZpToolArgs& args, GfxOptions& options, std::initializer_list<const char*> names)
{
    // Parsing starts at 1 because args[0] is the verb. Exactly one free word, the file, is
    // allowed, and options outside names are refused.
    return ParseGfxOptions(args, 1, options) && options.words.size() == 1 && options.NamedOnly(names);
}

int RunParts(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseMeshOptions(args, options, {"--budget"}))
        return ToolUsage("mesh");
    uint32_t budget = 0;
    const std::string* budgetText = options.Get("--budget");
    if (budgetText && !ToolParseDecimal(*budgetText, 0, 255, budget))
        return ToolFail("bad value for --budget");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    MeshSession session;
    if (!session.Open(options))
        return 1;
    // Set after the session is open and before any part is built. Without --budget the attribute
    // is left alone, while --budget 0 does set it to 0.
    if (budgetText)
        session.Attributes().SetInt("MaxVertexBlendMatrixIndex", int32_t(budget));
    // Drops the lines logged while the session opened, so the output starts with those of the
    // build.
    ToolEngine::Lines().clear();
    std::vector<std::unique_ptr<BuiltMesh>> meshes;
    bool read = BuildMeshObjects(bytes, meshes);
    ToolEngine::PrintLines();
    // A failure does not stop the report: the meshes built so far are still printed, and the exit
    // code tells of the error.
    bool failed = !read;
    for (const auto& mesh : meshes)
    {
        std::printf("mesh %s parts %zu\n", mesh->name.c_str(), mesh->parts.size());
        for (size_t i = 0; i < mesh->parts.size(); ++i)
        {
            const RcMeshSplitter& part = *mesh->parts[i];
            std::printf("part %zu material %u format %u stride %u vertices %u triangles %u palette %zu %s\n", i,
                        part.materialIndex, part.format, part.stride, part.vertexCount, part.triangleCount,
                        part.palette.size(), part.vertexCount < 65535 ? "index16" : "index32");
        }
        failed = failed || !mesh->built;
    }
    return failed ? 1 : 0;
}

int RunMorph(const ZpToolArgs& args)
{
    GfxOptions options;
    if (!ParseMeshOptions(args, options, {"--start", "--clock", "--dt", "--steps"}) || !options.Get("--dt"))
        return ToolUsage("mesh");
    // -1 is both the value without --start and the lowest one --start takes.
    int32_t frame = -1;
    uint32_t steps = 1;
    float clock = 0.0f, step = 0.0f;
    if (const std::string* text = options.Get("--start"); text && !ToolParseInt(*text, -1, INT32_MAX, frame))
        return ToolFail("bad value for --start");
    if (const std::string* text = options.Get("--clock"); text && !ToolParseFloat(*text, clock))
        return ToolFail("bad value for --clock");
    if (const std::string* text = options.Get("--steps"); text && !ToolParseDecimal(*text, 1, 100000, steps))
        return ToolFail("bad value for --steps");
    // Written as a negated comparison so that a NaN is refused along with negative steps.
    if (!ToolParseFloat(*options.Get("--dt"), step) || !(step >= 0.0f))
        return ToolFail("bad value for --dt");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    MeshSession session;
    if (!session.Open(options))
        return 1;
    ToolEngine::Lines().clear();
    std::vector<std::unique_ptr<BuiltMesh>> meshes;
    // The result is not needed: the test below asks whether the first mesh was built and has a
    // part, which is all the playback uses.
    BuildMeshObjects(bytes, meshes);
    ToolEngine::PrintLines();
    if (meshes.empty() || !meshes[0]->built || meshes[0]->parts.empty())
        return ToolFail("no mesh part to play");
    // The fixed step has to be in place before the first update, so that the playback follows --dt
    // and gives the same output on each run.
    session.Kernel().fixedStepEnabled = true;
    session.Kernel().fixedStep = step;
    RcMeshSplitter& part = *meshes[0]->parts[0];
    for (uint32_t i = 0; i < steps; ++i)
    {
        // frame and clock live outside the loop, so each step goes on from the state the one
        // before left.
        if (!UpdatePartMorph(frame, ZPUID(), part, clock, nullptr))
            return ToolFail("the part has no morph frames to play");
        float v0[3];
        // The first 12 bytes of the part's vertex data are taken as the first vertex's position.
        // Copying the bytes makes this independent of the element type of the vertex storage.
        std::memcpy(v0, part.vertices.data(), 12);
        std::printf("frame %d clock %.6f v0 %.6f %.6f %.6f\n", frame, double(clock), double(v0[0]), double(v0[1]),
                    double(v0[2]));
    }
    return 0;
}

} // namespace

namespace {
// A row holds the verb, its arguments, a line of help and the function that runs it; bake-lightmap
// adds a text for its further options. The usage texts are plain strings, so a changed option has
// to be changed here as well as in the function's own option list.
const ZpToolVerb kMeshVerbs[] = {
    {"build", "OUT.g LISTING", "a mesh file from its text listing (samples in data/Sources/)", RunMeshBuild},
    {"dump", "FILE.g", "a mesh file as its text listing, byte for byte", RunMeshDump},
    {"parts", "FILE.g [--budget N] [--program DIR]",
     "the mesh parts each mesh object builds into on the null device", RunParts},
    {"morph", "FILE.g [--start N] [--clock C] --dt T [--steps K] [--program DIR]",
     "the morph frames of the first part step by step", RunMorph},
    {"info", "FILE [--program DIR]", "the compiled meshes and records a mesh or OBJ file loads into", RunMeshInfo},
    {"load", "(NAME|unique:NAME|release:ID)... [--program DIR]", "the mesh manager's ids and references",
     RunMeshLoad},
    {"collide", "FILE X0,Y0,Z0 X1,Y1,Z1 [--program DIR]",
     "each mesh's collision form and where the segment first meets it", RunMeshCollide},
    {"linker", "SCENE --name NAME [--program DIR]", "what a mesh linker object built and its one draw call",
     RunMeshLinker},
    {"drape", "FILE.g --grid W H CELL HEIGHT... [--program DIR]", "offset meshes draped over a height grid",
     RunMeshDrape},
    {"bake-lightmap", "SCENE --object NAME --size WxH --light X Y Z --out LM.t [OPTIONS]",
     "a mesh object's baked lightmap", RunMeshBakeLightmap,
     "--rays: trace shadow rays\n--png LM.png: the lightmap as a picture too\n--program DIR\n"
     "--backend gl|null: the device that draws the surface (gl unless asked)"},
};
} // namespace

ZPTOOL_GROUP("mesh", "mesh files, mesh parts, the mesh manager and lightmaps", kMeshVerbs, nullptr);

// ---- mesh records for other files ---------------------------------------------

bool ListMeshRecordBody(BinaryReader& body, std::string& out)
{
    uint32_t vertices = 0, triangles = 0, attributeCount = 0;
    ZP_ATTRIBUTES attributes;
    // The body starts at the record, after the id and size. As in ListMeshObjects the order of the
    // calls matters, and no byte may be left over.
    return ListRecord(body, vertices, triangles, attributeCount, out) &&
           ListAttributes(body, attributeCount, attributes, out) &&
           ListGeometry(body, vertices, triangles, attributes, out) && body.GetRemaining() == 0;
}

bool BuildMeshRecordChunk(ListingReader& listing, std::vector<unsigned char>& out)
{
    // The next line must be the record line. Unlike ListMeshRecordBody, which takes the bare body,
    // this also writes the id and size in front of it.
    return BuildMesh(listing, out);
}
