// Opens any input as an Ogg Vorbis file through the file callbacks and
// decodes what it can (at most 8 MB of PCM). An accepted stream has one or
// two channels, and every decoded piece fits the buffer it was asked for.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "sound/zp_sound_ogg.h"
#include "support/log_capture.h"

#include <vorbis/vorbisfile.h>

#include <vector>

namespace fuzz_ogg_open {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.ogg");
    folder.Write(data, size);
    OggVorbis_File decoder;
    int32_t channels = 0, rate = 0;
    if (!OggOpen("in.ogg", decoder, channels, rate))
        return 0;
    Check(channels == 1 || channels == 2);
    std::vector<char> block(4096);
    int bitstream = 0;
    size_t total = 0;
    for (int i = 0; i < 4096 && total < (8u << 20); ++i)
    {
        long got = ov_read(&decoder, block.data(), int(block.size()), 0, 2, 1, &bitstream);
        if (got == 0)
            break;
        if (got < 0)
            continue;
        Check(size_t(got) <= block.size());
        total += size_t(got);
    }
    ov_clear(&decoder);
    return 0;
}

} // namespace fuzz_ogg_open

ZP_FUZZ_TARGET(fuzz_ogg_open)
