// A request and a reply message that an object keeps for its exchanges, so a call does not build
// its messages anew. Calls on one object are not serialised: a call that finds them in use gets
// messages of its own for that call. Storage stays bounded (see CMessage::ClearBytes).
//
//   vx::CReusableMessages<CDravikMessage> m_messages{log};
//   auto messages = m_messages.Take();
//   Exchange(messages.Request(), messages.Reply());
#pragma once

#include <atomic>
#include <optional>

#include "vx_common/dlog.h"

namespace vx {

template <class Message>
class CReusableMessages {
public:
    explicit CReusableMessages(IDLogInterface* log) : m_log(log), m_request(log), m_reply(log) {}
    CReusableMessages(const CReusableMessages&) = delete;
    CReusableMessages& operator=(const CReusableMessages&) = delete;

    class CLease {
    public:
        CLease(const CLease&) = delete;
        CLease& operator=(const CLease&) = delete;
        ~CLease()
        {
            if (!m_own)
                m_owner.m_inUse.store(false, std::memory_order_release);
        }
        Message& Request() { return m_own ? m_own->request : m_owner.m_request; }
        Message& Reply() { return m_own ? m_own->reply : m_owner.m_reply; }

    private:
        friend class CReusableMessages;
        struct Pair {
            explicit Pair(IDLogInterface* log) : request(log), reply(log) {}
            Message request;
            Message reply;
        };
        explicit CLease(CReusableMessages& owner) : m_owner(owner) {}
        CLease(CReusableMessages& owner, IDLogInterface* log) : m_owner(owner) { m_own.emplace(log); }

        CReusableMessages& m_owner;
        std::optional<Pair> m_own;
    };

    // The kept messages, reset as new ones; messages of the call's own while they are in use.
    CLease Take()
    {
        if (m_inUse.exchange(true, std::memory_order_acquire))
            return CLease(*this, m_log);
        m_request.Reset();
        m_reply.Reset();
        return CLease(*this);
    }

private:
    IDLogInterface* m_log;
    std::atomic<bool> m_inUse{false};
    Message m_request;
    Message m_reply;
};

}  // namespace vx
