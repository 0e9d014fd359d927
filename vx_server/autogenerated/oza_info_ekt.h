// Messages of the phone's information server (resource 0x1B): product type read, Bluetooth id
// write and the server's common replies, with their sub-blocks and structures.
//
// Every class is a phone message in the stream's sense (CBaseImpl): a request is handed to
// CStream::Send or SendReceive as it is, a response receives the reply through SetData. Failures
// are thrown as Ozm::ServerApi::CException (the stream returns its HRESULT and sets its text as
// COM error information).
//
// Product type read, selector 2, and its first hardware-information sub-block:
//
//   Ozm::ServerApi::Info::CProductTypeReadReq request(2);
//   Ozm::ServerApi::Info::CProductTypeReadResp response;
//   stream.SendReceive(request, response);           // response.SetData decodes the reply
//   response.GetStatus();                            // 0: the server answered
//   const auto& hwInfo = response.GetSbProductTypeHwInfo_001_000(0);   // 0x84030001 when none
//   hwInfo.GetHardwareInfo();                        // the 22 bytes
//   hwInfo.GetData();                                // or its 28 wire bytes, 02 1C 00 00 ...
//
// Bluetooth id write of six id bytes and a check code:
//
//   Ozm::ServerApi::Info::CBtIdSec_002_005 id;
//   for (int i = 0; i < 6; ++i) id.AddBtIdByte(bytes[i]);
//   id.SetCheckCode(code);                           // 16 bits on the wire
//   Ozm::ServerApi::Info::CSbBtIdSec_002_005 subBlock;
//   subBlock.SetBtIdSec_002_005(id);
//   Ozm::ServerApi::Info::CBtIdWriteReq request;
//   request.AddSbBtIdSec_002_005(subBlock);
//   Ozm::ServerApi::Info::CBtIdWriteResp response;
//   stream.SendReceive(request, response);
//   response.GetStatus();                            // 0: the id was written
//
// A common reply (0xF0) of the server makes either response's SetData throw 0x8403002C,
// 0x8403002D or 0x8403002E instead of decoding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx_server/helpers/oza_impl.h"

namespace Ozm {
namespace ServerApi {
namespace Info {

constexpr unsigned kInfoResource = 0x1B;

// ---- common replies -----------------------------------------------------------------------------

class CCommKelEntityNotReachableResp : public CBaseImpl {
public:
    CCommKelEntityNotReachableResp();
    void SetData(const ByteVector& data) override;
    void SetEktVersion(const CEktVersion& version);  // from 0.19
    std::uint32_t GetNotDeliveredMessageid() const;

private:
    std::uint32_t m_notDeliveredMessageid = 0;
    bool m_notDeliveredMessageidSet = false;
    std::uint32_t m_furtherByte = 0;
};

class CCommServiceNotIdentifiedResp : public CBaseImpl {
public:
    CCommServiceNotIdentifiedResp();
    void SetData(const ByteVector& data) override;
    void SetEktVersion(const CEktVersion& version);  // any version
    std::uint32_t GetNotServedMessageid() const;
    std::uint32_t GetNotServedSubmessageid() const;

private:
    std::uint32_t m_notServedMessageid = 0;
    bool m_notServedMessageidSet = false;
    std::uint32_t m_furtherByte = 0;
    bool m_furtherByteSet = false;
    std::uint32_t m_notServedSubmessageid = 0;
    bool m_notServedSubmessageidSet = false;
};

class CCommServiceNotAuthenticatedResp : public CBaseImpl {
public:
    CCommServiceNotAuthenticatedResp();
    void SetData(const ByteVector& data) override;
    void SetEktVersion(const CEktVersion& version);  // from 0.26

private:
    std::uint32_t m_byte = 0;
    bool m_byteSet = false;
};

// Returns when the reply is not a common reply of the information server; else throws
// 0x8403002C, 0x8403002D or 0x8403002E.
void CheckCommonResponse(const ByteVector& reply);

// ---- product type structures --------------------------------------------------------------------

// Full operation names of one structure class, the contexts of its errors.
struct CsTypeSecNames {
    const char* encode;
    const char* decode;
    const char* setEktVersion;
    const char* getSecondWord;
    const char* getTextField;
    const char* getValue16;
};

// The fields every CCsTypeSec layout may carry; each class puts its own subset on the wire.
template <class Derived>
class CCsTypeSecBase : public CBaseImpl {
public:
    counting_ptr<ByteVector> GetData() override { return Encode(); }
    void SetData(const ByteVector& data) override { Decode(data); }
    counting_ptr<ByteVector> Encode();
    std::size_t Decode(const ByteVector& data);

    std::uint32_t GetFirstWord() const { return m_firstWord; }
    void SetFirstWord(std::uint32_t value) { m_firstWord = value; }
    std::uint32_t GetSecondWord() const;
    void SetSecondWord(std::uint32_t value);
    std::uint32_t GetValue16() const;
    void SetValue16(std::uint32_t value);

protected:
    enum class Form { Fill, Text, TextAndLists };
    CCsTypeSecBase(const CEktVersion& version, const CsTypeSecNames& names, Form form)
        : CBaseImpl(version), m_names(&names), m_form(form)
    {
    }

    // Text field: 8-bit characters, terminated, in 6 bytes.
    const std::wstring& TextField() const;
    void SetTextField(const std::wstring& text);
    std::vector<std::uint32_t> m_list4;
    std::vector<std::uint32_t> m_list128;

    const CsTypeSecNames* m_names;

private:
    Form m_form;
    std::uint32_t m_firstWord = 1;
    std::uint32_t m_secondWord = 0;
    bool m_secondWordSet = false;
    std::wstring m_textField;
    bool m_textFieldSet = false;
    std::uint32_t m_value16 = 0;
    bool m_value16Set = false;
};

// 16 bytes: first word, second word, six fill bytes, 16-bit value. Versions from 1.0, below 3.0.
class CCsTypeSec_001_000 : public CCsTypeSecBase<CCsTypeSec_001_000> {
public:
    using Base = CCsTypeSecBase<CCsTypeSec_001_000>;
    CCsTypeSec_001_000();
    void SetEktVersion(const CEktVersion& version);
};

// 16 bytes: first word, second word, text field, 16-bit value. Versions from 3.0, below 7.0.
class CCsTypeSec_003_000 : public CCsTypeSecBase<CCsTypeSec_003_000> {
public:
    using Base = CCsTypeSecBase<CCsTypeSec_003_000>;
    CCsTypeSec_003_000();
    void SetEktVersion(const CEktVersion& version);
    std::wstring GetTextField() const { return TextField(); }
    using Base::SetTextField;
};

// 148 bytes: as CCsTypeSec_003_000, then lists of exactly 4 and 128 bytes. Versions 7.x.
class CCsTypeSec_007_000 : public CCsTypeSecBase<CCsTypeSec_007_000> {
public:
    using Base = CCsTypeSecBase<CCsTypeSec_007_000>;
    CCsTypeSec_007_000();
    void SetEktVersion(const CEktVersion& version);
    std::wstring GetTextField() const { return TextField(); }
    using Base::SetTextField;
    const std::vector<std::uint32_t>& GetList4() const { return m_list4; }
    void SetList4(const std::vector<std::uint32_t>& values) { m_list4 = values; }
    const std::vector<std::uint32_t>& GetList128() const { return m_list128; }
    void SetList128(const std::vector<std::uint32_t>& values) { m_list128 = values; }
};

// 16 bytes, as CCsTypeSec_003_000. Versions from 8.0.
class CCsTypeSec_008_000 : public CCsTypeSecBase<CCsTypeSec_008_000> {
public:
    using Base = CCsTypeSecBase<CCsTypeSec_008_000>;
    CCsTypeSec_008_000();
    void SetEktVersion(const CEktVersion& version);
    std::wstring GetTextField() const { return TextField(); }
    using Base::SetTextField;
};

// ---- product type sub-blocks --------------------------------------------------------------------

struct SbProductTypeNames {
    const char* encode;
    const char* decode;
    const char* setEktVersion;
    const char* get001;
    const char* get003;
    const char* get007;
    const char* get008;
};

// Sub-block of one product-type structure: the sub-block's version picks the layout on the wire
// (below 1.0 none, then 001, 003 from 3.0, 007 from 7.0, 008 from 8.0).
template <class Derived>
class CSbProductTypeBase : public CBaseImpl {
public:
    counting_ptr<ByteVector> GetData() override { return Encode(); }
    void SetData(const ByteVector& data) override { Decode(data); }
    counting_ptr<ByteVector> Encode();
    std::size_t Decode(const ByteVector& data);
    void SetEktVersion(const CEktVersion& version);  // from 1.0

    const CCsTypeSec_001_000& GetCsTypeSec_001_000() const;
    void SetCsTypeSec_001_000(const CCsTypeSec_001_000& value);
    const CCsTypeSec_003_000& GetCsTypeSec_003_000() const;
    void SetCsTypeSec_003_000(const CCsTypeSec_003_000& value);
    const CCsTypeSec_007_000& GetCsTypeSec_007_000() const;
    void SetCsTypeSec_007_000(const CCsTypeSec_007_000& value);
    const CCsTypeSec_008_000& GetCsTypeSec_008_000() const;
    void SetCsTypeSec_008_000(const CCsTypeSec_008_000& value);

protected:
    CSbProductTypeBase(std::uint32_t id, const SbProductTypeNames& names);  // version 8.23

private:
    std::uint32_t m_id;
    const SbProductTypeNames* m_names;
    CCsTypeSec_001_000 m_cs001;
    bool m_cs001Set = false;
    CCsTypeSec_003_000 m_cs003;
    bool m_cs003Set = false;
    CCsTypeSec_007_000 m_cs007;
    bool m_cs007Set = false;
    CCsTypeSec_008_000 m_cs008;
    bool m_cs008Set = false;
};

// Sub-block id 1.
class CSbProductTypeCs_001_000 : public CSbProductTypeBase<CSbProductTypeCs_001_000> {
public:
    CSbProductTypeCs_001_000();
};

// Sub-block id 3.
class CSbProductTypeCsSec_001_000 : public CSbProductTypeBase<CSbProductTypeCsSec_001_000> {
public:
    CSbProductTypeCsSec_001_000();
};

// The shared parts are compiled once, in oza_info_ekt.cpp.
extern template class CCsTypeSecBase<CCsTypeSec_001_000>;
extern template class CCsTypeSecBase<CCsTypeSec_003_000>;
extern template class CCsTypeSecBase<CCsTypeSec_007_000>;
extern template class CCsTypeSecBase<CCsTypeSec_008_000>;
extern template class CSbProductTypeBase<CSbProductTypeCs_001_000>;
extern template class CSbProductTypeBase<CSbProductTypeCsSec_001_000>;

// Sub-block id 2, 28 bytes: 02 1C 00 00, 22 hardware-information bytes, 00 00. From 1.0.
class CSbProductTypeHwInfo_001_000 : public CBaseImpl {
public:
    static constexpr std::size_t kHardwareInfoSize = 22;

    CSbProductTypeHwInfo_001_000();
    counting_ptr<ByteVector> GetData() override { return Encode(); }
    void SetData(const ByteVector& data) override { Decode(data); }
    counting_ptr<ByteVector> Encode();
    std::size_t Decode(const ByteVector& data);
    void SetEktVersion(const CEktVersion& version);

    const std::vector<std::uint32_t>& GetHardwareInfo() const { return m_hardwareInfo; }
    void SetHardwareInfo(const std::vector<std::uint32_t>& values) { m_hardwareInfo = values; }
    bool IsReceived() const { return m_received; }

private:
    std::vector<std::uint32_t> m_hardwareInfo;
    bool m_received = false;
};

// ---- product type read --------------------------------------------------------------------------

// 00 00 10 1B <length> 00 00 00 13 <selector> 00. SetData throws 0x84030005.
class CProductTypeReadReq : public CBaseImpl {
public:
    explicit CProductTypeReadReq(std::uint32_t selector);
    counting_ptr<ByteVector> GetData() override;

private:
    std::uint32_t m_selector;
};

class CProductTypeReadResp : public CBaseImpl {
public:
    CProductTypeReadResp();
    // Decodes the reply; GetData hands back the bytes received.
    void SetData(const ByteVector& data) override;
    void SetEktVersion(const CEktVersion& version);  // from 1.0

    std::uint32_t GetStatus() const { return m_status; }
    std::size_t GetSbProductTypeCs_001_000Count() const { return m_cs.size(); }
    const CSbProductTypeCs_001_000& GetSbProductTypeCs_001_000(std::size_t index) const;
    std::size_t GetSbProductTypeHwInfo_001_000Count() const { return m_hwInfo.size(); }
    const CSbProductTypeHwInfo_001_000& GetSbProductTypeHwInfo_001_000(std::size_t index) const;
    std::size_t GetSbProductTypeCsSec_001_000Count() const { return m_csSec.size(); }
    const CSbProductTypeCsSec_001_000& GetSbProductTypeCsSec_001_000(std::size_t index) const;

private:
    std::uint32_t m_status = 0;
    std::vector<CSbProductTypeCs_001_000> m_cs;
    std::vector<CSbProductTypeHwInfo_001_000> m_hwInfo;
    std::vector<CSbProductTypeCsSec_001_000> m_csSec;
};

// ---- Bluetooth id write -------------------------------------------------------------------------

// Six id bytes and a 16-bit check code, 8 bytes. From 2.5.
class CBtIdSec_002_005 : public CBaseImpl {
public:
    static constexpr std::size_t kIdSize = 6;

    CBtIdSec_002_005();
    counting_ptr<ByteVector> GetData() override { return Encode(); }
    void SetData(const ByteVector& data) override { Decode(data); }
    counting_ptr<ByteVector> Encode();
    std::size_t Decode(const ByteVector& data);
    void SetEktVersion(const CEktVersion& version);

    void AddBtIdByte(std::uint32_t value) { m_btId.push_back(value); }
    const std::vector<std::uint32_t>& GetBtIdBytes() const { return m_btId; }
    void SetCheckCode(std::uint32_t value);
    std::uint32_t GetCheckCode() const;

private:
    std::vector<std::uint32_t> m_btId;
    std::uint32_t m_checkCode = 0;
    bool m_checkCodeSet = false;
};

// Sub-block id 2, 12 bytes: 02 0C 00 00 and one CBtIdSec_002_005. From 2.5.
class CSbBtIdSec_002_005 : public CBaseImpl {
public:
    CSbBtIdSec_002_005();
    counting_ptr<ByteVector> GetData() override { return Encode(); }
    void SetData(const ByteVector& data) override { Decode(data); }
    counting_ptr<ByteVector> Encode();
    std::size_t Decode(const ByteVector& data);
    void SetEktVersion(const CEktVersion& version);

    void SetBtIdSec_002_005(const CBtIdSec_002_005& value);
    const CBtIdSec_002_005& GetBtIdSec_002_005() const;

private:
    CBtIdSec_002_005 m_btIdSec;
    bool m_btIdSecSet = false;
};

// The other kind of id sub-block. This system defines no layout for it and never adds one to a
// request; it only has its place in the request's list and its version window (from 2.5).
class CSbBtIdPlain_002_005 : public CBaseImpl {
public:
    CSbBtIdPlain_002_005();
    void SetEktVersion(const CEktVersion& version);
};

// 00 00 10 1B <length> 00 00 00 19 00 <count>, then the sub-blocks. SetData throws 0x84030005.
class CBtIdWriteReq : public CBaseImpl {
public:
    CBtIdWriteReq();
    counting_ptr<ByteVector> GetData() override;
    void AddSbBtIdSec_002_005(const CSbBtIdSec_002_005& subBlock) { m_sec.push_back(subBlock); }

private:
    std::vector<CSbBtIdSec_002_005> m_sec;
    std::vector<CSbBtIdPlain_002_005> m_plain;
};

class CBtIdWriteResp : public CBaseImpl {
public:
    CBtIdWriteResp();
    // Decodes the reply; GetData hands back the bytes received.
    void SetData(const ByteVector& data) override;
    void SetEktVersion(const CEktVersion& version);  // from 2.5
    std::uint32_t GetStatus() const { return m_status; }

private:
    std::uint32_t m_status = 0;
};

}  // namespace Info
}  // namespace ServerApi
}  // namespace Ozm
