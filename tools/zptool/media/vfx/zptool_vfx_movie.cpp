// zptool vfx movie build | dump | info | play, and vfx flow: movie files
// written from text listings and back, read by the movie object and played
// step by step; a model file's particle flow stepped.
//
// A movie listing holds one line per item, in file order:
//   movie SIZE                   the header chunk (id 11); SIZE "*" is 0
//   attr "NAME" "VALUE"          its attributes (names and values as quoted
//                                texts with their zero byte; - for none)
//   mesh                         a mesh part (chunk 2): the mesh record lines
//                                of the mesh listing (record, attr, v, tri, ...)
//   light SIZE TYPE F x25        a light (chunk 5): type and the 100 bytes of
//                                colours, position, direction, range,
//                                falloff, attenuation and cone angles
//   text HEX|-                   its two texts, as hex bytes
//   track SIZE                   a camera track (chunk 10), then attr lines
//   key F F F F F F F F          and its 32-byte keys
//   flow SIZE RESERVED           a particle flow (chunk 13), then attr lines
//   end SIZE                     the end of the objects (chunk 12)
//   raw ID                       any other chunk: its body as hex lines
//   c OBJECT CODE LENGTH         a frame command's 12-byte header, then its
//                                payload lines:
//   f F F ...                    floats
//   i N                          an int32
//   rec ID X Y Z SX SY SZ ROLL ALIVE PHASE   a 40-byte particle record
//   hex 0011...                  bytes
//   trailing                     frame bytes that do not read as commands
// SIZE is "*" when the size field holds the body's own size. The listing of
// a file converts back to the file byte for byte.
#include "zptool.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_listing.h"
#include "zptool_engine.h"

#include "base/binary_io.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "objects/effects/zp_go_movie.h"
#include "objects/effects/zp_go_particles_flow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns movie files into text listings and back, and runs movies and particle flows step by step,
// printing their state. Listing walks the header, the object chunks and then the frame commands;
// whatever a stage cannot read is left for the next one, down to plain hex, so that bytes are kept
// instead of refused. Building reads the same items line by line and appends their bytes, patching
// counts and sizes once each body is complete. The info and play commands instead load the file
// into a movie object inside a temporary engine session, and the flow command steps a model's flow
// the same way.
bool ListMeshRecordBody(BinaryReader& body, std::string& out);
bool BuildMeshRecordChunk(ListingReader& listing, std::vector<unsigned char>& out);

namespace {

// ---- listing a file -------------------------------------------------------------

std::string MovieSizeText(uint32_t size, size_t body)
{
    return size == body ? std::string("*") : std::to_string(size);
}

// Lower-case hex, two digits a byte, high half first: the bytes 0a ff give "0aff". An empty text
// gives "-", so the listing line still has its second word, and MoviePutHexWord turns that back
// into no bytes.
std::string MovieHexText(const unsigned char* bytes, size_t size)
{
    if (size == 0)
        return "-";
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Reads count pairs, each a length and name followed by a length and value. On failure the pairs
// read so far stay in out, so callers pass a scratch string and drop it when this returns false.
bool MovieListAttributePairs(BinaryReader& reader, uint32_t count, std::string& out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        std::string name, value;
        // The || chain fixes the reading order, and length is reused: the first value must be used
        // up by the name before the second read replaces it.
        if (!reader.ReadU32(length) || !ReadListedName(reader, length, name) || !reader.ReadU32(length) ||
            !ReadListedName(reader, length, value))
            return false;
        out += "attr " + name + " " + value + "\n";
    }
    return true;
}

// The payload of a command as listing lines.
void MovieListPayload(uint32_t code, const unsigned char* bytes, size_t size, std::string& out)
{
    if (size == 0)
        return;
    if (code == uint32_t(PARTICLES_FLOW_FRAME_PARAM) && size >= 4)
    {
        BinaryReader reader(bytes, size);
        uint32_t count = 0;
        reader.ReadU32(count);
        // The records must fill the payload exactly: with 40-byte records a count of 2 needs 4 +
        // 80 = 84 bytes. The 64-bit product keeps a huge count from wrapping round to a matching
        // size.
        bool plain = uint64_t(count) * FLOW_RECORD_BYTES == size - 4;
        std::string lines = "i " + std::to_string(int32_t(count)) + "\n";
        for (uint32_t r = 0; plain && r < count; ++r)
        {
            const unsigned char* at = bytes + 4 + size_t(r) * FLOW_RECORD_BYTES;
            const FlowRecord record = ReadFlowRecord(at);
            // A rec line has room for an alive flag of 0 or 1 only, and the builder writes the
            // three bytes after it as zero. Other values would be lost, so such a payload falls
            // through to floats or hex.
            plain = at[32] <= 1 && at[33] == 0 && at[34] == 0 && at[35] == 0;
            // Record layout by offset: id at 0, six floats of position and scale at 4, roll at 28,
            // the alive byte at 32, phase at 36.
            BinaryReader floats(at + 4, 24);
            std::string values;
            BinaryReader phase(at + 36, 4);
            plain = plain && ReadListedFloats(floats, 6, values) && ReadListedFloats(phase, 1, values);
            if (!plain)
                break;
            BinaryReader roll(at + 28, 4);
            std::string rollText;
            plain = ReadListedFloats(roll, 1, rollText);
            // values holds position, scale and the phase; the roll and the
            // alive byte go between scale and phase.
            const size_t phaseAt = values.rfind(' ');
            lines += "rec " + std::to_string(record.id) + values.substr(0, phaseAt) + rollText + " " +
                     std::to_string(int(at[32])) + values.substr(phaseAt) + "\n";
        }
        if (plain)
        {
            out += lines;
            return;
        }
    }
    // Payloads that are whole 4-byte words are shown as floats if ReadListedFloats accepts every
    // one; a single refusal sends the full payload to hex.
    if (size % 4 == 0)
    {
        BinaryReader reader(bytes, size);
        std::string floats;
        if (ReadListedFloats(reader, size / 4, floats))
        {
            out += "f" + floats + "\n";
            return;
        }
    }
    HexLines(out, bytes, size);
}

// Splits the frame bytes into commands and lists each header with its payload. bones and hasBones
// come from the skeleton chunk met earlier, since a pose command's size depends on them.
void MovieListFrames(const unsigned char* bytes, size_t size, uint32_t bones, bool hasBones, std::string& out)
{
    size_t at = 0;
    while (at + MOVIE_COMMAND_HEADER_BYTES <= size)
    {
        BinaryReader header(bytes + at, MOVIE_COMMAND_HEADER_BYTES);
        int32_t object = 0;
        uint32_t code = 0, length = 0;
        header.ReadI32(object);
        header.ReadU32(code);
        header.ReadU32(length);
        // The payload size follows from the code for the known commands, and the length field
        // counts only for the rest. A key command whose length says 0 still takes 28 bytes, so the
        // step is 12 + 28 = 40. The length is listed as stored either way, to be written back
        // unchanged.
        uint64_t used = length;
        if (code == MOVIE_COMMAND_NONE || code == MOVIE_COMMAND_END_FRAME)
            used = 0;
        else if (code == MOVIE_COMMAND_KEY)
            used = 28;
        else if (code == MOVIE_COMMAND_KEY_SCALED)
            used = 40;
        else if (code == MOVIE_COMMAND_POSE && hasBones)
            used = uint64_t(bones) * MOVIE_BONE_KEY_BYTES;
        // A command that would run past the end is not listed at all. With 30 bytes left, a key
        // command needing 40 stops the loop, and those 30 bytes go out as trailing.
        if (at + MOVIE_COMMAND_HEADER_BYTES + used > size)
            break;
        out += "c " + std::to_string(object) + " " + std::to_string(code) + " " + std::to_string(length) + "\n";
        MovieListPayload(code, bytes + at + MOVIE_COMMAND_HEADER_BYTES, size_t(used), out);
        at += MOVIE_COMMAND_HEADER_BYTES + size_t(used);
    }
    if (at < size)
    {
        // The trailing line gives the leftover hex a head of its own; BuildMovie accepts hex lines
        // only below a raw, c or trailing line.
        out += "trailing\n";
        HexLines(out, bytes + at, size - at);
    }
}

// Lists one chunk whose id and size have already been read from reader. Text reaches out only once
// the chunk has been read in full, and false tells ListMovie to stop the object list there. A
// skeleton chunk also fills bones and hasBones.
bool ListObjectChunk(uint32_t id, uint32_t size, BinaryReader& reader, uint32_t& bones, bool& hasBones,
                     std::string& out)
{
    // Marks the start of the body, so that the bytes used can be compared with the size field.
    const size_t start = reader.GetPosition();
    if (id == MOVIE_CHUNK_MESH)
    {
        if (size > reader.GetRemaining())
            return false;
        // The mesh gets a reader limited to its own size bytes, so its records cannot run into the
        // next chunk.
        BinaryReader body(reader.ReadSpan(size), size);
        std::string lines;
        if (!ListMeshRecordBody(body, lines))
            return false;
        out += "mesh\n" + lines;
        return true;
    }
    if (id == MOVIE_CHUNK_LIGHT)
    {
        uint32_t type = 0, first = 0, second = 0;
        std::string floats;
        const unsigned char* a = nullptr;
        const unsigned char* b = nullptr;
        // A light is read by its structure, not by its size field: type, 25 floats, then two
        // texts, each behind its own length. A wrong size therefore does not move the next chunk;
        // it just appears as a number instead of "*".
        if (!reader.ReadU32(type) || !ReadListedFloats(reader, 25, floats) || !reader.ReadU32(first) ||
            !(a = reader.ReadSpan(first)) || !reader.ReadU32(second) || !(b = reader.ReadSpan(second)))
            return false;
        out += "light " + MovieSizeText(size, reader.GetPosition() - start) + " " + std::to_string(type) + floats + "\n";
        out += "text " + MovieHexText(a, first) + "\ntext " + MovieHexText(b, second) + "\n";
        return true;
    }
    if (id == MOVIE_CHUNK_CAMERA_TRACK)
    {
        uint32_t count = 0, keys = 0;
        std::string lines;
        // Both counts come before the attributes. The key count is checked against the bytes left,
        // at 32 bytes a key, before the loop starts, and in 64 bits so that a large count cannot
        // wrap.
        if (!reader.ReadU32(count) || !reader.ReadU32(keys) || !MovieListAttributePairs(reader, count, lines) ||
            uint64_t(keys) * 32 > reader.GetRemaining())
            return false;
        for (uint32_t k = 0; k < keys; ++k)
        {
            std::string floats;
            if (!ReadListedFloats(reader, 8, floats))
                return false;
            lines += "key" + floats + "\n";
        }
        out += "track " + MovieSizeText(size, reader.GetPosition() - start) + "\n" + lines;
        return true;
    }
    if (id == MOVIE_CHUNK_PARTICLE_FLOW)
    {
        uint32_t count = 0, reserved = 0;
        std::string lines;
        if (!reader.ReadU32(count) || !reader.ReadU32(reserved) || !MovieListAttributePairs(reader, count, lines))
            return false;
        out += "flow " + MovieSizeText(size, reader.GetPosition() - start) + " " + std::to_string(reserved) + "\n" + lines;
        return true;
    }
    // The remaining kinds have no structure known here, so the size field alone says where the
    // body ends, and it must fit in the bytes left.
    if (size > reader.GetRemaining())
        return false;
    const unsigned char* body = reader.ReadSpan(size);
    if (id == MOVIE_CHUNK_SKELETON && size >= 4)
    {
        // The skeleton body begins with its bone count. It is read through a second reader, so the
        // body is still listed whole as raw hex.
        BinaryReader pose(body, size);
        pose.ReadU32(bones);
        hasBones = true;
    }
    out += "raw " + std::to_string(id) + "\n";
    HexLines(out, body, size);
    return true;
}

// Lists a whole file. Bytes from the offset frames onward are the ones not yet listed, and they go
// to MovieListFrames once the object list stops.
std::string ListMovie(const std::vector<unsigned char>& bytes)
{
    BinaryReader reader(bytes.data(), bytes.size());
    std::string out;
    uint32_t id = 0, size = 0, count = 0;
    size_t frames = 0;
    uint32_t bones = 0;
    bool hasBones = false;
    if (reader.ReadU32(id) && id == MOVIE_CHUNK_HEADER && reader.ReadU32(size) && reader.ReadU32(count))
    {
        std::string lines;
        if (MovieListAttributePairs(reader, count, lines))
        {
            // For the header and the end chunk "*" stands for a size of 0, unlike the other
            // chunks, where it means the body's own size.
            out = "movie " + (size == 0 ? std::string("*") : std::to_string(size)) + "\n" + lines;
            frames = reader.GetPosition();
            for (;;)
            {
                // Each chunk is read through a fresh reader placed at frames, and frames moves on
                // only after success. If a chunk fails halfway, all of it, id and size included,
                // is still there to be listed as frame data.
                BinaryReader probe(bytes.data() + frames, bytes.size() - frames);
                if (!probe.ReadU32(id) || !probe.ReadU32(size))
                    break;
                if (id == MOVIE_CHUNK_END)
                {
                    out += "end " + (size == 0 ? std::string("*") : std::to_string(size)) + "\n";
                    // The end chunk is only its id and size, 8 bytes; the frame commands start
                    // right behind it.
                    frames += 8;
                    break;
                }
                std::string chunk;
                if (!ListObjectChunk(id, size, probe, bones, hasBones, chunk))
                    break;
                out += chunk;
                // The probe started at the chunk's id, so its position already includes the 8
                // header bytes.
                frames += probe.GetPosition();
            }
        }
    }
    // No readable header chunk with its attributes: the file is kept as hex under a single
    // trailing line.
    if (out.empty())
    {
        out = "trailing\n";
        HexLines(out, bytes.data(), bytes.size());
        return out;
    }
    MovieListFrames(bytes.data() + frames, bytes.size() - frames, bones, hasBones, out);
    return out;
}

// ---- reading a listing --------------------------------------------------------

bool MoviePutSize(std::vector<unsigned char>& out, size_t sizeAt, const std::string& word)
{
    uint32_t size = 0;
    if (word == "*")
        size = uint32_t(out.size() - sizeAt - 4);
    else if (!ParseU32(word, size))
        return false;
    for (int i = 0; i < 4; ++i)
        out[sizeAt + size_t(i)] = (unsigned char)(size >> (8 * i));
    return true;
}

// Reverses MovieHexText: "-" adds nothing, and an odd number of digits is refused because it would
// leave half a byte.
bool MoviePutHexWord(std::vector<unsigned char>& out, const std::string& word)
{
    if (word == "-")
        return true;
    if (word.size() % 2)
        return false;
    for (size_t i = 0; i < word.size(); i += 2)
    {
        unsigned value = 0;
        if (std::sscanf(word.substr(i, 2).c_str(), "%2x", &value) != 1)
            return false;
        out.push_back((unsigned char)value);
    }
    return true;
}

// Writes the name and then the value of an attr line, each behind its length. The caller must have
// checked that the line has three words.
bool MoviePutAttr(const ListingLine& line, std::vector<unsigned char>& out)
{
    std::string bytes;
    uint32_t length = 0;
    for (size_t w = 1; w < 3; ++w)
    {
        if (!ParseName(line.words[w], bytes, length))
            return false;
        PutU32(out, length);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return true;
}

// The attr lines that come next; their count.
bool MoviePutAttrList(ListingReader& listing, std::vector<unsigned char>& out, uint32_t& count)
{
    count = 0;
    // Peeks before taking a line, so the first line that is not an attr stays in the reader for
    // the caller.
    while (const ListingLine* line = listing.Peek())
    {
        if (line->words[0] != "attr")
            break;
        listing.Next();
        if (line->words.size() != 3 || !MoviePutAttr(*line, out))
            return false;
        ++count;
    }
    return true;
}

// Overwrites four bytes already in out, low byte first. Counts are known only after their items
// are read, so callers put a zero first, remember its place and fill it here.
void MoviePutCount(std::vector<unsigned char>& out, size_t at, uint32_t count)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = (unsigned char)(count >> (8 * i));
}

// Tells where a mesh's own lines stop. Each head that BuildMovie handles must be in this list, or
// its line would be swallowed into the mesh text before it.
bool IsMovieHead(const std::string& head)
{
    static const char* const heads[] = {"movie", "mesh", "light", "track", "flow", "end", "raw", "c", "trailing"};
    for (const char* h : heads)
        if (head == h)
            return true;
    return false;
}

// Appends the bytes of each listing item in the order of the lines. Returns false at the first
// line it cannot read; out then holds what was written up to that point.
bool BuildMovie(ListingReader& listing, std::vector<unsigned char>& out)
{
    while (const ListingLine* line = listing.Next())
    {
        // Both references point into the reader's line and are used after further lines have been
        // taken, for example w[1] when the size is filled last. They rely on the reader keeping
        // earlier lines in place.
        const std::vector<std::string>& w = line->words;
        const std::string& head = w[0];
        // Start of this item in out; for a chunk the id is here and the size slot is at chunkAt +
        // 4.
        const size_t chunkAt = out.size();
        if ((head == "movie" || head == "end") && w.size() == 2)
        {
            PutU32(out, head == "movie" ? MOVIE_CHUNK_HEADER : MOVIE_CHUNK_END);
            PutU32(out, 0);
            uint32_t size = 0;
            // With "*" size stays 0, matching how ListMovie prints these two chunks. MoviePutSize
            // is not used, as it would store the body's length.
            if (w[1] != "*" && !ParseU32(w[1], size))
                return false;
            MoviePutCount(out, chunkAt + 4, size);
            if (head == "movie")
            {
                const size_t countAt = out.size();
                PutU32(out, 0);
                uint32_t count = 0;
                if (!MoviePutAttrList(listing, out, count))
                    return false;
                MoviePutCount(out, countAt, count);
            }
        }
        else if (head == "mesh" && w.size() == 1)
        {
            // The mesh record's own lines, up to the next movie item.
            std::string text;
            // The lines are joined again into a text of their own, so the mesh reader sees only
            // the mesh and meets its end where the next movie item begins.
            while (const ListingLine* part = listing.Peek())
            {
                if (IsMovieHead(part->words[0]))
                    break;
                listing.Next();
                for (size_t i = 0; i < part->words.size(); ++i)
                    text += (i ? " " : "") + part->words[i];
                text += "\n";
            }
            ListingReader record(text);
            // Lines left over after the mesh record mean that something in it was not understood,
            // so the build stops instead of dropping them.
            if (!BuildMeshRecordChunk(record, out) || !record.AtEnd())
                return false;
        }
        else if (head == "light" && w.size() == 28)
        {
            PutU32(out, MOVIE_CHUNK_LIGHT);
            PutU32(out, 0);
            uint32_t type = 0;
            if (!ParseU32(w[2], type))
                return false;
            PutU32(out, type);
            if (!PutFloatWords(w, 3, out))
                return false;
            // Two text lines must follow directly, an empty one written as "-". Each is stored as
            // a length and its bytes.
            for (int t = 0; t < 2; ++t)
            {
                const ListingLine* text = listing.Next();
                std::vector<unsigned char> bytes;
                if (!text || text->words.size() != 2 || text->words[0] != "text" || !MoviePutHexWord(bytes, text->words[1]))
                    return false;
                PutU32(out, uint32_t(bytes.size()));
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            if (!MoviePutSize(out, chunkAt + 4, w[1]))
                return false;
        }
        else if (head == "track" && w.size() == 2)
        {
            PutU32(out, MOVIE_CHUNK_CAMERA_TRACK);
            PutU32(out, 0);
            // Two zero slots side by side: the attribute count at countAt and the key count at
            // countAt + 4. Both are filled after the attr and key lines have been counted.
            const size_t countAt = out.size();
            PutU32(out, 0);
            PutU32(out, 0);
            uint32_t count = 0, keys = 0;
            if (!MoviePutAttrList(listing, out, count))
                return false;
            while (listing.Peek() && listing.Peek()->words[0] == "key")
            {
                if (!PutFloatLine(listing.Next(), "key", 8, out))
                    return false;
                ++keys;
            }
            MoviePutCount(out, countAt, count);
            MoviePutCount(out, countAt + 4, keys);
            if (!MoviePutSize(out, chunkAt + 4, w[1]))
                return false;
        }
        else if (head == "flow" && w.size() == 3)
        {
            PutU32(out, MOVIE_CHUNK_PARTICLE_FLOW);
            PutU32(out, 0);
            const size_t countAt = out.size();
            PutU32(out, 0);
            uint32_t reserved = 0, count = 0;
            if (!ParseU32(w[2], reserved))
                return false;
            PutU32(out, reserved);
            if (!MoviePutAttrList(listing, out, count))
                return false;
            MoviePutCount(out, countAt, count);
            if (!MoviePutSize(out, chunkAt + 4, w[1]))
                return false;
        }
        else if (head == "raw" && w.size() == 2)
        {
            uint32_t id = 0;
            std::vector<unsigned char> body;
            // A raw line needs no size word: the lister took exactly size bytes as the body, so
            // the body's length gives the same field again.
            if (!ParseU32(w[1], id) || !BuildHex(listing, body))
                return false;
            PutU32(out, id);
            PutU32(out, uint32_t(body.size()));
            out.insert(out.end(), body.begin(), body.end());
        }
        else if (head == "c" && w.size() == 4)
        {
            uint32_t object = 0, code = 0, length = 0;
            int32_t signedObject = 0;
            if (!ParseU32(w[2], code) || !ParseU32(w[3], length))
                return false;
            // The object number is listed as signed, so it is read as signed and stored with the
            // same bits: -1 becomes ff ff ff ff.
            if (std::sscanf(w[1].c_str(), "%d", &signedObject) != 1)
                return false;
            object = uint32_t(signedObject);
            PutU32(out, object);
            PutU32(out, code);
            // The length goes out as listed and is not worked out from the payload, because the
            // file's own field need not match the bytes its command uses.
            PutU32(out, length);
            // Takes payload lines until one of another kind appears. An i or rec line with the
            // wrong number of words also ends the loop, and the outer loop then refuses it as an
            // unknown head.
            while (const ListingLine* payload = listing.Peek())
            {
                const std::string& kind = payload->words[0];
                if (kind == "f")
                {
                    listing.Next();
                    if (!PutFloatWords(payload->words, 1, out))
                        return false;
                }
                else if (kind == "i" && payload->words.size() == 2)
                {
                    listing.Next();
                    int32_t value = 0;
                    if (std::sscanf(payload->words[1].c_str(), "%d", &value) != 1)
                        return false;
                    PutU32(out, uint32_t(value));
                }
                else if (kind == "rec" && payload->words.size() == 11)
                {
                    listing.Next();
                    int32_t recordId = 0;
                    uint32_t alive = 0;
                    if (std::sscanf(payload->words[1].c_str(), "%d", &recordId) != 1 ||
                        !ParseU32(payload->words[9], alive) || alive > 1)
                        return false;
                    PutU32(out, uint32_t(recordId));
                    // Copies the id and the seven floats from X to ROLL. Starting at index 1 skips
                    // the id, and the copy ends before the alive flag, which is a byte and not a
                    // float.
                    std::vector<std::string> floats(payload->words.begin() + 1, payload->words.begin() + 9);
                    if (!PutFloatWords(floats, 1, out))
                        return false;
                    // The id and seven floats fill 4 + 28 = 32 bytes, so the alive byte lands at
                    // 32, three zero bytes follow, and the phase at 36 completes the 40-byte
                    // record.
                    out.push_back((unsigned char)alive);
                    out.push_back(0);
                    out.push_back(0);
                    out.push_back(0);
                    if (!PutFloat(out, payload->words[10]))
                        return false;
                }
                else if (kind == "hex")
                {
                    // No Next here, unlike the other kinds: BuildHex takes the hex lines from the
                    // reader itself, including the one just peeked at.
                    if (!BuildHex(listing, out))
                        return false;
                }
                else
                    break;
            }
        }
        else if (head == "trailing" && w.size() == 1)
        {
            if (!BuildHex(listing, out))
                return false;
        }
        else
            return false;
    }
    return true;
}

// ---- the movie object ---------------------------------------------------------

int g_movieStops = 0;

void CountMovieStop(const char* eventName, MESSAGE& /*message*/)
{
    if (eventName && std::strcmp(eventName, "MovieStop") == 0)
        ++g_movieStops;
}

// Values that would print as zero with four decimals are made a true 0, so that -0.00003 shows as
// 0.0000 and not as -0.0000.
double MoviePlain(float f)
{
    return std::fabs(f) < 0.00005f ? 0.0 : double(f);
}

// Runs body with a movie read from FILE in a scene of its own.
template <class Body>
int WithMovie(const GfxOptions& options, Body body)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[1], bytes))
        return 1;
    ToolEngine session("vfx");
    // A copy, because options is const and the backend is set to "null" whatever was asked for.
    GfxOptions open = options;
    open.backend = "null";
    if (!OpenGfxKernel(session, open) || !session.OpenService(open.backend))
        return 1;
    int result = 1;
    {
        ToolSceneWorld world;
        ZPUID id;
        ZPGoMovie* movie = nullptr;
        if (world.geometry.CreateObjectByType(id, int32_t(MOVIE_OBJECT_KIND), "Movie", nullptr))
            movie = ZPGoMovie::FromUid(id);
        if (!movie)
            result = ToolFail("no movie object");
        else
        {
            ZPUID root;
            world.scene.GetRoot(root);
            world.scene.AttachObject(root, id);
            // When the movie cannot be read, the engine's own lines go to stderr and the command
            // returns 1 without running body.
            if (!movie->ProcessBytes(bytes.data(), uint32_t(bytes.size()), options.words[1].c_str()))
            {
                ToolEngine::PrintLinesToStderr();
                result = 1;
            }
            else
                result = body(*movie, world);
        }
    }
    session.Close();
    return result;
}

int RunMovieInfo(const GfxOptions& options)
{
    return WithMovie(options, [](ZPGoMovie& movie, ToolSceneWorld&) {
        // A frame duration of 0 gives 0 fps instead of a division by zero. For example, 100 frames
        // of 0.04 s print as 25 fps and a duration of 4.
        const float fps = movie.frameDuration > 0.0f ? 1.0f / movie.frameDuration : 0.0f;
        std::printf("movie frames %u fps %.4f duration %.4f objects %u skeleton %d framedata %zu\n", movie.frameCount,
                    double(fps), double(float(movie.frameCount) * movie.frameDuration), movie.objects.GetCount(),
                    ZPIGObject::FromUid(movie.skeleton) ? 1 : 0, movie.frameData.size());
        for (uint32_t i = 0; i < movie.objects.GetCount(); ++i)
        {
            // GetObject may give null, so the kind is taken from the list entry and the name falls
            // back to an empty text.
            ZPIGObject* object = movie.GetObject(i);
            std::printf("object %u type %u \"%s\"\n", i, movie.objects[i].kind,
                        object && object->name.GetText() ? object->name.GetText() : "");
        }
        return 0;
    });
}

// Steps a movie with a fixed time step and prints the state after each step. Each step runs the
// movie first and then its objects, and only then prints, so the lines show the objects after
// both.
int RunMoviePlay(const GfxOptions& options)
{
    int32_t steps = 10;
    // Written as !(dt >= 0.0f) so that a NaN step is refused along with negative ones.
    float dt = 0.1f;
    if ((options.Get("--steps") && !ToolParseInt(*options.Get("--steps"), 0, 100000, steps)) ||
        (options.Get("--dt") && (!ToolParseFloat(*options.Get("--dt"), dt) || !(dt >= 0.0f) || dt > 60.0f)))
        return ToolUsage("vfx");
    return WithMovie(options, [&](ZPGoMovie& movie, ToolSceneWorld&) {
        ZP_CPU* kernel = g_kernel;
        if (!kernel)
            return ToolFail("no kernel");
        // The fixed step, the counter and the hook are all set before StartMovie, so the whole run
        // uses dt.
        kernel->fixedStepEnabled = true;
        kernel->fixedStep = dt;
        g_movieStops = 0;
        kernel->AddProcessHook(&CountMovieStop);
        movie.StartMovie(1);
        for (int32_t k = 0; k < steps; ++k)
        {
            // The count before the step is kept so that only stops raised during this step are
            // printed below, one line for each.
            const int stopsBefore = g_movieStops;
            movie.Process();
            for (uint32_t i = 0; i < movie.objects.GetCount(); ++i)
                if (ZPIGObject* object = movie.GetObject(i))
                    object->Process();
            std::printf("frame %u\n", movie.frameIndex);
            for (uint32_t i = 0; i < movie.objects.GetCount(); ++i)
            {
                ZPIGObject* object = movie.GetObject(i);
                if (!object)
                    continue;
                // Row 3 of the world matrix holds the translation, so this is the object's place
                // in the world.
                const Vector3 p = object->worldMatrix.GetRow(3);
                std::printf("object %u pos %.4f %.4f %.4f alpha %.4f", i, MoviePlain(p.x), MoviePlain(p.y), MoviePlain(p.z),
                            MoviePlain(object->GetAlpha()));
                if (auto* flow = dynamic_cast<ZPParticlesFlow*>(object))
                {
                    // Room for one quad per particle born. With none born the buffer is empty, and
                    // BuildQuads is not called.
                    std::vector<uint8_t> quads(size_t(flow->born) * FLOW_QUAD_BYTES);
                    std::printf(" quads %u", quads.empty() ? 0u : flow->BuildQuads(quads.data(), Matrix4()));
                }
                if (auto* light = dynamic_cast<ZPLight*>(object))
                    std::printf(" light %.4f %.4f %.4f", MoviePlain(light->light.Diffuse.r), MoviePlain(light->light.Diffuse.g),
                                MoviePlain(light->light.Diffuse.b));
                std::printf("\n");
            }
            for (int s = stopsBefore; s < g_movieStops; ++s)
                std::printf("stop\n");
        }
        // The hook is taken off while the session is still open; WithMovie closes it after this
        // returns.
        kernel->RemoveProcessHook(&CountMovieStop);
        return 0;
    });
}

// args[0] is the verb, so the subcommand is args[1]. build and dump work on the bytes alone and
// start no engine; info and play need one and go through the options parser.
int RunMovie(const ZpToolArgs& args)
{
    if (args.size() >= 2 && args[1] == "build")
    {
        if (args.size() != 4)
            return ToolUsage("vfx");
        return ToolBuildListing(args[2], args[3], BuildMovie);
    }
    if (args.size() >= 2 && args[1] == "dump")
    {
        std::vector<unsigned char> bytes;
        if (args.size() != 3)
            return ToolUsage("vfx");
        if (!ToolReadFile(args[2], bytes))
            return 1;
        std::fputs(ListMovie(bytes).c_str(), stdout);
        return 0;
    }
    GfxOptions options;
    // Parsing starts at index 1, so words[0] is the subcommand and words[1] the file, which is
    // where WithMovie looks for it.
    if (!ParseGfxOptions(args, 1, options, {}) || options.words.size() != 2)
        return ToolUsage("vfx");
    if (options.words[0] == "info")
        return RunMovieInfo(options);
    if (options.words[0] == "play")
        return RunMoviePlay(options);
    return ToolUsage("vfx");
}

// Steps one particle flow from a model file without a movie. The flow is moved by calling Step
// directly, not through the kernel, so no fixed step or hook is set up here.
int RunFlow(const ZpToolArgs& args)
{
    GfxOptions options;
    int32_t entryIndex = 0, steps = 10;
    float dt = 0.1f;
    if (!ParseGfxOptions(args, 1, options, {}) || options.words.size() != 2 ||
        !ToolParseInt(options.words[1], 0, 1000000, entryIndex) ||
        (options.Get("--steps") && !ToolParseInt(*options.Get("--steps"), 0, 100000, steps)) ||
        (options.Get("--dt") && (!ToolParseFloat(*options.Get("--dt"), dt) || !(dt >= 0.0f) || dt > 60.0f)))
        return ToolUsage("vfx");
    ToolEngine session("vfx");
    options.backend = "null";
    if (!OpenGfxKernel(session, options) || !session.OpenService(options.backend))
        return 1;
    int result = 1;
    {
        // As in WithMovie, the world sits in an inner block so that it is destroyed before the
        // session closes.
        ToolSceneWorld world;
        ZPUID id;
        ZPParticlesFlow* flow = nullptr;
        if (world.geometry.CreateObjectByType(id, int32_t(PARTICLES_FLOW_KIND), "Particles Flow", nullptr))
            flow = ZPParticlesFlow::FromUid(id);
        if (!flow || !flow->LoadResource(options.words[0].c_str(), entryIndex))
        {
            ToolEngine::PrintLinesToStderr();
            result = 1;
        }
        else
        {
            Matrix4 camera;
            // Sized once from the born count after loading; the steps below reuse it and rely on
            // that count not growing.
            std::vector<uint8_t> quads(size_t(flow->born) * FLOW_QUAD_BYTES);
            for (int32_t k = 0; k < steps; ++k)
            {
                flow->Step(dt);
                // Nothing is built when the current frame lies before the previous one or when the
                // buffer is empty; the line then reports 0 drawn.
                const uint32_t drawn = flow->currentFrame < flow->previousFrame || quads.empty()
                                           ? 0
                                           : flow->BuildQuads(quads.data(), camera);
                std::printf("flow previous %u current %u fraction %.4f drawn %u\n", flow->previousFrame,
                            flow->currentFrame, double(flow->fraction), drawn);
            }
            result = 0;
        }
    }
    session.Close();
    return result;
}

// The help text repeats the output formats of RunMovieInfo and RunMoviePlay and the line heads of
// BuildMovie, so a change to any of these must be made here too.
const ZpToolVerb kVfxMovieVerbs[] = {
    {"movie", "build OUT LISTING | dump FILE | info FILE | play FILE [--steps K --dt T]",
     "movie files built from listings and back, read and played: frames, object places, alpha, stop", RunMovie,
     "info: 'movie frames N fps F duration D objects N skeleton 0|1 framedata BYTES',\n"
     "  then 'object I type T \"NAME\"'\n"
     "play: per step 'frame N' and 'object I pos X Y Z alpha A [quads N] [light R G B]',\n"
     "  'stop' when the movie stops\n"
     "listing lines: movie SIZE | attr | mesh (mesh record lines) | light SIZE TYPE F x25 |\n"
     "  text HEX | track SIZE | key F x8 | flow SIZE RESERVED | end SIZE | raw ID |\n"
     "  c OBJECT CODE LENGTH | f | i | rec | hex | trailing (SIZE * is the body's own size)"},
    {"flow", "MODEL ENTRY [--steps K --dt T]", "a model file's particle flow stepped: frames, fraction, quads drawn",
     RunFlow},
};

} // namespace

ZPTOOL_GROUP_PART("vfx", "spell lines, trajectories and effect tracks", kVfxMovieVerbs);
