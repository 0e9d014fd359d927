// The networks around the phone: the WLAN test server's scan, connect, create and disconnect,
// and the WLAN server's user-network scan.
#include <string>

#include "demo/simulated_phone.h"

namespace demo {
namespace {

// Serves two kinds of scan from the constant table kNetworks, each with its own entry layout.
// AnswerNetworkRequest lists the whole table for a scan and merely acknowledges connect, create
// and disconnect, without recording a connection. AnswerUserScan filters the table by SSID prefix
// and sends nested sub-blocks with lengths of their own.
constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kScan = 0x08;
constexpr BYTE kConnect = 0x0A;
constexpr BYTE kDisconnect = 0x0C;
constexpr BYTE kCreate = 0x0E;
constexpr BYTE kUserScanRequest = 0x00;
constexpr BYTE kUserScanReply = 0x01;

struct Network {
    BYTE bssId[6];
    BYTE channel;
    unsigned long basicRates;
    unsigned long supportedRates;
    BYTE signalLevel;
    BYTE privacyCode;        // 5 open, 6 protected
    BYTE operatingModeCode;  // 7, 8
    const char* ssid;
    BYTE quality;
    BYTE security;
    BYTE percentage;
};

// Both scans report these rows in this order, and their counts follow the table, so a new row
// needs no other change. SSIDs must stay short enough for the one-byte lengths in both layouts.
const Network kNetworks[] = {
    {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 1, 0x0000000F, 0x00000FFF, 201, 6, 8, "lab-ap-1", 5, 4, 92},
    {{0x00, 0x24, 0xE8, 0x10, 0x20, 0x30}, 6, 0x00000003, 0x000000FF, 176, 5, 8, "lab-guest", 3, 0, 61},
    {{0x02, 0x00, 0x5E, 0xAA, 0xBB, 0xCC}, 11, 0x0000000F, 0x00000FFF, 143, 6, 7, "adhoc-test", 2, 2, 35},
};

// Highest byte first: 0x00000FFF is appended as 00 00 0F FF.
void Append32(Frame& reply, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        reply.push_back(static_cast<BYTE>(value >> shift));
}

void AppendScanEntry(Frame& reply, const Network& network)
{
    const std::string ssid = network.ssid;
    // The length covers the entry from its first byte: 2 here, 6 of BSSID, 4 with the channel, 8
    // of rates and 4 before the text make 24. "lab-ap-1" has 8 characters and gives 32.
    reply.insert(reply.end(), {0x00, static_cast<BYTE>(24 + ssid.size())});
    reply.insert(reply.end(), network.bssId, network.bssId + 6);
    reply.insert(reply.end(), {network.channel, 0x00, 0x00, 0x00});
    Append32(reply, network.basicRates);
    Append32(reply, network.supportedRates);
    reply.insert(reply.end(), {network.signalLevel, network.privacyCode, network.operatingModeCode,
                               static_cast<BYTE>(ssid.size())});
    reply.insert(reply.end(), ssid.begin(), ssid.end());
}

// One 0xF004 network with its SSID, BSSID and signal sub-blocks.
void AppendUserNetwork(Frame& reply, const Network& network)
{
    const std::string ssid = network.ssid;
    // The closing 3 is the number of sub-blocks that follow; adding or removing one means changing
    // it.
    reply.insert(reply.end(), {0xF0, 0x04, 0x00, 0x00, network.quality, network.security, network.channel, 0x03});
    // Each sub-block length includes its own 4-byte header. Here the SSID's length byte makes it 5
    // plus the text; below, 4 + 6 gives 0x0A and 4 + 3 gives 0x07.
    reply.insert(reply.end(), {0xF0, 0x00, 0x00, static_cast<BYTE>(5 + ssid.size()), static_cast<BYTE>(ssid.size())});
    reply.insert(reply.end(), ssid.begin(), ssid.end());
    reply.insert(reply.end(), {0xF0, 0x01, 0x00, 0x0A});
    reply.insert(reply.end(), network.bssId, network.bssId + 6);
    reply.insert(reply.end(), {0xF0, 0x08, 0x00, 0x07, 0x00, network.percentage, network.signalLevel});
}

bool AnswerNetworkRequest(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest ||
        (request.Resource() != kResourceWlanModule && request.Resource() != kResourceWlanServer))
        return false;
    const BYTE subId = request.SubId();
    if (subId != kScan && subId != kConnect && subId != kDisconnect && subId != kCreate)
        return false;
    // All four sub-ids get this success status; the network named in a connect or create is not
    // looked at.
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(subId + 1), 0x00});
    if (subId == kScan) {
        reply.push_back(static_cast<BYTE>(sizeof kNetworks / sizeof kNetworks[0]));
        for (const Network& network : kNetworks)
            AppendScanEntry(reply, network);
    }
    return true;
}

// The WLAN server sees the networks whose SSID starts with the filter.
bool AnswerUserScan(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceWlanServer || request.MessageId() != kUserScanRequest)
        return false;
    std::string filter;
    // Byte 11 set to 1 announces a filter, with its length at byte 16 and its text from byte 17.
    // Otherwise the filter stays empty and every network matches.
    if (request.At(11) == 1)
        for (DWORD i = 0; i < request.At(16); ++i)
            filter.push_back(static_cast<char>(request.At(17 + i)));
    // Collected apart because the count goes out ahead of the entries and is known only after the
    // loop.
    Frame networks;
    BYTE count = 0;
    for (const Network& network : kNetworks) {
        // Case-sensitive prefix match: "lab-" keeps "lab-ap-1" and "lab-guest", so the count is 2.
        // A filter longer than the SSID cannot match, and if nothing matches the reply still goes
        // out with count 0.
        if (std::string(network.ssid).compare(0, filter.size(), filter) != 0)
            continue;
        AppendUserNetwork(networks, network);
        ++count;
    }
    reply.insert(reply.end(), {kUserScanReply, 0x00, count});
    reply.insert(reply.end(), networks.begin(), networks.end());
    return true;
}

}  // namespace

// AnswerAnyWlanRequest would also accept these requests, but with a bare status, so a scan has to
// reach this handler before it.
PHONE_HANDLER(210, AnswerNetworkRequest);
PHONE_HANDLER(211, AnswerUserScan);

}  // namespace demo
