// The receiver tests' requests (payloads from frame byte 8) and the decoders of their replies,
// shared by the receiver classes.
#pragma once

#include <windows.h>

#include <vector>

#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanstatus.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"  // the data-item sub ids

namespace vx {
namespace wlan {

constexpr HRESULT kErrRssiTuningValue = static_cast<HRESULT>(0x84173061);
constexpr HRESULT kErrNoReceiverObject = static_cast<HRESULT>(0x84173078);

constexpr unsigned char kSubIdSignalQuality = 0x00;
constexpr unsigned char kSubIdSignalStrength = 0x02;
constexpr unsigned char kSubIdStartRxPer = 0x1E;
constexpr unsigned char kSubIdStopRx = 0x20;
constexpr unsigned char kSubIdGetRxPerResults = 0x22;
constexpr unsigned char kSubIdClearRxPerResult = 0x24;
constexpr unsigned char kSubIdStartRssi = 0x46;
constexpr unsigned char kSubIdGetRssiResult = 0x48;

// The receive time-out of a PER start: the phone takes a while to tune in.
constexpr DWORD kRxPerStartTimeoutMs = 5000;

// Which channels a band allows; false for a band that does not exist.
bool BandKnown(long band);
bool ChannelInBand(long band, long channel);

// Transaction number, 0x54, the sub id, then a 0x00.
std::vector<unsigned char> BuildCommandPayload(unsigned char transaction, unsigned char subId);
// Channel and the sequence-numbering code (0x09 or 0x0A).
std::vector<unsigned char> BuildRxPerPayload(unsigned char transaction, long channel, unsigned char modeCode);
// The same, then the band and the address; kErrMacAddress when the text is not 12 hex digits.
HRESULT BuildYodRxPerPayload(unsigned char transaction, long band, long channel, unsigned char modeCode,
                             const wchar_t* macAddress, std::size_t macLength, std::vector<unsigned char>* payload);
// Read of data item 0x23.
std::vector<unsigned char> BuildReadRssiTuningPayload(unsigned char transaction);
// One sub-block 0x47 with the low 16 bits of A, B and C.
std::vector<unsigned char> BuildWriteRssiTuningPayload(unsigned char transaction, long a, long b, long c);
// Band before channel, then three zero bytes.
std::vector<unsigned char> BuildStartRssiPayload(unsigned char transaction, long band, long channel);

// The measured RSSI: bytes 12-15, signed.
long DecodeRssiResult(Ozm::Communication::CMessage& reply);

// The ten PER fields, in the order of the result object.
struct RxPerFields {
    long framesReceived = 0;
    long framesLost = 0;
    long fcsErrors = 0;
    long plcpErrors = 0;
    long snrMinimum = 0;
    long snrMaximum = 0;
    long snrCurrent = 0;
    long rxLevelMinimum = 0;
    long rxLevelMaximum = 0;
    long rxLevelCurrent = 0;
};
// Fixed layout: a field past the end of the reply reads 0.
RxPerFields DecodeRxPerResults(Ozm::Communication::CMessage& reply);

struct RssiTuningFields {
    long a = 0;
    long b = 0;
    long c = 0;
};
// False when the reply carries no tuning sub-block (0x47). B is signed unless the WLAN type is 1.
bool DecodeRssiTuning(Ozm::Communication::CMessage& reply, long wlanType, RssiTuningFields* fields);


// Status tables of the EKT reply check: the receiver's knows 0x40 and 0x5E, the Lum3 receiver's
// 0x40 only; every other status gives 0x84173009 with the status text.
const WlanStatusTable& RxEktStatusTable();
const WlanStatusTable& Lum3RxEktStatusTable();

// The reply to the RSSI reading: message id 0x55 and sub id 0x33 with status 0, then one
// sub-block 0x6B holding the RSSI at bytes 20-23. Failures are reported through `errors` with
// the three reply inserts (0x8403002E with the server table's text) and returned.
HRESULT DecodeRssiReading(const CErrorHandlerBase& errors, const WlanStatusTable& table,
                          Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                          IDLogInterface* log, long* rssi);

// The RSSI reading, an EKT request for data item 0x5C to the resource of the access type, sent
// on `stream` and decoded as above. A failed exchange is thrown with `sendTag`.
HRESULT ReadRssiReading(Ozm::Communication::CStream& stream, const CErrorHandlerBase& errors,
                        const WlanStatusTable& table, long accessType, const char* sendTag, IDLogInterface* log,
                        long* rssi);

}  // namespace wlan
}  // namespace vx
