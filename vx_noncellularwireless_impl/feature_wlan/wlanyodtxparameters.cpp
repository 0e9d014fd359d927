/*
 * Stores the settings of a continuous-wave transmission as separate long properties, each with a
 * traced getter and a range-checked put. One macro writes both accessors of a property and hands
 * the work to GetLongValue and PutLongValue, so a property is defined by its member, its
 * null-pointer tag and its range. Properties are checked one at a time and not against each other;
 * whether the channel fits the band is decided when the transmission starts.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanyodtxparameters.h"

#include <climits>

#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlongvalue.h"

using namespace vx::wlan;

namespace {
#define VX_YODPAR_TAG(line) "feature_wlan\\wlanyodtxparameters(" #line ") : Warning: "

// Null out-pointer tags of the getters.
constexpr char kTagGetChannel[] = VX_YODPAR_TAG(196);
constexpr char kTagGetDataRate[] = VX_YODPAR_TAG(250);
constexpr char kTagGetTestLoopType[] = VX_YODPAR_TAG(325);
constexpr char kTagGetBand[] = VX_YODPAR_TAG(388);
constexpr char kTagGetHtMode[] = VX_YODPAR_TAG(451);
constexpr char kTagGetGiType[] = VX_YODPAR_TAG(512);
constexpr char kTagGetMcsIndex[] = VX_YODPAR_TAG(573);
constexpr char kTagGetPreambleMode[] = VX_YODPAR_TAG(628);
constexpr char kTagGetPowerLevel[] = VX_YODPAR_TAG(692);
constexpr char kTagGetPacketInterval[] = VX_YODPAR_TAG(741);
constexpr char kTagGetCarrierSuppressionMode[] = VX_YODPAR_TAG(791);

// Channel and MCS index raise their codes as argument failures; the others return theirs.
constexpr LongRange kChannel = {0, 199, kErrChannel, VX_YODPAR_TAG(223)};
// Each entry gives the lowest and highest value, the error code and the tag. A null tag selects
// the returned code instead of the raised failure.
constexpr LongRange kDataRate = {0, 15, kErrDataRate, nullptr};
constexpr LongRange kTestLoopType = {0, 2, kErrTestLoopType, nullptr};
constexpr LongRange kBand = {0, 2, kErrBand, nullptr};
constexpr LongRange kHtMode = {0, 1, kErrHtMode, nullptr};
constexpr LongRange kGiType = {0, 1, kErrGiType, nullptr};
constexpr LongRange kMcsIndex = {0, 7, kErrMcsIndex, VX_YODPAR_TAG(600)};
constexpr LongRange kPreambleMode = {0, 3, kErrPreambleMode, nullptr};
constexpr LongRange kCarrierSuppressionMode = {0, 1, kErrCarrierSuppressionMode, nullptr};
// The power level and the packet interval take any value.
constexpr LongRange kAnyValue = {LONG_MIN, LONG_MAX, S_OK, nullptr};

#undef VX_YODPAR_TAG
}  // namespace

// Property is used both as a name and as text: Channel yields get_Channel and put_Channel and the
// trace name "CWlanYodTxParameters::get_Channel". The getter passes the member's value, the put
// its address. A new property also needs its declarations and member in the class.
#define VX_YODPAR_LONG(Property, member, getTag, range)                                            \
    STDMETHODIMP CWlanYodTxParameters::get_##Property(long* value)                                 \
    {                                                                                              \
        return GetLongValue(GetLog(), "CWlanYodTxParameters::get_" #Property, getTag, member, value); \
    }                                                                                              \
    STDMETHODIMP CWlanYodTxParameters::put_##Property(long value)                                  \
    {                                                                                              \
        return PutLongValue(GetLog(), "CWlanYodTxParameters::put_" #Property, range, value, &member); \
    }

// The range 0 to 199 spans all bands, so channel and band may be set in either order. Channel 36
// with band 0 is stored here and refused only by StartTxContinuousWave, which allows 1 to 14 for
// that band.
VX_YODPAR_LONG(Channel, m_channel, kTagGetChannel, kChannel)
VX_YODPAR_LONG(DataRate, m_dataRate, kTagGetDataRate, kDataRate)
VX_YODPAR_LONG(TestLoopType, m_testLoopType, kTagGetTestLoopType, kTestLoopType)
VX_YODPAR_LONG(Band, m_band, kTagGetBand, kBand)
VX_YODPAR_LONG(HtMode, m_htMode, kTagGetHtMode, kHtMode)
VX_YODPAR_LONG(GiType, m_giType, kTagGetGiType, kGiType)
VX_YODPAR_LONG(McsIndex, m_mcsIndex, kTagGetMcsIndex, kMcsIndex)
VX_YODPAR_LONG(PreambleMode, m_preambleMode, kTagGetPreambleMode, kPreambleMode)
VX_YODPAR_LONG(PowerLevel, m_powerLevel, kTagGetPowerLevel, kAnyValue)
VX_YODPAR_LONG(PacketInterval, m_packetInterval, kTagGetPacketInterval, kAnyValue)
VX_YODPAR_LONG(CarrierSuppressionMode, m_carrierSuppressionMode, kTagGetCarrierSuppressionMode,
               kCarrierSuppressionMode)

#undef VX_YODPAR_LONG
