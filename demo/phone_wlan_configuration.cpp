// The WLAN module's configuration: the MAC address it stores, its MIB entry (last byte first on
// the wire), the power-save mode, and its versions.
#include "demo/simulated_phone.h"

#include <algorithm>
#include <map>
#include <vector>

namespace demo {
namespace {

// Answers WLAN requests from state held in memory, so a read returns what an earlier write left
// there. AnswerConfiguration serves g_configuration by sub-id, AnswerVersions sends fixed bytes,
// and AnswerEeprom serves g_eeprom. Each checks message, resource and selector bytes before it
// touches the reply, and returns false on a mismatch. Sub-ids 0x32 and 0x34 are shared by two of
// the handlers here, which differ in the item and sub-block ids they accept.
constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kVersionRequest = 0x4E;
constexpr BYTE kVersionReply = 0x4F;

// Both addresses start out different (last byte 0x30 against 0x31) and stay independent: a write
// to one never changes the other.
struct Configuration {
    BYTE macAddress[6] = {0x00, 0x24, 0xE8, 0x10, 0x20, 0x30};
    BYTE mibAddress[6] = {0x00, 0x24, 0xE8, 0x10, 0x20, 0x31};
    BYTE powerSave = 0x01;  // mode 0
};
Configuration g_configuration;

bool IsWlanResource(BYTE resource)
{
    return resource == kResourceWlanModule || resource == kResourceWlanServer;
}

// The success start of a reply: the sub-id plus one, so 0x32 is answered with 0x33, then status 0.
// Data bytes must be appended after it.
void Status(Frame& reply, const Request& request)
{
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
}

bool AnswerConfiguration(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest || !IsWlanResource(request.Resource()))
        return false;
    Configuration& c = g_configuration;
    switch (request.SubId()) {
    case 0x32:  // read data item 0x16, the MAC address
        if (request.At(11) != 0x16)
            return false;
        Status(reply, request);
        // The 1 counts the sub-blocks. In the sub-block, length 8 covers its id, the length byte
        // and the six address bytes.
        reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01, 0x44, 0x08});
        reply.insert(reply.end(), c.macAddress, c.macAddress + 6);
        return true;
    case 0x34:  // write data item: sub-block 0x44
        if (request.At(12) != 0x44)
            return false;
        for (DWORD i = 0; i < 6; ++i)
            c.macAddress[i] = request.At(14 + i);
        Status(reply, request);
        return true;
    case 0x26:  // MIB entry 0x40
        if (request.At(11) != 0x40)
            return false;
        Status(reply, request);
        reply.insert(reply.end(), {0x00, 0x06});
        // Sent from index 5 down to 0, so the default entry goes out as 31 20 10 E8 24 00.
        for (int i = 5; i >= 0; --i)
            reply.push_back(c.mibAddress[i]);
        return true;
    case 0x28:
        if (request.At(11) != 0x40)
            return false;
        // Mirrors the read: request byte 14 is the last address byte and lands in index 5, byte 19
        // in index 0. Reversing only one of the two would hand back a flipped address.
        for (DWORD i = 0; i < 6; ++i)
            c.mibAddress[5 - i] = request.At(14 + i);
        Status(reply, request);
        return true;
    case 0x04:
        Status(reply, request);
        reply.push_back(c.powerSave);
        return true;
    case 0x06:
        c.powerSave = request.At(11);
        Status(reply, request);
        return true;
    default:
        return false;
    }
}

// Driver 5.1.300, firmware "WLFW 2.4.1-r7", hardware 2.1.
bool AnswerVersions(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kVersionRequest || !IsWlanResource(request.Resource()))
        return false;
    // Length 0x20 covers the whole sub-block: 2 bytes of id and length, 6 for the driver, 20 of
    // firmware text and 4 for the hardware. The driver's 300 is the pair 01 2C. Changing any part
    // means changing this length.
    reply.insert(reply.end(), {kVersionReply, 0x00, 0x01, 0x43, 0x20, 0x05, 0x01, 0x01, 0x2C, 0x00, 0x00});
    const char firmware[20] = "WLFW 2.4.1-r7";
    // All 20 bytes are sent, not just the 13 characters; the array's zero fill pads the field to
    // its fixed width.
    reply.insert(reply.end(), firmware, firmware + 20);
    reply.insert(reply.end(), {0x00, 0x00, 0x01, 0x02});
    return true;
}

}  // namespace

PHONE_HANDLER(160, AnswerConfiguration);
PHONE_HANDLER(161, AnswerVersions);

}  // namespace demo

// A small EEPROM of blocks by id: a write keeps its bytes, a read gives them back.

namespace demo {
namespace {

// Lives as long as the process; a block exists once its id has been written or read.
std::map<unsigned, std::vector<BYTE>> g_eeprom;

bool AnswerEeprom(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest || !IsWlanResource(request.Resource()))
        return false;
    if (request.SubId() == 0x34 && request.At(12) == 0xAC) {
        const unsigned count = request.Word(20);
        std::vector<BYTE>& block = g_eeprom[request.Word(16)];
        // Data starts at byte 22, and assign replaces the whole block, so a shorter write leaves
        // nothing of the old tail.
        block.assign(request.Bytes() + 22, request.Bytes() + 22 + std::min<DWORD>(count, request.Length() - 22));
        reply.insert(reply.end(), {kWlanReply, 0x35, 0x00});
        return true;
    }
    if (request.SubId() == 0x32 && request.At(11) == 0x01 && request.At(16) == 0xAB) {
        // An id not seen before gets an empty block here, so its read succeeds with count 0
        // instead of failing.
        const std::vector<BYTE>& block = g_eeprom[request.Word(18)];
        // Never more than is stored: asking for 64 bytes of a 16-byte block gives count 16 and 16
        // bytes.
        const unsigned count = std::min<unsigned>(request.Word(22), static_cast<unsigned>(block.size()));
        reply.insert(reply.end(), {kWlanReply, 0x33, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAC, 0x00, 0x00, 0x00,
                                   request.At(18), request.At(19), request.At(20), request.At(21),
                                   static_cast<BYTE>(count >> 8), static_cast<BYTE>(count)});
        reply.insert(reply.end(), block.begin(), block.begin() + count);
        return true;
    }
    return false;
}

}  // namespace

PHONE_HANDLER(162, AnswerEeprom);

}  // namespace demo
