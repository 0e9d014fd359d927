/*
 * Keeps the receiver's settings as typed properties and converts them from and to the AI2
 * configuration packet. SetPacketData fills the members from a packet that was read, the put
 * methods change single members within limits, and GetPacketData writes the members into a new
 * packet. The put limits match what the packet can hold, and that is why GetPacketData converts
 * without testing again. A new field therefore needs the same limits in its put method and in
 * SetPacketData, and the same offset in both packet methods.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpsreceiverconfiguration.h"

#include <cstdint>

#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;

namespace {
// The two directions use different ids: a packet with the read id is accepted by SetPacketData,
// and GetPacketData produces the write id. The output of one is therefore not valid input for the
// other.
constexpr unsigned char kReadPacketId = 0x04;
constexpr unsigned char kWrittenPacketId = 0x08;

// The elevation mask travels as a signed count of 90/128-degree steps. Multiplied before it is
// divided, so a whole number of steps converts back to exactly that number.
constexpr double kDegreesPerStep = 90.0 / 128.0;

// The cast cuts toward zero: 10.0 degrees gives 14.22 and so 14 steps, and -10.0 gives -14.
long ElevationSteps(double degrees) { return static_cast<long>(degrees * 128.0 / 90.0); }
}  // namespace

// The # operator quotes the method name, so put_UseFdic becomes
// "CGpsReceiverConfiguration::put_UseFdic".
#define VX_RECEIVER_TRACE(method) "CGpsReceiverConfiguration::" #method

STDMETHODIMP CGpsReceiverConfiguration::put_DgpsCorrections(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_DgpsCorrections), true, StoredFlag(value), &m_dgpsCorrections);
}
STDMETHODIMP CGpsReceiverConfiguration::get_DgpsCorrections(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_DgpsCorrections), m_dgpsCorrections, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_DgpsMaximumInterval(long value)
{
    // The upper limit is that of the single packet byte this value goes into. A wider limit would
    // be cut silently in GetPacketData, where 300 would be written as 44.
    return PutProperty(*this, VX_RECEIVER_TRACE(put_DgpsMaximumInterval), Within(value, 0L, 255L), value,
                       &m_dgpsMaximumInterval);
}
STDMETHODIMP CGpsReceiverConfiguration::get_DgpsMaximumInterval(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_DgpsMaximumInterval), m_dgpsMaximumInterval, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_ServerMode(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_ServerMode), Within(value, 0L, 1L), value, &m_serverMode);
}
STDMETHODIMP CGpsReceiverConfiguration::get_ServerMode(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_ServerMode), m_serverMode, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_UseFdic(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_UseFdic), true, StoredFlag(value), &m_useFdic);
}
STDMETHODIMP CGpsReceiverConfiguration::get_UseFdic(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_UseFdic), m_useFdic, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_AltitudeHoldMode(long value)
{
    // The limit of 4 has a twin in SetPacketData, which refuses a larger byte; the two have to
    // change together.
    return PutProperty(*this, VX_RECEIVER_TRACE(put_AltitudeHoldMode), Within(value, 0L, 4L), value,
                       &m_altitudeHoldMode);
}
STDMETHODIMP CGpsReceiverConfiguration::get_AltitudeHoldMode(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_AltitudeHoldMode), m_altitudeHoldMode, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_MaximumClockFrequencyUncertainty(long value)
{
    // This field and the two accelerations take two bytes each in the packet, hence the limit
    // 65535 instead of 255.
    return PutProperty(*this, VX_RECEIVER_TRACE(put_MaximumClockFrequencyUncertainty), Within(value, 0L, 65535L),
                       value, &m_maximumClockFrequencyUncertainty);
}
STDMETHODIMP CGpsReceiverConfiguration::get_MaximumClockFrequencyUncertainty(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_MaximumClockFrequencyUncertainty),
                       m_maximumClockFrequencyUncertainty, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_MaximumClockAcceleration(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_MaximumClockAcceleration), Within(value, 0L, 65535L), value,
                       &m_maximumClockAcceleration);
}
STDMETHODIMP CGpsReceiverConfiguration::get_MaximumClockAcceleration(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_MaximumClockAcceleration), m_maximumClockAcceleration, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_MaximumUserAcceleration(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_MaximumUserAcceleration), Within(value, 0L, 65535L), value,
                       &m_maximumUserAcceleration);
}
STDMETHODIMP CGpsReceiverConfiguration::get_MaximumUserAcceleration(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_MaximumUserAcceleration), m_maximumUserAcceleration, value);
}

// Tested before it is converted; stored quantised toward zero to whole steps.
STDMETHODIMP CGpsReceiverConfiguration::put_ElevationMask(double value)
{
    // A NaN fails both comparisons and is refused. The conversion is made only for an accepted
    // value, since casting a double that does not fit a long is undefined. The range is half open
    // because -90 is step -128, while +90 would be step 128, one more than a signed byte holds.
    const bool accepted = value >= -90.0 && value < 90.0;
    // The caller reads back what the receiver will really get: after 10.0 is put, the getter gives
    // 14 steps, which is 9.84375.
    const double quantised = accepted ? ElevationSteps(value) * kDegreesPerStep : 0.0;
    return PutProperty(*this, VX_RECEIVER_TRACE(put_ElevationMask), accepted, quantised, &m_elevationMask);
}
STDMETHODIMP CGpsReceiverConfiguration::get_ElevationMask(double* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_ElevationMask), m_elevationMask, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_PdopMask(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_PdopMask), Within(value, 0L, 255L), value, &m_pdopMask);
}
STDMETHODIMP CGpsReceiverConfiguration::get_PdopMask(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_PdopMask), m_pdopMask, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_PdopMask2d(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_PdopMask2d), Within(value, 0L, 255L), value, &m_pdopMask2d);
}
STDMETHODIMP CGpsReceiverConfiguration::get_PdopMask2d(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_PdopMask2d), m_pdopMask2d, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_TimestampEventEdge(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_TimestampEventEdge), Within(value, 0L, 1L), value,
                       &m_timestampEventEdge);
}
STDMETHODIMP CGpsReceiverConfiguration::get_TimestampEventEdge(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_TimestampEventEdge), m_timestampEventEdge, value);
}

STDMETHODIMP CGpsReceiverConfiguration::put_OperationalMode(long value)
{
    return PutProperty(*this, VX_RECEIVER_TRACE(put_OperationalMode), Within(value, 0L, 2L), value,
                       &m_operationalMode);
}
STDMETHODIMP CGpsReceiverConfiguration::get_OperationalMode(long* value)
{
    return GetProperty(*this, VX_RECEIVER_TRACE(get_OperationalMode), m_operationalMode, value);
}

HRESULT CGpsReceiverConfiguration::SetPacketData(Ai2Packet packet)
{
    CTraceScope trace(VX_RECEIVER_TRACE(SetPacketData), GetLog());
    // Has to come first: the code below indexes up to byte 25 without a size test of its own.
    const HRESULT checked = CheckConfigurationPacket(*this, packet, kReadPacketId);
    if (FAILED(checked))
        return checked;
    const auto malformed = [&] { return Error(kErrConfigurationPacket); };

    m_dgpsCorrections = StoredFlag(packet[4]);
    m_dgpsMaximumInterval = packet[5];
    // Tested before it is stored, so m_serverMode cannot take a value that put_ServerMode would
    // refuse. The same order is kept for the other enumerated bytes.
    if (packet[6] > 1)
        return malformed();
    m_serverMode = packet[6];
    m_useFdic = StoredFlag(packet[8]);
    if (packet[9] > 4)
        return malformed();
    m_altitudeHoldMode = packet[9];
    m_maximumClockFrequencyUncertainty = static_cast<long>(ReadU16(packet, 10));
    m_maximumClockAcceleration = static_cast<long>(ReadU16(packet, 12));
    m_maximumUserAcceleration = static_cast<long>(ReadU16(packet, 14));
    // The byte is read as signed before it is scaled: 0xF2 is -14 steps and gives -9.84375
    // degrees. Without the cast it would count as 242 steps.
    m_elevationMask = static_cast<std::int8_t>(packet[16]) * kDegreesPerStep;
    m_pdopMask = packet[17];
    m_pdopMask2d = packet[19];
    if (packet[20] > 1)
        return malformed();
    m_timestampEventEdge = packet[20];
    if (packet[25] > 2)
        return malformed();
    m_operationalMode = packet[25];
    return S_OK;
}

HRESULT CGpsReceiverConfiguration::GetPacketData(Ai2Packet* packet)
{
    CTraceScope trace(VX_RECEIVER_TRACE(GetPacketData), GetLog());
    if (!packet)
        return Error(kErrNullPointer);
    // Bytes 3, 7, 18, 21 to 24 and 26 are not set below and stay 0. SetPacketData does not read
    // them either, so what the phone had sent there is not carried over into the written packet.
    Ai2Packet written = NewConfigurationPacket(kWrittenPacketId);
    written[4] = static_cast<unsigned char>(m_dgpsCorrections);
    written[5] = static_cast<unsigned char>(m_dgpsMaximumInterval);
    written[6] = static_cast<unsigned char>(m_serverMode);
    written[8] = static_cast<unsigned char>(m_useFdic);
    written[9] = static_cast<unsigned char>(m_altitudeHoldMode);
    WriteU16(written, 10, static_cast<unsigned>(m_maximumClockFrequencyUncertainty));
    WriteU16(written, 12, static_cast<unsigned>(m_maximumClockAcceleration));
    WriteU16(written, 14, static_cast<unsigned>(m_maximumUserAcceleration));
    // The member holds a whole number of steps, whether it came from put_ElevationMask or from a
    // packet, so the cut toward zero loses nothing here. The cast to a byte keeps the two's
    // complement form, -14 becoming 0xF2.
    written[16] = static_cast<unsigned char>(ElevationSteps(m_elevationMask));
    written[17] = static_cast<unsigned char>(m_pdopMask);
    written[19] = static_cast<unsigned char>(m_pdopMask2d);
    written[20] = static_cast<unsigned char>(m_timestampEventEdge);
    written[25] = static_cast<unsigned char>(m_operationalMode);
    // The caller's packet is replaced only once the new one is complete; its old content goes away
    // with the local.
    packet->swap(written);
    return S_OK;
}

#undef VX_RECEIVER_TRACE
