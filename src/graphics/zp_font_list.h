#pragma once
// The graphics service's fonts: the list read from "fonts.list" (sorted by
// id once it is read, searched by halving; handed out by id with a reference
// count), the four standard fonts, the current font and the budget that
// releases the textures of fonts nobody holds.

#include <cstdint>
#include <memory>
#include <vector>

class ZP_FONTX;

class FontList
{
public:
    FontList();
    ~FontList();
    FontList(const FontList&) = delete;
    FontList& operator=(const FontList&) = delete;

    // Empties the list and reads the list file; false when there is none.
    bool LoadFontsList();
    // Reads entries from a list text (listPath names it in messages).
    void ReadEntries(const char* text, const char* listPath);
    // The standard fonts of start-up (with the "stdfont" fallback for an
    // empty list); standard font 0 draws without its text cache.
    void CreateStandardFonts();
    // Gives back the standard fonts' references (shutdown).
    void ReleaseStandardFonts();
    // Every font's text cache and device objects (device loss, shutdown).
    void ReleaseDeviceObjects();
    void Clear();

    ZP_FONTX* CreateFont(const char* idOrPath);
    void ReleaseFont(ZP_FONTX* font);
    ZP_FONTX* SetStdFont(uint32_t number);
    bool SelectStdFont(uint32_t number);
    bool SetCurrentFont(ZP_FONTX* font);
    ZP_FONTX* GetCurrentFont();
    float GetCurrentFontHeight();

    uint32_t GetCount() const { return uint32_t(m_fonts.size()); }
    ZP_FONTX* GetFont(uint32_t index) const { return index < m_fonts.size() ? m_fonts[index].get() : nullptr; }
    ZP_FONTX* GetStdFont(uint32_t number) const { return number < 4 ? m_std[number] : nullptr; }
    // Adds a font made elsewhere at its sorted place; false for a duplicate.
    bool Insert(std::unique_ptr<ZP_FONTX> font);

private:
    void CheckBudget();
    // The font of that id (exact, ids are lower case), null when none.
    ZP_FONTX* FindByName(const char* name) const;

    std::vector<std::unique_ptr<ZP_FONTX>> m_fonts;
    ZP_FONTX* m_std[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_current = 0;
};
