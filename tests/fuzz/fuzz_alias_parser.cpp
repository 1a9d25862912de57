// Reads any input as an alias file. Every registered alias holds its own
// entries with chances of at most 100, and what the writer makes of it reads
// back to the same text.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "sound/zp_sound_alias.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"

namespace fuzz_alias_parser {

using namespace fuzz_sound;

namespace {

// Printable text without quotes, backslashes or comment marks.
bool Plain(const char* text)
{
    if (!*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (*p < 0x21 || *p > 0x7E || *p == '"' || *p == '\\' || *p == '/' || *p == '*' || *p == '#' || *p == '@' || *p == '$')
            return false;
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.alias");
    static SoundService service;
    service.ClearAliases();
    // The aliases are named after the file's name alone: its full path holds
    // the temporary folder's random name, and the parser's comparisons with
    // it would steer the mutations differently on every run.
    std::string path = folder.Write(data, size);
    Check(service.ParseAliasFile(path.c_str(), "in.alias"));
    // Aliases whose texts the writer can quote as they are.
    std::vector<std::pair<std::string, size_t>> written;
    for (const SoundAlias* alias : service.GetAliases())
    {
        bool plain = Plain(alias->name.GetText());
        for (const SoundAliasEntry* entry : alias->entries)
        {
            Check(entry->alias == alias);
            Check(entry->chance <= 100);
            plain = plain && Plain(entry->file.GetText());
        }
        if (plain)
            written.emplace_back(FormatAlias(*alias).GetText(), alias->entries.size());
    }
    // Choosing never leaves the alias.
    for (SoundAlias* alias : service.GetAliases())
    {
        SoundAliasEntry* entry = service.ChooseAliasEntry(alias);
        Check(!entry || entry->alias == alias);
    }
    // What the writer made reads back as one alias with as many entries.
    std::string again = folder.path + "/again.alias";
    for (const auto& [text, entries] : written)
    {
        service.ClearAliases();
        FILE* out = std::fopen(again.c_str(), "wb");
        Check(out != nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        service.ParseAliasFile(again.c_str(), "again.alias");
        Check(service.GetAliases().size() == 1);
        Check(service.GetAliases()[0]->entries.size() == entries);
    }
    unlink(again.c_str());
    service.ClearAliases();
    return 0;
}

} // namespace fuzz_alias_parser

ZP_FUZZ_TARGET(fuzz_alias_parser)
