#pragma once
// gmMRVShipDatabase: the ship profiles ("ship" files of
// "resources\profiles\ships\"), one record per file in load order. A unit
// that crosses water on the world map is shown as the ship its description
// names or, without one, a ship of its race chosen by its text id.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVUNIT;
class ZP_PARSER;

struct MRVSHIP
{
    CString id;
    CString scene;
    CString race;
    CString morph_fx;
    float offset = 0.0f;
    bool waterbeast = false;
};

class gmMRVShipDatabase
{
public:
    // Lists and reads every ship file of the folder (the game's own by
    // default).
    void Load(const char* folder = nullptr);
    // Registers the ship keywords (ids 50..55).
    static void RegisterKeywords(ZP_PARSER& parser);
    // Reads the parser's current text as one profile appended to the array.
    void ReadStatements(ZP_PARSER& parser);

    // The first ship of that id (any case; null equals empty), or -1.
    int32_t IndexOf(const char* id) const;
    // The ship a unit uses, or -1 with a warning.
    int32_t GetShipIndexForUnit(const MRVUNIT* unit) const;
    // A group named after the ship with its scene loaded, shown and never
    // written into scene files; the null id for an index outside the array.
    // After a failed load the id no longer names an object.
    ZPUID LoadShipScene(int32_t index) const;

    uint32_t GetCount() const { return m_ships.GetCount(); }
    const MRVSHIP& GetShip(uint32_t i) const { return m_ships[i]; }
    void Clear() { m_ships.RemoveAll(); }

private:
    CDynamicArray<MRVSHIP> m_ships;
};

// Reads one ship file into the database; false when it cannot be loaded.
bool ReadShipProfile(ZP_PARSER& parser, gmMRVShipDatabase& database, const char* fileName);
