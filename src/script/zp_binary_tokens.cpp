#include "script/zp_binary_tokens.h"

#include "base/binary_io.h"
#include "script/zp_parser.h"

#include <cstring>

BinaryTokenWriter::BinaryTokenWriter()
{
    m_bytes.Reserve(256);
}

void BinaryTokenWriter::WriteBytes(const void* bytes, uint32_t length)
{
    if (!length)
        return;
    uint32_t at = m_bytes.GetCount();
    m_bytes.SetSize(at + length);
    std::memcpy(m_bytes.GetData() + at, bytes, length);
}

void BinaryTokenWriter::WriteU32(uint32_t value)
{
    unsigned char le[4];
    BinaryWriter(le, sizeof le).WriteU32(value);
    WriteBytes(le, sizeof le);
}

void BinaryTokenWriter::WriteToken(int32_t id)
{
    WriteU32(uint32_t(id));
}

void BinaryTokenWriter::WriteNumber(int32_t value)
{
    WriteU32(NUMBER);
    WriteU32(uint32_t(value));
}

void BinaryTokenWriter::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(FLOAT_NUMBER);
    WriteU32(bits);
}

void BinaryTokenWriter::WriteString(const char* text, uint32_t length)
{
    WriteU32(STRING);
    WriteU32(length);
    WriteBytes(text, length);
    WriteBytes("", 1);
}

void BinaryTokenWriter::WriteString(const char* text)
{
    WriteString(text, text ? uint32_t(std::strlen(text)) : 0);
}

void BinaryTokenWriter::WriteRawData(const void* bytes, uint32_t length)
{
    WriteU32(RAWDATA);
    WriteU32(length);
    WriteBytes(bytes, length);
    WriteBytes("", 1);
}

void BinaryTokenWriter::WriteEnd()
{
    WriteU32(TOKEN_END);
}

void ConvertTokensToBinary(ZP_PARSER& parser, BinaryTokenWriter& out)
{
    bool negate = false;
    for (;;)
    {
        int32_t id = parser.GetToken();
        if (id == TOKEN_END)
            break;
        if (id == MINUS)
        {
            negate = true;
            continue;
        }
        switch (id)
        {
        case NUMBER:
        {
            parser.UngetToken();
            int32_t value = parser.GetInt();
            out.WriteNumber(negate ? int32_t(0u - uint32_t(value)) : value);
            break;
        }
        case FLOAT_NUMBER:
        {
            parser.UngetToken();
            float value = parser.GetFloat();
            out.WriteFloat(negate ? -value : value);
            break;
        }
        case STRING:
            out.WriteString(parser.GetTokenText(), parser.GetTokenLength());
            break;
        case RAWDATA:
            out.WriteRawData(parser.GetTokenText(), parser.GetTokenLength());
            break;
        default:
            out.WriteToken(id);
            break;
        }
        negate = false;
    }
    out.WriteEnd();
}
