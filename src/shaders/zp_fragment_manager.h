#pragma once
// Fragment compositions: a ".fr" list of fragment class ids linked into one
// vertex program for each of 75 cases (bone weights 0..4, directional
// lights 0..2, point lights 0..4), and ZP_FRAGMENT_MANAGER, the loaded
// compositions of the graphics service.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "shaders/zp_fragment.h"

#include <cstdint>
#include <vector>

class ShaderProgram;

constexpr int32_t FRAGMENT_PROGRAMS = 75;

// The program index of a case, and the case of an index.
int32_t FragmentProgramIndex(int32_t weights, int32_t dirLights, int32_t pointLights);
void FragmentProgramCase(int32_t index, int32_t& weights, int32_t& dirLights, int32_t& pointLights);
// The fragment class ids of a ".fr" text in file order (a value that is no
// number is 0).
std::vector<int32_t> ReadFragmentIds(const char* text, size_t length, const char* fileName);

class ZPFragmentComposition
{
public:
    ZPFragmentComposition() = default;
    virtual ~ZPFragmentComposition();
    ZPFragmentComposition(const ZPFragmentComposition&) = delete;
    ZPFragmentComposition& operator=(const ZPFragmentComposition&) = delete;

    // Takes the fragments of FragmentIds; each case's program is linked when
    // it is first asked for (Program), as most are never drawn.
    virtual void Build();
    // Draws the part: counts the object's lights, lets every fragment set
    // its constants, binds the program of the case and draws.
    virtual void Apply(ZPMeshPart* part, GeometryNodeRecord* object, bool withTechnique, bool countLights);
    virtual void Release();

    // The case Apply draws with for these counts (limits applied).
    static int32_t PickProgram(int32_t weights, int32_t dirLights, int32_t pointLights, bool oneBone);
    // The names Build links for a case.
    CDynamicArray<CString> NamesFor(int32_t weights, int32_t dirLights, int32_t pointLights);

    // The program of a case (FragmentProgramIndex), linked on the first ask;
    // null when it has no fragments or could not be linked.
    ShaderProgram* Program(int32_t index);

    CString Name;
    // The programs linked so far (null where not yet asked for).
    ShaderProgram* Programs[FRAGMENT_PROGRAMS] = {};
    CDynamicArray<int32_t> FragmentIds;
    CDynamicArray<ZPFragment*> Fragments;
    ZPMeshPart* MeshPart = nullptr;
    GeometryNodeRecord* Object = nullptr;

private:
    void ReleasePrograms();

    bool m_asked[FRAGMENT_PROGRAMS] = {};
};

class ZP_FRAGMENT_MANAGER
{
public:
    ZP_FRAGMENT_MANAGER();
    ~ZP_FRAGMENT_MANAGER();
    ZP_FRAGMENT_MANAGER(const ZP_FRAGMENT_MANAGER&) = delete;
    ZP_FRAGMENT_MANAGER& operator=(const ZP_FRAGMENT_MANAGER&) = delete;

    // index -1: the composition of that name, else a new one; otherwise the
    // composition at index is replaced. A file that cannot be read gives 0.
    int32_t LoadFragment(const char* fileName, int32_t index);
    int32_t ReloadFragment(const char* fileName);
    int32_t GetCount() const { return int32_t(m_compositions.size()); }
    ZPFragmentComposition* Get(int32_t index) const;
    // Every composition, then every fragment instance.
    void Release();

private:
    std::vector<ZPFragmentComposition*> m_compositions;
    bool m_holdsInstances = false;
};
