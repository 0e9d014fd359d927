// The host's security check, asked before every write of the phone's permanent data and before
// the other protected operations each class names. A refusal fails the operation before anything
// is sent.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/isetsubsystemaccessimpl.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace security {
// The protection code of every guarded operation of this library.
constexpr long kProtectedOperation = 3;

constexpr char kTagSecurityService[] = "vx_securitycheck_impl.h(89) : Warning: ";
constexpr char kTagSecurityCheck[] = "vx_securitycheck_impl.h(91) : Warning: ";
}  // namespace security
}  // namespace vx

template <class T>
class CSecurityCheckClientImpl {
public:
    // The host's security-check object, asked for once per object (two first calls at once may
    // both ask; the first answer is kept). The host is called with no lock held.
    ATL::CComPtr<IVxSecurityCheck> GetSecurityCheck()
    {
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_securityLock);
            if (m_securityCheck)
                return m_securityCheck;
        }

        ISubsystemAccess* access = static_cast<T*>(this)->GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_SecurityCheck, &service), vx::security::kTagSecurityService);
        ATL::CComQIPtr<IVxSecuritySubsystem> security(service);
        Ozm::ThrowIfNoInterface(security, __uuidof(IVxSecuritySubsystem), vx::security::kTagSecurityService);
        ATL::CComPtr<IUnknown> checkObject;
        Ozm::ThrowIfFailed(security->GetSecurityCheck(&checkObject), vx::security::kTagSecurityCheck);
        ATL::CComQIPtr<IVxSecurityCheck> check(checkObject);
        Ozm::ThrowIfNoInterface(check, __uuidof(IVxSecurityCheck), vx::security::kTagSecurityCheck);
        // `check` outlives the guard, so a surplus answer is released after the lock.
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_securityLock);
        if (!m_securityCheck)
            m_securityCheck = check;
        return m_securityCheck;
    }

    // Throws the host's refusal with the guarded method's location tag; no text of our own.
    void CheckSecurity(const char* location)
    {
        ATL::CComPtr<IVxSecurityCheck> check = GetSecurityCheck();
        Ozm::ThrowIfFailed(check->CheckAccess(vx::security::kProtectedOperation), location,
                           static_cast<T*>(this)->GetLog());
    }

private:
    ATL::CComAutoCriticalSection m_securityLock;
    ATL::CComPtr<IVxSecurityCheck> m_securityCheck;
};
