/*
 * Holds a GPS receiver's customer configuration as typed properties and converts it to and from a
 * binary packet. Each put hands its range test, the value and the destination field to
 * PutProperty, and each get goes through GetProperty. SetPacketData decodes a packet into the
 * fields, and GetPacketData encodes the fields into a new packet. Both use the same byte positions
 * and scales, and the limits in the puts follow from the width of the packet fields, so a change
 * to one of the three has to be carried into the others.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpscustomerconfiguration.h"

#include <cstdint>

#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;

namespace {
// The two directions use different ids: SetPacketData checks for this one, and GetPacketData
// builds its packet with the other.
constexpr unsigned char kReadPacketId = 0xDC;
constexpr unsigned char kWrittenPacketId = 0xDD;

// The packet carries scaled integers: 250 in the quality field means 2.5, and 25 in the loss field
// also means 2.5.
constexpr double kQualityScale = 100.0;
constexpr double kLossScale = 10.0;
// The adjustment is a signed 32-bit fraction of 2^32, so the field spans -0.5 up to just below
// 0.5; 0x40000000 means 0.25.
constexpr double kPrmScale = 4294967296.0;  // 2^32

// Used by the puts and by the packet decoder, so both accept the same two values.
bool IsPolarity(long value) { return value == 0 || value == 1; }
}  // namespace

// Joins the class prefix and the method name into one literal at compile time: put_PpsOutput gives
// "CGpsCustomerConfiguration::put_PpsOutput".
#define VX_CUSTOMER_TRACE(method) "CGpsCustomerConfiguration::" #method

STDMETHODIMP CGpsCustomerConfiguration::put_OscillatorQuality(double value)
{
    // The limit is the largest 16-bit number divided by the scale: 65535 / 100 = 655.35.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_OscillatorQuality), Within(value, 0.0, 655.35), value,
                       &m_oscillatorQuality);
}
STDMETHODIMP CGpsCustomerConfiguration::get_OscillatorQuality(double* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_OscillatorQuality), m_oscillatorQuality, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_OscillatorFrequency(double value)
{
    // The limit is 2^32 - 1, because the packet holds the frequency unscaled in 32 bits.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_OscillatorFrequency), Within(value, 0.0, 4294967295.0), value,
                       &m_oscillatorFrequency);
}
STDMETHODIMP CGpsCustomerConfiguration::get_OscillatorFrequency(double* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_OscillatorFrequency), m_oscillatorFrequency, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_TimeStampPolarity(long value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_TimeStampPolarity), IsPolarity(value), value,
                       &m_timeStampPolarity);
}
STDMETHODIMP CGpsCustomerConfiguration::get_TimeStampPolarity(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_TimeStampPolarity), m_timeStampPolarity, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_PaBlankingControl(VARIANT_BOOL value)
{
    // The condition is simply true, as a flag has no range to check; StoredFlag converts the value
    // before it is stored.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_PaBlankingControl), true, StoredFlag(value), &m_paBlankingControl);
}
STDMETHODIMP CGpsCustomerConfiguration::get_PaBlankingControl(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_PaBlankingControl), m_paBlankingControl, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_PaBlankingSignalPolarity(long value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_PaBlankingSignalPolarity), IsPolarity(value), value,
                       &m_paBlankingSignalPolarity);
}
STDMETHODIMP CGpsCustomerConfiguration::get_PaBlankingSignalPolarity(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_PaBlankingSignalPolarity), m_paBlankingSignalPolarity, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_MaximumClockAcceleration(long value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_MaximumClockAcceleration), Within(value, 0L, 65535L), value,
                       &m_maximumClockAcceleration);
}
STDMETHODIMP CGpsCustomerConfiguration::get_MaximumClockAcceleration(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_MaximumClockAcceleration), m_maximumClockAcceleration, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_CNoRfFrontEndLoss(double value)
{
    // The limit comes from a one-byte field in tenths: 255 / 10 = 25.5.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_CNoRfFrontEndLoss), Within(value, 0.0, 25.5), value,
                       &m_cnoRfFrontEndLoss);
}
STDMETHODIMP CGpsCustomerConfiguration::get_CNoRfFrontEndLoss(double* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_CNoRfFrontEndLoss), m_cnoRfFrontEndLoss, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_WatchdogControl(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_WatchdogControl), true, StoredFlag(value), &m_watchdogControl);
}
STDMETHODIMP CGpsCustomerConfiguration::get_WatchdogControl(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_WatchdogControl), m_watchdogControl, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_AutosleepControl(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_AutosleepControl), true, StoredFlag(value), &m_autosleepControl);
}
STDMETHODIMP CGpsCustomerConfiguration::get_AutosleepControl(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_AutosleepControl), m_autosleepControl, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_Uart2BaudRate(long value)
{
    // The value is an index from 0 to 9, not a rate in baud; SetPacketData applies the same limit.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_Uart2BaudRate), Within(value, 0L, 9L), value, &m_uart2BaudRate);
}
STDMETHODIMP CGpsCustomerConfiguration::get_Uart2BaudRate(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_Uart2BaudRate), m_uart2BaudRate, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_PrmAdjustment(double value)
{
    // The upper end is excluded on purpose: 0.5 * 2^32 is 2147483648, one more than a signed
    // 32-bit integer can hold, while -0.5 gives exactly its minimum.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_PrmAdjustment), value >= -0.5 && value < 0.5, value,
                       &m_prmAdjustment);
}
STDMETHODIMP CGpsCustomerConfiguration::get_PrmAdjustment(double* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_PrmAdjustment), m_prmAdjustment, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_UtcLeapSeconds(long value)
{
    // The packet has one byte for this value, hence the limit of 255.
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_UtcLeapSeconds), Within(value, 0L, 255L), value,
                       &m_utcLeapSeconds);
}
STDMETHODIMP CGpsCustomerConfiguration::get_UtcLeapSeconds(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_UtcLeapSeconds), m_utcLeapSeconds, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_CalibrationControl(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_CalibrationControl), true, StoredFlag(value),
                       &m_calibrationControl);
}
STDMETHODIMP CGpsCustomerConfiguration::get_CalibrationControl(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_CalibrationControl), m_calibrationControl, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_PpsOutput(VARIANT_BOOL value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_PpsOutput), true, StoredFlag(value), &m_ppsOutput);
}
STDMETHODIMP CGpsCustomerConfiguration::get_PpsOutput(VARIANT_BOOL* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_PpsOutput), m_ppsOutput, value);
}

STDMETHODIMP CGpsCustomerConfiguration::put_PpsPolarity(long value)
{
    return PutProperty(*this, VX_CUSTOMER_TRACE(put_PpsPolarity), IsPolarity(value), value, &m_ppsPolarity);
}
STDMETHODIMP CGpsCustomerConfiguration::get_PpsPolarity(long* value)
{
    return GetProperty(*this, VX_CUSTOMER_TRACE(get_PpsPolarity), m_ppsPolarity, value);
}

// Checks the packet first, then decodes it field by field in byte order. Fields are stored as they
// are read, so if a later byte is refused, those before it already hold the new values.
HRESULT CGpsCustomerConfiguration::SetPacketData(Ai2Packet packet)
{
    CTraceScope trace(VX_CUSTOMER_TRACE(SetPacketData), GetLog());
    // This has to come before any read: the code below indexes up to byte 26, so it needs a packet
    // of at least 27 bytes.
    const HRESULT checked = CheckConfigurationPacket(*this, packet, kReadPacketId);
    if (FAILED(checked))
        return checked;
    // One shared exit for bytes whose value is not allowed; fields in which every bit pattern is
    // valid are stored without such a check.
    const auto malformed = [&] { return Error(kErrConfigurationPacket); };

    // The scale is a double, so the division keeps the fraction: 1234 becomes 12.34.
    m_oscillatorQuality = ReadU16(packet, 4) / kQualityScale;
    m_oscillatorFrequency = ReadU32(packet, 6);
    // Checked here because the byte is stored directly, without the test that the put makes.
    if (!IsPolarity(packet[10]))
        return malformed();
    m_timeStampPolarity = packet[10];
    m_paBlankingControl = StoredFlag(packet[11]);
    if (!IsPolarity(packet[12]))
        return malformed();
    m_paBlankingSignalPolarity = packet[12];
    m_maximumClockAcceleration = static_cast<long>(ReadU16(packet, 13));
    m_cnoRfFrontEndLoss = packet[15] / kLossScale;
    m_watchdogControl = StoredFlag(packet[16]);
    m_autosleepControl = StoredFlag(packet[17]);
    // The same limit as in put_Uart2BaudRate: 9 is stored, 10 ends the decoding.
    if (packet[18] > 9)
        return malformed();
    m_uart2BaudRate = packet[18];
    // The cast to a signed type has to come before the division. 0xC0000000 becomes -1073741824
    // and then -0.25; read as unsigned it would give 0.75, outside the range the put accepts.
    m_prmAdjustment = static_cast<std::int32_t>(ReadU32(packet, 19)) / kPrmScale;
    m_utcLeapSeconds = packet[23];
    m_calibrationControl = StoredFlag(packet[24]);
    m_ppsOutput = StoredFlag(packet[25]);
    if (!IsPolarity(packet[26]))
        return malformed();
    m_ppsPolarity = packet[26];
    return S_OK;
}

// Encodes into a local packet and touches the caller's only at the end, so a null pointer is the
// one error raised here and no half-written packet is handed out.
HRESULT CGpsCustomerConfiguration::GetPacketData(Ai2Packet* packet)
{
    CTraceScope trace(VX_CUSTOMER_TRACE(GetPacketData), GetLog());
    if (!packet)
        return Error(kErrNullPointer);
    // The puts keep every value inside its field, so each conversion is in range.
    Ai2Packet written = NewConfigurationPacket(kWrittenPacketId);
    WriteU16(written, 4, static_cast<unsigned>(m_oscillatorQuality * kQualityScale));
    // Only whole units fit the field, so a stored 26000000.5 is sent as 26000000.
    WriteU32(written, 6, static_cast<std::uint32_t>(m_oscillatorFrequency));
    written[10] = static_cast<unsigned char>(m_timeStampPolarity);
    written[11] = static_cast<unsigned char>(m_paBlankingControl);
    written[12] = static_cast<unsigned char>(m_paBlankingSignalPolarity);
    WriteU16(written, 13, static_cast<unsigned>(m_maximumClockAcceleration));
    written[15] = static_cast<unsigned char>(static_cast<unsigned>(m_cnoRfFrontEndLoss * kLossScale));
    written[16] = static_cast<unsigned char>(m_watchdogControl);
    written[17] = static_cast<unsigned char>(m_autosleepControl);
    written[18] = static_cast<unsigned char>(m_uart2BaudRate);
    // The conversion goes through a signed integer because casting a negative double straight to
    // an unsigned type is undefined. For -0.25 the steps are -1073741824, then 0xC0000000, which
    // SetPacketData turns back into -0.25.
    WriteU32(written, 19, static_cast<std::uint32_t>(static_cast<std::int32_t>(m_prmAdjustment * kPrmScale)));
    written[23] = static_cast<unsigned char>(m_utcLeapSeconds);
    written[24] = static_cast<unsigned char>(m_calibrationControl);
    written[25] = static_cast<unsigned char>(m_ppsOutput);
    written[26] = static_cast<unsigned char>(m_ppsPolarity);
    // Gives the caller the finished packet without copying it; the caller's old contents move into
    // the local and are released on return.
    packet->swap(written);
    return S_OK;
}

#undef VX_CUSTOMER_TRACE
