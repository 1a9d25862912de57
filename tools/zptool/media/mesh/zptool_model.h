#pragma once
// The listing of the model chunks (17 model object, 18 group, 19 frame set),
// shared by zptool model and zptool mesh, which writes chunk 17 the same way.

#include "zptool_listing.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kModelObjectChunk = 17;
constexpr uint32_t kModelGroupChunk = 18;
constexpr uint32_t kFrameSetChunk = 19;

// Appends the listing of a chunk body of one of the three ids; false when
// the body cannot be said that way (it is then listed as raw bytes).
bool ListModelChunk(uint32_t id, BinaryReader& body, std::string& out);
// Builds the body of one of the three ids from its lines.
bool BuildModelChunk(uint32_t id, ListingReader& listing, std::vector<unsigned char>& body);
