#pragma once
// Named random streams: deterministic 15-bit values from a KISS generator
// (congruential, xorshift and multiply-with-carry), with a draw counter that
// network peers compare to detect divergence. Game logic only; never for
// anything secret. With tracing on, every step writes an information line
// with the stream's name so two machines' logs can be compared line by line.

#include "kernel/zp_string.h"

#include <cstdint>

struct RANDOM_STATE
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t c = 0;
    uint16_t draws = 0;
};

// "xxxxxxxx yyyyyyyy zzzzzzzz cccccccc dddd": lower-case hex, 40 characters.
constexpr uint32_t RANDOM_STATE_TEXT_LENGTH = 40;

class RANDOM
{
public:
    // A null name names the stream by its id. Seeds from the clock as Init.
    explicit RANDOM(const char* name = nullptr, bool trace = false);
    RANDOM(const RANDOM&) = delete;
    RANDOM& operator=(const RANDOM&) = delete;

    // Seeds from the tick count mixed with the id; returns the seed so that it
    // can be sent to the other machines.
    uint32_t Init();
    void Sync(uint32_t seed);
    // 0..32767.
    uint32_t Next();
    bool Check(uint16_t expectedDraws) const;
    // The destination takes the source's generator and trace flag, is named
    // "<source name> <own id>" and restarts its draw count.
    static void Copy(const RANDOM& source, RANDOM& destination);
    // A null name names the stream by its id.
    void SetID(const char* name);

    void GetState(RANDOM_STATE& out) const;
    // Puts a state back (a save game's); the id and name stay.
    void SetState(const RANDOM_STATE& state);
    static CString StateToText(const RANDOM_STATE& state);
    // Exactly five blank-separated fields of 8, 8, 8, 8 and 4 hex digits.
    // On false the state is unchanged.
    static bool StateFromText(const char* text, RANDOM_STATE& out);

    uint16_t GetId() const { return m_id; }
    uint16_t GetDraws() const { return m_draws; }
    const CString& GetName() const { return m_name; }
    bool IsTracing() const { return m_trace != 0; }
    void SetTrace(bool trace) { m_trace = trace ? 1 : 0; }

    // The process-wide id counter: the next stream takes the value after it.
    static uint16_t GetLastId();
    static void SetLastId(uint16_t id);

private:
    void Seed(uint32_t seed);
    CString DefaultName() const;

    uint32_t m_x = 0;
    uint32_t m_y = 0;
    uint32_t m_z = 0;
    uint32_t m_c = 0;
    uint16_t m_id = 0;
    uint16_t m_draws = 0;
    CString m_name;
    uint8_t m_trace = 0;
};
