// Built only into zptool-media: marks the program that holds every command.
#include "zptool.h"

namespace {
const ZpToolMediaMark s_media;
}
