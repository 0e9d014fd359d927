// What every feature reports about a phone reply it cannot accept: the three inserts of a reply
// error (the request's resource name, the request dump, the reply dump), and the phone server's
// common error reply (0xF0/0x17), whose text comes from the server table with one empty insert.
#pragma once

#include <windows.h>

#include <string>

#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/errorreport.h"

namespace vx {

constexpr HRESULT kErrServerNotReachable = static_cast<HRESULT>(0x8403002C);
constexpr HRESULT kErrServerCommonError = static_cast<HRESULT>(0x8403002E);
constexpr unsigned char kCommonErrorMessageId = 0xF0;
constexpr unsigned char kCommonErrorSubId = 0x17;

struct ReplyInserts {
    std::string resourceName;
    std::string requestDump;
    std::string replyDump;
};

inline ReplyInserts MakeReplyInserts(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply)
{
    ReplyInserts inserts;
    const counting_ptr<Ozm::Communication::ByteVector> requestBytes = request.GetData();
    const counting_ptr<Ozm::Communication::ByteVector> replyBytes = reply.GetData();
    inserts.resourceName = LoadUtilityLibrary(*requestBytes);
    inserts.requestDump = FormatHexDump(*requestBytes);
    inserts.replyDump = FormatHexDump(*replyBytes);
    return inserts;
}

// 0x8403002E with the server table's text, set as COM error information; returns it.
inline HRESULT ReportServerCommonError()
{
    return SetModuleErrorInfo(kServerMessageDll, kErrServerCommonError, "");
}

// 0x8403002C (the server is not reachable) the same way.
inline HRESULT ReportServerNotReachable()
{
    return SetModuleErrorInfo(kServerMessageDll, kErrServerNotReachable, "");
}

}  // namespace vx
