// Reads the input as a dialog script through the dialog screen's reader. A
// text always reads; every answer then has a text id, a node reached by a
// name finds the first node of that name, and a second reading gives the
// same script.
#include "fuzz_registry.h"
#include "game/screens/gmMRVDialog.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_dialog_script {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameScript(const DialogScript& a, const DialogScript& b)
{
    if (a.nodes.size() != b.nodes.size() || !(a.nameId == b.nameId))
        return false;
    for (size_t i = 0; i < a.nodes.size(); ++i)
    {
        const DialogNode& x = *a.nodes[i];
        const DialogNode& y = *b.nodes[i];
        if (!(x.name == y.name) || !(x.textId == y.textId) || x.answers.size() != y.answers.size() ||
            std::memcmp(&x.nextDelay, &y.nextDelay, sizeof x.nextDelay) != 0)
            return false;
        for (size_t k = 0; k < x.answers.size(); ++k)
            if (!(x.answers[k].textId == y.answers[k].textId) || !(x.answers[k].link == y.answers[k].link))
                return false;
    }
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DialogScript first;
    ParseDialogScriptText(text.c_str(), int32_t(text.size()), "fuzz.dlg", "resources\\dialogs\\fuzz.dlg", first);
    for (const auto& node : first.nodes)
    {
        for (const DialogAnswer& answer : node->answers)
            Check(!answer.textId.IsEmpty());
        const int32_t found = FindDialogNode(first, node->name.GetText());
        Check(found >= 0 && first.nodes[size_t(found)]->name == node->name);
    }
    DialogScript second;
    ParseDialogScriptText(text.c_str(), int32_t(text.size()), "fuzz.dlg", "resources\\dialogs\\fuzz.dlg", second);
    Check(SameScript(first, second));
    return 0;
}

} // namespace fuzz_dialog_script

ZP_FUZZ_TARGET(fuzz_dialog_script)
