#pragma once
// The saved game text's readers that the world-map and arena statements
// share: the next token past line ends and commas, and numbers with their
// sign (whole numbers clamped to the 32-bit range).

#include <cstdint>

class ZP_PARSER;

int32_t NextSaveToken(ZP_PARSER& parser);
bool ReadSaveNumber(ZP_PARSER& parser, double& out);
bool ReadSaveInt(ZP_PARSER& parser, int32_t& out);
