// ISetSubsystemAccess: how the host hands every object its subsystem access, and the one way the
// framework reads it back.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace framework {
constexpr HRESULT kNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);
constexpr char kTagNoSubsystemAccess[] = "vx_common\\isetsubsystemaccessimpl.h(90) : Warning: ";
}  // namespace framework
}  // namespace vx

// Stores the host's subsystem access. The host keeps that object alive for the life of every
// object it handed it to, so it is held without a reference (holding one would tie the host to
// its own children).
class ISetSubsystemAccessImpl : public ISetSubsystemAccess {
public:
    STDMETHODIMP SetSubsystemAccess(ISubsystemAccess* access) override
    {
        m_subsystemAccess = access;
        return OnSubsystemAccessSet();
    }

    // Run by every SetSubsystemAccess, after the pointer is stored; its result is the hand-over's.
    virtual HRESULT OnSubsystemAccessSet() { return S_OK; }
    // The class's own initialisation, run at the end of OnSubsystemAccessSet.
    virtual void InitializeFeature() {}

    // The stored subsystem access; before the host set it, 0x840E0005 with the framework text.
    ISubsystemAccess* GetSubsystemAccess() const
    {
        if (!m_subsystemAccess) {
            ReportError(vx::framework::kNoSubsystemAccess);
            throw Ozm::CHrException(vx::framework::kTagNoSubsystemAccess, vx::framework::kNoSubsystemAccess);
        }
        return m_subsystemAccess;
    }

    bool HasSubsystemAccess() const { return m_subsystemAccess != nullptr; }

protected:
    ISubsystemAccess* m_subsystemAccess = nullptr;
};

namespace vx {
namespace framework {

// The service object for a service id, answered as the interface I. A failed lookup is thrown
// with the caller's location tag and the host's HRESULT; a service that does not answer I is
// thrown as E_NOINTERFACE.
template <class I>
ATL::CComPtr<I> GetService(ISubsystemAccess* access, REFGUID serviceId, const char* location)
{
    ATL::CComPtr<IUnknown> service;
    Ozm::ThrowIfFailed(access->GetSubsystem(serviceId, &service), location);
    ATL::CComQIPtr<I> typed(service);
    Ozm::ThrowIfNoInterface(typed, __uuidof(I), location);
    return ATL::CComPtr<I>(typed);
}

// The interface I of an object a host slot handed out, or nullptr.
template <class I>
ATL::CComPtr<I> Query(IUnknown* object)
{
    ATL::CComQIPtr<I> typed(object);
    return ATL::CComPtr<I>(typed);
}

}  // namespace framework
}  // namespace vx
