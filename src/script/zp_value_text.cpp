/*
 * Builds the text by recursion: strings and numbers give their own text, while arrays and records
 * join the texts of their parts with commas.
 */
#include "script/zp_value_text.h"

#include "script/zp_values.h"

std::string ScriptValueText(const ZP_SCRIPT_VALUE& value)
{
    if (value.Kind() == SVT_STRING)
        return GetScriptText(value);
    if (value.Kind() == SVT_INT || value.Kind() == SVT_FLOAT)
        return value.ToString().GetText();
    // A pointer or handle matches neither branch below and comes out as "{}", just like an empty
    // array.
    std::string text = "{";
    if (value.Kind() == SVT_ARRAY)
    {
        const auto& array = static_cast<const ZP_SCRIPT_ARRAY&>(value);
        for (uint32_t i = 0; i < array.GetCount(); ++i)
            text += (i ? ", " : "") + ScriptValueText(*array.GetElement(i));
    }
    else if (value.Kind() == SVT_COMPLEX)
    {
        const auto& record = static_cast<const ZP_SCRIPT_RECORD&>(value);
        for (uint32_t i = 0; i < record.GetMemberCount(); ++i)
            text += (i ? ", " : "") + ScriptValueText(*record.GetMember(i));
    }
    return text + "}";
}
