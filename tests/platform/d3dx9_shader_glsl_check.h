#pragma once
// Checks a program record's GLSL with glslang's GLSL 330 front end, as the
// back end will see it (a #version line and ZP_SHADE defined), and checks that
// a vertex and a pixel program agree on their interface.

#include "platform/d3d9/gl/gl_program_record.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <memory>
#include <string>

inline bool CheckGlsl(const ProgramRecord& vertex, const ProgramRecord* pixel, std::string& log)
{
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
    auto make = [&](const ProgramRecord& record, std::string& text) {
        EShLanguage stage = record.stage == ProgramStage::Vertex ? EShLangVertex : EShLangFragment;
        auto shader = std::make_unique<glslang::TShader>(stage);
        text = "#version 330 core\n#define ZP_SHADE flat\n" + record.glsl;
        const char* strings[] = {text.c_str()};
        shader->setStrings(strings, 1);
        shader->setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientNone, 0);
        shader->setEnvClient(glslang::EShClientNone, glslang::EShTargetClientVersion(0));
        shader->setEnvTarget(glslang::EShTargetNone, glslang::EShTargetLanguageVersion(0));
        if (!shader->parse(GetDefaultResources(), 330, ECoreProfile, false, false, EShMsgDefault))
        {
            log += shader->getInfoLog();
            return std::unique_ptr<glslang::TShader>();
        }
        return shader;
    };
    std::string vertexText, pixelText;
    std::unique_ptr<glslang::TShader> vs = make(vertex, vertexText);
    std::unique_ptr<glslang::TShader> ps = pixel ? make(*pixel, pixelText) : nullptr;
    if (!vs || (pixel && !ps))
        return false;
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
