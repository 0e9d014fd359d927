// Security-check service: answers every check with the result the test set.
#pragma once

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

class CSecurityCheck final : public CHostObject<IVxSecurityCheck> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP CheckAccess(long code) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->securityChecks;
        m_state->lastSecurityCode = code;
        return m_state->securityResult;
    }
};

class CSecurityService final : public CHostObject<IVxSecuritySubsystem> {
public:
    CSecurityService(SharedState state, IUnknown* check) : CHostObject(std::move(state)), m_check(check) {}

    STDMETHODIMP GetSecurityCheck(IUnknown** check) override
    {
        CountRequest(&CHostState::securityCheckRequests);
        return HandOut(m_check, check);
    }

private:
    ATL::CComPtr<IUnknown> m_check;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
