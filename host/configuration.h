// Configuration service: the product configuration's nodes, read by XPath from an XML file or text.
#pragma once

#include <msxml2.h>
#include <oleauto.h>

#include <cwchar>
#include <cwctype>
#include <string>

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

// "Microsoft.XMLDOM" and IXMLDOMDocument2, as Wine's msxml3 serves them.
constexpr CLSID kDomDocumentClsid = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kDomDocument2Iid = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// The configuration node, or (productApi) the product-API configuration node; each reads its own
// document.
class CConfigurationNode final : public CHostObject<IVxConfigurationNode> {
public:
    explicit CConfigurationNode(SharedState state, bool productApi = false)
        : CHostObject(std::move(state)), m_productApi(productApi)
    {
    }

    // On failure the output is null. An empty node still succeeds with an allocated empty string,
    // which the caller frees with SysFreeString.
    STDMETHODIMP GetText(BSTR xpath, BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        std::wstring text;
        const HRESULT hr = Read(xpath, text);
        if (FAILED(hr))
            return hr;
        *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *value ? S_OK : E_OUTOFMEMORY;
    }

    // Unlike GetText, this writes the output only on success, so a caller's preset default
    // survives a failed read.
    STDMETHODIMP GetLong(BSTR xpath, long* value) override
    {
        if (!value)
            return E_POINTER;
        std::wstring text;
        const HRESULT hr = Read(xpath, text);
        if (FAILED(hr))
            return hr;
        const wchar_t* begin = text.c_str();
        while (std::iswspace(*begin))
            ++begin;
        wchar_t* end = nullptr;
        // Base 0 lets the prefix choose the base: "10" gives 10, "0x10" gives 16 and "010" gives
        // 8.
        const long parsed = std::wcstol(begin, &end, 0);
        // No digits were found, as in an empty or blank node.
        if (end == begin)
            return DISP_E_TYPEMISMATCH;
        // Blanks after the number are allowed but nothing else is: "12 " gives 12, while "12 ms"
        // is a type mismatch.
        while (std::iswspace(*end))
            ++end;
        if (*end != L'\0')
            return DISP_E_TYPEMISMATCH;
        *value = parsed;
        return S_OK;
    }

private:
    // The text of the node at xpath; E_FAIL when there is no configuration or no such node.
    HRESULT Read(BSTR xpath, std::wstring& text)
    {
        std::wstring file, xml;
        {
            // The settings are copied under the lock and the parsing runs without it, so a slow
            // load does not hold up other users of the state.
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_productApi) {
                ++m_state->productApiConfigurationReads;
                file = m_state->productApiConfigurationFile;
                xml = m_state->productApiConfigurationXml;
            } else {
                // Counted before the checks, so reads that fail are included. A failure set for
                // the read goes back to the caller unchanged, and the product-API branch has no
                // such setting.
                ++m_state->configurationReads;
                if (FAILED(m_state->configurationReadResult))
                    return m_state->configurationReadResult;
                file = m_state->configurationFile;
                xml = m_state->configurationXml;
            }
        }
        if (!xpath || (file.empty() && xml.empty()))
            return E_FAIL;

        // Each read loads its own document, so a change to the file or the text is seen by the
        // next read. COM must be initialized on the calling thread, otherwise creation fails and
        // that code is returned.
        ATL::CComPtr<IXMLDOMDocument2> document;
        HRESULT hr = CoCreateInstance(kDomDocumentClsid, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2Iid,
                                      reinterpret_cast<void**>(&document));
        if (FAILED(hr))
            return hr;
        // With asynchronous loading off, load returns only after parsing, so the query below does
        // not run on a half-read document.
        document->put_async(VARIANT_FALSE);
        // A value's own blanks are part of it, as the product configuration writes them.
        document->put_preserveWhiteSpace(VARIANT_TRUE);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // When both a file and a text are set, the file is used.
        if (!file.empty()) {
            VARIANT source;
            VariantInit(&source);
            source.vt = VT_BSTR;
            source.bstrVal = SysAllocString(file.c_str());
            hr = document->load(source, &loaded);
            // load does not take ownership of the string in its argument, so it is freed here.
            VariantClear(&source);
        } else {
            BSTR text = SysAllocString(xml.c_str());
            hr = document->loadXML(text, &loaded);
            SysFreeString(text);
        }
        // Malformed XML can come back as S_FALSE, which FAILED does not catch, so the loaded flag
        // is tested too.
        if (FAILED(hr) || loaded != VARIANT_TRUE)
            return E_FAIL;

        // Older MSXML versions select with XSL patterns by default, so XPath must be chosen before
        // the query.
        BSTR property = SysAllocString(L"SelectionLanguage");
        VARIANT language;
        VariantInit(&language);
        language.vt = VT_BSTR;
        language.bstrVal = SysAllocString(L"XPath");
        document->setProperty(property, language);
        VariantClear(&language);
        SysFreeString(property);

        ATL::CComPtr<IXMLDOMNode> node;
        hr = document->selectSingleNode(xpath, &node);
        // A query without a match returns S_FALSE and a null node, so the test is for S_OK
        // exactly.
        if (hr != S_OK || !node)
            return E_FAIL;
        BSTR value = nullptr;
        hr = node->get_text(&value);
        if (FAILED(hr))
            return E_FAIL;
        // A null BSTR stands for an empty string. The explicit length copies the whole value, not
        // just the part up to an embedded null character.
        text.assign(value ? value : L"", value ? SysStringLen(value) : 0);
        SysFreeString(value);
        return S_OK;
    }

    const bool m_productApi;
};

// S_OK, or the failure a test gave the step.
inline HRESULT StepResult(const SharedState& state, ConfigurationStep step)
{
    std::lock_guard<std::mutex> guard(state->lock);
    // The step's number is the index, so the table needs an entry for each ConfigurationStep
    // value.
    return state->configurationStepResult[static_cast<int>(step)];
}

// Each call makes a new node. A node keeps no document and looks at the shared state on each read,
// so one obtained early still sees a configuration set later.
class CProductConfiguration final : public CHostObject<IVxProductConfiguration> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetConfigurationNode(IUnknown** node) override
    {
        // Any value other than S_OK ends the call here, even a success code such as S_FALSE.
        if (const HRESULT failure = StepResult(m_state, ConfigurationStep::Node))
            return failure;
        ATL::CComPtr<IUnknown> created(static_cast<IVxConfigurationNode*>(new CConfigurationNode(m_state)));
        return HandOut(created, node);
    }
};

// Start of the chain from manager to product configuration to node. Each link checks its own step
// result, so a test can break the chain at a chosen point.
class CConfigurationManager final : public CHostObject<IVxConfigurationManager> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetProductConfiguration(IUnknown** configuration) override
    {
        if (const HRESULT failure = StepResult(m_state, ConfigurationStep::ProductConfiguration))
            return failure;
        ATL::CComPtr<IUnknown> created(static_cast<IVxProductConfiguration*>(new CProductConfiguration(m_state)));
        return HandOut(created, configuration);
    }
};

}  // namespace detail
}  // namespace host
}  // namespace vx
