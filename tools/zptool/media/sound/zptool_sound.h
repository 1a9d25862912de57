#pragma once
// The sound subcommands that live in zptool_sound_alias.cpp, dispatched by
// zptool_sound.cpp.

#include "zptool.h"

int RunSoundOggInfo(const ZpToolArgs& args);
int RunSoundAlias(const ZpToolArgs& args);
int RunSoundAmbience(const ZpToolArgs& args);
// "I:W,I:W,..." into pairs; false for a malformed list.
struct AmbienceWeight;
bool ParseAmbienceWeights(const std::string& text, std::vector<AmbienceWeight>& out);
