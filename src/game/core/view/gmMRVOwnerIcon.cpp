// The owner icon of a map object.

#include "game/core/view/gmMRVOwnerIcon.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <cctype>
#include <string>

CString GetOwnerIconName(const char* ownerName)
{
    // An empty name would occur in every candidate: it names no owner.
    if (!ownerName || !*ownerName || !g_translate)
        return CString();
    std::string name(ownerName);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "legions")
        name = "demons";
    static const char* const kCandidates[] = {"own_empire", "own_elves",   "own_demons",
                                              "own_neutral", "own_dwarves", "own_undead"};
    for (const char* candidate : kCandidates)
    {
        const std::string id(candidate);
        const bool inName = id.size() <= name.size() && name.find(id) != std::string::npos;
        if (inName || id.find(name) != std::string::npos)
            return CString(g_translate->GetText(candidate, ""));
    }
    return CString();
}
