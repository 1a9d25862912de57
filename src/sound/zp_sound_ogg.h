#pragma once
// Ogg Vorbis sounds: SoundOgg decodes the whole file into one DirectSound
// buffer at load; SoundOggStream decodes while it plays, through a 4 MB ring
// of decoded blocks and a 1 MB circular DirectSound buffer refilled half by
// half. Both read the file through the file service with the callbacks below.

#include "sound/zp_sound_resource.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct OggVorbis_File;

// The file callbacks handed to the decoder; the data source is a file handle
// of the file service (g_ioService).
size_t OggReadCallback(void* buffer, size_t size, size_t count, void* handle);
int OggSeekCallback(void* handle, int64_t offset, int origin);
int OggCloseCallback(void* handle);
long OggTellCallback(void* handle);

// Opens path through the file service and the decoder: the load messages on
// failure (the file is closed then). On success the decoder owns the handle
// and channels and rate are filled.
bool OggOpen(const char* path, OggVorbis_File& decoder, int32_t& channels, int32_t& rate);

// What both Ogg classes share: one DirectSound buffer, started at the music
// volume.
class OggBufferSound : public SoundResource
{
public:
    bool Play(bool loop) override;
    void Stop() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    IDirectSoundBuffer* GetBuffer() override { return m_buffer; }
    int32_t GetType() override { return SOUND_TYPE_OGG; }

protected:
    // The buffer's own Play call for Play.
    virtual HRESULT PlayBuffer(bool loop) = 0;

    IDirectSoundBuffer* m_buffer = nullptr;
    float m_volume = 1.0f;
};

class SoundOgg : public OggBufferSound
{
public:
    SoundOgg() = default;
    ~SoundOgg() override;

    bool Load(const char* path) override;
    void Update(float dt, bool* alive) override;
    void Unload() override;
    void MarkOneShot() override;

    uint32_t GetDataSize() const { return m_dataSize; }

protected:
    HRESULT PlayBuffer(bool loop) override;

private:
    void ReleaseBuffer();

    uint32_t m_dataSize = 0;
};

class SoundOggStream : public OggBufferSound
{
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kBlockCount = 1024;
    static constexpr uint32_t kRingSize = kBlockSize * kBlockCount;
    static constexpr uint32_t kBufferSize = 1048576;
    static constexpr uint32_t kHalfSize = kBufferSize / 2;
    static constexpr int32_t kBlocksPerUpdate = 640;

    SoundOggStream();
    ~SoundOggStream() override;

    bool Load(const char* path) override;
    void Update(float dt, bool* alive) override;
    void Unload() override;
    void MarkOneShot() override;

    // One 4096-byte block of the ring decoded.
    void DecodeBlock();
    enum class Region
    {
        Whole,
        FirstHalf,
        SecondHalf
    };
    // Copies the region's bytes from the ring at the read block.
    bool Refill(Region region);

    uint32_t GetDecodedBytes() const { return m_decoded; }
    uint32_t GetConsumedBytes() const { return m_consumed; }
    uint32_t GetWriteBlock() const { return m_writeBlock; }
    uint32_t GetReadBlock() const { return m_readBlock; }
    bool IsEndOfStream() const { return m_endOfStream; }
    bool IsDecoderClosed() const { return m_decoderClosed; }
    const uint8_t* GetRing() const { return m_ring.get(); }

protected:
    HRESULT PlayBuffer(bool loop) override;

private:
    void CloseDecoder();
    void ZeroFillRest();
    bool Reopen();

    std::unique_ptr<OggVorbis_File> m_decoder;
    bool m_decoderClosed = true;
    std::unique_ptr<uint8_t[]> m_ring;
    uint32_t m_writeBlock = 0;
    uint32_t m_readBlock = 0;
    uint32_t m_blockFill = 0;
    uint32_t m_decoded = 0;
    uint32_t m_consumed = 0;
    int m_bitstream = 0;
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    uint32_t m_bytesSinceOpen = 0;
    bool m_endOfStream = false;
    int64_t m_lastPlayCursor = -1;
};
