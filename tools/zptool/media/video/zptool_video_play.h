#pragma once
// zptool video place|play (zptool_video_play.cpp).

#include "zptool.h"

// args[0] is "place" or "play"; the usage line is the "video" command's.
int RunVideoPlay(const ZpToolArgs& args);
