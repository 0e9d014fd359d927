/*
 * Gives the two burst lists their own trace names and upper limits over one shared implementation,
 * so that 256 is refused as an RF gain but taken as a detector reading.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantxburstvalues.h"

namespace {
constexpr long kHighestRfGain = 255;
constexpr long kHighestDetectorValue = 65535;
}  // namespace

STDMETHODIMP CWlanTxBurstRfGains::Add(long value)
{
    return AddBounded("CWlanTxBurstRfGains::Add", GetLog(), value, kHighestRfGain);
}
STDMETHODIMP CWlanTxBurstRfGains::Clear()
{
    return ClearTraced("CWlanTxBurstRfGains::Clear", GetLog());
}
STDMETHODIMP CWlanTxBurstDetectorValues::Add(long value)
{
    return AddBounded("CWlanTxBurstDetectorValues::Add", GetLog(), value, kHighestDetectorValue);
}
STDMETHODIMP CWlanTxBurstDetectorValues::Clear()
{
    return ClearTraced("CWlanTxBurstDetectorValues::Clear", GetLog());
}
