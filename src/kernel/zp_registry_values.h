#pragma once
// The few values the kernel keeps under its registry key
// ("Software\Tarnwell\Morvain Quorlith"), stored in a small text file in the
// user folder, one value a line:
//
//     sz LobbyToReturn=1234
//     dword Count=16
//     binary Blob=0a0b0c
//
// Names match without regard to ASCII case, as registry value names do;
// '%', '=' and control characters are written as %XX. Every write rewrites
// the file through a temporary name, so a failed write leaves the old file.

#include <cstdint>

// Value types with the registry's numbers.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

constexpr const char* REGISTRY_KEY_NAME = "Software\\Tarnwell\\Morvain Quorlith";
// The file's name in the user folder.
constexpr const char* REGISTRY_FILE_NAME = "registry.txt";

class ZP_REGISTRY_VALUES
{
public:
    // realPath: where the file lives on this machine.
    explicit ZP_REGISTRY_VALUES(const char* realPath);
    ~ZP_REGISTRY_VALUES();
    ZP_REGISTRY_VALUES(const ZP_REGISTRY_VALUES&) = delete;
    ZP_REGISTRY_VALUES& operator=(const ZP_REGISTRY_VALUES&) = delete;

    // Writers: false when the file cannot be written (the old one stays).
    // Readers: false when there is no file, no such value, or the value does
    // not fit the buffer. A null name fails for the binary and string
    // operations; the DWORD operations take it as the unnamed value.
    bool WriteBinary(const char* name, const void* data, uint32_t size);
    bool ReadBinary(const char* name, void* buffer, uint32_t size) const;
    // Stored without its terminator; read back it needs room for one.
    bool WriteString(const char* name, const char* text);
    bool ReadString(const char* name, char* buffer, uint32_t size) const;
    bool WriteDword(const char* name, uint32_t value);
    bool ReadDword(const char* name, uint32_t& value) const;

    const char* GetPath() const;

private:
    struct Impl;
    bool Write(const char* name, uint32_t type, const void* data, uint32_t size);
    // The value's bytes, or false.
    bool Read(const char* name, uint32_t& type, void* buffer, uint32_t size, uint32_t& used) const;

    Impl* m_impl;
};
