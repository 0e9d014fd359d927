/*
 * Stands in for a transmitter by noting calls instead of acting on them. QueryInterface grants
 * interfaces by the mode chosen at construction, and calls made through them reach Record, which
 * appends to one shared list and returns the preset result. Calls then counts the entries of that
 * list by method name.
 */
#include "tests/wlan/fake_transmitter.h"

#include <utility>

namespace wlantest {

long CFakeTransmitter::Calls(const char* method) const
{
    long count = 0;
    for (const TxCall& call : calls)
        count += call.method == method ? 1 : 0;
    return count;
}

STDMETHODIMP CFakeTransmitter::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const bool tx = m_answers != TxInterfaces::UnknownOnly;
    const bool tx2 = m_answers == TxInterfaces::All || m_answers == TxInterfaces::NoTx3;
    const bool tx3 = m_answers == TxInterfaces::All;
    // COM identity needs the same IUnknown pointer every time, so it is always taken from the
    // IWlanTx base.
    if (InlineIsEqualGUID(iid, IID_IUnknown) || InlineIsEqualGUID(iid, IID_IDispatch) ||
        (tx && InlineIsEqualGUID(iid, __uuidof(IWlanTx))))
        *out = static_cast<IWlanTx*>(this);
    else if ((tx2 && InlineIsEqualGUID(iid, __uuidof(IWlanTx2))) || (tx3 && InlineIsEqualGUID(iid, __uuidof(IWlanTx3))))
        *out = static_cast<IWlanTx3*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CFakeTransmitter::Release()
{
    // Kept in a local because the member is gone after the delete.
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT CFakeTransmitter::Record(const char* method, std::vector<long> arguments, IUnknown* object)
{
    calls.push_back(TxCall{method, std::move(arguments), object});
    return result;
}

HRESULT CFakeTransmitter::Give(const char* method, LONG* out)
{
    if (out)
        *out = value;
    return Record(method, {});
}

}  // namespace wlantest
