#pragma once
// SceneReader: the reader object of the scene, handed to block readers and
// writers. It reads objects into a parent, writes an object's block, and owns
// the words class registrars add to the scene keyword table.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "Headers/zp_igobject.h"

#include <cstdint>

class ZP_PARSER;
class ZP_SCENE;

class SceneReader
{
public:
    explicit SceneReader(ZP_SCENE& scene) : m_scene(scene) {}
    SceneReader(const SceneReader&) = delete;
    SceneReader& operator=(const SceneReader&) = delete;

    // --- The five operations, in slot order. ---
    virtual bool BeginBlock(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/, int32_t /*d*/, int32_t /*e*/) { return true; }
    // The objects of the text up to the "}" that closes the parent's block,
    // created below the parent; a globalsettings block is applied unless
    // keepCurrentRenderSettings is set.
    virtual bool ReadSceneObjects(ZP_PARSER& parser, const ZPUID& parent, CDynamicArray<GoLinkRecord>& links,
                                  ZPIGObject* parentObject);
    // The object's block appended to the buffer; false for an invalid id.
    virtual bool WriteObject(const ZPUID& id, char*& buffer, uint32_t& length);
    // The id of a word the tokenizer already knows; otherwise the word is
    // added with its token name (the word when null) under an id no entry of
    // that tokenizer uses, at least ZP_SCENE::kFirstAddedKeywordId. -1 for
    // no word.
    virtual int32_t RegisterKeyword(ZP_PARSER& parser, const char* word, const char* tokenName);
    virtual bool GetReaderFlag() { return readerFlag; }
    virtual ~SceneReader() = default;

    // The words RegisterKeyword added, given to another tokenizer.
    void AddRegisteredKeywords(ZP_PARSER& parser) const;

    bool keepCurrentRenderSettings = false;
    // Left false by every reader of the scene.
    bool readerFlag = false;

private:
    struct AddedKeyword
    {
        int32_t id;
        CString word;
        CString tokenName;
    };

    ZP_SCENE& m_scene;
    // The tokenizers keep pointers to these texts.
    CDynamicArray<AddedKeyword> m_added;
};
