#pragma once
// Text templates: texts for the player hold placeholders $(name) that a
// parameter provider fills in. A sign before the dollar sign, or right after
// it ("+$(name)" or "$+(name)"), shapes a number: "+" shows its sign, "-"
// negates it and shows the sign, "*" takes its absolute value. Providers
// answer by name: single values, a list of
// values, or any class that knows its own names.

#include "kernel/zp_string.h"

#include <cstdint>

// Flags of the providers and number formatters.
constexpr int32_t TEXT_FLAG_SIGN = 1;
constexpr int32_t TEXT_FLAG_NEGATE = 2;
// Ignored together with TEXT_FLAG_NEGATE.
constexpr int32_t TEXT_FLAG_ABS = 4;

class TEXT_PARAM
{
public:
    // The value of the name into out; null leaves the placeholder as written.
    virtual void GetValue(CString& out, TextSlice name, int32_t flags) = 0;
    virtual ~TEXT_PARAM() = default;
};

class TEXT_PARAM_STRING : public TEXT_PARAM
{
public:
    TEXT_PARAM_STRING(const char* name, const CString& value) : m_name(name), m_value(value) {}
    // The value (null stays null) for its name, else an empty text.
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    CString m_name;
    CString m_value;
};

class TEXT_PARAM_INT : public TEXT_PARAM
{
public:
    TEXT_PARAM_INT(const char* name, int32_t value) : m_name(name), m_value(value) {}
    // IntToText of the value for its name, else an empty text.
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    CString m_name;
    int32_t m_value;
};

// An item of a TEXT_PARAMS list: answers with its own value once the list
// has matched its name.
class TEXT_PARAMS_ITEM : public TEXT_PARAM
{
public:
    // The name is copied.
    explicit TEXT_PARAMS_ITEM(const char* name);
    ~TEXT_PARAMS_ITEM() override;
    TEXT_PARAMS_ITEM(const TEXT_PARAMS_ITEM&) = delete;
    TEXT_PARAMS_ITEM& operator=(const TEXT_PARAMS_ITEM&) = delete;

    const char* GetName() const { return m_name; }

private:
    friend class TEXT_PARAMS;
    TEXT_PARAMS_ITEM* m_next = nullptr;
    char* m_name;
};

class TEXT_PARAMS_INT_ITEM : public TEXT_PARAMS_ITEM
{
public:
    TEXT_PARAMS_INT_ITEM(const char* name, int32_t value) : TEXT_PARAMS_ITEM(name), m_value(value) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    int32_t m_value;
};

class TEXT_PARAMS_FLOAT_ITEM : public TEXT_PARAMS_ITEM
{
public:
    TEXT_PARAMS_FLOAT_ITEM(const char* name, float value) : TEXT_PARAMS_ITEM(name), m_value(value) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    float m_value;
};

class TEXT_PARAMS_STRING_ITEM : public TEXT_PARAMS_ITEM
{
public:
    TEXT_PARAMS_STRING_ITEM(const char* name, const CString& value) : TEXT_PARAMS_ITEM(name), m_value(value) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    CString m_value;
};

// A singly linked list of named values that owns its items. Items pushed
// later sit in front, so they win over earlier ones of the same name.
class TEXT_PARAMS : public TEXT_PARAM
{
public:
    TEXT_PARAMS() = default;
    ~TEXT_PARAMS() override { Clear(); }
    TEXT_PARAMS(const TEXT_PARAMS&) = delete;
    TEXT_PARAMS& operator=(const TEXT_PARAMS&) = delete;

    // The first item of that name answers; none gives an empty text.
    void GetValue(CString& out, TextSlice name, int32_t flags) override;
    // Takes over the item (null does nothing).
    void Push(TEXT_PARAMS_ITEM* item);
    void AddInt(const char* name, int32_t value) { Push(new TEXT_PARAMS_INT_ITEM(name, value)); }
    void AddFloat(const char* name, float value) { Push(new TEXT_PARAMS_FLOAT_ITEM(name, value)); }
    void AddString(const char* name, const CString& value) { Push(new TEXT_PARAMS_STRING_ITEM(name, value)); }
    void Clear();
    const TEXT_PARAMS_ITEM* GetHead() const { return m_head; }

private:
    TEXT_PARAMS_ITEM* m_head = nullptr;
};

// Fills the template's placeholders from the provider (null answers nothing).
void ExpandTextTemplate(CString& out, const CString& textTemplate, TEXT_PARAM* provider);

// "%d", or "%+d" with TEXT_FLAG_SIGN; negation and absolute value wrap at
// the lowest integer as two's complement does.
CString IntToText(int32_t value, int32_t flags);
CString IntToString(int32_t value, int32_t flags);
// Two decimals, then trailing zeros of the fraction and a bare point removed.
CString FloatToText(float value, int32_t flags);

struct HundredthsParts
{
    int32_t whole;
    int32_t numerator;
    int32_t denominator;
};
// A value in hundredths as a whole part and a reduced fraction, both carrying
// the value's sign.
HundredthsParts SplitHundredths(int32_t hundredths);
// A mixed number with the fonts' fraction codes (1: end of the small style,
// 2: the bar, 3: start of the numerator, 5: end of the denominator).
void FormatMixedFraction(CString& out, int32_t whole, int32_t numerator, int32_t denominator, bool showSign);
CString FractionToText(int32_t hundredths, int32_t flags);

// The localised wording of a count (key prefix + the count's form, default
// prefix "strPoints") with $(count) filled in.
void CountText(CString& out, int32_t count, const char* keyPrefix);
