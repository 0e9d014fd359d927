#include "tests/gps/gps_fixture.h"

#include <algorithm>
#include <iterator>

namespace gpstest {

namespace {
constexpr wchar_t kDefaultStreamName[] = L"class CGpsTest";
}  // namespace

Bytes ServerMessage(const Bytes& from9, BYTE objectId)
{
    Bytes message(9 + from9.size(), 0x00);
    message[2] = 0x10;
    message[3] = kGpsServer;
    message[7] = objectId;
    std::copy(from9.begin(), from9.end(), message.begin() + 9);
    // The length counts what follows the first six bytes, high byte first: the 12 bytes of an
    // Ai2Reply give 00 06.
    const size_t length = message.size() - 6;
    message[4] = static_cast<BYTE>(length >> 8);
    message[5] = static_cast<BYTE>(length);
    return message;
}

Bytes Ai2Reply(BYTE status)
{
    return ServerMessage({0x37, status, 0x00});
}

Bytes Ai2Indication(BYTE status, const Bytes& packet, BYTE objectId)
{
    const size_t n = packet.size();
    Bytes from9(9 + n, 0x00);
    // The first length counts from byte 12 to the end, the second the packet alone: 4 packet bytes
    // give 10 and 4.
    const BYTE header[] = {0x38, status, 0x01, 0x07, 0x0C, static_cast<BYTE>((n + 6) >> 8), static_cast<BYTE>(n + 6),
                           static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)};
    std::copy(std::begin(header), std::end(header), from9.begin());
    std::copy(packet.begin(), packet.end(), from9.begin() + 9);
    return ServerMessage(from9, objectId);
}

Bytes PacketOf(const Bytes& request)
{
    if (request.size() < 18)
        return {};
    const size_t n = (static_cast<size_t>(request[16]) << 8) | request[17];
    // The announced length is capped by the bytes actually present.
    return Bytes(request.begin() + 18, request.begin() + 18 + std::min(n, request.size() - 18));
}

InProcessGps GpsTest::CreateInProcess(bool handOver)
{
    ATL::CComObject<CGpsTest>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<CGpsTest>::CreateInstance(&object), S_OK);
    // CreateInstance hands back an object without references; the smart pointer takes the first
    // one.
    InProcessGps gps(object);
    if (gps && handOver) {
        EXPECT_EQ(gps->SetSubsystemAccess(m_host->Access()), S_OK);
    }
    return gps;
}

void GpsTest::AnswerAi2Requests(BYTE status)
{
    Bytes pattern(10, 0x00), mask(10, 0x00);
    pattern[9] = 0x36;
    mask[9] = 0xFF;
    m_phone->AnswerMatching(pattern, mask, Ai2Reply(status));
}

void GpsTest::DeliverResult(BYTE status, const Bytes& packet)
{
    m_phone->SendIndication(Ai2Indication(status, packet));
    EXPECT_TRUE(m_phone->WaitDelivered());
}

std::vector<Bytes> GpsTest::SentPackets() const
{
    std::vector<Bytes> packets;
    for (const Bytes& frame : m_phone->SentFrames())
        packets.push_back(PacketOf(frame));
    return packets;
}

std::vector<PhoneRegistrationInfo> GpsTest::RegistrationsNamed(const std::wstring& name) const
{
    std::vector<PhoneRegistrationInfo> named;
    for (const PhoneRegistrationInfo& info : m_phone->Registrations())
        if (name == info.clientName)
            named.push_back(info);
    return named;
}

BYTE GpsTest::DefaultStreamObjectId() const
{
    const auto registrations = RegistrationsNamed(kDefaultStreamName);
    EXPECT_EQ(registrations.size(), 1u);
    return registrations.empty() ? 0 : registrations.front().objectId;
}

}  // namespace gpstest
