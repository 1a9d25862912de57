/*
 * Lets the back end call OpenGL through a table of function pointers filled at run time. A single
 * macro list drives both the table's members and the code that loads them, so an entry point added
 * to the list is declared, looked up and reported when missing without any other edit. The owner
 * creates a GlApi, passes it to LoadGlApi with a loader, and uses it only after that returns true;
 * HasGlExtension then tells whether an optional feature, such as the compressed formats named by
 * the constants here, may be used in the current context.
 */
#pragma once
// The OpenGL 3.3 core entry points the back end calls, in one table filled
// through the context's own loader (eglGetProcAddress or
// SDL_GL_GetProcAddress), so nothing links against a GL library directly.

#include <GL/glcorearb.h>

#include <string>

// Every entry point: X(type, name) with the PFN type and the GL name.
#define ZP_GL_FUNCTIONS(X)                                                           \
    X(PFNGLGETSTRINGPROC, glGetString)                                              \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                            \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                          \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                              \
    X(PFNGLGETERRORPROC, glGetError)                                                \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
    X(PFNGLGETINTERNALFORMATIVPROC, glGetInternalformativ)                          \
    X(PFNGLENABLEPROC, glEnable)                                                    \
    X(PFNGLDISABLEPROC, glDisable)                                                  \
    X(PFNGLFINISHPROC, glFinish)                                                    \
    X(PFNGLFLUSHPROC, glFlush)                                                      \
    X(PFNGLCLIPCONTROLPROC, glClipControl)                                          \
    X(PFNGLVIEWPORTPROC, glViewport)                                                \
    X(PFNGLDEPTHRANGEPROC, glDepthRange)                                            \
    X(PFNGLSCISSORPROC, glScissor)                                                  \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                            \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                            \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                                        \
    X(PFNGLCLEARPROC, glClear)                                                      \
    X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv)                                      \
    X(PFNGLCLEARBUFFERFIPROC, glClearBufferfi)                                      \
    X(PFNGLCOLORMASKIPROC, glColorMaski)                                            \
    X(PFNGLENABLEIPROC, glEnablei)                                                  \
    X(PFNGLDISABLEIPROC, glDisablei)                                                \
    X(PFNGLPOINTSIZEPROC, glPointSize)                                              \
    X(PFNGLCOLORMASKPROC, glColorMask)                                              \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                              \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                              \
    X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)                          \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)                          \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                              \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                              \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                      \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                            \
    X(PFNGLCULLFACEPROC, glCullFace)                                                \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                              \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                          \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                      \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                  \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                          \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                            \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                            \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                            \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                          \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                    \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                          \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                      \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                            \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                      \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)                        \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)                  \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                                            \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                                      \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                      \
    X(PFNGLGETTEXIMAGEPROC, glGetTexImage)                                          \
    X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage)                      \
    X(PFNGLISTEXTUREPROC, glIsTexture)                                              \
    X(PFNGLTEXPARAMETERIVPROC, glTexParameteriv)                                    \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                    \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                          \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                    \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                          \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                              \
    X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                              \
    X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                  \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                            \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                  \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                        \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                  \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                    \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                  \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                          \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                          \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                          \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)    \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                            \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                      \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                            \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                            \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                      \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                                    \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                          \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                  \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                            \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                  \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                  \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                          \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer)                        \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                    \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                            \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                        \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)                    \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                        \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                        \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                        \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                      \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                          \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                      \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                      \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                        \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                                        \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                            \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation)                        \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                          \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                        \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                              \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                            \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                            \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                              \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                              \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                            \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                            \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                            \
    X(PFNGLGENQUERIESPROC, glGenQueries)                                            \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                      \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                            \
    X(PFNGLENDQUERYPROC, glEndQuery)                                                \
    X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)                              \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                              \
    X(PFNGLGETSYNCIVPROC, glGetSynciv)                                              \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                              \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                    \
    X(PFNGLDELETESYNCPROC, glDeleteSync)                                            \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                        \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                          \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)

// Constants of extensions the core header leaves out.
constexpr GLenum kGlCompressedRgbaS3tcDxt1 = 0x83F1;
// Takes 16 bytes for each block of 4 by 4 texels: 8 of explicit alpha, 4 bits a texel, and 8 of
// colour. Sizes count whole blocks, so a 5 by 5 level needs 2 * 2 blocks, or 64 bytes, and a 256
// by 256 level needs 64 * 64 * 16 = 65536. glCompressedTexImage2D refuses a byte count that does
// not match. The matching Direct3D format is D3DFMT_DXT3.
constexpr GLenum kGlCompressedRgbaS3tcDxt3 = 0x83F2;
// Has the same block size as DXT3, 16 bytes, but its alpha half holds two end values and a 3-bit
// index for each texel: 2 bytes + 16 * 3 bits = 8 bytes. The two formats therefore need equal
// storage yet decode differently, and passing the wrong constant raises no GL error; it only shows
// as wrong alpha. The matching Direct3D format is D3DFMT_DXT5.
constexpr GLenum kGlCompressedRgbaS3tcDxt5 = 0x83F3;
// Names the texture or sampler parameter that caps the anisotropy of filtering. It is a float of
// at least 1.0, where 1.0 means ordinary isotropic filtering and a smaller value is a GL error. A
// context that lacks anisotropic filtering answers the name itself with GL_INVALID_ENUM, so
// support has to be established before it is set.
constexpr GLenum kGlTextureMaxAnisotropy = 0x84FE;
// The name to query, with glGetFloatv, for the highest anisotropy the context offers. It is a
// limit to read and not a parameter to set, unlike the constant above, from which its value
// differs by only one. With a limit of 8, asking a sampler for 16 gives no more than 8. The query
// too depends on the context supporting anisotropic filtering.
constexpr GLenum kGlMaxTextureMaxAnisotropy = 0x84FF;

// One pointer for each entry point, under the GL function's own name, so a call reads
// api.glClear(mask). The table owns nothing: copying it copies the pointers, and destroying it
// releases no GL object. LoadGlApi writes every member even when some cannot be found, leaving
// those null and returning false, so a table from a failed load may be partly filled. With a null
// loader it returns before touching any member. The calls themselves still need a context current
// on the calling thread.
struct GlApi
{
// Turns each list entry into a member declaration: X(PFNGLCLEARPROC, glClear) becomes
// PFNGLCLEARPROC glClear = nullptr. The semicolon belongs to this macro because the list puts no
// separator between its entries. Without the null initialiser a table that was never loaded would
// hold indeterminate pointers, and a test for a missing function would mean nothing.
#define ZP_GL_MEMBER(type, name) type name = nullptr;
    // The list expands here, so the macro must still be defined at this point and can be dropped
    // right after. Members follow the order of the list, and LoadGlApi walks the same list, so
    // missing names are reported in that order as well. Each name may appear only once, since a
    // second entry would declare the same member twice. Every entry is required: a function that
    // may be absent cannot simply join the list, because a null from the loader makes the whole
    // load fail.
    ZP_GL_FUNCTIONS(ZP_GL_MEMBER)
#undef ZP_GL_MEMBER
};

using GlProcLoader = void* (*)(const char* name);

// Fills every entry point through the loader. False, with the names of the
// missing ones in missing, when any cannot be had.
bool LoadGlApi(GlApi& api, GlProcLoader loader, std::string& missing);

// Whether the current context names the extension.
bool HasGlExtension(const GlApi& api, const char* name);
