/*
 * Keeps a mesh's morph animation in step with a skeleton: Process attaches the loaded vertex
 * frames to the mesh and then passes on the skeleton's current frame, the one after it and the
 * fraction between them. Mesh and skeleton are held as ids and validated on each pass, so a
 * deleted object just ends the work early. The ids come from the text block, where they are saved
 * ids until ResolveLinks replaces them, or from the editor, where a button arms a pick that
 * Process completes with the selection. The vertex frames belong to this object, and SetMorphFile
 * and the destructor release them.
 */
#include "objects/model/zp_go_animation.h"

#include "geometry/zp_go_fields.h"
#include "geometry/zp_geometry.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_skeleton_interface.h"
#include "script/zp_parser.h"

ZP_GO_REGISTER_CLASS(ZPGoAnimation, "ZPGoAnimation");

namespace {

enum : int32_t
{
    kKeywordMesh = 540,
    kKeywordBones = 541,
    kKeywordMorphFile = 542,
};

const char* const kAnimationPages[] = {"system\\tools\\scrollanimation.rs"};

// The page's controls and messages.
constexpr uint32_t kScrollWindow = 9402;
constexpr int32_t kClicked = 2;
constexpr int32_t kFileChosen = 8000;
constexpr int32_t kPickMesh = 1000;
constexpr int32_t kPickSkeleton = 1001;
constexpr int32_t kMorphFile = 1002;

// Without a registry no id counts as valid, so callers stop before they look up an object.
bool IsValid(const ZPUID& id)
{
    return g_objectRegistry && g_objectRegistry->IsValid(id);
}

} // namespace

ZPGoAnimation::ZPGoAnimation(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoAnimation"), m_owner(owner)
{
    uid.kind = MORPH_ANIMATION_KIND;
    name = "Animation";
}

ZPGoAnimation::~ZPGoAnimation()
{
    // The service passed at construction comes first, the global one is the fallback, and with
    // neither there is nothing to release the frames through.
    if (ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry)
        geometry->ReleaseVertexFrames(framesId);
    framesId = ZPUID();
    morphFile = "";
}

const char* ZPGoAnimation::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kAnimationPages);
}

void ZPGoAnimation::SetMorphFile(const char* fileName)
{
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (!geometry)
        return;
    // The old frames go before the new ones load, so a failed load leaves no frames rather than
    // the previous ones. The name is stored either way, so it is still saved with the scene.
    geometry->ReleaseVertexFrames(framesId);
    framesId = geometry->LoadVertexFrames(fileName);
    morphFile = fileName ? fileName : "";
}

void ZPGoAnimation::Process()
{
    ZPUID selected;
    if (g_sceneGraph)
        g_sceneGraph->GetFirstSelected(selected);
    // The armed flag comes in by reference, so storing the selection also disarms the pick that
    // asked for it.
    const auto picked = [&](ZPUID& target, uint8_t& mode) {
        target = selected;
        mode = 0;
        if (g_sceneGraph)
        {
            g_sceneGraph->NotifyObjectChanged(&uid, 0);
            g_sceneGraph->RefreshEditor();
        }
    };
    // While this object itself is selected, the pick waits.
    if (pickMesh && !(selected == uid))
        picked(meshId, pickMesh);
    else if (pickSkeleton && !(selected == uid))
        picked(skeletonId, pickSkeleton);
    // The kind is tested before the interface is asked for, because the pointer that comes back is
    // untyped and the cast below takes it as it is.
    if (!IsValid(meshId) || meshId.kind != MESH_FILE_OBJECT_KIND)
        return;
    ZPIGObject* mesh = ZPIGObject::FromUid(meshId);
    auto* target = mesh ? static_cast<XMeshMorphTarget*>(mesh->GetInterface(XMESH_MORPH_INTERFACE)) : nullptr;
    if (!target)
        return;
    // Attached before the skeleton is looked at: a mesh with no skeleton still gets its frames,
    // but no frame pair.
    target->AttachVertexFrames(0, framesId);
    if (!IsValid(skeletonId))
        return;
    auto* bones = dynamic_cast<SkeletonInterface*>(ZPIGObject::FromUid(skeletonId));
    if (!bones)
        return;
    const int32_t frame = bones->GetCurrentFrame();
    // At skeleton frame 12 with a fraction of 0.25 this passes 12, 13 and 0.25.
    target->SetMorphFrames(0, uint32_t(frame), uint32_t(frame + 1), bones->GetStateFraction());
    target->UpdateMorphFrames();
}

void ZPGoAnimation::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    // Each id is compared with its words as they stand at each record.
    for (const GoLinkRecord& record : links)
    {
        // The kind plays no part in the match, but the whole id is replaced, and Process tests the
        // new kind.
        if (record.saved.serial == meshId.serial && record.saved.object == meshId.object)
            meshId = record.object;
        if (record.saved.serial == skeletonId.serial && record.saved.object == skeletonId.object)
            skeletonId = record.object;
    }
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPGoAnimation::Fields()
{
    using A = ZPGoAnimation;
    // Built on the first call and then shared by reading, writing and keyword registration, so a
    // new row reaches all three.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoSharedAttributes(),
        // The saved ids until the links of the load resolve them.
        GoUidField<&A::meshId>(kKeywordMesh, "xmeshuid"),
        GoUidField<&A::skeletonId>(kKeywordBones, "xbonesuid"),
        GoMemberField<&A::morphFile>(kKeywordMorphFile, "morphfile").Reads([](ZPIGObject& o, const GoValue& v) {
            // Goes through SetMorphFile so that the frames load with the name; storing the text
            // alone would leave framesId without frames.
            static_cast<A&>(o).SetMorphFile(v.text.GetText());
        }),
    };
    return rows;
}

void ZPGoAnimation::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_UID, GOKEY_COORDINATES, GOKEY_CHILD, GOKEY_GOATTRIBUTE, GOKEY_DWORDFLAGS});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoAnimation::ReadAnimationKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoAnimation::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    return ReadBlock(newUid, parser, links, reader, false, &ZPGoAnimation::ReadAnimationKey);
}

bool ZPGoAnimation::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object flagged as not saved writes no block, and that counts as success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoAnimation\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPGoAnimation::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    // The reply to this message is used as the window index of the file button.
    const int32_t window = int32_t(g_gui->SendMessageByIndex(panel, kScrollWindow, kMorphFile, 0));
    // The label follows the loaded frames and not the name, so a file that failed to load shows as
    // unset although morphFile holds its name.
    if (!IsValid(framesId))
    {
        g_gui->SetTextByIndex(window, "Set Morph");
        return;
    }
    // A copy is stripped, so morphFile keeps the path that is saved.
    CString shown = morphFile;
    shown.StripPath();
    g_gui->SetTextByIndex(window, shown.GetText());
}

bool ZPGoAnimation::OnEditorEvent(int32_t message, int32_t window, int32_t a, int32_t last)
{
    if (message == kClicked)
    {
        if (a == kPickMesh)
        {
            // A second press disarms the pick, and arming one pick disarms the other.
            pickMesh = pickMesh ? 0 : 1;
            pickSkeleton = 0;
        }
        else if (a == kPickSkeleton)
        {
            pickSkeleton = pickSkeleton ? 0 : 1;
            pickMesh = 0;
        }
        else if (a == kMorphFile)
        {
            // The browser answers into the window of the button pressed.
            m_requestWindow = window;
            // The request number given here comes back as the last argument of the answer, which
            // ties the answer to this button.
            if (g_gui)
                g_gui->SetMessageHookTarget(this, kMorphFile);
        }
    }
    else if (message == kFileChosen && last == kMorphFile && g_gui && m_requestWindow >= 0)
    {
        // One zeroed byte more than the size passed below, so the text stays terminated even when
        // all 512 are filled.
        char text[513] = {};
        g_gui->GetTextBufferByIndex(m_requestWindow, text, 512);
        SetMorphFile(text);
    }
    return false;
}
