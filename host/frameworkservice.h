// Framework service: the log recorder (both writer interfaces) and the way to the configuration.
#pragma once

#include "host/configuration.h"
#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

// What a host without a product-API configuration answers.
constexpr HRESULT kNoProductApiConfiguration = static_cast<HRESULT>(0x840E0709);

// Each write call becomes a LogRecord stored in the shared state. The slot number, 7 to 11,
// records which method was called, and FormatLogRecord relies on it to interpret the other fields,
// so the numbers must agree in both places.
class CLogWriter final : public CHostObject<IVxDiagnosticLogWrite, IVxDiagnosticLogWrite2> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP WriteText(long level, long flags, const char* name, const char* text) override
    {
        m_state->Record(Typed(7, level, flags, name, text));
        return S_OK;
    }
    STDMETHODIMP WriteValue(long level, long flags, const char* name, long value, const char* text) override
    {
        LogRecord record = Typed(8, level, flags, name, text);
        record.value = value;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteScope(long level, long flags, const char* name, long exit, const char* text) override
    {
        LogRecord record = Typed(9, level, flags, name, text);
        // Value is reused for the exit flag, which slot 9 turns into an arrow.
        record.value = exit;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteValueLength(long level, long flags, const char* name, long value, unsigned long length,
                                  const char* text) override
    {
        LogRecord record = Typed(10, level, flags, name, text);
        record.value = value;
        record.length = length;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteData(long level, long flags, const char* name, long direction, const byte* data,
                           unsigned long length, const char* text) override
    {
        LogRecord record = Typed(11, level, flags, name, text);
        // For this slot, value is the direction and not a number to print.
        record.value = direction;
        record.length = length;
        // With a null pointer or zero length the data stays empty, while the length field still
        // shows what the caller passed.
        if (data && length)
            record.data.assign(data, data + length);
        m_state->Record(std::move(record));
        return S_OK;
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        // The second interface is found only while typedLogWriter is set. Otherwise the query gets
        // null, as from a writer that has just the first interface, even though this class
        // implements both.
        if (SameIid(iid, __uuidof(IVxDiagnosticLogWrite2)))
            return Typed() ? static_cast<IVxDiagnosticLogWrite2*>(this) : nullptr;
        return CHostObject::Find(iid);
    }

private:
    // Shares its name with the record builder below but does something else: without arguments it
    // reads the flag that controls the second interface.
    bool Typed() const
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->typedLogWriter;
    }
    // Fills the fields common to all slots, and the callers add the rest. Null strings become
    // empty ones, since assigning a null pointer to std::string is undefined. The text is copied,
    // so the caller's buffers may go away after the call.
    static LogRecord Typed(int slot, long level, long flags, const char* name, const char* text)
    {
        LogRecord record;
        record.slot = slot;
        record.level = level;
        record.flags = flags;
        record.name = name ? name : "";
        record.text = text ? text : "";
        return record;
    }
};
// The service also answers IVxConfigurationServices: slot 9 the same configuration manager,
// slot 10 the product-API configuration node.
class CFrameworkService final
    : public CHostObject<IVxFrameworkSubsystem, IFrameworkServices, IVxConfigurationServices> {
public:
    // The writer is held by a counted reference and handed to each caller that asks for the log,
    // so their records meet in one place.
    CFrameworkService(SharedState state, IUnknown* writer) : CHostObject(std::move(state)), m_writer(writer) {}

    STDMETHODIMP GetDiagnosticLog(IUnknown** writer) override
    {
        if (!writer)
            return E_POINTER;
        *writer = nullptr;
        HRESULT result;
        {
            // The lock covers only the copy of the result and is released before HandOut runs.
            std::lock_guard<std::mutex> guard(m_state->lock);
            result = m_state->logWriterResult;
        }
        if (result != S_OK)
            return result;  // a failure, or S_FALSE: nothing handed out
        return HandOut(m_writer, writer);
    }

    STDMETHODIMP GetConfigurationManager(IUnknown** manager) override
    {
        // The output is cleared before the step check, so a failure set by a test leaves null
        // behind. That failure is returned even when the pointer itself is null.
        if (manager)
            *manager = nullptr;
        if (const HRESULT failure = StepResult(m_state, ConfigurationStep::Manager))
            return failure;
        // A new manager is made on each call. It carries only the shared state, so managers
        // obtained separately lead to the same configuration.
        ATL::CComPtr<IUnknown> created(static_cast<IVxConfigurationManager*>(new CConfigurationManager(m_state)));
        return HandOut(created, manager);
    }

    STDMETHODIMP GetProductApiConfiguration(IUnknown** node) override
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        {
            // A failure set by a test takes precedence over the check for a missing configuration.
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (FAILED(m_state->productApiConfigurationResult))
                return m_state->productApiConfigurationResult;
            // Checking here tells the caller at once that there is no configuration. Without it, a
            // node would be handed out and its first read would fail with the less specific
            // E_FAIL. Either a file or a text is enough to pass.
            if (m_state->productApiConfigurationFile.empty() && m_state->productApiConfigurationXml.empty())
                return kNoProductApiConfiguration;
        }
        // The true argument makes the node read the product-API document and count its reads
        // separately from those of the ordinary configuration.
        ATL::CComPtr<IUnknown> created(static_cast<IVxConfigurationNode*>(new CConfigurationNode(m_state, true)));
        return HandOut(created, node);
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        // Each interface base has its own method table, so the cast must name the interface asked
        // for, or the caller would reach the wrong methods. Other queries, IUnknown included, go
        // to the base class.
        if (SameIid(iid, __uuidof(IFrameworkServices)))
            return static_cast<IFrameworkServices*>(this);
        if (SameIid(iid, __uuidof(IVxConfigurationServices)))
            return static_cast<IVxConfigurationServices*>(this);
        return CHostObject::Find(iid);
    }

private:
    ATL::CComPtr<IUnknown> m_writer;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
