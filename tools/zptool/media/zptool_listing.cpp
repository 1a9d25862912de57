/*
 * Converts binary data to text listings and back. Going out, ListChunkedFile cuts a file into
 * chunks and offers each body to a caller's function, which can use the ReadListed functions; a
 * refusal turns the body into hex lines. Coming back, ListingReader splits the text into words and
 * serves as a cursor that BuildChunkedFile and the caller's function advance together, while the
 * Put and Parse functions turn words into bytes. A change to one direction's format needs the
 * matching change in the other.
 */
#include "zptool_listing.h"

#include "zptool.h"

#include "base/binary_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Words split at single blanks; a quoted name is one word (its quotes kept).
bool SplitLine(const std::string& text, std::vector<std::string>& words)
{
    // The line: a "b c" 1 gives three words. A doubled blank gives an empty word between its
    // neighbours, while a single blank at the end adds none.
    size_t at = 0;
    while (at < text.size())
    {
        size_t end;
        if (text[at] == '"')
        {
            end = text.find('"', at + 1);
            if (end == std::string::npos)
                return false;
            ++end;
        }
        else
            end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
        if (at < text.size())
        {
            // Only a quoted word can stop at something other than a blank, so this refuses text
            // glued to a closing quote, as in "a"b.
            if (text[at] != ' ')
                return false;
            ++at;
        }
    }
    return true;
}

} // namespace

// Empty lines count towards the line number but are not stored, so each stored line has at least
// one word and readers may use words[0] without a test. If several lines fail to split, the number
// of the last one is kept.
ListingReader::ListingReader(const std::string& text)
{
    size_t at = 0;
    int number = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        ListingLine line;
        line.number = ++number;
        if (!SplitLine(text.substr(at, end - at), line.words))
            m_badLine = number;
        if (!line.words.empty())
            m_lines.push_back(line);
        at = end + 1;
    }
}

std::string FloatText(float f)
{
    // Without a precision argument, to_chars writes the shortest text that reads back to the same
    // float. It adds no terminator, hence the string built from result.ptr.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, f);
    return std::string(text, result.ptr);
}

// A name of length bytes (the last one its zero) as a quoted text with \xHH
// for anything not plain; "-" for length 0.
std::string NameText(const unsigned char* bytes, uint32_t length)
{
    if (length == 0)
        return "-";
    std::string out = "\"";
    for (uint32_t i = 0; i + 1 < length; ++i)
    {
        unsigned char c = bytes[i];
        // Quote and backslash are escaped too: SplitLine ends a name at the next quote, and
        // ParseName takes each backslash as the start of an escape. The bytes a"b are written as
        // a\x22b.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
        else
            out.push_back(char(c));
    }
    return out + "\"";
}

void HexLines(std::string& out, const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    // 70 bytes give lines of 32, 32 and 6 bytes; size 0 gives no line at all.
    for (size_t at = 0; at < size; at += kHexLineBytes)
    {
        out += "hex ";
        for (size_t i = at; i < size && i < at + kHexLineBytes; ++i)
        {
            out.push_back(digits[bytes[i] >> 4]);
            out.push_back(digits[bytes[i] & 15]);
        }
        out += "\n";
    }
}

bool ReadListedFloat(BinaryReader& reader, std::string& out)
{
    uint32_t bits = 0;
    if (!reader.ReadU32(bits))
        return false;
    float f;
    std::memcpy(&f, &bits, 4);
    if (std::isnan(f))
        return false; // a NaN's payload has no text form: the chunk goes raw
    out += " " + FloatText(f);
    return true;
}

// On failure the floats before the NaN have already been added to out, so the caller has to
// discard the text, as ListChunkedFile does.
bool ReadListedFloats(BinaryReader& reader, size_t count, std::string& out)
{
    for (size_t i = 0; i < count; ++i)
        if (!ReadListedFloat(reader, out))
            return false;
    return true;
}


// A name field that the listing can say: length 0, or ending in its zero.
bool ReadListedName(BinaryReader& reader, uint32_t length, std::string& out)
{
    // Unlike the float readers this replaces out instead of adding to it. A name without its final
    // zero is refused because NameText leaves the last byte out and ParseName always puts a zero
    // back.
    const unsigned char* bytes = reader.ReadSpan(length);
    if (!bytes || (length > 0 && bytes[length - 1] != 0))
        return false;
    out = NameText(bytes, length);
    return true;
}





void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)((v >> (8 * i)) & 0xFF));
}

bool PutFloat(std::vector<unsigned char>& out, const std::string& text)
{
    float f = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), f);
    // The number must use up the whole word, so "1.5x" fails although from_chars reads 1.5 from
    // it.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
    return true;
}

bool ParseU32(const std::string& text, uint32_t& out)
{
    return ToolParseDecimal(text, 0, 0xFFFFFFFFu, out);
}

// A listed name into its bytes, terminating zero included; "-" is none.
bool ParseName(const std::string& word, std::string& bytes, uint32_t& length)
{
    // Keeps an absent name apart from an empty one: - gives length 0, "" gives length 1 (just the
    // zero), and "ab" gives length 3.
    bytes.clear();
    if (word == "-")
    {
        length = 0;
        return true;
    }
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < word.size(); ++i)
    {
        if (word[i] != '\\')
        {
            bytes.push_back(word[i]);
            continue;
        }
        unsigned value = 0;
        // An escape takes four characters, and from_chars has to stop right after the second
        // digit. With only one digit it stops at the closing quote and the name is refused.
        if (i + 3 >= word.size() || word[i + 1] != 'x' ||
            std::from_chars(word.data() + i + 2, word.data() + i + 4, value, 16).ptr != word.data() + i + 4)
            return false;
        bytes.push_back(char(value));
        i += 3;
    }
    bytes.push_back('\0');
    length = uint32_t(bytes.size());
    return true;
}

// A line "<head> F F F ..." with count floats.
bool PutFloatWords(const std::vector<std::string>& words, size_t first, std::vector<unsigned char>& out)
{
    for (size_t i = first; i < words.size(); ++i)
        if (!PutFloat(out, words[i]))
            return false;
    return true;
}

bool PutFloatLine(const ListingLine* line, const char* head, size_t count, std::vector<unsigned char>& out)
{
    // A null line is accepted and gives false, so the result of Next() can be passed straight in
    // at the end of a listing.
    return line && line->words.size() == count + 1 && line->words[0] == head && PutFloatWords(line->words, 1, out);
}


bool BuildHex(ListingReader& listing, std::vector<unsigned char>& out)
{
    // Looks before it takes, so the first line that is not hex stays for the caller. No hex lines
    // at all is a valid empty body.
    while (const ListingLine* line = listing.Peek())
    {
        if (line->words[0] != "hex")
            break;
        listing.Next();
        if (line->words.size() != 2 || line->words[1].size() % 2 != 0)
            return false;
        const std::string& digits = line->words[1];
        for (size_t i = 0; i < digits.size(); i += 2)
        {
            unsigned value = 0;
            if (std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16).ptr != digits.data() + i + 2)
                return false;
            out.push_back((unsigned char)value);
        }
    }
    return true;
}

std::string ListChunkedFile(const std::vector<unsigned char>& bytes, const ListChunk& listChunk)
{
    std::string out;
    BinaryReader reader(bytes.data(), bytes.size());
    // A chunk header is two 32-bit values, so fewer than 8 remaining bytes cannot start a chunk
    // and go to the trailing part.
    while (reader.GetRemaining() >= 8)
    {
        size_t start = reader.GetPosition();
        uint32_t id = 0, size = 0;
        reader.ReadU32(id);
        reader.ReadU32(size);
        const unsigned char* body = reader.ReadSpan(size);
        if (!body)
        {
            // The stated size runs past the end of the file. Going back to the header keeps its 8
            // bytes in the trailing part: a size of 100 with 20 bytes left lists 28 trailing
            // bytes.
            reader = BinaryReader(bytes.data(), bytes.size());
            reader.Seek(start);
            break;
        }
        std::string listed = "chunk " + std::to_string(id) + "\n";
        BinaryReader chunk(body, size);
        // True from listChunk vouches for the entire body, since bytes it leaves unread are not
        // listed here. On false the partly written text is replaced by the raw form.
        if (!listChunk(id, chunk, listed))
        {
            listed = "raw " + std::to_string(id) + "\n";
            HexLines(listed, body, size);
        }
        out += listed;
    }
    if (reader.GetRemaining() > 0)
    {
        out += "trailing\n";
        HexLines(out, bytes.data() + reader.GetPosition(), reader.GetRemaining());
    }
    return out;
}

bool BuildChunkedFile(ListingReader& listing, const BuildChunk& buildChunk, std::vector<unsigned char>& out)
{
    while (const ListingLine* line = listing.Next())
    {
        const std::string& word = line->words[0];
        // Trailing bytes have no header, so nothing may follow them; a later line makes the
        // listing fail.
        if (word == "trailing" && line->words.size() == 1)
            return BuildHex(listing, out) && listing.AtEnd();
        uint32_t id = 0;
        if ((word != "chunk" && word != "raw") || line->words.size() != 2 || !ParseU32(line->words[1], id))
            return false;
        std::vector<unsigned char> body;
        bool built = word == "raw" ? BuildHex(listing, body) : buildChunk(id, listing, body);
        if (!built)
            return false;
        PutU32(out, id);
        // The size comes from the built body and is not stated in the listing, so edited chunks
        // get a matching header.
        PutU32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return true;
}

int ToolBuildListing(const std::string& outPath, const std::string& listingPath,
                     const std::function<bool(ListingReader& listing, std::vector<unsigned char>& out)>& build)
{
    std::vector<unsigned char> text;
    if (!ToolReadFile(listingPath, text))
        return 1;
    ListingReader listing(std::string(text.begin(), text.end()));
    // Split errors are reported before build runs. Later failures name the last line taken from
    // the reader, and the output file is written only after a successful build.
    if (listing.BadLine())
        return ToolFail("%s:%d: bad line", listingPath.c_str(), listing.BadLine());
    std::vector<unsigned char> out;
    if (!build(listing, out))
        return ToolFail("%s:%d: bad listing", listingPath.c_str(), listing.LineNumber());
    return ToolWriteFile(outPath, out) ? 0 : 1;
}
