#pragma once
// Helpers shared by the tokenizer and preprocessor tests.

#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <string>
#include <vector>

struct ScannedToken
{
    int32_t id;
    std::string text;
};

// Every token up to the end (id 0 not included), at most 1000.
inline std::vector<ScannedToken> ScanAll(ZP_PARSER& parser)
{
    std::vector<ScannedToken> tokens;
    for (int i = 0; i < 1000; ++i)
    {
        int32_t id = parser.GetToken();
        if (id == TOKEN_END)
            break;
        tokens.push_back({id, std::string(parser.GetTokenText(), parser.GetTokenLength())});
    }
    return tokens;
}

inline std::vector<int32_t> Ids(const std::vector<ScannedToken>& tokens)
{
    std::vector<int32_t> ids;
    for (const auto& t : tokens)
        ids.push_back(t.id);
    return ids;
}

inline std::vector<std::string> Texts(const std::vector<ScannedToken>& tokens)
{
    std::vector<std::string> texts;
    for (const auto& t : tokens)
        texts.push_back(t.text);
    return texts;
}
