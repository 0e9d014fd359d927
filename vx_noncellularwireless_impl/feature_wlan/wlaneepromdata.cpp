#include "vx_noncellularwireless_impl/feature_wlan/wlaneepromdata.h"

#include <vector>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/ownobject.h"
#include "vx_common/replyerrors.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlaneepromdatavalues.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanconfigurationrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

using namespace vx::wlan;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

namespace {
#define VX_EEPROM_TAG(line) "feature_wlan\\wlaneepromdata(" #line ") : Warning: "

// The EEPROM's status table is the standard one without the status text.
const WlanStatusTable& EepromStatusTable()
{
    static const WlanStatusTable table = {StandardStatusTable().rows, StandardStatusTable().rowCount,
                                          kErrUnknownStatus, false};
    return table;
}
// This copy of the type query hands out type 3 unchanged; only the access type is used.
const WlanFramingTraits kFramingTraits = {"CWlanEepromData", VX_EEPROM_TAG(441), &EepromStatusTable(), false,
                                          false};

constexpr char kTagReadNull[] = VX_EEPROM_TAG(218);
constexpr char kTagReadTypeQuery[] = VX_EEPROM_TAG(224);
constexpr char kTagReadSend[] = VX_EEPROM_TAG(243);
constexpr char kTagReadCreate[] = VX_EEPROM_TAG(246);
constexpr char kTagWriteNull[] = VX_EEPROM_TAG(341);
constexpr char kTagWriteTypeQuery[] = VX_EEPROM_TAG(351);
constexpr char kTagWriteId[] = VX_EEPROM_TAG(360);
constexpr char kTagWriteOffset[] = VX_EEPROM_TAG(361);
constexpr char kTagWriteDataCount[] = VX_EEPROM_TAG(362);
constexpr char kTagWriteCount[] = VX_EEPROM_TAG(378);
constexpr char kTagWriteSend[] = VX_EEPROM_TAG(396);

#undef VX_EEPROM_TAG

constexpr HRESULT kErrDataCountMismatch = static_cast<HRESULT>(0x84173083);
// The 16-bit sub-block length covers 10 header bytes and a fill to a multiple of 4.
constexpr long kMaxWriteBytes = 65522;
constexpr char kTooLargeText[] = "one EEPROM write carries at most 65,522 data bytes";

constexpr unsigned char kReadSubBlock = 0xAB;
constexpr unsigned char kReadSubBlockLength = 8;
constexpr unsigned char kDataSubBlock = 0xAC;
constexpr unsigned char kReadReplySubId = 0x33;
constexpr unsigned char kWriteReplySubId = 0x35;
// {0xF0, 0x14} and {0xF0, 0x01}: the phone's WLAN server is not there.
constexpr unsigned char kServerMissing = 0x14;
constexpr unsigned char kServerRefused = 0x01;
// Read reply: the count at 15, the sub-block id at 16, Id, Offset, DataCount from 20, data from 26.
constexpr unsigned int kDataIndex = 26;

// The reply, prepared as an answer from the module would start.
void PrepareReply(CEktMessage& reply)
{
    reply.SetHeaderByte(kResourceIndex, kResourceWlanModule);
    reply.SetHeaderByte(kMessageIdIndex, kReplyMessageId);
}

long Signed16At(CMessage& reply, unsigned int index)
{
    return static_cast<short>(MakeWord16(ReceivedByte(reply, index), ReceivedByte(reply, index + 1)));
}
}  // namespace

CWlanEepromData::CWlanEepromData() : m_framing(*this, kFramingTraits) {}

void CWlanEepromData::FinalRelease()
{
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

STDMETHODIMP CWlanEepromData::CreateEepromDataValues(IWlanEepromDataValues** values)
{
    if (!values)
        return E_POINTER;
    *values = nullptr;
    ATL::CComObject<CWlanEepromDataValues>* object = nullptr;
    const HRESULT created = ATL::CComObject<CWlanEepromDataValues>::CreateInstance(&object);
    if (FAILED(created))
        return created;
    ATL::CComPtr<IUnknown> holder(object->GetUnknown());
    return holder->QueryInterface(__uuidof(IWlanEepromDataValues), reinterpret_cast<void**>(values));
}

HRESULT CWlanEepromData::CheckReply(CMessage& request, CMessage& reply, unsigned char subId)
{
    const unsigned char messageId = ReceivedByte(reply, kMessageIdIndex);
    const unsigned char replySubId = ReceivedByte(reply, kSubIdIndex);
    if (messageId != kReplyMessageId || replySubId != subId) {
        if (messageId == kCommonErrorMessageId && (replySubId == kServerMissing || replySubId == kServerRefused))
            return vx::ReportServerNotReachable();
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    }
    // A reply that ends before its status byte has no status to pass.
    if (reply.GetSize() <= kStatusIndex)
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    const HRESULT status = EepromStatusTable().Lookup(ReceivedByte(reply, kStatusIndex), nullptr);
    if (FAILED(status))
        return m_framing.ReplyError(status, request, reply);
    return S_OK;
}

STDMETHODIMP CWlanEepromData::Read(long blockId, long offset, long dataCount, IWlanEepromDataValues** values)
{
    CTraceScope trace("CWlanEepromData::Read", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagReadNull);
        *values = nullptr;
        long wlanType = 0, accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kTagReadTypeQuery, GetLog());

        EktMessageEx request(kRequestMessageId, ResourceForAccessType(accessType), GetLog());
        request.AddU8(kSubIdReadDataItem);
        request.AddU8(0x01);
        request.AddFill(3);
        request.BeginSubBlocks();
        request.AddSubBlock(kReadSubBlock, kReadSubBlockLength);
        request.AddU16(static_cast<std::uint16_t>(blockId));
        request.AddU16(static_cast<std::uint16_t>(offset));
        request.AddU16(static_cast<std::uint16_t>(dataCount));
        CEktMessage reply(GetLog());
        PrepareReply(reply);
        m_framing.Exchange(request, reply, kTagReadSend);

        const HRESULT checked = CheckReply(request, reply, kReadReplySubId);
        if (FAILED(checked))
            return checked;
        // The three fields and the data must all be in the reply.
        if (ReceivedByte(reply, 15) == 0 || ReceivedByte(reply, 16) != kDataSubBlock || reply.GetSize() < kDataIndex)
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        const long replyDataCount = Signed16At(reply, 24);
        const std::size_t byteCount = replyDataCount > 0 ? static_cast<std::size_t>(replyDataCount) : 0;
        if (kDataIndex + byteCount > reply.GetSize())
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        std::vector<long> data;
        data.reserve(byteCount);
        for (std::size_t i = 0; i < byteCount; ++i)
            data.push_back(reply.ByteAt(static_cast<unsigned int>(kDataIndex + i)));

        IWlanEepromDataValues* raw = nullptr;
        CWlanEepromDataValues* object = nullptr;
        vx::CreateValueObject<CWlanEepromDataValues>(&raw, kTagReadCreate, nullptr, [&](CWlanEepromDataValues& v) {
            v.SetLogInterface(GetSharedLog());
            object = &v;
        });
        ATL::CComPtr<IWlanEepromDataValues> created;
        created.Attach(raw);
        created->put_Id(Signed16At(reply, 20));
        created->put_Offset(Signed16At(reply, 22));
        created->put_DataCount(replyDataCount);
        object->SetData(std::move(data));
        // Handed out only once it is complete.
        *values = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanEepromData::Write(IWlanEepromDataValues* values)
{
    CTraceScope trace("CWlanEepromData::Write", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The data is taken from the object itself, so only the library's own objects will do.
        CWlanEepromDataValues* own = vx::OwnObjectOf<CWlanEepromDataValues>(values);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, kTagWriteNull);
        long wlanType = 0, accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kTagWriteTypeQuery, GetLog());
        long blockId = 0, offset = 0, dataCount = 0;
        Ozm::ThrowIfFailed(values->get_Id(&blockId), kTagWriteId);
        Ozm::ThrowIfFailed(values->get_Offset(&offset), kTagWriteOffset);
        Ozm::ThrowIfFailed(values->get_DataCount(&dataCount), kTagWriteDataCount);
        if (dataCount > kMaxWriteBytes)
            return Error(E_INVALIDARG, kTooLargeText);

        const std::vector<long>& data = own->Data();
        Ozm::ThrowHrIfFalse(dataCount >= 0 && static_cast<std::size_t>(dataCount) == data.size(),
                            kErrDataCountMismatch, kTagWriteCount);
        const long fill = (4 - (dataCount + 10) % 4) % 4;
        EktMessageEx request(kRequestMessageId, ResourceForAccessType(accessType), GetLog());
        request.AddU8(kSubIdWriteDataItem);
        request.BeginSubBlocks();
        request.AddSubBlock16(kDataSubBlock, static_cast<std::uint16_t>(dataCount + 10 + fill));
        request.AddU16(static_cast<std::uint16_t>(blockId));
        request.AddU16(static_cast<std::uint16_t>(offset));
        request.AddU16(static_cast<std::uint16_t>(dataCount));
        std::vector<unsigned char> bytes;
        bytes.reserve(data.size());
        for (const long value : data)
            bytes.push_back(static_cast<unsigned char>(value));
        request.AddBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        request.AddFill(static_cast<int>(fill));
        CEktMessage reply(GetLog());
        PrepareReply(reply);
        m_framing.Exchange(request, reply, kTagWriteSend);
        return CheckReply(request, reply, kWriteReplySubId);
    });
}
