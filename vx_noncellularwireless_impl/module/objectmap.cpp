// To make a class creatable: include its header and add its row, ATL::ObjectEntry<CClass>().
#include "objectmap.h"

#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btvalues.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmetest.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpstest.h"
#include "vx_noncellularwireless_impl/feature_nfc/nfc.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbh.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrations.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxtests.h"
#include "vx_noncellularwireless_impl/feature_wwan/wwantests.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletv.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanconfiguration.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlaneepromdata.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3rx.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlannetworkoperations.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrx.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantx.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanyodtx.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3fen4tx.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanfen3tx.h"

// Holds the table of COM classes that clients can create from this DLL. DllGetClassObject passes
// the requested CLSID and interface id to this map, so a class without a row cannot be created
// that way even though it is compiled in. CWlanYodTxParameters is such a class. The WWAN result
// classes do have rows, next to CWwanTests, which also creates them itself.
ATL::CObjectMap& VxObjectMap()
{
    // A function-local static is built on the first call, not while the DLL loads, and C++ lets
    // just one thread build it if several call at once. This keeps the map independent of the
    // order in which other static objects are constructed.
    static ATL::CObjectMap map{
        ATL::ObjectEntry<CWlanTx>(),
        ATL::ObjectEntry<CWlanConfiguration>(),
        ATL::ObjectEntry<CGpsTest>(),
        ATL::ObjectEntry<CGpsMeTest>(),
        ATL::ObjectEntry<CNfc>(),
        ATL::ObjectEntry<CBluetoothLocals>(),
        ATL::ObjectEntry<CBtBerTestResults>(),
        ATL::ObjectEntry<CBtSelftest>(),
        ATL::ObjectEntry<CBtScanMode>(),
        ATL::ObjectEntry<CDvbh>(),
        ATL::ObjectEntry<CWlanYodTx>(),
        ATL::ObjectEntry<CWiMaxTests>(),
        ATL::ObjectEntry<CWlanRx>(),
        ATL::ObjectEntry<CWlanLum3Rx>(),
        ATL::ObjectEntry<CMobileTv>(),
        ATL::ObjectEntry<CWiMaxChainGainCalibration>(),
        ATL::ObjectEntry<CWiMaxPaDetectorCalibration>(),
        ATL::ObjectEntry<CWiMaxTxMaximumOutputPowerCalibration>(),
        ATL::ObjectEntry<CWlanLum3Fen4Tx>(),
        ATL::ObjectEntry<CWwanTests>(),
        ATL::ObjectEntry<CWwanAntennaTestResult>(),
        ATL::ObjectEntry<CWwanReferenceLimits>(),
        ATL::ObjectEntry<CWlanEepromData>(),
        ATL::ObjectEntry<CWlanFen3Tx>(),
        ATL::ObjectEntry<CWlanNetworkOperations>(),
    };
    // Returned by reference, so each caller works on the same map.
    return map;
}
