#pragma once
// CMessageReceiver: the base of every receiver of named events (units, arena
// banners, the scene's animation-event listener). SendMessage packs a call's
// arguments into a MESSAGE by their signature and hands it to OnMessage.

#include "kernel/zp_message.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class CMessageReceiver
{
public:
    CMessageReceiver() = default;
    CMessageReceiver(const CMessageReceiver&) = delete;
    CMessageReceiver& operator=(const CMessageReceiver&) = delete;
    virtual ~CMessageReceiver();

    // The handler; the default ignores the event and answers 0.
    virtual int32_t OnMessage(const char* eventName, const ZPUID* sender, MESSAGE& message);
    // Builds a MESSAGE over the packed arguments (no sender handle, read
    // position 0) and returns OnMessage's answer.
    virtual int32_t SendMessage(const char* eventName, const ZPUID* sender, const MessageArgs& args);
    // The receiver's own id; the shared null id for a receiver without one.
    virtual const ZPUID* GetReceiverRecord();

    // Packs the values by the signature's letters, then SendMessage.
    template <class... A>
    int32_t Send(const char* eventName, const ZPUID* sender, const char* signature, const A&... args)
    {
        auto pack = PackMessage(signature, args...);
        return SendMessage(eventName, sender, pack.Args());
    }
};
