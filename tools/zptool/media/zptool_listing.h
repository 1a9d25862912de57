#pragma once
// Text listings of binary data files, shared by the zptool commands that
// write such files from a listing and list them back (anim, mesh): a line per
// item, words split at single blanks, quoted names with \xHH escapes, floats
// in their shortest exact form and hex lines for bytes without a form of
// their own, so that a file and its listing convert both ways byte for byte.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BinaryReader;

constexpr size_t kHexLineBytes = 32;

// ---- writing a listing

std::string FloatText(float f);
// A name of length bytes (the last one its zero) as a quoted text with \xHH
// for anything not plain; "-" for length 0.
std::string NameText(const unsigned char* bytes, uint32_t length);
// "hex 0011..." lines of at most kHexLineBytes bytes each.
void HexLines(std::string& out, const unsigned char* bytes, size_t size);
// A float as " F"; false for a NaN, whose payload has no text form.
bool ReadListedFloat(BinaryReader& reader, std::string& out);
// count floats, each as " F"; false at the first NaN.
bool ReadListedFloats(BinaryReader& reader, size_t count, std::string& out);
// A name field that the listing can say: length 0, or ending in its zero.
bool ReadListedName(BinaryReader& reader, uint32_t length, std::string& out);

// A file of chunks (id, size, body) as a listing: a "chunk ID" line followed by
// what listChunk appends for a chunk it can list; any other chunk as "raw ID"
// and hex lines; bytes after the last whole chunk as "trailing" and hex lines.
using ListChunk = std::function<bool(uint32_t id, BinaryReader& body, std::string& out)>;
std::string ListChunkedFile(const std::vector<unsigned char>& bytes, const ListChunk& listChunk);

// ---- reading a listing

struct ListingLine
{
    int number = 0;
    std::vector<std::string> words;
};

class ListingReader
{
public:
    explicit ListingReader(const std::string& text);

    int BadLine() const { return m_badLine; }
    bool AtEnd() const { return m_next >= m_lines.size(); }
    const ListingLine* Peek() const { return AtEnd() ? nullptr : &m_lines[m_next]; }
    const ListingLine* Next() { return AtEnd() ? nullptr : &m_lines[m_next++]; }
    int LineNumber() const { return m_next > 0 ? m_lines[m_next - 1].number : 1; }

private:
    std::vector<ListingLine> m_lines;
    size_t m_next = 0;
    int m_badLine = 0;
};

void PutU32(std::vector<unsigned char>& out, uint32_t v);
bool PutFloat(std::vector<unsigned char>& out, const std::string& text);
bool ParseU32(const std::string& text, uint32_t& out);
// A listed name into its bytes, terminating zero included; "-" is none.
bool ParseName(const std::string& word, std::string& bytes, uint32_t& length);
// The words from first on, each a float.
bool PutFloatWords(const std::vector<std::string>& words, size_t first, std::vector<unsigned char>& out);
// A line "<head> F F F ..." with count floats.
bool PutFloatLine(const ListingLine* line, const char* head, size_t count, std::vector<unsigned char>& out);
// The "hex" lines that come next, as bytes.
bool BuildHex(ListingReader& listing, std::vector<unsigned char>& out);

// The listing of a file of chunks back into its bytes: buildChunk builds the
// body of each "chunk ID" and is false for an id it does not know; "raw" and
// "trailing" are read as hex lines.
using BuildChunk = std::function<bool(uint32_t id, ListingReader& listing, std::vector<unsigned char>& body)>;
bool BuildChunkedFile(ListingReader& listing, const BuildChunk& buildChunk, std::vector<unsigned char>& out);
// zptool's "build OUT LISTING": reads the listing file, builds it and writes
// OUT; 0, or 1 after a message that names the bad line.
int ToolBuildListing(const std::string& outPath, const std::string& listingPath,
                     const std::function<bool(ListingReader& listing, std::vector<unsigned char>& out)>& build);
