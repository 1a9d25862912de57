#pragma once
// ParticleTemplates: the geometry service's library of named particle
// systems whose parameters other systems take by name; read from and written
// to a templates text file.

#include "geometry/zp_mesh_standin.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ZP_PARSER;
class ZPParticlesSystem;

class ParticleTemplates : public IParticleTemplateManager
{
public:
    explicit ParticleTemplates(ZP_GEOMETRY* owner);
    ~ParticleTemplates() override;

    void Clear() override;
    bool Save(const char* path) override;
    bool Load(const char* path) override;
    bool AddTemplate(const char* name, ZPIGObject* system) override;
    bool UpdateTemplate(const char* name, ZPIGObject* system) override;
    uint32_t GetTemplateCount() override { return uint32_t(templates.size()); }
    const char* GetTemplateName(uint32_t index) override;
    bool ApplyTemplate(const char* name, ZPIGObject* system) override;

    // Replaces the library by the templates of a text (as Load, from memory).
    void ReadText(const char* text, int32_t length, const char* name);
    // The library's text, as Save writes it.
    std::string FormatText() const;
    ZPParticlesSystem* Find(const char* name) const;

    std::vector<std::unique_ptr<ZPParticlesSystem>> templates;

private:
    // Reads templates from the parser's text to its end.
    void ReadTemplates();

public:
    bool modified = false;
    ZP_GEOMETRY* owner;
    std::unique_ptr<ZP_PARSER> parser;
    CString fileName;
};
