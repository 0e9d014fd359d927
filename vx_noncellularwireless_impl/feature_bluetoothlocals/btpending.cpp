/*
 * Answers WriteDeviceAddress with E_NOTIMPL and leaves its argument unread.
 */
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"

STDMETHODIMP CBluetoothLocals::WriteDeviceAddress(BSTR) { return E_NOTIMPL; }
