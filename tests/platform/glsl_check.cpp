/*
 * Parses each given program as a shader stage of its own, then links the stages, which is where a
 * mismatch between them shows. Messages from a failed step are appended to the caller's log.
 */
#include "platform/glsl_check.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <memory>
#include <mutex>

bool CheckProgramGlsl(const ProgramRecord& vertex, const ProgramRecord* pixel, std::string& log)
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
    auto make = [&](const ProgramRecord& record, std::string& text) {
        EShLanguage stage = record.stage == ProgramStage::Vertex ? EShLangVertex : EShLangFragment;
        auto shader = std::make_unique<glslang::TShader>(stage);
        // The version directive has to come before any other code, so the record's text follows
        // it. The caller holds the string because glslang keeps pointers to the source instead of
        // copying it.
        text = "#version 330 core\n#define ZP_SHADE flat\n" + record.glsl;
        const char* strings[] = {text.c_str()};
        shader->setStrings(strings, 1);
        shader->setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientNone, 0);
        shader->setEnvClient(glslang::EShClientNone, glslang::EShTargetClientVersion(0));
        shader->setEnvTarget(glslang::EShTargetNone, glslang::EShTargetLanguageVersion(0));
        if (!shader->parse(GetDefaultResources(), 330, ECoreProfile, false, false, EShMsgDefault))
        {
            log += shader->getInfoLog();
            shader.reset();
        }
        return shader;
    };
    std::string vertexText;
    std::string pixelText;
    std::unique_ptr<glslang::TShader> vs = make(vertex, vertexText);
    std::unique_ptr<glslang::TShader> ps = pixel != nullptr ? make(*pixel, pixelText) : nullptr;
    // Tested only after both parses, so one call can log the errors of both stages.
    if (!vs || (pixel != nullptr && !ps))
        return false;
    // Declared after the shaders so that it is destroyed before them, as glslang requires.
    glslang::TProgram program;
    program.addShader(vs.get());
    if (ps)
        program.addShader(ps.get());
    if (!program.link(EShMsgDefault))
    {
        log += program.getInfoLog();
        return false;
    }
    return true;
}
