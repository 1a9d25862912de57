// Programs and queries of the gl back end.
#include "platform/d3d9/gl/gl_resources.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/d3d9/gl/gl_translate.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Programs

GlShader::~GlShader()
{
    // A shader whose Create never ran has no core, and without a current context no GL name can be
    // deleted, so both cases leave early.
    if (!m_core || !m_core->MakeCurrent())
        return;
    // The core may have no program store, hence the test. The id is handed over before the shader
    // objects behind it are deleted.
    if (m_core->programs)
        m_core->programs->Forget(m_id);
    // A slot is still 0 when its variant was never asked for or did not compile.
    for (GLuint object : m_objects)
        if (object)
            m_core->Gl().glDeleteShader(object);
}

namespace {

const char* StageName(ProgramStage stage)
{
    return stage == ProgramStage::Vertex ? "vertex" : "pixel";
}

// The driver a compiled text holds for: its vendor, renderer and version.
std::string DriverIdentity(const GlApi& gl)
{
    std::string identity;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION})
    {
        // glGetString may return null, which counts as an empty field. The newline after each
        // field keeps different splits of the same characters apart.
        const GLubyte* text = gl.glGetString(name);
        identity += text ? reinterpret_cast<const char*>(text) : "";
        identity += '\n';
    }
    return identity;
}

} // namespace

GLuint GlShader::Compile(bool flat, bool fogInput, bool toGeometry, std::string& log)
{
    GLenum stage = m_record.stage == ProgramStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    return CompileGlShader(m_core->Gl(), stage, ComposeProgramSource(m_record, flat, fogInput, toGeometry), log);
}

HRESULT GlShader::Create(const GlCorePtr& core, ProgramRecord record, const DWORD* function, size_t bytes,
                         unsigned id)
{
    m_core = core;
    m_id = id;
    m_record = std::move(record);
    const char* kind = StageName(m_record.stage);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(function);
    // The program is copied, so the caller's memory is not needed after Create. The length is in
    // bytes, not in DWORDs.
    m_bytes.assign(first, first + bytes);
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    // A text this driver compiled before compiles when first drawn.
    const GlApi& gl = m_core->Gl();
    const std::string identity = DriverIdentity(gl);
    // With all three flags false this is the same text that Object() composes for slot 0, so a
    // known text stands for that variant alone.
    const std::string source = ComposeProgramSource(m_record, false, false, false);
    if (GlProgramTextKnown(identity, source))
    {
        // Success here leaves slot 0 empty. Object() fills it on first use, and a refusal then
        // shows as a 0 from there instead of an error from Create.
        m_compileWhenDrawn = true;
        return D3D_OK;
    }
    std::string log;
    const GLenum stage = m_record.stage == ProgramStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    m_objects[0] = CompileGlShader(gl, stage, source, log);
    if (!m_objects[0])
    {
        // Only the first line of the log is told. Without a newline, find gives npos and substr
        // keeps the whole log.
        GlNotice("gl: %s program refused: %s", kind, log.substr(0, log.find('\n')).c_str());
        return D3DERR_INVALIDCALL;
    }
    // Reached only after a successful compile, so a refused text is never remembered.
    GlRememberProgramText(identity, source);
    return D3D_OK;
}

GLuint GlShader::Object(bool flat, bool fogInput, bool toGeometry)
{
    // The second pair of objects is the other variant of the stage: fog input
    // for pixel programs, renamed outputs for vertex programs.
    fogInput = fogInput && m_record.stage == ProgramStage::Pixel;
    // A flag meant for the other stage is dropped before the slot is chosen. A vertex program
    // asked with fogInput alone thus shares slot 0 instead of compiling a duplicate into slot 2.
    toGeometry = toGeometry && m_record.stage == ProgramStage::Vertex;
    // Flat adds 1 and the stage's own variant adds 2, so a flat pixel program with fog input is
    // slot 3. The reference lets the compile below store straight into the slot.
    GLuint& object = m_objects[(flat ? 1 : 0) + (fogInput || toGeometry ? 2 : 0)];
    if (!object)
    {
        std::string log;
        object = Compile(flat, fogInput, toGeometry, log);
        // The driver refusing a text it took before is told once, as the
        // making of the program would have told it.
        if (!object && m_compileWhenDrawn && !flat && !fogInput && !toGeometry)
            GlNotice("gl: %s program refused: %s", StageName(m_record.stage), log.substr(0, log.find('\n')).c_str());
        // Cleared after the first try at the plain variant, whether it compiled or not. A failed
        // slot stays 0 and is compiled again on the next call, but without another notice.
        if (!flat && !fogInput && !toGeometry)
            m_compileWhenDrawn = false;
    }
    return object;
}

namespace {

// With null data only the size is reported. A buffer that is too small fails with *size untouched:
// 32 bytes offered for a 40-byte program copies nothing and leaves 32.
HRESULT CopyFunction(const std::vector<uint8_t>& bytes, void* data, UINT* size)
{
    if (!size)
        return D3DERR_INVALIDCALL;
    if (data)
    {
        if (*size < bytes.size())
            return D3DERR_INVALIDCALL;
        std::memcpy(data, bytes.data(), bytes.size());
    }
    *size = UINT(bytes.size());
    return D3D_OK;
}

} // namespace

template <class Interface>
HRESULT GlProgramObject<Interface>::GetDevice(IDirect3DDevice9** device)
{
    return GetCoreDevice(m_core, device);
}

template <class Interface>
HRESULT GlProgramObject<Interface>::GetFunction(void* data, UINT* size)
{
    return CopyFunction(m_shader.Bytes(), data, size);
}

// The header declares these two instantiations extern, so other units link to the member code
// produced here.
template class GlProgramObject<IDirect3DVertexShader9>;
template class GlProgramObject<IDirect3DPixelShader9>;

// ---------------------------------------------------------------------------
// Queries

GlQuery::~GlQuery()
{
    if (!m_core->MakeCurrent())
        return;
    const GlApi& gl = m_core->Gl();
    // GL runs one samples-passed query at a time, so one that is still counting is ended to free
    // the target.
    if (m_building)
        gl.glEndQuery(GL_SAMPLES_PASSED);
    if (m_query)
        gl.glDeleteQueries(1, &m_query);
    if (m_fence)
        gl.glDeleteSync(m_fence);
}

HRESULT GlQuery::GetDevice(IDirect3DDevice9** device)
{
    return GetCoreDevice(m_core, device);
}

HRESULT GlQuery::BeginWork()
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GlApi& gl = m_core->Gl();
    // The query name is made on the first begin and reused by later ones.
    if (!m_query)
        gl.glGenQueries(1, &m_query);
    // Beginning again while counting drops the samples so far: GL refuses a begin on a running
    // query, so the old run is ended first.
    if (m_building)
        gl.glEndQuery(GL_SAMPLES_PASSED);
    gl.glBeginQuery(GL_SAMPLES_PASSED, m_query);
    m_building = true;
    return D3D_OK;
}

HRESULT GlQuery::EndWork(bool)
{
    if (!m_core->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GlApi& gl = m_core->Gl();
    if (GetType() == D3DQUERYTYPE_EVENT)
    {
        if (m_fence)
            gl.glDeleteSync(m_fence);
        // The fence signals once the GL commands issued before it have completed. It replaces the
        // one from an earlier END, so PollWork watches the latest only.
        m_fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        return D3D_OK;
    }
    // An END without a BEGIN watches nothing: it counts no samples.
    if (!m_building)
        BeginWork();
    gl.glEndQuery(GL_SAMPLES_PASSED);
    m_building = false;
    return D3D_OK;
}

bool GlQuery::DeviceLost()
{
    // A core that no longer has a device counts as lost.
    return m_core->device == nullptr || m_core->device->IsLost();
}

// Never waits for the GPU: S_FALSE means not ready yet, and value is written only along with S_OK.
HRESULT GlQuery::PollWork(bool flush, uint64_t& value)
{
    if (!m_core->MakeCurrent())
        return D3DERR_DEVICELOST;
    const GlApi& gl = m_core->Gl();
    if (GetType() == D3DQUERYTYPE_EVENT)
    {
        // A timeout of 0 makes this a check instead of a wait. The flush bit sends queued commands
        // off, as a fence still sitting in the queue could otherwise never signal.
        if (gl.glClientWaitSync(m_fence, flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0) == GL_TIMEOUT_EXPIRED)
            return S_FALSE;
        value = TRUE;
        return S_OK;
    }
    // Availability is asked first because reading GL_QUERY_RESULT too early would block until the
    // GPU is done.
    GLuint available = 0;
    gl.glGetQueryObjectuiv(m_query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available)
    {
        // Without a flush, a caller polling in a loop could wait on commands that were never sent.
        if (flush)
            gl.glFlush();
        return S_FALSE;
    }
    GLuint samples = 0;
    gl.glGetQueryObjectuiv(m_query, GL_QUERY_RESULT, &samples);
    value = samples;
    return S_OK;
}

