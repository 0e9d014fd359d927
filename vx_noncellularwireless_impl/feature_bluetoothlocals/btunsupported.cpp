// The operations the object does not support: each answers 0x84171002 and sends nothing.
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"

using vx::bluetooth::kErrNotSupported;

// The parameter is unnamed because it is not read: the caller's long keeps its old value, and a
// null pointer gets the same not-supported code instead of a null-pointer error.
STDMETHODIMP CBluetoothLocals::GetScanMode(long*)
{
    // Declared ahead of the return, so the trace scope also covers the Error call that builds the
    // answer.
    CTraceScope trace("CBluetoothLocals::GetScanMode", GetLog());
    return Error(kErrNotSupported);
}

// Every mode value gets the same answer, since no range check comes first.
STDMETHODIMP CBluetoothLocals::SetScanMode(long)
{
    CTraceScope trace("CBluetoothLocals::SetScanMode", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::GetChannel(long*)
{
    CTraceScope trace("CBluetoothLocals::GetChannel", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::SetChannel(long)
{
    CTraceScope trace("CBluetoothLocals::SetChannel", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::SetRxState(long, long)
{
    CTraceScope trace("CBluetoothLocals::SetRxState", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::SetTxParam(long, long)
{
    CTraceScope trace("CBluetoothLocals::SetTxParam", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::PresetProductInfo(BSTR)
{
    CTraceScope trace("CBluetoothLocals::PresetProductInfo", GetLog());
    return Error(kErrNotSupported);
}

// The BSTR is not set to null here, so the caller must initialise it before the call and must not
// free it on the strength of this call.
STDMETHODIMP CBluetoothLocals::ReadProductInfo(BSTR*)
{
    CTraceScope trace("CBluetoothLocals::ReadProductInfo", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::WriteProductInfo(BSTR)
{
    CTraceScope trace("CBluetoothLocals::WriteProductInfo", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::GetUseTraceUart(long*)
{
    CTraceScope trace("CBluetoothLocals::GetUseTraceUart", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::SetUseTraceUart(long)
{
    CTraceScope trace("CBluetoothLocals::SetUseTraceUart", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::ReadSoftwareInfo(BSTR*)
{
    CTraceScope trace("CBluetoothLocals::ReadSoftwareInfo", GetLog());
    return Error(kErrNotSupported);
}

// The VARIANT is left as the caller passed it, so it needs VariantInit beforehand if the caller
// clears it afterwards.
STDMETHODIMP CBluetoothLocals::GetSelftestNames(VARIANT*)
{
    CTraceScope trace("CBluetoothLocals::GetSelftestNames", GetLog());
    return Error(kErrNotSupported);
}

STDMETHODIMP CBluetoothLocals::StartDeviceDiscovery(long)
{
    CTraceScope trace("CBluetoothLocals::StartDeviceDiscovery", GetLog());
    return Error(kErrNotSupported);
}

// The VARIANT arrives by value and is neither read nor cleared here; its contents remain the
// caller's to release.
STDMETHODIMP CBluetoothLocals::WriteEepromData(long, VARIANT)
{
    CTraceScope trace("CBluetoothLocals::WriteEepromData", GetLog());
    return Error(kErrNotSupported);
}

// Neither number is checked and the VARIANT is not written, so the HRESULT is the sole outcome to
// test.
STDMETHODIMP CBluetoothLocals::ReadEepromData(long, long, VARIANT*)
{
    CTraceScope trace("CBluetoothLocals::ReadEepromData", GetLog());
    return Error(kErrNotSupported);
}
