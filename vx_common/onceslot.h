// A value that is made on first use by a call out of the object (the host, the station library)
// with no lock held while it runs.
//
//   vx::COnceSlot<ATL::CComPtr<IUnknown>> m_connection;
//   bool made = false;
//   auto connection = m_connection.Get([&] { return AskTheHost(); }, &made);
//   if (made)
//       Advise(connection);        // what only the maker does, after the value is in place
//
// Calls that arrive while one is making the value wait for it (waiting holds no lock); when the
// maker fails, its exception goes to its own caller and the next waiter tries in turn. Take hands
// the value out and leaves the slot empty, so the caller releases it after the lock; it does not
// wait for a maker.
#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>

namespace vx {

template <class Value>
class COnceSlot {
public:
    COnceSlot() = default;
    COnceSlot(const COnceSlot&) = delete;
    COnceSlot& operator=(const COnceSlot&) = delete;

    template <class Make>
    Value Get(Make&& make, bool* made = nullptr)
    {
        if (made)
            *made = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_value && m_making)
            m_done.wait(lock);
        if (m_value)
            return m_value;
        m_making = true;
        lock.unlock();

        Value created;
        try {
            created = make();
        } catch (...) {
            Finish();
            throw;
        }
        // Only the maker fills the slot, so it is still empty here.
        lock.lock();
        m_making = false;
        m_value = created;
        lock.unlock();
        m_done.notify_all();
        if (made)
            *made = true;
        return created;
    }

    Value Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Value taken = std::move(m_value);
        m_value = Value();
        return taken;
    }

    Value Current() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

private:
    void Finish() noexcept
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_making = false;
        }
        m_done.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    Value m_value{};
    bool m_making = false;
};

}  // namespace vx
