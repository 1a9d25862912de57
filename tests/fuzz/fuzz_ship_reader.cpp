// Reads any input as a ship file, as the ship database does: a loaded file
// adds exactly one ship, whose id is then found at or before it.
// "main.ship" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVShipDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_ship_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.ship", data, size);
    gmMRVShipDatabase db;
    ZP_PARSER parser(true);
    gmMRVShipDatabase::RegisterKeywords(parser);
    parser.SetLineMode(true);
    // Twice, so that the second file meets the first one's id.
    for (uint32_t round = 1; round <= 2; ++round)
    {
        if (!ReadShipProfile(parser, db, "main.ship"))
            return 0;
        if (db.GetCount() != round)
            std::abort();
    }
    const MRVSHIP& first = db.GetShip(0);
    if (db.IndexOf(first.id.GetText()) != 0 || db.IndexOf(db.GetShip(1).id.GetText()) > 1)
        std::abort();
    db.IndexOf(first.race.GetText());
    return 0;
}

} // namespace fuzz_ship_reader

ZP_FUZZ_TARGET(fuzz_ship_reader)
