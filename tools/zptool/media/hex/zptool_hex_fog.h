#pragma once
// hex run lines of the map's drawing and its fog of war on a device.

#include "zptool.h"

#include <string>
#include <vector>

struct HexRunState;
class UnitsData;
class ZP_SCENE;

// "--backend gl|null" taken out of the arguments (null when not given);
// false on a bad or missing name.
bool TakeHexBackend(const ZpToolArgs& args, ZpToolArgs& rest, std::string& backend);

// One script line on the state's map: 1 done, 0 failed with a message, -1
// not a line of these. device, frames (drawn when a device is there), view,
// shot (a relative name from the state's base), fogtextures, highlight,
// fogtex, fogmask, fogshot, lose, hide, show, cursor.
int RunHexFogLine(HexRunState& state, const std::vector<std::string>& words, int line, const std::string& backend,
                  UnitsData& session);

// gfx shot's fog of war on the scene's hex map: "--stamp CELL,R[,CELL,R...]"
// opens circles at once, "--highlight CELL,R,ALPHA[,...]" lights what is seen
// now. Either may be null. False with a message on bad text or without a map.
bool FeedShotFog(ZP_SCENE& scene, const std::string* stamps, const std::string* highlights);
