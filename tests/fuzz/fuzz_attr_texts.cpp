// Attribute streams, random-state texts and text templates from any input.
// The first byte picks the reader. An attribute load must either succeed
// with the announced count of items or leave the list as it was; an accepted
// state text must print back as the same state.
#include "fuzz_registry.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_random.h"
#include "kernel/zp_text_params.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_attr_texts {

namespace {

class EchoParam : public TEXT_PARAM
{
public:
    void GetValue(CString& out, TextSlice name, int32_t flags) override
    {
        if (name.length % 3 == 0)
            out = CString();
        else
            out = IntToText(int32_t(name.length), flags);
    }
};

void FuzzAttributes(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    uint32_t count = data[0] % 8;
    ZP_ATTRIBUTES list;
    list.SetInt("kept", 1);
    AttributeMemoryStream stream(data + 1, uint32_t(size - 1));
    bool ok = list.Load(count, stream);
    if (list.GetCount() != (ok ? int32_t(count) + 1 : 1))
        std::abort();
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const char* name = list.GetNameAt(i);
        list.GetInt(name);
        list.GetFloat(name);
        list.GetString(name);
    }
}

void FuzzStateText(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    RANDOM_STATE state;
    if (!RANDOM::StateFromText(text.c_str(), state))
        return;
    RANDOM_STATE again;
    if (!RANDOM::StateFromText(RANDOM::StateToText(state).GetText(), again))
        std::abort();
    if (again.x != state.x || again.y != state.y || again.z != state.z || again.c != state.c ||
        again.draws != state.draws)
        std::abort();
}

void FuzzTemplate(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    EchoParam echo;
    CString out;
    ExpandTextTemplate(out, CString(text.c_str()), &echo);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    switch (data[0] % 3)
    {
    case 0:
        FuzzAttributes(data + 1, size - 1);
        break;
    case 1:
        FuzzStateText(data + 1, size - 1);
        break;
    default:
        FuzzTemplate(data + 1, size - 1);
        break;
    }
    return 0;
}

} // namespace fuzz_attr_texts

ZP_FUZZ_TARGET(fuzz_attr_texts)
