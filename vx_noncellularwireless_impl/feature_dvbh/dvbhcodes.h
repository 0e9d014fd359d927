// HRESULTs and protocol constants of the DVB-H feature.
#pragma once

#include <windows.h>

namespace vx {
namespace dvbh {

// Each literal has its top bit set and does not fit a positive signed 32-bit HRESULT; the cast
// makes it negative, so FAILED is true for it.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84174001);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84174002);
constexpr HRESULT kErrStatus40 = static_cast<HRESULT>(0x84174003);
constexpr HRESULT kErrStatus08 = static_cast<HRESULT>(0x84174004);
constexpr HRESULT kErrStatus03 = static_cast<HRESULT>(0x84174005);
constexpr HRESULT kErrStatus43 = static_cast<HRESULT>(0x84174006);
constexpr HRESULT kErrInvalidCommand = static_cast<HRESULT>(0x84174007);
constexpr HRESULT kErrOtherStatus = static_cast<HRESULT>(0x84174008);
constexpr HRESULT kErrReplyLayout = static_cast<HRESULT>(0x84174009);
// This pair is shared by two result objects: the first code refuses RfAgc or the antenna Rssi, the
// second BbAgc or AlignmentValue. The code alone does not tell which object refused.
constexpr HRESULT kErrFirstValue = static_cast<HRESULT>(0x8417400A);
constexpr HRESULT kErrSecondValue = static_cast<HRESULT>(0x8417400B);
constexpr HRESULT kErrStatus04 = static_cast<HRESULT>(0x8417400C);
// The Ber and Rssi codes serve both the manual tune result and the signal-quality result, while
// the codes from Wrssi to Nlt belong to signal-quality setters.
constexpr HRESULT kErrBer = static_cast<HRESULT>(0x8417400D);
constexpr HRESULT kErrRssi = static_cast<HRESULT>(0x8417400E);
constexpr HRESULT kErrWrssi = static_cast<HRESULT>(0x84174021);
constexpr HRESULT kErrVber = static_cast<HRESULT>(0x84174022);
constexpr HRESULT kErrTsPer = static_cast<HRESULT>(0x84174023);
constexpr HRESULT kErrEsr = static_cast<HRESULT>(0x84174024);
constexpr HRESULT kErrFer = static_cast<HRESULT>(0x84174025);
constexpr HRESULT kErrMfer = static_cast<HRESULT>(0x84174026);
constexpr HRESULT kErrSyt = static_cast<HRESULT>(0x84174027);
constexpr HRESULT kErrNlt = static_cast<HRESULT>(0x84174028);
// The wide-band detector calibration and the antenna calibration's reply is not a test reply.
constexpr HRESULT kErrCalibrationReply = static_cast<HRESULT>(0x84174029);

// The DVB-H test server.
constexpr unsigned char kResource = 0x58;
constexpr unsigned char kRequestMessageId = 0x60;
constexpr unsigned char kReplyMessageId = 0x61;

// Test ids (request byte 10).
constexpr unsigned char kTestWidebandDetector = 1;
constexpr unsigned char kTestAutomaticGainControl = 2;
constexpr unsigned char kTestTune = 3;
constexpr unsigned char kTestSignalQuality = 4;
// Starting and reading the antenna calibration share this one test id; the sub-command in request
// byte 20 tells them apart.
constexpr unsigned char kTestAntennaCalibration = 5;
constexpr unsigned char kTestGsmFilter = 6;

// Sub-blocks.
constexpr unsigned char kSubBlockCalibration = 0x60;
// Sub-block ids are a number range of their own: kSubBlockCalibration equals kRequestMessageId,
// and just the position in the message separates the two.
constexpr unsigned char kSubBlockDetectorValue = 0x5C;
constexpr unsigned char kSubBlockAgcValues = 0x5D;
constexpr unsigned char kSubBlockTune = 0x5A;
constexpr unsigned char kSubBlockSignalQuality = 0x5B;
constexpr unsigned char kSubBlockTuneResult = 0x5E;
constexpr unsigned char kSubBlockSignalQualityResult = 0x5F;
constexpr unsigned char kSubBlockAntenna = 0x6C;
constexpr unsigned char kSubBlockAntennaResult = 0x6D;
constexpr unsigned char kAntennaResultLength = 8;
constexpr unsigned char kSubBlockGsmFilter = 0x72;
constexpr unsigned char kSubBlockGsmFilterReply = 0x73;

// Sub-commands of the antenna calibration (request byte 20).
constexpr unsigned char kAntennaStart = 0x63;
constexpr unsigned char kAntennaRead = 0x64;

// Reply positions.
constexpr unsigned int kMessageIdIndex = 9;
// These positions hold for replies only. Byte 10 is the status here, but the test id in a request.
constexpr unsigned int kStatusIndex = 10;
constexpr unsigned int kCountIndex = 11;
constexpr unsigned int kFirstSubBlockIndex = 12;
// A reply needs at least 14 bytes before this index may be read.
constexpr unsigned int kFirstSubBlockLengthIndex = 13;
// The first sub-block has a two-byte header, id at 12 and length at 13, so byte n of its body is
// at 14 + n; the third body byte (n = 2) is at 16.
constexpr unsigned int kBodyIndex = 14;

// The GSM filter switch runs with this receive time-out and leaves it set.
constexpr DWORD kGsmFilterTimeoutMs = 5000;

}  // namespace dvbh
}  // namespace vx
