// The transmitter object a host's WLAN service hands out, as the Yod, Lum3/Fen4 and Fen3
// transmitters meet it: it answers the interfaces it is told to, records every call with its
// integer arguments, and answers `result`.
//
//   ATL::CComPtr<CFakeTransmitter> tx(new CFakeTransmitter(TxInterfaces::NoTx3));
//   m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, tx->Unknown());
//   ...
//   EXPECT_EQ(tx->Calls("StopTx"), 1);
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vx_noncellularwireless.h"

namespace wlantest {

constexpr HRESULT kErrNoTransmitter = static_cast<HRESULT>(0x84173078);

// The choice affects QueryInterface alone; the methods behave the same in every mode.
enum class TxInterfaces {
    All,          // IWlanTx, IWlanTx2, IWlanTx3
    NoTx3,        // IWlanTx and IWlanTx2
    NoTx2,        // IWlanTx only
    UnknownOnly,  // IUnknown and IDispatch, none of the transmitter interfaces
};

struct TxCall {
    std::string method;
    std::vector<long> arguments;  // the integer arguments, in order
    // The pointer may outlive its object, so compare it freely but follow it only while the caller
    // still holds the object.
    IUnknown* object = nullptr;   // the interface argument as passed (no reference)
};

// Create it with new and hold it in a CComPtr: the count starts at 0, the first reference makes it
// 1, and the Release that brings it back to 0 deletes the object. Both bases bring their own
// IUnknown, and the overrides here serve both, so calls through either share one count and one
// call list.
class CFakeTransmitter final : public IWlanTx, public IWlanTx3 {
public:
    explicit CFakeTransmitter(TxInterfaces answers = TxInterfaces::All) : m_answers(answers) {}

    // The cast goes through IWlanTx because a direct one to IUnknown would be ambiguous with two
    // bases. It is the pointer QueryInterface gives for IID_IUnknown, but no reference is added.
    IUnknown* Unknown() { return static_cast<IWlanTx*>(this); }
    // How often `method` was called.
    long Calls(const char* method) const;

    // QueryInterface and the four IDispatch methods do not use it. Setting a failure does not stop
    // a call from being recorded or its out parameter from being written.
    HRESULT result = S_OK;  // what every method answers
    // The getters share this one number: after SetDacValue(5), GetDacValue still gives what the
    // test put here, since the setters only record.
    long value = 0;         // what the getters hand out
    // Entries are added in call order, whichever interface the call came through, and stay until
    // the test clears them.
    std::vector<TxCall> calls;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP StartTxPer(IWlanTxPerParameters* parameters) override { return Record("StartTxPer", {}, parameters); }
    STDMETHODIMP StartTxCarrierWave(LONG channel) override { return Record("StartTxCarrierWave", {channel}); }
    STDMETHODIMP StartTxContinuousWave(LONG channel, LONG dataRate, LONG testLoopType) override
    {
        // The arguments keep the order of the parameters: a call with (6, 2, 0) is recorded as {6,
        // 2, 0}.
        return Record("StartTxContinuousWave", {channel, dataRate, testLoopType});
    }
    STDMETHODIMP StopTx() override { return Record("StopTx", {}); }
    STDMETHODIMP GetDacValue(LONG* v) override { return Give("GetDacValue", v); }
    STDMETHODIMP SetDacValue(LONG v) override { return Record("SetDacValue", {v}); }
    STDMETHODIMP SetPowerLevel(LONG v) override { return Record("SetPowerLevel", {v}); }
    STDMETHODIMP SetAdcValue(LONG v) override { return Record("SetAdcValue", {v}); }
    STDMETHODIMP GetAdcValue(LONG* v) override { return Give("GetAdcValue", v); }
    // With the default result this answers S_OK and a null object, as do the other create and read
    // methods, so success alone does not mean the caller has an object.
    STDMETHODIMP CreateTxPerParameters(IWlanTxPerParameters** p) override { return Null("CreateTxPerParameters", p); }
    STDMETHODIMP CreateGen2TxTuningValues(IWlanGen2TxTuningValues** p) override
    {
        return Null("CreateGen2TxTuningValues", p);
    }
    STDMETHODIMP WriteGen2TxTuningValues(IWlanGen2TxTuningValues* p) override
    {
        return Record("WriteGen2TxTuningValues", {}, p);
    }
    STDMETHODIMP ReadGen2TxTuningValues(IWlanGen2TxTuningValues** p) override
    {
        return Null("ReadGen2TxTuningValues", p);
    }
    STDMETHODIMP SetPowerControlValue(LONG v) override { return Record("SetPowerControlValue", {v}); }
    STDMETHODIMP GetPowerControlValue(LONG* v) override { return Give("GetPowerControlValue", v); }
    STDMETHODIMP GetDetectorValue(LONG* v) override { return Give("GetDetectorValue", v); }
    STDMETHODIMP SetDetectorValue(LONG v) override { return Record("SetDetectorValue", {v}); }
    STDMETHODIMP SetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues* p) override
    {
        return Record("SetUsedTxIqAlignmentValues", {}, p);
    }
    STDMETHODIMP GetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues** p) override
    {
        return Null("GetUsedTxIqAlignmentValues", p);
    }
    STDMETHODIMP CreateTxIqAlignmentValues(IWlanTxIqAlignmentValues** p) override
    {
        return Null("CreateTxIqAlignmentValues", p);
    }
    STDMETHODIMP WriteTxIqAlignmentValues(IWlanTxIqAlignmentValues* p) override
    {
        return Record("WriteTxIqAlignmentValues", {}, p);
    }
    STDMETHODIMP ReadTxIqAlignmentValues(IWlanTxIqAlignmentValues** p) override
    {
        return Null("ReadTxIqAlignmentValues", p);
    }
    STDMETHODIMP AlignTxIq(LONG channel, IWlanTxIqAlignmentValues** p) override
    {
        // Null records no arguments, so the channel is recorded here first. The null name then
        // keeps the call from being recorded twice, while Null still clears the out pointer and
        // returns the result.
        Record("AlignTxIq", {channel});
        return Null(nullptr, p);
    }
    STDMETHODIMP WriteTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList* p) override
    {
        return Record("WriteTxIqAlignmentValuesList", {}, p);
    }
    STDMETHODIMP ReadTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** p) override
    {
        return Null("ReadTxIqAlignmentValuesList", p);
    }
    STDMETHODIMP CreateTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** p) override
    {
        return Null("CreateTxIqAlignmentValuesList", p);
    }
    STDMETHODIMP CreateTxBurstRfGains(IWlanTxBurstRfGains** p) override { return Null("CreateTxBurstRfGains", p); }
    STDMETHODIMP StartTxBurstTest(LONG channel, IWlanTxBurstRfGains* p) override
    {
        return Record("StartTxBurstTest", {channel}, p);
    }
    STDMETHODIMP StopTxBurstTest(IWlanTxBurstDetectorValues** p) override { return Null("StopTxBurstTest", p); }
    STDMETHODIMP CalculateGen2TxTuningValues(VARIANT, VARIANT* output) override
    {
        // VariantInit marks the output as VT_EMPTY without freeing what it held. The input is not
        // recorded.
        if (output)
            VariantInit(output);
        return Record("CalculateGen2TxTuningValues", {});
    }
    STDMETHODIMP SetLadderControl(LONG v) override { return Record("SetLadderControl", {v}); }
    STDMETHODIMP GetLadderControl(LONG* v) override { return Give("GetLadderControl", v); }

private:
    HRESULT Record(const char* method, std::vector<long> arguments, IUnknown* object = nullptr);
    HRESULT Give(const char* method, LONG* out);
    // Clears the out pointer before recording, so a failing result leaves no stale pointer either.
    // A null name skips the record and gives the result directly.
    template <class I>
    HRESULT Null(const char* method, I** out)
    {
        if (out)
            *out = nullptr;
        return method ? Record(method, {}) : result;
    }

    TxInterfaces m_answers;
    LONG m_refs = 0;
};

}  // namespace wlantest
