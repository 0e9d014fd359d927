// What the GPS value and result objects share: their traced property accessors and the
// little-endian fields of AI2 packets.
//
//   STDMETHODIMP CGpsSyncTestResults::get_State(long* value)
//   {
//       return vx::gps::GetProperty(*this, "CGpsSyncTestResults::get_State", m_state, value);
//   }
//
// Owner is a class on CProductApiFeatureLite<T> (GetLog, Error).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "atl/atl.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

namespace vx {
namespace gps {

// A new object of the library's class C with one reference, handed `access` (a null access
// leaves it without records). Failures are thrown with `location`.
template <class C>
ATL::CComPtr<ATL::CComObject<C>> NewValueObject(ISubsystemAccess* access, const char* location)
{
    ATL::CComObject<C>* object = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<C>::CreateInstance(&object), location);
    ATL::CComPtr<ATL::CComObject<C>> held(object);
    if (access)
        Ozm::ThrowIfFailed(held->SetSubsystemAccess(access), location);
    return held;
}

// A getter: entry and exit records, a null pointer refused with its text, the stored value.
template <class Owner, class V>
HRESULT GetProperty(Owner& owner, const char* traceName, const V& stored, V* out)
{
    CTraceScope trace(traceName, owner.GetLog());
    if (!out)
        return owner.Error(kErrNullPointer);
    *out = stored;
    return S_OK;
}

// A put: stored when accepted, else 0x84172006 with its text and the old value kept.
template <class Owner, class V>
HRESULT PutProperty(Owner& owner, const char* traceName, bool accepted, V value, V* stored)
{
    CTraceScope trace(traceName, owner.GetLog());
    if (!accepted)
        return owner.Error(kErrOutOfRange);
    *stored = value;
    return S_OK;
}

// Range tests written as "inside", so that NaN is outside every range.
inline bool Within(double value, double low, double high) { return value >= low && value <= high; }
inline bool Within(long value, long low, long high) { return value >= low && value <= high; }

// The flags of the configurations are kept and read back as 1 and 0.
inline VARIANT_BOOL StoredFlag(VARIANT_BOOL value) { return value ? 1 : 0; }

// Fields of a packet whose length the caller checked.
inline unsigned ReadU16(const Ai2Packet& packet, std::size_t at)
{
    return packet[at] | (static_cast<unsigned>(packet[at + 1]) << 8);
}
inline std::uint32_t ReadU32(const Ai2Packet& packet, std::size_t at)
{
    return packet[at] | (static_cast<std::uint32_t>(packet[at + 1]) << 8) |
           (static_cast<std::uint32_t>(packet[at + 2]) << 16) | (static_cast<std::uint32_t>(packet[at + 3]) << 24);
}
inline void WriteU16(Ai2Packet& packet, std::size_t at, unsigned value)
{
    packet[at] = static_cast<unsigned char>(value);
    packet[at + 1] = static_cast<unsigned char>(value >> 8);
}
inline void WriteU32(Ai2Packet& packet, std::size_t at, std::uint32_t value)
{
    WriteU16(packet, at, value & 0xFFFF);
    WriteU16(packet, at + 2, value >> 16);
}

// The 27-byte configuration packets: id, payload length 24, a zero byte, then the fields.
constexpr std::size_t kConfigurationPacketSize = 27;
constexpr unsigned kConfigurationPayloadLength = 24;
Ai2Packet NewConfigurationPacket(unsigned char id);
// The length and id tests of a received configuration packet, with their texts: 0x84172004
// for another id (its inserts empty), 0x84172005 for a short packet.
template <class Owner>
HRESULT CheckConfigurationPacket(Owner& owner, const Ai2Packet& packet, unsigned char id)
{
    if (packet.empty() || packet[0] != id)
        return owner.Error(kErrOtherPacket);
    if (packet.size() < kConfigurationPacketSize || ReadU16(packet, 1) < kConfigurationPayloadLength)
        return owner.Error(kErrConfigurationPacket);
    return S_OK;
}

}  // namespace gps
}  // namespace vx
