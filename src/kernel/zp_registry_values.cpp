/*
 * Keeps named, typed values in a text file and holds no copy of them between calls. The typed
 * writers and readers check their arguments and go through Write and Read, which have Impl::Load
 * decode the whole file into a list. Write then changes or appends one value and has Impl::Save
 * encode the list and replace the file, while Read copies one value out. Encoding and decoding
 * mirror each other, so a change to the line format has to be made on both sides.
 */
#include "kernel/zp_registry_values.h"

#include "base/binary_io.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_string.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A store this large is not ours.
constexpr size_t kMaxFileBytes = 1u << 20;

// One decoded line. Name and bytes are held unescaped and may contain zero bytes, so their size
// counts, not a terminator.
struct Value
{
    std::string name;
    uint32_t type;
    std::string bytes;
};

// Encode and DecodeLine both search this table, so a new type needs an entry here as well as its
// payload form in Encode and DecodePayload.
const struct
{
    uint32_t type;
    const char* word;
} kTypeWords[] = {{REG_SZ, "sz"}, {REG_BINARY, "binary"}, {REG_DWORD, "dword"}};

// The lengths are compared first because a stored name can hold a zero byte (from %00), where a
// comparison of C strings would stop early.
bool EqualNoCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && TextEqualNoCase(a.c_str(), b);
}


void AppendHex(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// '%', '=' and control characters as %XX, so a line holds any name or text.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '=' || byte < 0x20 || byte == 0x7F)
        {
            out += '%';
            AppendHex(out, byte);
        }
        else
            out += c;
    }
    return out;
}

// Reverses Escape: "%3d" gives '='. An escape cut short by the end of the text, such as "%4", or
// one with a character that is no hex digit makes the whole text invalid; out then holds only the
// part decoded so far.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// Builds one line, such as "dword Count=16" from the bytes 10 00 00 00. A type without an entry in
// kTypeWords gives an empty string, so Save writes no line for it.
std::string Encode(const Value& value)
{
    std::string payload;
    switch (value.type)
    {
    case REG_SZ:
        payload = Escape(value.bytes);
        break;
    case REG_DWORD:
    {
        // A shorter value reads as if padded with zero bytes.
        unsigned char word[4] = {};
        std::memcpy(word, value.bytes.data(), value.bytes.size() < 4 ? value.bytes.size() : 4);
        payload = std::to_string(LoadU32LE(word));
        break;
    }
    default:
        for (char c : value.bytes)
            AppendHex(payload, static_cast<unsigned char>(c));
        break;
    }
    for (const auto& t : kTypeWords)
        if (t.type == value.type)
            return std::string(t.word) + " " + Escape(value.name) + "=" + payload + "\r\n";
    return std::string();
}

// Turns the text after '=' back into bytes. An empty payload is a valid text or binary value of no
// bytes, but not a valid number.
bool DecodePayload(uint32_t type, const std::string& payload, std::string& bytes)
{
    bytes.clear();
    if (type == REG_SZ)
        return Unescape(payload, bytes);
    if (type == REG_DWORD)
    {
        // Ten digits are enough for the largest value, 4294967295, and keep the 64-bit sum from
        // overflowing. A ten-digit number above it, such as 4294967296, is refused after the loop.
        if (payload.empty() || payload.size() > 10)
            return false;
        uint64_t number = 0;
        for (char c : payload)
        {
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + uint64_t(c - '0');
        }
        if (number > 0xFFFFFFFFu)
            return false;
        unsigned char word[4];
        StoreU32LE(word, uint32_t(number));
        bytes.append(reinterpret_cast<const char*>(word), 4);
        return true;
    }
    // Two digits make one byte: "0a0b0c" gives three bytes, and an odd count cannot be valid.
    if (payload.size() % 2)
        return false;
    for (size_t i = 0; i < payload.size(); i += 2)
    {
        int high = HexDigitValue(payload[i]), low = HexDigitValue(payload[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high * 16 + low);
    }
    return true;
}

// One "type name=payload" line; false for anything else.
bool DecodeLine(const std::string& line, Value& value)
{
    // In "sz LobbyToReturn=1234" the blank is at 2 and the '=' at 16, so the name is the 13
    // characters from 3 on. Later blanks belong to the name or payload, and an '=' inside a name
    // is written as %3d, so the first raw one is the separator.
    size_t blank = line.find(' ');
    size_t equal = line.find('=');
    if (blank == std::string::npos || equal == std::string::npos || equal < blank)
        return false;
    std::string word = line.substr(0, blank);
    // Zero stands for an unknown word; no type in the table has that number.
    value.type = 0;
    for (const auto& t : kTypeWords)
        if (word == t.word)
            value.type = t.type;
    if (!value.type)
        return false;
    return Unescape(line.substr(blank + 1, equal - blank - 1), value.name) &&
           DecodePayload(value.type, line.substr(equal + 1), value.bytes);
}

// Missing is kept apart from Failed so that Write can start a new store when there is no file yet.
enum class LoadResult
{
    Loaded,
    Missing,
    Failed,
};

LoadResult ReadFileText(const std::string& path, std::string& text)
{
    if (ReadWholeFile(path.c_str(), text, kMaxFileBytes))
        return LoadResult::Loaded;
    // Taken straight after the failed read, before another call can replace the error code.
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return LoadResult::Missing;
    if (error == ERROR_FILE_TOO_LARGE || error == ERROR_ACCESS_DENIED)
        LogError("Registry values: '%s' is no store", path.c_str());
    return LoadResult::Failed;
}

} // namespace

struct ZP_REGISTRY_VALUES::Impl
{
    std::string path;

    // The values in file order. Broken lines are reported and left out.
    LoadResult Load(std::vector<Value>& values) const
    {
        values.clear();
        // A null path given to the constructor arrives here as an empty one; reads and writes then
        // fail.
        if (path.empty())
            return LoadResult::Failed;
        std::string text;
        LoadResult result = ReadFileText(path, text);
        if (result != LoadResult::Loaded)
            return result;
        size_t start = 0;
        int lineNumber = 0;
        while (start < text.size())
        {
            // The last line may lack its newline: end becomes the text's size, and start then lies
            // past it and ends the loop.
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            // Escape writes a carriage return as %0d, so one found here belongs to the line end
            // and not to the value.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == ';')
                continue;
            Value value;
            if (DecodeLine(line, value))
                values.push_back(value);
            else
                LogWarning("Registry values: broken line %d in '%s'", lineNumber, path.c_str());
        }
        return LoadResult::Loaded;
    }

    // Writes the header comment and the given values and nothing else, so blank lines, other
    // comments and lines that Load left out do not outlast a save. Load skips the header by its
    // leading ';'.
    bool Save(const std::vector<Value>& values) const
    {
        std::string text = std::string("; ") + REGISTRY_KEY_NAME + "\r\n";
        for (const Value& value : values)
            text += Encode(value);
        std::string reason;
        if (ReplaceFileContents(path.c_str(), text, &reason))
            return true;
        LogError("Registry values: %s", reason.c_str());
        return false;
    }
};

ZP_REGISTRY_VALUES::ZP_REGISTRY_VALUES(const char* realPath) : m_impl(new Impl)
{
    m_impl->path = realPath ? realPath : "";
}

ZP_REGISTRY_VALUES::~ZP_REGISTRY_VALUES()
{
    delete m_impl;
}

const char* ZP_REGISTRY_VALUES::GetPath() const
{
    return m_impl->path.c_str();
}

// Name and data must not be null; the public writers see to that. The first value with a matching
// name is changed in place and keeps its position and the spelling of its name; a new one goes to
// the end.
bool ZP_REGISTRY_VALUES::Write(const char* name, uint32_t type, const void* data, uint32_t size)
{
    std::vector<Value> values;
    // A store that exists but cannot be read is not overwritten.
    if (m_impl->Load(values) == LoadResult::Failed)
        return false;
    std::string bytes(static_cast<const char*>(data), size);
    for (Value& value : values)
    {
        if (EqualNoCase(value.name, name))
        {
            value.type = type;
            value.bytes = bytes;
            return m_impl->Save(values);
        }
    }
    values.push_back({name, type, bytes});
    return m_impl->Save(values);
}

// Takes the first match, the same one Write changes. A value larger than the buffer fails without
// a partial copy, and type and used are set only on success.
bool ZP_REGISTRY_VALUES::Read(const char* name, uint32_t& type, void* buffer, uint32_t size, uint32_t& used) const
{
    std::vector<Value> values;
    if (m_impl->Load(values) != LoadResult::Loaded)
        return false;
    for (const Value& value : values)
    {
        if (!EqualNoCase(value.name, name))
            continue;
        if (value.bytes.size() > size)
            return false;
        std::memcpy(buffer, value.bytes.data(), value.bytes.size());
        type = value.type;
        used = uint32_t(value.bytes.size());
        return true;
    }
    return false;
}

bool ZP_REGISTRY_VALUES::WriteBinary(const char* name, const void* data, uint32_t size)
{
    if (!name || (!data && size))
        return false;
    // Write builds a std::string from the pointer, so null data of size 0 is replaced by an empty
    // literal.
    return Write(name, REG_BINARY, data ? data : "", size);
}

bool ZP_REGISTRY_VALUES::ReadBinary(const char* name, void* buffer, uint32_t size) const
{
    if (!name || (!buffer && size))
        return false;
    uint32_t type = 0, used = 0;
    return Read(name, type, buffer, size, used);
}

bool ZP_REGISTRY_VALUES::WriteString(const char* name, const char* text)
{
    if (!name || !text)
        return false;
    return Write(name, REG_SZ, text, uint32_t(std::strlen(text)));
}

bool ZP_REGISTRY_VALUES::ReadString(const char* name, char* buffer, uint32_t size) const
{
    // Size 0 has to be refused before the size - 1 below, which would wrap around. Reading "1234"
    // takes a buffer of 5: Read may fill 4 bytes and the terminator goes to index 4.
    if (!name || !buffer || size == 0)
        return false;
    uint32_t type = 0, used = 0;
    // The text was stored without its terminator: keep room for one.
    if (!Read(name, type, buffer, size - 1, used))
        return false;
    buffer[used] = 0;
    return true;
}

bool ZP_REGISTRY_VALUES::WriteDword(const char* name, uint32_t value)
{
    // Little-endian whatever the machine's own order, because Encode reads the bytes back that
    // way.
    unsigned char bytes[4];
    StoreU32LE(bytes, value);
    return Write(name ? name : "", REG_DWORD, bytes, 4);
}

bool ZP_REGISTRY_VALUES::ReadDword(const char* name, uint32_t& value) const
{
    unsigned char bytes[4] = {};
    uint32_t type = 0, used = 0;
    // A stored value of fewer than four bytes passes Read but fails the length test, and value
    // then stays as it was. The stored type is not compared.
    if (!Read(name ? name : "", type, bytes, 4, used) || used != 4)
        return false;
    value = LoadU32LE(bytes);
    return true;
}
