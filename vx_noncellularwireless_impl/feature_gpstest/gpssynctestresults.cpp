/*
 * Decodes the result packet of a sync test once, in SetPacketData, and hands out the stored fields
 * through plain getters, which give zeros until a packet has been accepted.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpssynctestresults.h"

#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;

namespace {
constexpr unsigned char kSyncResultId = 0x14;
constexpr std::size_t kSyncResultSize = 32;
constexpr unsigned char kLastState = 4;
}  // namespace

STDMETHODIMP CGpsSyncTestResults::get_State(long* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_State", m_state, value);
}

STDMETHODIMP CGpsSyncTestResults::get_OnTime(double* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_OnTime", m_onTime, value);
}

STDMETHODIMP CGpsSyncTestResults::get_StartTime(double* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_StartTime", m_startTime, value);
}

STDMETHODIMP CGpsSyncTestResults::get_CodeSyncTime(double* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_CodeSyncTime", m_codeSyncTime, value);
}

STDMETHODIMP CGpsSyncTestResults::get_BitSyncTime(double* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_BitSyncTime", m_bitSyncTime, value);
}

STDMETHODIMP CGpsSyncTestResults::get_FrameSyncTime(double* value)
{
    return GetProperty(*this, "CGpsSyncTestResults::get_FrameSyncTime", m_frameSyncTime, value);
}

HRESULT CGpsSyncTestResults::SetPacketData(Ai2Packet packet)
{
    CTraceScope trace("CGpsSyncTestResults::SetPacketData", GetLog());
    // The size is tested first, so that bytes 0 and 3 may be read at all. All tests come before
    // the first store, which keeps an earlier result whole when a packet is refused.
    if (packet.size() < kSyncResultSize || packet[0] != kSyncResultId || packet[3] > kLastState)
        return Error(kErrNotAResultPacket);
    m_state = packet[3];
    // The times are taken unscaled; a double holds any 32-bit count exactly.
    m_onTime = ReadU32(packet, 4);
    m_startTime = ReadU32(packet, 8);
    m_codeSyncTime = ReadU32(packet, 12);
    m_bitSyncTime = ReadU32(packet, 16);
    m_frameSyncTime = ReadU32(packet, 20);
    return S_OK;
}
