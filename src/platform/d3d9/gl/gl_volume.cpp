// Volume textures of the gl back end: the GL side of the front's memory
// volume textures.
#include "platform/d3d9/gl/gl_resources.h"

GlVolumeTexture::~GlVolumeTexture()
{
    // Deleting needs the context current; if that fails, the delete is skipped.
    if (m_name && m_core->MakeCurrent())
        m_core->Gl().glDeleteTextures(1, &m_name);
}

HRESULT GlVolumeTexture::Init()
{
    const TextureState& state = State();
    m_gl = FindGlFormat(state.Format());
    // GL keeps no compressed 3D textures of these formats.
    if (!m_gl || !m_gl->texture || m_gl->compressed)
        return D3DERR_INVALIDCALL;
    // Textures of the other pools succeed here without a GL texture; SetLOD and Upload check
    // m_name before they touch GL.
    if (state.Pool() != D3DPOOL_DEFAULT && state.Pool() != D3DPOOL_MANAGED)
        return D3D_OK;
    if (!GlBeginTexture(m_core, GL_TEXTURE_3D, m_name))
        return D3DERR_INVALIDCALL;
    const GlApi& api = m_core->Gl();
    for (UINT i = 0; i < state.Levels(); ++i)
    {
        const D3DVOLUME_DESC& desc = Level(i)->Desc();
        // The null data only allocates the level; its texels come later through Upload.
        api.glTexImage3D(GL_TEXTURE_3D, GLint(i), GLint(m_gl->internalFormat), GLsizei(desc.Width),
                         GLsizei(desc.Height), GLsizei(desc.Depth), 0, m_gl->uploadFormat, m_gl->uploadType, nullptr);
    }
    return GlFinishTexture(api, GL_TEXTURE_3D, state.Levels(), m_gl->swizzle);
}

DWORD GlVolumeTexture::SetLOD(DWORD lod)
{
    const DWORD old = MemoryVolumeTexture::SetLOD(lod);
    if (m_name && State().Pool() == D3DPOOL_MANAGED && m_core->MakeCurrent())
    {
        const GlApi& gl = m_core->Gl();
        gl.glActiveTexture(kGlWorkUnit);
        gl.glBindTexture(GL_TEXTURE_3D, m_name);
        // Read back after the base class call above, so GL gets the level the base class holds,
        // not the raw argument.
        gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, GLint(GetLOD()));
        gl.glBindTexture(GL_TEXTURE_3D, 0);
    }
    return old;
}

void GlVolumeTexture::Upload(UINT level, const D3DBOX& box)
{
    MemoryVolume* volume = Level(level);
    if (!m_name || !volume || !m_core->MakeCurrent())
        return;
    MemoryImage& image = volume->Image();
    // The source pointer is already at the box's first texel, so no GL skip parameters are set.
    const uint8_t* first = image.At(box.Left, box.Top, box.Front);
    if (!first)
        return;
    const GlApi& gl = m_core->Gl();
    gl.glActiveTexture(kGlWorkUnit);
    gl.glBindTexture(GL_TEXTURE_3D, m_name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts row length in texels, not bytes: a pitch of 256 with 4-byte texels gives 64. With
    // the image height, it lets GL step over the texels outside a box smaller than the level.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.Pitch() / image.BlockBytes()));
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, GLint(image.Rows()));
    gl.glTexSubImage3D(GL_TEXTURE_3D, GLint(level), GLint(box.Left), GLint(box.Top), GLint(box.Front),
                       GLsizei(box.Right - box.Left), GLsizei(box.Bottom - box.Top), GLsizei(box.Back - box.Front),
                       m_gl->uploadFormat, m_gl->uploadType, first);
    // Back to GL's defaults, or later uploads would stride by this volume's sizes; the alignment
    // stays at 1.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
}
