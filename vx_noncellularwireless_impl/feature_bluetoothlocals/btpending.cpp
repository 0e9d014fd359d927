#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"

STDMETHODIMP CBluetoothLocals::StartBerTest(BSTR, long, long, long, long) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::GetBerTestResults(IBtBerTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::ReadDeviceAddress(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::QueryDeviceAddress(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::SetDeviceAddress(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::PerformSelftests(IBtSelftests**) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::PerformSelftestsKind18(IBtSelftests**) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::OpenConnection(long, long, BSTR, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::CloseConnection() { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::WriteDeviceAddress(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::Deactivate() { return E_NOTIMPL; }
STDMETHODIMP CBluetoothLocals::WaitForBtModuleInitialized(long, IBtModuleStateInfo**) { return E_NOTIMPL; }
