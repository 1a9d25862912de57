/*
 * Fills the table of GL entry points and looks up extensions through it. LoadGlApi has to succeed
 * first, since HasGlExtension calls through the table and needs a current context.
 */
#include "platform/d3d9/gl/gl_api.h"

#include <cstring>

bool LoadGlApi(GlApi& api, GlProcLoader loader, std::string& missing)
{
    missing.clear();
    if (!loader)
    {
        missing = "(no loader)";
        return false;
    }
#define ZP_GL_LOAD(type, name)                                       \
    api.name = reinterpret_cast<type>(loader(#name));                \
    if (!api.name)                                                   \
        missing += missing.empty() ? #name : " " #name;
    ZP_GL_FUNCTIONS(ZP_GL_LOAD)
#undef ZP_GL_LOAD
    return missing.empty();
}

bool HasGlExtension(const GlApi& api, const char* name)
{
    // Starts at zero so that a failed query, which writes nothing, leaves the loop with nothing to
    // visit.
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}
