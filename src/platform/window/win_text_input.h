#pragma once
// Committed text of the desktop's text input (typing and IME results, UTF-8)
// as WM_CHAR codes of the engine's text encoding: Unicode code points when
// the engine's texts are UTF-8, else Windows-1252 bytes (characters outside
// the code page are dropped).

#include <cstddef>
#include <cstdint>
#include <vector>

void SetTextInputUtf8(bool utf8Texts);
bool IsTextInputUtf8();

// Appends the codes of `length` bytes of UTF-8; malformed sequences, surrogates
// and characters the encoding lacks give no code.
void TextInputToChars(const char* text, size_t length, std::vector<uint32_t>& codes);

// The control character a desktop posts for a key-down with Ctrl held (Ctrl+A
// 0x01 .. Ctrl+Z 0x1A), 0 for other keys.
uint32_t ControlCharOfKey(uint32_t virtualKey);
