#pragma once
// The globalsettings block of scene files: the render settings and the
// mission header, read into the graphics service's GLOBALSETTINGS (or only
// reported) and written from it.

#include "graphics/zp_global_settings.h"
#include "kernel/math/zp_vector.h"

#include <cstdint>

class ZP_GEOMETRY;
class ZP_GRAPHICS;
class ZP_PARSER;

// The services one read or write works with; a missing one is logged.
class GlobalSettingsIO
{
public:
    // headerOnly: a read that only reports a header, which needs neither
    // service (none is logged missing).
    explicit GlobalSettingsIO(bool headerOnly = false);

    ZP_GEOMETRY* geometry;
    ZP_GRAPHICS* graphics;
};

// What one block holds besides the record.
struct GlobalSettingsBlock
{
    GLOBALSETTINGS settings;
    int32_t loadCounter = 0;
    bool counterSeen = false;
    bool hasCamera = false;
    Vector3 cameraEye;
    Vector3 cameraTarget;
};

// The lines of a block up to its closing brace (or the end of data) into out,
// starting from defaults; with inBlock false nothing is read.
void ParseGlobalSettings(ZP_PARSER& parser, bool inBlock, GlobalSettingsBlock& out);

// Reads the block from the token after "globalsettings". Without keep the
// record goes to the graphics service; with keep and a header record the
// mission events are raised and the record copied into the header. False
// without the services, unless only a header is reported.
bool ReadGlobalSettings(ZP_PARSER& parser, GlobalSettingsIO& io, bool keep, GLOBALSETTINGS* header);
// Appends the block's text form of the settings.
void SF_LVIO_GRS_Out(GLOBALSETTINGS& settings, char*& buffer, uint32_t& length);
// Appends the block of the graphics service's current settings.
bool WriteGlobalSettings(GlobalSettingsIO& io, char*& buffer, uint32_t& length);
