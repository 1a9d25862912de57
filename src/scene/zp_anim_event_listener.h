#pragma once
// AnimEventListener: the scene's own receiver of animation events. It plays
// the sounds ("Sound") and effects ("Fx") of objects that have no receiver
// of their own, and keeps the caster's bones ("SetCasterBones") for the
// effects that follow.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "scene/zp_message_receiver.h"

class SoundService;

// What an effect is played for: the caster's bones, two further ids, a text,
// a scale and the placement offset.
struct FxTargetRecord
{
    ZPUID casterBones;
    ZPUID second;
    ZPUID third;
    CString text;
    float scale = 1.0f;
    float offset[3] = {};
};

// The FX manager's play-for-object operation, as the scene reaches it: the
// manager entity is found through the kernel by its class name and answers
// this interface.
class FxPlayerInterface
{
public:
    virtual ~FxPlayerInterface() = default;
    // Plays the effect of the scene file for the record.
    virtual void PlayFxForObject(const char* sceneFile, const char* fxName, const FxTargetRecord& target) = 0;
};

class AnimEventListener final : public CMessageReceiver
{
public:
    // Takes the kernel's sound service and makes sure the FX manager exists.
    AnimEventListener();
    ~AnimEventListener() override;

    int32_t OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& message) override;

    const FxTargetRecord& GetTargetRecord() const { return m_target; }

private:
    SoundService* m_sound;
    FxTargetRecord m_target;
};
