#pragma once
// The string value of script variables and of the machine's stack: a string
// reference on a text of its own whose buffer is kept and doubles
// again when it must. A script that builds a text by appending would
// otherwise copy it into a fresh heap block at every step, and blocks of
// more than a chunk are mapped and unmapped one by one.
//
// Being a ZP_SCRIPT_STRING_REF, it is read like every other string value
// (GetScriptText, ToString); as a ZP_SCRIPT_STRING it takes only string
// values and orders by length.

#include "script/zp_values.h"

#include <cstdint>

struct ScriptTextStorage
{
    CString text;
    uint32_t length = 0;
};

class ScriptTextValue : private ScriptTextStorage, public ZP_SCRIPT_STRING_REF
{
public:
    ScriptTextValue() : ScriptTextStorage(), ZP_SCRIPT_STRING_REF(&text) { directForm = SCRIPT_DIRECT_TEXT; }

    bool Assign(ZP_SCRIPT_VALUE& other) override;
    bool Add(const ZP_SCRIPT_VALUE& other) override;
    bool Compare(const ZP_SCRIPT_VALUE& other, int32_t op) const override;
    void SetFromText(const char* source) override;

    uint32_t GetLength() const { return length; }
    // Appends in place; the source may lie in this value's own text. A
    // buffer shared with another holder is copied first, so the holder keeps
    // its text.
    void Append(const char* source, uint32_t count);

private:
    void SetText(const char* source, uint32_t count);
    // The buffer when it is not shared and holds `needed` characters.
    char* WritableBuffer(uint32_t needed);
};

// The length of a string value's text without measuring a kept one again;
// 0 for other kinds.
uint32_t ScriptTextLength(const ZP_SCRIPT_VALUE& value);
