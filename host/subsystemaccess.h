// Subsystem access: the entry to every service, each of which a test can remove or fail.
#pragma once

#include <vector>

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

class CSubsystemAccess final : public CHostObject<ISubsystemAccess> {
public:
    // The services must come in the order of the table in Index, with kServiceCount entries,
    // because the position found there selects the entry here.
    CSubsystemAccess(SharedState state, std::vector<ATL::CComPtr<IUnknown>> services)
        : CHostObject(std::move(state)), m_services(std::move(services))
    {
    }

    STDMETHODIMP GetSubsystem(REFGUID serviceId, IUnknown** service) override
    {
        if (!service)
            return E_POINTER;
        *service = nullptr;
        const int index = Index(serviceId);
        // An unknown identifier is refused without being counted.
        if (index < 0)
            return E_NOINTERFACE;
        // Counting and copying happen under the lock, and the copy is judged after it. HandOut
        // calls into the service object, which must stay free to take the state's lock. Requests
        // to removed or failed services are counted too.
        CHostState::ServiceState state;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->services[index].requests;
            state = m_state->services[index];
        }
        switch (state.mode) {
        case CHostState::ServiceState::Mode::Removed:
            // A removed service reports success with a null pointer, so the caller has to test the
            // pointer as well as the result.
            return S_OK;
        case CHostState::ServiceState::Mode::Failed:
            return state.hr;
        default:
            return HandOut(m_services[static_cast<std::size_t>(index)], service);
        }
    }

    void Clear() { m_services.clear(); }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, __uuidof(ISubsystemAccess)))
            return static_cast<ISubsystemAccess*>(this);
        return nullptr;
    }

private:
    // Gives the position of id in the table, or -1. The third identifier, for example, gives 2,
    // which selects both services[2] in the state and m_services[2].
    static int Index(REFGUID id)
    {
        static const GUID* const kIds[kServiceCount] = {&SUBSYSTEM_Framework, &SUBSYSTEM_Connection,
                                                        &SUBSYSTEM_ProductInformation, &SUBSYSTEM_SecurityCheck,
                                                        &SUBSYSTEM_Wlan};
        for (int index = 0; index < kServiceCount; ++index) {
            if (SameIid(id, *kIds[index]))
                return index;
        }
        return -1;
    }

    std::vector<ATL::CComPtr<IUnknown>> m_services;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
