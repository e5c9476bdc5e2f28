// A power request as the tool makes one, with its reason as a simple string, for the
// tests and benchmarks of power requests.
#pragma once

#include "power/Power.h"

namespace platform::testing {

inline wchar_t kToolReason[] = L"Mise à jour du lecteur en cours";

inline HANDLE makeReasonRequest() {
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = kToolReason;
    return PowerCreateRequest(&context);
}

} // namespace platform::testing
