# Writes OUT: a source holding the bytes of IN (and a final zero, which the
# size does not count) registered as the resource TYPE/NAME.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.
#include \"platform/win32/win_resources.h\"

namespace {
const unsigned char kBytes[] = {
${bytes}0};
struct Registrar
{
    Registrar() { RegisterModuleResource({\"${TYPE}\", \"${NAME}\", kBytes, ${size}u}); }
} s_registrar;
} // namespace
")
file(RENAME ${OUT}.tmp ${OUT})
