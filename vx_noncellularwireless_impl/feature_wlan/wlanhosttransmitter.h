// The transmitter object of the host's WLAN service (slot 9), to which the Yod, Lum3/Fen4 and
// Fen3 transmitters forward the generic operations. Fetched on first use and kept with its
// version-2 and version-3 interfaces:
//
//   vx::wlan::CWlanHostTransmitter<CWlanYodTx> m_transmitter{*this, kTagWlanService, "CWlanYodTx::GetWlanTx"};
//   ...
//   Ozm::ThrowIfFailed(m_transmitter.GetWlanTx(), kTagStopTx);
//   return m_transmitter.Tx()->StopTx();
//
// T is a class composed on CProductApiFeature<T> (GetSubsystemAccess, GetLog).
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

namespace vx {
namespace wlan {

template <class T>
class CWlanHostTransmitter {
public:
    // `traceName` may be null: the lookup then writes no trace records.
    CWlanHostTransmitter(T& owner, const char* wlanServiceTag, const char* traceName)
        : m_owner(owner), m_wlanServiceTag(wlanServiceTag), m_traceName(traceName)
    {
    }
    CWlanHostTransmitter(const CWlanHostTransmitter&) = delete;
    CWlanHostTransmitter& operator=(const CWlanHostTransmitter&) = delete;

    // S_OK at once when the object is held, also when a version query failed earlier. Otherwise
    // asks the WLAN service: 0x84173053 without a service, 0x84173078 without an object that
    // answers IWlanTx (nothing is held then) or when its IWlanTx2 or IWlanTx3 query fails (the
    // object is held from then on). No error text is set; a failed host lookup is thrown
    // (0x840E0005 without subsystem access, with its text).
    HRESULT GetWlanTx()
    {
        if (!m_traceName)
            return Fetch();
        CTraceScope trace(m_traceName, m_owner.GetLog());
        return Fetch();
    }

    // The held pointers with a reference, null while not held (or its query failed).
    ATL::CComPtr<IWlanTx> Tx() const { return Copy(m_tx); }
    ATL::CComPtr<IWlanTx2> Tx2() const { return Copy(m_tx2); }
    ATL::CComPtr<IWlanTx3> Tx3() const { return Copy(m_tx3); }

    // Drops the held object: version 3, version 2, then the object itself.
    void Release()
    {
        ATL::CComPtr<IWlanTx3> tx3;
        ATL::CComPtr<IWlanTx2> tx2;
        ATL::CComPtr<IWlanTx> tx;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
            tx3.Attach(m_tx3.Detach());
            tx2.Attach(m_tx2.Detach());
            tx.Attach(m_tx.Detach());
        }
        tx3.Release();
        tx2.Release();
    }

private:
    HRESULT Fetch()
    {
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
            if (m_tx)
                return S_OK;
        }
        // The host is called with no lock held; two first calls may both get here, and the
        // loser's pointers are released with these locals.
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(m_owner.GetSubsystemAccess()->GetSubsystem(SUBSYSTEM_Wlan, &service), m_wlanServiceTag);
        ATL::CComQIPtr<IVxWlanSubsystem> wlanService(service);
        if (!wlanService)
            return kErrNoWlanService;
        ATL::CComPtr<IUnknown> object;
        wlanService->GetTransmitter(&object);  // only the object counts, not the HRESULT
        ATL::CComQIPtr<IWlanTx> tx(object);
        if (!tx)
            return kErrNoTransmitter;
        ATL::CComQIPtr<IWlanTx2> tx2(object);
        ATL::CComPtr<IWlanTx3> tx3;
        if (tx2)
            tx2->QueryInterface(__uuidof(IWlanTx3), reinterpret_cast<void**>(&tx3));
        const HRESULT hr = tx2 && tx3 ? S_OK : kErrNoTransmitter;

        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        if (m_tx)
            return S_OK;
        m_tx.Attach(tx.Detach());
        m_tx2.Attach(tx2.Detach());
        m_tx3.Attach(tx3.Detach());
        return hr;
    }

    template <class I>
    ATL::CComPtr<I> Copy(const ATL::CComPtr<I>& held) const
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        return held;
    }

    T& m_owner;
    const char* m_wlanServiceTag;
    const char* m_traceName;
    mutable ATL::CComAutoCriticalSection m_lock;
    ATL::CComPtr<IWlanTx> m_tx;
    ATL::CComPtr<IWlanTx2> m_tx2;
    ATL::CComPtr<IWlanTx3> m_tx3;
};

}  // namespace wlan
}  // namespace vx
