// The phone the demo talks to: an answer hook installed in the station stand-in that plays the
// phone's WLAN module. It answers the WLAN type query and every WLAN test request with success,
// the way a phone on a test station does.
#pragma once

#include <windows.h>

#include <cstdio>

#include "station/phone_api.h"

namespace demo {

struct SimulatedPhone {
    // Raw WLAN type the module reports.
    unsigned short wlanType = 4;
    // Where the exchanged frames are printed; null prints nothing.
    std::FILE* trace = nullptr;
    // Requests answered so far.
    unsigned long answered = 0;
};

// The hook to install with PhoneSetAnswerHook, with a SimulatedPhone as context.
DWORD PHONE_API AnswerLikeAPhone(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                 DWORD capacity, DWORD* flags);

}  // namespace demo
