#pragma once
// The checks of a reader's keyword table against the keywords its parser was
// given: no token read by two rows, every row's word registered with the
// row's token (not shadowed by an earlier word), a row without a word reading
// a token that is registered, and every registered keyword of the reader's
// own ids described by a row.

#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <functional>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

inline std::vector<std::string> KeywordTableFaults(const std::vector<KeywordWord>& rows, const ZP_PARSER& parser,
                                                   const std::function<bool(int32_t)>& ownToken)
{
    std::vector<std::string> faults;
    std::set<int32_t> read;
    for (const KeywordWord& row : rows)
    {
        const std::string name = row.word ? row.word : std::to_string(row.token);
        if (row.Reads() && !read.insert(row.token).second)
            faults.push_back("token " + std::to_string(row.token) + " is read by two rows (" + name + ")");
        if (row.word)
        {
            const int32_t at = parser.FindKeyword(row.word);
            if (at < 0)
                faults.push_back("'" + name + "' is not registered");
            else if (parser.GetKeyword(uint32_t(at)).id != row.token)
                faults.push_back("'" + name + "' reads as token " + std::to_string(parser.GetKeyword(uint32_t(at)).id) +
                                 ", its row says " + std::to_string(row.token));
        }
        else
        {
            bool registered = false;
            for (uint32_t i = 0; i < parser.GetKeywordCount() && !registered; ++i)
                registered = parser.GetKeyword(i).id == row.token;
            if (!registered)
                faults.push_back("token " + name + " has no registered word");
        }
    }
    for (uint32_t i = 0; i < parser.GetKeywordCount(); ++i)
    {
        const ZP_KEYWORD& keyword = parser.GetKeyword(i);
        if (!ownToken(keyword.id))
            continue;
        bool described = false;
        for (const KeywordWord& row : rows)
            described = described ||
                        (row.token == keyword.id && (!row.word || strcasecmp(row.word, keyword.word) == 0));
        if (!described)
            faults.push_back(std::string("registered '") + keyword.word + "' has no row");
    }
    return faults;
}
