// HRESULTs of the GPS test feature (0x84172xxx).
#pragma once

#include <windows.h>

namespace vx {
namespace gps {

// The DVB-H codes have constants with some of the same names, such as this one, but other values.
// Code that uses both namespaces has to qualify them.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84172000);
constexpr HRESULT kErrStatusNotAccepted = static_cast<HRESULT>(0x84172001);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84172002);
constexpr HRESULT kErrIndicationSubBlock = static_cast<HRESULT>(0x84172003);
constexpr HRESULT kErrOtherPacket = static_cast<HRESULT>(0x84172004);
// CGpsCustomerConfiguration reports this when a polarity byte is neither 0 nor 1, or when the baud
// rate index is above 9.
constexpr HRESULT kErrConfigurationPacket = static_cast<HRESULT>(0x84172005);
constexpr HRESULT kErrOutOfRange = static_cast<HRESULT>(0x84172006);
constexpr HRESULT kErrReceiverAction = static_cast<HRESULT>(0x84172007);
constexpr HRESULT kErrServerMode = static_cast<HRESULT>(0x84172008);
constexpr HRESULT kErrValueAbsent = static_cast<HRESULT>(0x84172009);
// The numbers are hexadecimal, so 0x8417200A to 0x8417200F lie unused between this code and the
// one before it.
constexpr HRESULT kErrSignalAcquisitionSecond = static_cast<HRESULT>(0x84172010);
constexpr HRESULT kErrFirstArgument = static_cast<HRESULT>(0x84172011);
constexpr HRESULT kErrSyncSecond = static_cast<HRESULT>(0x84172012);
constexpr HRESULT kErrRfAgcLevel = static_cast<HRESULT>(0x84172014);
constexpr HRESULT kErrRfRegister = static_cast<HRESULT>(0x84172015);
constexpr HRESULT kErrNotAnIndication = static_cast<HRESULT>(0x84172016);
constexpr HRESULT kErrAnswerStatus = static_cast<HRESULT>(0x84172017);
constexpr HRESULT kErrMalformedAnswer = static_cast<HRESULT>(0x84172018);
// Not named as an error, yet its top bit is set and FAILED is true for it. The same goes for
// kTestNotStarted and kTestTimedOut, so a caller that treats these states specially has to compare
// the exact value before it tests FAILED.
constexpr HRESULT kTestPending = static_cast<HRESULT>(0x84172019);
constexpr HRESULT kTestNotStarted = static_cast<HRESULT>(0x841720A0);
constexpr HRESULT kErrTestRejected = static_cast<HRESULT>(0x841720A1);
constexpr HRESULT kErrTestAborted = static_cast<HRESULT>(0x841720A2);
constexpr HRESULT kErrTestFailed = static_cast<HRESULT>(0x841720A3);
constexpr HRESULT kErrErrorInRequest = static_cast<HRESULT>(0x841720A4);
constexpr HRESULT kErrTestNotRegistered = static_cast<HRESULT>(0x841720A5);
constexpr HRESULT kErrUnknownTestStatus = static_cast<HRESULT>(0x841720A6);
constexpr HRESULT kTestTimedOut = static_cast<HRESULT>(0x841720A7);
constexpr HRESULT kErrNotAResultPacket = static_cast<HRESULT>(0x841720A8);
constexpr HRESULT kErrAntenna = static_cast<HRESULT>(0x841720A9);
constexpr HRESULT kErrAntennaNotSelected = static_cast<HRESULT>(0x841720AA);

}  // namespace gps
}  // namespace vx
