// The recording back end: no audio; play cursors move with the stepped clock
// at each buffer's own rate, looping buffers wrap and the others end.
#include "platform/dsound/dsound_internal.h"

#include <algorithm>

namespace {

class RecordingBackend final : public DsBackend
{
public:
    const char* Name() const override { return "recording"; }
    void Start(DsVoice&) override {}
    void Halt(DsVoice&) override {}
    void Apply(DsVoice&, const DsListenerState&) override {}
    void ApplyListener(const DsListenerState&) override {}
    uint32_t Cursor(DsVoice& voice) override { return voice.cursor; }
    void Pump(std::vector<DsVoice*>&) override {}
    bool NeedsClock() const override { return true; }

    void Advance(std::vector<DsVoice*>& voices, uint32_t frames, int16_t* mix) override
    {
        // The mix holds two samples per frame, so silence for 5 frames clears 10 values; a null
        // mix still moves the cursors.
        if (mix)
            std::fill(mix, mix + 2 * size_t(frames), int16_t(0));
        for (DsVoice* voice : voices)
        {
            if (!voice->playing)
                continue;
            // Whole frames move the cursor and the fraction waits in frameRest. At half the mix
            // rate 5 frames give 2.5, so 2 are played and 0.5 is kept; the next 5 give 3.0, so
            // nothing drifts.
            double exact = double(frames) * voice->format.nSamplesPerSec / DS_MIX_RATE + voice->frameRest;
            auto own = uint64_t(exact);
            voice->frameRest = exact - double(own);
            uint64_t size = voice->Size();
            uint64_t reached = voice->cursor + own * voice->format.nBlockAlign;
            // Tested first because the looping branch divides by size. A loop of 1000 bytes that
            // reaches 1100 goes on at 100.
            if (size == 0)
                voice->playing = false;
            else if (voice->looping)
                voice->cursor = uint32_t(reached % size);
            else if (reached >= size)
            {
                // An ended buffer is rewound, fraction included, so a later start begins exactly
                // at its first frame.
                voice->playing = false;
                voice->cursor = 0;
                voice->frameRest = 0;
            }
            else
                voice->cursor = uint32_t(reached);
        }
    }
};

} // namespace

std::unique_ptr<DsBackend> DsMakeRecordingBackend()
{
    return std::make_unique<RecordingBackend>();
}
