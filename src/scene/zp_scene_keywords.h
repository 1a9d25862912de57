#pragma once
// The scene keyword table: the engine's words (ids 51 to 528) and the six
// game words that SFSceneSetupParser adds, each with its token name.

#include <cstdint>

class ZP_PARSER;

struct SceneKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

const SceneKeyword* GetEngineSceneKeywords(uint32_t& count);
const SceneKeyword* GetGameSceneKeywords(uint32_t& count);

// The engine words, then SFSceneSetupParser.
void RegisterSceneKeywords(ZP_PARSER& parser);
void SFSceneSetupParser(ZP_PARSER& parser);
