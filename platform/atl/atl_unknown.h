// IUnknown of a small object outside any COM map (a class factory, an event sink): it answers
// IUnknown, its one interface I and whatever Answers adds, all with the I pointer, and starts with
// the creator's reference.
//
//   class CSink final : public ATL::CStandaloneUnknown<IDispatch> {
//       bool Answers(REFIID iid) const override { return InlineIsEqualGUID(iid, m_events) != 0; }
//       ...
//   };
//   CSink* sink = new CSink;  // one reference: the creator's
#pragma once

#include <objbase.h>
#include <unknwn.h>

namespace ATL {

template <class I>
class CStandaloneUnknown : public I {
public:
    CStandaloneUnknown() = default;
    CStandaloneUnknown(const CStandaloneUnknown&) = delete;
    CStandaloneUnknown& operator=(const CStandaloneUnknown&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!InlineIsEqualGUID(iid, IID_IUnknown) && !InlineIsEqualGUID(iid, __uuidof(I)) && !Answers(iid))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

protected:
    virtual ~CStandaloneUnknown() = default;

    // Interfaces answered besides IUnknown and I (as I); none by default.
    virtual bool Answers(REFIID iid) const
    {
        (void)iid;
        return false;
    }

private:
    LONG m_refs = 1;
};

}  // namespace ATL
