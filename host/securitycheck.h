// Security-check service: answers every check with the result the test set, and hands out the
// device-address writer as scripted.
#pragma once

#include <oleauto.h>

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

class CSecurityCheck final : public CHostObject<IVxSecurityCheck> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP CheckAccess(long code) override
    {
        // One lock covers the count, the code and the answer, so a test that changes the result on
        // another thread cannot split a single check.
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->securityChecks;
        m_state->lastSecurityCode = code;
        return m_state->securityResult;
    }
};

// The writer's script and its calls, shared by the service, its writers and the control handle.
struct CAddressWriterState {
    // Independent of the lock in CHostState. Script() takes it and std::mutex is not recursive, so
    // Script() must not be called while it is held.
    mutable std::mutex lock;
    AddressWriterScript script;
    std::vector<AddressWriterCall> calls;

    // Returns a copy, so a caller can use several fields of one script even if SetAddressWriter
    // replaces it meanwhile.
    AddressWriterScript Script() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return script;
    }
};
using SharedWriterState = std::shared_ptr<CAddressWriterState>;

// The bytes of a one-dimensional VT_UI1 array; empty for anything else.
inline std::vector<unsigned char> BytesOf(SAFEARRAY* array)
{
    VARTYPE type = VT_EMPTY;
    LONG low = 0, high = -1;
    // The type is checked before an element is read: SafeArrayGetElement writes a whole element,
    // and a wider type would overrun the one-byte variable below.
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_UI1 ||
        FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
        return {};
    std::vector<unsigned char> bytes;
    // Both bounds are inclusive. Bounds 0 and 5 give six bytes, 3 and 5 give three, and an empty
    // vector has bounds 0 and -1, so the loop does not run.
    for (LONG i = low; i <= high; ++i) {
        unsigned char value = 0;
        SafeArrayGetElement(array, &i, &value);
        bytes.push_back(value);
    }
    return bytes;
}

// Acts out the shared script and keeps no state of its own beyond the pointer to it. The script is
// read again at each call, so a change also reaches writers already handed out.
class CAddressWriter final : public CHostObject<IVxAddressWriterState, IVxAddressWriter> {
public:
    CAddressWriter(SharedState state, SharedWriterState writer) : CHostObject(std::move(state)), m_writer(std::move(writer)) {}

    STDMETHODIMP IsReady(VARIANT_BOOL* ready) override
    {
        if (!ready)
            return E_POINTER;
        *ready = m_writer->Script().ready;
        return S_OK;
    }

    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18() override { return E_NOTIMPL; }

    STDMETHODIMP FillProtectedBytes(unsigned short hardwareWord, long first, long second, long third,
                                    SAFEARRAY** productData1, SAFEARRAY** productData2, SAFEARRAY** address,
                                    SAFEARRAY** result) override
    {
        // The input is copied before the script is judged, so calls that fail below are recorded
        // too. resultIn has to be taken now because the array may be overwritten or replaced
        // later. A null pointer or null array is recorded as no bytes.
        AddressWriterCall call;
        call.hardwareWord = hardwareWord;
        call.values[0] = first;
        call.values[1] = second;
        call.values[2] = third;
        call.productData1 = BytesOf(productData1 ? *productData1 : nullptr);
        call.productData2 = BytesOf(productData2 ? *productData2 : nullptr);
        call.address = BytesOf(address ? *address : nullptr);
        call.resultIn = BytesOf(result ? *result : nullptr);
        // This snapshot decides the rest of the call. It is taken before the guard because
        // Script() needs the same lock.
        const AddressWriterScript script = m_writer->Script();
        {
            std::lock_guard<std::mutex> guard(m_writer->lock);
            m_writer->calls.push_back(call);
        }
        if (FAILED(script.fillResult))
            return script.fillResult;
        if (!result)
            return E_POINTER;
        const ULONG count = static_cast<ULONG>(script.result.size());
        // With six scripted bytes, a four-byte array gives 4 != 6 and is replaced, while a
        // zero-based array of six bytes is kept and filled in place. A null or non-byte array
        // counts as size 0 here.
        if (script.resultType != VT_UI1 || call.resultIn.size() != count) {
            // Created before the old array is destroyed, so on E_OUTOFMEMORY the caller's array is
            // still intact.
            SAFEARRAY* replaced = SafeArrayCreateVector(script.resultType, 0, count);
            if (!replaced)
                return E_OUTOFMEMORY;
            if (*result)
                SafeArrayDestroy(*result);
            *result = replaced;
        }
        // An array of another type keeps its zeros.
        for (LONG i = 0; script.resultType == VT_UI1 && i < static_cast<LONG>(count); ++i) {
            unsigned char value = script.result[static_cast<size_t>(i)];
            SafeArrayPutElement(*result, &i, &value);
        }
        return S_OK;
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        // Answered before the script is consulted. GetAddressWriter depends on this to deliver a
        // writer whose own interfaces are switched off.
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IDispatch))
            return static_cast<IVxAddressWriterState*>(this);
        if (!m_writer->Script().answersInterfaces)
            return nullptr;
        if (SameIid(iid, __uuidof(IVxAddressWriterState)))
            return static_cast<IVxAddressWriterState*>(this);
        if (SameIid(iid, __uuidof(IVxAddressWriter)))
            return static_cast<IVxAddressWriter*>(this);
        return nullptr;
    }

private:
    SharedWriterState m_writer;
};

// Joins the fixed security check, one object for the whole service, with address writers created
// on demand. Both sides are reached through QueryInterface on the same object.
class CSecurityService final : public CHostObject<IVxSecuritySubsystem, IVxAddressWriteService> {
public:
    CSecurityService(SharedState state, IUnknown* check, SharedWriterState writer)
        : CHostObject(std::move(state)), m_check(check), m_writer(std::move(writer))
    {
    }

    STDMETHODIMP GetSecurityCheck(IUnknown** check) override
    {
        CountRequest(&CHostState::securityCheckRequests);
        return HandOut(m_check, check);
    }

    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15() override { return E_NOTIMPL; }

    STDMETHODIMP GetAddressWriter(IUnknown** writer) override
    {
        // The new writer goes from zero references to 1 here and to 2 in HandOut, then back to 1
        // when this pointer leaves scope. If HandOut fails, the same release frees the writer.
        // Writers share m_writer, so their calls end up in one list.
        ATL::CComPtr<IUnknown> object(static_cast<IVxAddressWriterState*>(new CAddressWriter(m_state, m_writer)));
        return HandOut(object, writer);
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        // A script without present makes this query fail with E_NOINTERFACE, while the security
        // check stays reachable. The script is read at each query.
        if (SameIid(iid, __uuidof(IVxAddressWriteService)))
            return m_writer->Script().present ? static_cast<IVxAddressWriteService*>(this) : nullptr;
        return CHostObject::Find(iid);
    }

private:
    ATL::CComPtr<IUnknown> m_check;
    SharedWriterState m_writer;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
