/*
 * Passes object reading to the scene and writing to the objects, and keeps added keywords so that
 * several tokenizers agree on their ids. RegisterKeyword enters a new word in m_added and in the
 * given tokenizer; AddRegisteredKeywords later repeats the list with the same ids.
 */
#include "scene/zp_scene_reader.h"

#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <algorithm>

bool SceneReader::ReadSceneObjects(ZP_PARSER& parser, const ZPUID& parent, CDynamicArray<GoLinkRecord>& links,
                                   ZPIGObject* parentObject)
{
    return m_scene.ReadObjectsWith(*this, parent, parser, links, parentObject);
}

bool SceneReader::WriteObject(const ZPUID& id, char*& buffer, uint32_t& length)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return false;
    object->WriteToScript(buffer, length, &m_scene);
    return true;
}

int32_t SceneReader::RegisterKeyword(ZP_PARSER& parser, const char* word, const char* tokenName)
{
    if (!word || !word[0])
        return -1;
    int32_t index = parser.FindKeyword(word);
    if (index >= 0)
        return parser.GetKeyword(uint32_t(index)).id;
    int32_t id = ZP_SCENE::kFirstAddedKeywordId;
    for (uint32_t i = 0; i < parser.GetKeywordCount(); ++i)
        id = std::max(id, parser.GetKeyword(i).id + 1);
    // The list counts too, since this tokenizer may lack words added through another. If its
    // highest id is 540 and the list holds 545, the new id is 546, provided kFirstAddedKeywordId
    // is not higher.
    for (const AddedKeyword& added : m_added)
        id = std::max(id, added.id + 1);
    AddedKeyword& added = m_added.AddNew();
    added.id = id;
    added.word = word;
    added.tokenName = tokenName ? tokenName : word;
    parser.AddKeyword(id, added.word.GetText(), added.tokenName.GetText());
    return id;
}

void SceneReader::AddRegisteredKeywords(ZP_PARSER& parser) const
{
    for (const AddedKeyword& added : m_added)
        parser.AddKeyword(added.id, added.word.GetText(), added.tokenName.GetText());
}
