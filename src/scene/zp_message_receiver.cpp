#include "scene/zp_message_receiver.h"

CMessageReceiver::~CMessageReceiver() = default;

int32_t CMessageReceiver::OnMessage(const char*, const ZPUID*, MESSAGE&)
{
    return 0;
}

int32_t CMessageReceiver::SendMessage(const char* eventName, const ZPUID* sender, const MessageArgs& args)
{
    MESSAGE message(args, nullptr);
    return OnMessage(eventName, sender, message);
}

const ZPUID* CMessageReceiver::GetReceiverRecord()
{
    static const ZPUID s_null;
    return &s_null;
}
