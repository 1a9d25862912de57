// Which font file a face name, weight and italic flag stand for: private font
// files first, then the installed fonts through fontconfig, then the packaged
// sans font.
#include "platform/gdi/gdi_font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <vector>

namespace gdi {

namespace {

// Serves both when the request names no family and when the named one is not found. Private and
// installed fonts are both searched for it.
constexpr const char* kFallbackFamily = "DejaVu Sans";

// Folds ASCII letters alone, so "DejaVu Sans" equals "dejavu sans" while the bytes of other UTF-8
// characters must match exactly. Folding keeps the length, which is why unequal sizes can be
// turned down first.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Holds one entry per usable face, so a collection file can give several. The list has no lock of
// its own; the calls from gdi_objects.cpp reach it with GdiLock held.
std::vector<FontFileChoice>& PrivateFaces()
{
    static std::vector<FontFileChoice> faces;
    return faces;
}

bool FromPrivate(const std::string& family, int weight, bool italic, FontFileChoice* choice)
{
    const FontFileChoice* best = nullptr;
    int bestScore = 0;
    for (const FontFileChoice& face : PrivateFaces())
    {
        if (!SameName(face.family, family))
            continue;
        // The lowest score wins, and a wrong slant costs 10000, more than the distance between two
        // weights on the 1 to 1000 scale. For an upright 700, an upright 400 face scores 300 and a
        // 700 italic 10000, so the upright one is taken. Equal scores keep the earlier entry.
        int score = std::abs(face.weight - weight) + (face.italic != italic ? 10000 : 0);
        if (!best || score < bestScore)
        {
            best = &face;
            bestScore = score;
        }
    }
    if (!best)
        return false;
    *choice = *best;
    return true;
}

bool FontconfigReady()
{
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

// Copies the string out, since the pattern owns it and may be destroyed next. An empty result also
// stands for "no value number id", which ends the family loop in FromFontconfig.
std::string StringOf(FcPattern* pattern, const char* object, int id)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, id, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char*>(value);
}

// The names a match may carry for the request to count as found: the name
// itself and the fonts configured as its metric-compatible equivalents.
std::vector<std::string> AcceptedFamilies(FcPattern* pattern, const std::string& family)
{
    // The request is put in by hand because FcPatternAddString adds it with a strong binding,
    // which the test in the loop does not accept.
    std::vector<std::string> names{family};
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
    {
        if (value.type == FcTypeString && binding == FcValueBindingSame)
            names.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    return names;
}

// anyFamily: take whatever fontconfig finds (the last resort).
bool FromFontconfig(const std::string& family, int weight, bool italic, bool anyFamily, FontFileChoice* choice)
{
    if (!FontconfigReady())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig counts weight on its own scale, where 400 becomes 80 and 700 becomes 200; the
    // match's weight is converted back below.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // Must follow FcConfigSubstitute, which adds the configured equivalents to the pattern, and
    // come before the pattern is destroyed.
    std::vector<std::string> accepted = AcceptedFamilies(pattern, family);

    FcResult result = FcResultNoMatch;
    // FcFontMatch gives the closest font it has even for an unknown family, and treats the outline
    // wish as a preference. That is why the outline flag and the family name are both checked
    // before the match counts.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    bool ok = false;
    FcBool outline = FcFalse;
    std::string file = StringOf(match, FC_FILE, 0);
    if (!file.empty() && FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline)
    {
        std::string found;
        for (int i = 0; found.empty(); ++i)
        {
            std::string name = StringOf(match, FC_FAMILY, i);
            if (name.empty())
                break;
            for (const std::string& want : accepted)
            {
                if (SameName(name, want))
                {
                    found = name;
                    break;
                }
            }
        }
        if (found.empty() && anyFamily)
            found = StringOf(match, FC_FAMILY, 0);
        if (!found.empty())
        {
            int index = 0;
            int fcWeight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            choice->path = file;
            choice->index = index;
            choice->family = found;
            choice->weight = FcWeightToOpenType(fcWeight);
            choice->italic = slant != FC_SLANT_ROMAN;
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}

} // namespace

bool ChooseFontFile(const std::string& family, int weight, bool italic, FontFileChoice* choice)
{
    // A weight of 0 means no preference in a Windows request; taken literally it would steer the
    // choice towards the thinnest face.
    if (weight <= 0)
        weight = FW_NORMAL;
    if (!family.empty() &&
        (FromPrivate(family, weight, italic, choice) || FromFontconfig(family, weight, italic, false, choice)))
        return true;
    return FromPrivate(kFallbackFamily, weight, italic, choice) ||
           FromFontconfig(kFallbackFamily, weight, italic, false, choice) ||
           FromFontconfig("sans-serif", weight, italic, true, choice);
}

int AddPrivateFontFile(const std::string& path)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return 0;
    std::vector<FontFileChoice> faces;
    // The real count is known once face 0 is open, so a collection of four runs indices 0 to 3. A
    // failure part way ends the loop but keeps the faces already read.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            break;
        count = face->num_faces;
        if (FT_IS_SCALABLE(face) && face->family_name)
        {
            FontFileChoice choice;
            choice.path = path;
            choice.index = int(index);
            choice.family = face->family_name;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            // FreeType marks a missing OS/2 table with version 0xFFFF; the style flag then decides
            // between 700 and 400.
            if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0)
                choice.weight = os2->usWeightClass;
            else
                choice.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
            choice.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            faces.push_back(choice);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (faces.empty())
        return 0;
    // Adding the same path again replaces its entries instead of doubling them. This comes after
    // the file has been read, so a failed load leaves the earlier entries alone.
    RemovePrivateFontFile(path);
    PrivateFaces().insert(PrivateFaces().end(), faces.begin(), faces.end());
    return int(faces.size());
}

bool RemovePrivateFontFile(const std::string& path)
{
    auto& faces = PrivateFaces();
    size_t before = faces.size();
    std::erase_if(faces, [&](const FontFileChoice& face) { return face.path == path; });
    return faces.size() != before;
}

} // namespace gdi

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call in a combined condition.
#define ZP_GDI_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZP_GDI_ADDRESS_SANITIZER)
// fontconfig 2.14 drops a few blocks while it parses its configuration files
// once per process; the leak check of sanitizer builds leaves that library out.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
