// Reference-counted pointer through which message bytes are shared between a message and the
// stream. The count is a plain int: a counting_ptr and its copies are used by one thread at a time.
#pragma once

#include <stdexcept>

template <class T>
class counting_ptr {
public:
    counting_ptr() noexcept = default;

    // Takes ownership; the count is allocated only for a non-null pointee.
    explicit counting_ptr(T* pointee) : m_pointee(pointee)
    {
        if (!pointee)
            return;
        try {
            m_count = new int(1);
        } catch (...) {
            delete pointee;
            throw;
        }
    }

    counting_ptr(const counting_ptr& other) noexcept : m_pointee(other.m_pointee), m_count(other.m_count)
    {
        if (m_count)
            ++*m_count;
    }

    counting_ptr& operator=(const counting_ptr& other) noexcept
    {
        if (this == &other)
            return *this;
        Release();
        m_pointee = other.m_pointee;
        m_count = other.m_count;
        if (m_count)
            ++*m_count;
        return *this;
    }

    ~counting_ptr() { Release(); }

    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }

    // The raw pointee, null when empty; never throws.
    T* get() const noexcept { return m_pointee; }
    // Holders of the pointee, this one included (0 when empty).
    int use_count() const noexcept { return m_count ? *m_count : 0; }

private:
    T* Checked() const
    {
        if (!m_pointee)
            throw std::logic_error("use of NULL counting_ptr");
        return m_pointee;
    }

// g++ 12 cannot see that a count reaching 0 was the last holder's and warns on the copies'
// decrements once the count is deleted on another path.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    void Release() noexcept
    {
        int* const count = m_count;
        T* const pointee = m_pointee;
        m_pointee = nullptr;
        m_count = nullptr;
        if (count && --*count == 0) {
            delete count;
            delete pointee;
        }
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    T* m_pointee = nullptr;
    int* m_count = nullptr;
};
