#pragma once
// Writing pre-tokenised binary streams: little-endian u32 token ids, an i32
// after NUMBER, an f32 after FLOAT_NUMBER, a u32 length, the bytes and a NUL
// after STRING and RAWDATA, and the id 0 at the end. ZP_PARSER reads them in
// binary mode.

#include "kernel/zp_array.h"

#include <cstdint>

class ZP_PARSER;

class BinaryTokenWriter
{
public:
    BinaryTokenWriter();

    // A token that carries no payload (keywords, operators, braces).
    void WriteToken(int32_t id);
    void WriteNumber(int32_t value);
    void WriteFloat(float value);
    void WriteString(const char* text, uint32_t length);
    void WriteString(const char* text);
    void WriteRawData(const void* bytes, uint32_t length);
    void WriteEnd();
    // Bytes outside the token records (the text marker in front of a stream).
    void WriteBytes(const void* bytes, uint32_t length);

    const unsigned char* GetData() const { return m_bytes.GetData(); }
    uint32_t GetSize() const { return m_bytes.GetCount(); }
    void Clear() { m_bytes.SetSize(0); }

private:
    void WriteU32(uint32_t value);

    CDynamicArray<unsigned char> m_bytes;
};

// Reads the parser's text to its end and writes every token: a minus before
// a number is folded into it (and dropped before anything else), numbers are
// read as GetInt and GetFloat read them, strings and raw data keep their
// bytes; the stream ends with the id 0. The parser must be in text mode; with
// line mode off, comments and line feeds are written as bare ids.
void ConvertTokensToBinary(ZP_PARSER& parser, BinaryTokenWriter& out);
