// Reads any input as a voice profile and as a name list, as the game core
// does, and draws from every event. "main.ini" and "main.txt" are the whole
// input; see fuzz_input_files.h.
#include "base/crt_rand.h"
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_unit_voice_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    {
        FuzzInputFiles files("main.ini", data, size);
        gmMRVUnitVoiceDatabase db;
        ZP_PARSER parser(true);
        gmMRVUnitVoiceDatabase::RegisterKeywords(parser);
        parser.SetLineMode(true);
        db.ReadVoiceProfile("main.ini", parser);
        if (db.GetCount() != 1)
            std::abort();
        crt_srand(1);
        const MRVVOICEPROFILE* p = db.GetProfile(0);
        for (const MRVVOICEEVENT* e : p->events)
        {
            if (e->id < -1 || e->id >= MRV_VOICE_EVENT_COUNT)
                std::abort();
            CString file;
            e->PickSound(file);
        }
        CString file;
        for (int32_t event = -1; event <= MRV_VOICE_EVENT_COUNT; ++event)
            db.Play(0, event, file);
        db.FindProfile(p->id.GetText());
    }
    {
        FuzzInputFiles files("main.txt", data, size);
        CDynamicArray<CString> names;
        ReadNameList("main.lst", names);
    }
    return 0;
}

} // namespace fuzz_unit_voice_reader

ZP_FUZZ_TARGET(fuzz_unit_voice_reader)
