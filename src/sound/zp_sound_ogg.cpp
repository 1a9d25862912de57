/*
 * Plays Ogg Vorbis files through DirectSound buffers, either decoded whole at load (SoundOgg) or
 * piece by piece while playing (SoundOggStream). Both open the file with OggOpen, which gives
 * libvorbisfile callbacks over the I/O service, and share Play, Stop and volume handling in
 * OggBufferSound, where PlayBuffer is the part that differs. In a stream, DecodeBlock fills a ring
 * of blocks and Refill copies them into the half of the circular buffer that has just been heard.
 * Update drives both steps, so a playing stream needs regular updates. A successful Load must come
 * before Play, which fails without a buffer.
 */
#include "sound/zp_sound_ogg.h"

#include "files/zp_io_service.h"
#include "kernel/zp_globals.h"
#include "platform/dsound/dsound_control.h"
#include "sound/zp_sound_service.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

namespace {

// The most PCM one decoded Ogg sound holds: the largest DirectSound buffer.
constexpr size_t kMostDecodedBytes = DSBSIZE_MAX & ~size_t(3);

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// The entries stand in the order ov_callbacks declares: read, seek, close, tell. The lambda only
// adapts the offset's type.
const ov_callbacks kCallbacks = {
    &OggReadCallback,
    [](void* handle, ogg_int64_t offset, int origin) { return OggSeekCallback(handle, int64_t(offset), origin); },
    &OggCloseCallback,
    &OggTellCallback,
};

// The samples are 16-bit, matching what ReadPcm asks for. Stereo at 44100 Hz gives a block of 4
// bytes and 176400 bytes per second.
WAVEFORMATEX OggFormat(int32_t channels, int32_t rate)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = uint16_t(channels);
    format.nSamplesPerSec = uint32_t(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = uint16_t(2 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * uint32_t(rate);
    format.cbSize = 0;
    return format;
}

// The constants ask for little-endian, 2-byte, signed samples. The result is the number of bytes
// written, 0 at the end or negative on an error, and is often less than asked for, so callers read
// in a loop.
long ReadPcm(OggVorbis_File& decoder, uint8_t* into, uint32_t bytes, int* bitstream)
{
    return ov_read(&decoder, reinterpret_cast<char*>(into), int(bytes), 0, 2, 1, bitstream);
}

} // namespace

// The file callbacks

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* handle)
{
    if (!g_ioService || !buffer)
        return 0;
    // The product may wrap for huge arguments; dividing it back shows that, and nothing is read
    // then.
    size_t bytes = size * count;
    if (size != 0 && bytes / size != count)
        return 0;
    // One call reads at most 0x7FFFFFFF bytes. The result counts bytes, which equals fread's item
    // count when size is 1.
    DWORD done = 0;
    if (!g_ioService->ReadFile(AsHandle(handle), buffer, DWORD(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes), &done,
                               nullptr))
        return 0;
    return done;
}

int OggSeekCallback(void* handle, int64_t offset, int origin)
{
    DWORD method;
    switch (origin)
    {
    case 0:
        method = FILE_BEGIN;
        break;
    case 1:
        method = FILE_CURRENT;
        break;
    case 2:
        method = FILE_END;
        break;
    default:
        return -1;
    }
    if (!g_ioService)
        return -1;
    // Only the low 32 bits of the offset are used, and a negative offset keeps its value through
    // the casts: -10 stays -10. A failed move returns 0xFFFFFFFF, which becomes the -1 that
    // libvorbisfile tests for.
    DWORD position = g_ioService->SetFilePointer(AsHandle(handle), LONG(uint32_t(uint64_t(offset))), nullptr, method);
    return int(position);
}

// ov_clear calls this, so once a decoder is open it owns the file handle.
int OggCloseCallback(void* handle)
{
    if (g_ioService)
        g_ioService->CloseHandle(AsHandle(handle));
    return 0;
}

long OggTellCallback(void* handle)
{
    if (!g_ioService)
        return -1;
    // Moving by 0 from the current place returns the position without changing it.
    return long(int32_t(g_ioService->SetFilePointer(AsHandle(handle), 0, nullptr, FILE_CURRENT)));
}

// On success the decoder owns the file and the caller must end it with ov_clear. On failure the
// file is already closed, and channels and rate are left unchanged.
bool OggOpen(const char* path, OggVorbis_File& decoder, int32_t& channels, int32_t& rate)
{
    HANDLE file = g_ioService ? g_ioService->CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr)
                              : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE || !file)
    {
        SoundDebug("cant open file: %s", path);
        return false;
    }
    CString name = g_ioService->GetFileName(file);
    int result = ov_open_callbacks(file, &decoder, nullptr, 0, kCallbacks);
    const char* message = nullptr;
    switch (result)
    {
    case OV_EREAD:
        message = "OGG ERROR: A read from media returned an error, file: '%s'";
        break;
    case OV_ENOTVORBIS:
        message = "OGG ERROR: Bitstream is not Vorbis data, file: '%s'";
        break;
    case OV_EVERSION:
        message = "OGG ERROR: Vorbis version mismatch, file: '%s'";
        break;
    case OV_EBADHEADER:
        message = "OGG ERROR: Invalid Vorbis bitstream header, file: '%s'";
        break;
    case OV_EFAULT:
        message = "OGG ERROR: Internal logic fault; indicates a bug or heap/stack corruption, file: '%s'";
        break;
    default:
        break;
    }
    if (result < 0)
    {
        // A failed open leaves the file to its opener.
        g_ioService->CloseHandle(file);
        if (message)
            SoundDebug(message, name.GetText());
        return false;
    }
    vorbis_info* info = ov_info(&decoder, -1);
    // Only mono and stereo pass, at rates within the range DirectSound gives for buffer
    // frequencies.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 100 || info->rate > 200000)
    {
        SoundDebug("OGG ERROR: cant obtain info, file: '%s'", name.GetText());
        // The decoder is open by now, so ov_clear closes the file through the callback; a
        // CloseHandle here would close it twice.
        ov_clear(&decoder);
        return false;
    }
    channels = info->channels;
    rate = int32_t(info->rate);
    return true;
}

// OggBufferSound

bool OggBufferSound::Play(bool loop)
{
    if (!m_buffer)
        return false;
    // With the sound service disabled, Play reports success but starts nothing and leaves the loop
    // flag alone.
    if (!SoundServiceEnabled())
        return true;
    loopFlag = loop;
    HRESULT result = PlayBuffer(loop);
    // Each Play sets the service's music volume, so a caller that wants another volume must set it
    // afterwards.
    SetVolume(ServiceMusicVolume());
    if (DsFailed(result))
        return false;
    OnVolumeSet();
    stopped = false;
    return true;
}

// DirectSound keeps the play position on Stop, so a later Play goes on from there. This also
// clears released, which is why Unload of a stream sets that flag after stopping.
void OggBufferSound::Stop()
{
    if (m_buffer)
        m_buffer->Stop();
    stopped = true;
    released = false;
}

void OggBufferSound::SetVolume(float volume)
{
    SetSoundBufferVolume(m_buffer, volume);
    m_volume = volume;
    OnVolumeSet();
}

// The value is read back from the buffer, not taken from m_volume.
float OggBufferSound::GetVolume()
{
    return SoundBufferVolume(m_buffer);
}

// SoundOgg

SoundOgg::~SoundOgg()
{
    ReleaseBuffer();
}

void SoundOgg::ReleaseBuffer()
{
    if (m_buffer)
    {
        m_buffer->Stop();
        m_buffer->Release();
    }
    m_buffer = nullptr;
}

// The whole file is decoded into memory first, because the buffer's size must be known when it is
// created. If decoding fails, a buffer from an earlier load stays in place, though the name has
// already changed.
bool SoundOgg::Load(const char* path)
{
    SetName(path);
    auto decoder = std::make_unique<OggVorbis_File>();
    int32_t channels = 0, rate = 0;
    if (!OggOpen(path, *decoder, channels, rate))
        return false;
    std::vector<uint8_t> pcm;
    int bitstream = 0;
    size_t size = 0;
    for (;;)
    {
        // Decoding ends before the data could pass the largest buffer size, so a longer file is
        // cut off there.
        if (size + 4096 > kMostDecodedBytes)
            break;
        pcm.resize(size + 4096);
        long got = ReadPcm(*decoder, pcm.data() + size, 4096, &bitstream);
        // A decoding error ends the loop like the end of the file, and what was decoded until then
        // is used.
        if (got <= 0)
            break;
        size += size_t(got);
    }
    ov_clear(decoder.get());
    // Whole sample frames only.
    size -= size % (size_t(channels) * 2);
    if (size == 0 || !g_soundDevice)
        return false;
    WAVEFORMATEX format = OggFormat(channels, rate);
    DSBUFFERDESC description = SoundBufferDescription(DSBCAPS_CTRLVOLUME, uint32_t(size), format);
    // The old buffer must go first, since the new pointer is written over m_buffer.
    ReleaseBuffer();
    if (DsFailed(g_soundDevice->CreateSoundBuffer(&description, &m_buffer, nullptr)))
    {
        m_buffer = nullptr;
        return false;
    }
    void* audio = nullptr;
    DWORD bytes = 0;
    // A lock that starts at 0 and spans the whole buffer does not wrap, so no second part is
    // requested.
    HRESULT result = m_buffer->Lock(0, DWORD(size), &audio, &bytes, nullptr, nullptr, 0);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        ReleaseBuffer();
        return false;
    }
    std::memcpy(audio, pcm.data(), bytes < size ? bytes : size);
    m_buffer->Unlock(audio, bytes, nullptr, 0);
    m_dataSize = uint32_t(size);
    return true;
}

HRESULT SoundOgg::PlayBuffer(bool loop)
{
    if (loop)
        return m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    HRESULT result = m_buffer->Play(0, 0, DSBPLAY_LOCHARDWARE);
    if (DsFailed(result))
    {
        m_buffer->Stop();
        m_buffer->Play(0, 0, DSBPLAY_LOCSOFTWARE);
    }
    return result;
}

void SoundOgg::Update(float dt, bool* alive)
{
    // The fade step, so that music fades whichever way it was loaded.
    SoundResource::Update(dt, alive);
    // Alive while it holds its data: a one-shot sound that was released
    // (its buffer gone) is deleted at the next update.
    if (alive)
        *alive = m_buffer != nullptr;
}

// With the buffer gone, the next Update reports the sound as no longer alive.
void SoundOgg::Unload()
{
    ReleaseBuffer();
    released = true;
}

void SoundOgg::MarkOneShot()
{
    oneShot = true;
    released = false;
    loopFlag = false;
}

// SoundOggStream

SoundOggStream::SoundOggStream()
{
    // Update does no streaming work until a successful Play clears this.
    stopped = true;
}

SoundOggStream::~SoundOggStream()
{
    Unload();
}

// The flag keeps ov_clear from running twice on one decoder, since several paths can close it: the
// end of the data, a reopening, a reload or an unload.
void SoundOggStream::CloseDecoder()
{
    if (m_decoder && !m_decoderClosed)
        ov_clear(m_decoder.get());
    m_decoderClosed = true;
}

bool SoundOggStream::Load(const char* path)
{
    // The name may be the object's own: keep a copy over SetName.
    std::string own = path ? path : "";
    SetName(own.c_str());
    // m_decoded and m_consumed are running byte totals whose difference is the data waiting in the
    // ring, while the block numbers wrap around. They must be reset together.
    m_writeBlock = 0;
    m_readBlock = 0;
    m_blockFill = 0;
    m_decoded = 0;
    m_consumed = 0;
    m_endOfStream = false;
    // The value -1 means that no position is known yet, so the first Update only records one.
    m_lastPlayCursor = -1;
    CloseDecoder();
    if (!m_decoder)
        m_decoder = std::make_unique<OggVorbis_File>();
    int32_t channels = 0, rate = 0;
    if (!OggOpen(own.c_str(), *m_decoder, channels, rate))
        return false;
    m_decoderClosed = false;
    m_channels = channels;
    m_rate = rate;
    m_bytesSinceOpen = 0;
    if (!m_ring)
        m_ring.reset(new (std::nothrow) uint8_t[kRingSize]);
    // One call fills one block, so the ring is filled as far as the file reaches before playback
    // starts.
    if (m_ring)
        for (uint32_t i = 0; i < kBlockCount; ++i)
            DecodeBlock();
    if (m_buffer)
    {
        m_buffer->Stop();
        m_buffer->Release();
        m_buffer = nullptr;
    }
    if (!g_soundDevice)
        return false;
    WAVEFORMATEX format = OggFormat(channels, rate);
    DSBUFFERDESC description = SoundBufferDescription(DSBCAPS_CTRLVOLUME, kBufferSize, format);
    if (DsFailed(g_soundDevice->CreateSoundBuffer(&description, &m_buffer, nullptr)))
    {
        m_buffer = nullptr;
        return false;
    }
    // Both halves get sound now, because Update refills a half only after the cursor has left it.
    Refill(Region::Whole);
    return true;
}

void SoundOggStream::DecodeBlock()
{
    if (m_endOfStream || !m_ring || m_decoderClosed)
        return;
    // A block is decoded only when a whole one is free, so sound that is still waiting is not
    // overwritten.
    if (m_decoded - m_consumed > kRingSize - kBlockSize)
        return;
    if (m_writeBlock >= kBlockCount)
        m_writeBlock = 0;
    uint8_t* block = m_ring.get() + size_t(m_writeBlock) * kBlockSize;
    while (m_blockFill < kBlockSize)
    {
        long got = ReadPcm(*m_decoder, block + m_blockFill, kBlockSize - m_blockFill, &m_bitstream);
        // A loop reopens the file only if it gave data since it was last opened; otherwise an
        // empty file would be reopened forever. If reopening fails, the stream ends below as a
        // non-looping one does.
        if (got == 0 && loopFlag && m_bytesSinceOpen > 0 && Reopen())
            continue;
        if (got == 0)
        {
            m_endOfStream = true;
            CloseDecoder();
            ZeroFillRest();
            return;
        }
        if (got < 0)
        {
            SoundDebug("ogg corrupted: %s", GetName() ? GetName() : "");
            Stop();
            return;
        }
        m_blockFill += uint32_t(got);
        m_decoded += uint32_t(got);
        m_bytesSinceOpen += uint32_t(got);
    }
    // The number may now equal kBlockCount; the next call wraps it to 0 before using it.
    ++m_writeBlock;
    m_blockFill = 0;
}

bool SoundOggStream::Reopen()
{
    // A looping stream goes on from the start of the file without a gap:
    // the file is opened again and its data follows in the ring.
    CloseDecoder();
    std::string name = GetName() ? GetName() : "";
    int32_t channels = 0, rate = 0;
    if (!OggOpen(name.c_str(), *m_decoder, channels, rate))
        return false;
    m_decoderClosed = false;
    // The DirectSound buffer's format is fixed when it is created, so data with another channel
    // count or rate can't follow in it.
    if (channels != m_channels || rate != m_rate)
    {
        CloseDecoder();
        return false;
    }
    m_bytesSinceOpen = 0;
    return true;
}

void SoundOggStream::ZeroFillRest()
{
    uint8_t* ring = m_ring.get();
    // This is the first byte after the decoded data. Refill copies whole blocks, so if the last
    // one holds only 1000 decoded bytes, the rest of it must be silence or old sound would be
    // heard.
    size_t at = size_t(m_writeBlock) * kBlockSize + m_blockFill;
    size_t readStart = size_t(m_readBlock) * kBlockSize;
    if (m_writeBlock > m_readBlock)
        std::memset(ring + at, 0, kRingSize - at);
    else if (m_writeBlock < m_readBlock)
        std::memset(ring + at, 0, readStart - at);
    else
    {
        // The stream ended inside the block the read block also names: what
        // is left of the ring after it, round to that block, is silence.
        std::memset(ring + at, 0, kRingSize - at);
        std::memset(ring, 0, readStart);
    }
}

bool SoundOggStream::Refill(Region region)
{
    if (!m_buffer || !m_ring)
        return false;
    DWORD status = 0;
    HRESULT result = m_buffer->GetStatus(&status);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    // A lost buffer can't be locked until its memory is restored.
    if ((status & DSBSTATUS_BUFFERLOST) && DsFailed(m_buffer->Restore()))
        return false;
    uint32_t offset = region == Region::SecondHalf ? kHalfSize : 0;
    uint32_t bytes = region == Region::Whole ? kBufferSize : kHalfSize;
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    result = m_buffer->Lock(offset, bytes, &audio1, &bytes1, &audio2, &bytes2, 0);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    // The ring is read in whole blocks, so both region sizes must be multiples of kBlockSize.
    uint32_t blocks = bytes / kBlockSize;
    uint32_t readBlock = m_readBlock;
    uint32_t copied = 0;
    // Lock may return the region in two parts. The block number and byte count carry over from one
    // part to the next, and a null part is skipped.
    auto copy = [&](void* target, DWORD size) {
        auto* out = static_cast<uint8_t*>(target);
        for (DWORD done = 0; out && done + kBlockSize <= size; done += kBlockSize)
        {
            // Past the end of the stream the ring may still hold older data:
            // silence goes out instead.
            if (m_endOfStream && m_consumed + copied >= m_decoded)
                std::memset(out + done, 0, kBlockSize);
            else
                std::memcpy(out + done, m_ring.get() + size_t(readBlock) * kBlockSize, kBlockSize);
            readBlock = (readBlock + 1) % kBlockCount;
            copied += kBlockSize;
        }
    };
    copy(audio1, bytes1);
    copy(audio2, bytes2);
    m_buffer->Unlock(audio1, bytes1, audio2, bytes2);
    m_readBlock = (m_readBlock + blocks) % kBlockCount;
    m_consumed += bytes;
    return true;
}

// The argument is not needed: Play has already stored it in loopFlag, which DecodeBlock and Update
// read to decide what happens at the end of the file.
HRESULT SoundOggStream::PlayBuffer(bool)
{
    // The buffer is circular: it always loops.
    return m_buffer->Play(0, 0, DSBPLAY_LOOPING);
}

void SoundOggStream::Update(float dt, bool* alive)
{
    SoundResource::Update(dt, alive);
    // False stands for each early return below; only reaching the end of the method reports the
    // stream as alive.
    if (alive)
        *alive = false;
    if (stopped || !m_buffer)
        return;
    DWORD cursor = 0, write = 0;
    bool firstFree = false, secondFree = false;
    if (!DsFailed(m_buffer->GetCurrentPosition(&cursor, &write)))
    {
        // A half is free once the cursor has left it. If a half were 1000 bytes, going from 900 to
        // 1100 would free the first, and from 1900 to 100 the second. Updates must come more often
        // than one half takes to play, or a crossing goes unnoticed.
        if (m_lastPlayCursor != -1)
        {
            if (m_lastPlayCursor < int64_t(kHalfSize) && cursor >= kHalfSize)
                firstFree = true;
            else if (m_lastPlayCursor > int64_t(kHalfSize) && cursor <= kHalfSize)
                secondFree = true;
        }
        m_lastPlayCursor = cursor;
    }
    // Decoding comes before the refill so that fresh blocks can go out at once. The fixed count
    // limits the work of one update, and calls with a full ring return immediately.
    for (int32_t i = 0; i < kBlocksPerUpdate; ++i)
        DecodeBlock();
    // With halves of 1000 bytes and 2500 decoded, loading consumes 2000 and the first crossing
    // makes it 3000. At the second the excess is only 500, so silence is added up to 4000. At the
    // third it is 1500, at least a half, and playback ends.
    if (firstFree || secondFree)
    {
        // Everything decoded has been heard once the half that played last
        // held none of it.
        if (m_endOfStream && m_consumed >= m_decoded && m_consumed - m_decoded >= kHalfSize)
        {
            if (!loopFlag)
            {
                // Delivered: the circular buffer would otherwise go on
                // repeating its last second.
                m_buffer->Stop();
                stopped = true;
                return;
            }
            // A looping stream gets here when DecodeBlock could not continue it from the start of
            // the file; it is then loaded and started anew.
            std::string name = GetName() ? GetName() : "";
            if (!Load(name.c_str()) || !Play(true))
                return;
        }
        else
            Refill(firstFree ? Region::FirstHalf : Region::SecondHalf);
    }
    if (alive)
        *alive = true;
}

void SoundOggStream::Unload()
{
    Stop();
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_ring.reset();
    CloseDecoder();
    // This must follow Stop, which clears the flag. The decoder object itself is kept, and a later
    // Load can open it again and allocate a new ring.
    released = true;
}

void SoundOggStream::MarkOneShot()
{
    oneShot = true;
    released = false;
    // Without the loop flag DecodeBlock lets the stream end instead of reopening the file, and
    // Update then stops the buffer.
    loopFlag = false;
}
