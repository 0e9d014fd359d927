// An exchange that needs a receive time-out of its own: sets it on the stream for the guard's
// life and puts the saved value back on every path.
//
//   CReceiveTimeout timeout(*stream, 10000, kTagSetTimeout, log);   // throws when it cannot set it
//   ThrowIfFailed(stream->SendReceive(request, reply), kTagSend, log);
//   timeout.Restore(kTagRestoreTimeout);                              // throws when it cannot
//
// While an exception unwinds, the destructor restores silently.
#pragma once

#include <windows.h>

#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"

namespace Ozm {
namespace Communication {

class CReceiveTimeout {
public:
    CReceiveTimeout(CStream& stream, DWORD milliseconds, const char* location, IDLogInterface* log = nullptr)
        : m_stream(stream), m_log(log)
    {
        Ozm::ThrowIfFailed(m_stream.GetTimeout(kReceiveTimeout, &m_saved), location, m_log);
        Ozm::ThrowIfFailed(m_stream.SetTimeout(kReceiveTimeout, milliseconds), location, m_log);
        m_active = true;
    }
    ~CReceiveTimeout()
    {
        if (m_active)
            m_stream.SetTimeout(kReceiveTimeout, m_saved);
    }
    CReceiveTimeout(const CReceiveTimeout&) = delete;
    CReceiveTimeout& operator=(const CReceiveTimeout&) = delete;

    // The value that was set before; the guard puts it back.
    DWORD Saved() const { return m_saved; }

    // Puts the saved value back now; a failure is thrown with `location`.
    void Restore(const char* location)
    {
        if (!m_active)
            return;
        m_active = false;
        Ozm::ThrowIfFailed(m_stream.SetTimeout(kReceiveTimeout, m_saved), location, m_log);
    }

private:
    CStream& m_stream;
    IDLogInterface* m_log;
    DWORD m_saved = kDefaultTimeoutMs;
    bool m_active = false;
};

}  // namespace Communication
}  // namespace Ozm
