// The Bluetooth object itself: construction, the hand-over, its two receive paths, product
// events and the chip and operating-system variant.
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"

#include <vector>

#include "vx_common/configurationnode.h"
#include "vx_common/safearrays.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"

using namespace vx::bluetooth;

namespace {

constexpr wchar_t kIndicationStreamName[] = L"Bluetooth";
constexpr DWORD kIndicationBufferSize = 1024;
constexpr long kIndicationStreamFlag = 1;

// The module-initialised indication of the Bluetooth server.
constexpr size_t kModuleInitializedSize = 14;
constexpr unsigned char kModuleInitialized9 = 0x0B;
constexpr unsigned char kModuleInitialized10 = 0x19;
constexpr unsigned char kModuleInitialized13 = 0xFD;

constexpr DWORD kDravikKind = 3;
constexpr DWORD kDataValue = 1;

constexpr wchar_t kOsPath[] = L"/ProductConfiguration/BluetoothConfiguration/OperatingSystem";
constexpr wchar_t kChipPath[] = L"/ProductConfiguration/BluetoothConfiguration/Chip";
// Put before the product type, with one of the two endings below after it. A type of AB1 gives
// /ProductApiConfiguration/ProductConfiguration[TypeDesignator = 'AB1']/BluetoothTestType for the
// operating system.
constexpr wchar_t kProductApiPrefix[] = L"/ProductApiConfiguration/ProductConfiguration[TypeDesignator = '";
constexpr wchar_t kProductApiOs[] = L"']/BluetoothTestType";
constexpr wchar_t kProductApiChip[] = L"']/BluetoothChip";

constexpr wchar_t kZos[] = L"zos";
constexpr wchar_t kSos[] = L"sos";
constexpr wchar_t kTi[] = L"ti";
constexpr wchar_t kZevko[] = L"zevko";
constexpr wchar_t kCsr[] = L"csr";
constexpr wchar_t kBroadcom[] = L"broadcom";

// The text as the thread's ANSI code page gives it back.
std::wstring ThroughAnsi(const wchar_t* text, UINT length)
{
    if (!text || length == 0)
        return std::wstring();
    const int narrowLength = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (narrowLength <= 0)
        return std::wstring();
    std::string narrow(static_cast<size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &narrow[0], narrowLength, nullptr, nullptr);
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, narrow.data(), narrowLength, nullptr, 0);
    if (wideLength <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), narrowLength, &wide[0], wideLength);
    return wide;
}

// A null BSTR counts as empty. The lower-case copy lets ReadVariantKeys compare exactly, so "TI"
// and "Ti" both match kTi.
std::wstring Lower(BSTR value)
{
    std::wstring text(value ? value : L"", value ? SysStringLen(value) : 0);
    if (!text.empty())
        CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

// A manual-reset event, initially not signalled: once OnIndicationMsg sets it, it stays set for
// every waiter until it is reset. The handle is null if creation fails, hence the null tests
// wherever it is used.
CBluetoothLocals::CBluetoothLocals() : m_moduleInitialized(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CBluetoothLocals::~CBluetoothLocals()
{
    // Closes the event only when FinalRelease has not run, since that sets the handle to null
    // after closing it.
    if (m_moduleInitialized)
        CloseHandle(m_moduleInitialized);
}

void CBluetoothLocals::FinalRelease()
{
    ATL::CComPtr<IVxIndicationSource> source;
    // Moves the member's reference into the local pointer, so the member is already null while
    // UnsubscribeAll calls out.
    source.Attach(m_indicationSource.Detach());
    if (source)
        source->UnsubscribeAll();
    source.Release();
    // Both wait for a handler in progress; later events reach nothing.
    ReleaseIndicationClient();
    ReleaseProductDetection();
    m_indicationStream.reset();
    ReleaseAllStreams();
    // Closed last, because an indication handler may still signal the event until
    // ReleaseIndicationClient has returned.
    if (m_moduleInitialized) {
        CloseHandle(m_moduleInitialized);
        m_moduleInitialized = nullptr;
    }
}

void CBluetoothLocals::InitializeFeature()
{
    m_pnsMediaActive = false;
    // Zero stands for an unknown variant and makes the next DetectVariant read the configuration.
    m_variant = 0;

    ATL::CComPtr<IUnknown> detectionObject = InitProductDetection();

    // Built once per object. The stream stays in a local until both set-up calls have succeeded,
    // so a throw leaves the member null and a repeated call starts afresh instead of finding a
    // half-configured stream.
    if (!m_indicationStream) {
        ATL::CComPtr<IUnknown> streamSource = GetStreamSource();
        auto stream = std::make_unique<CStream>(streamSource, kIndicationStreamName, kIndicationBufferSize,
                                                GetSharedLog(), kIndicationStreamFlag);
        Ozm::ThrowIfFailed(stream->EnableObjectIdFilter(false), VX_BT_TAG("bluetoothlocals.cpp"), GetLog());
        Ozm::ThrowIfFailed(stream->SetOnReceivedCallBack(this), VX_BT_TAG("bluetoothlocals.cpp"), GetLog());
        m_indicationStream = std::move(stream);
    }

    ATL::CComPtr<IUnknown> sourceObject = InitIndicationClient();
    ATL::CComQIPtr<IVxIndicationSource> source(sourceObject);
    Ozm::ThrowIfNoInterface(source, __uuidof(IVxIndicationSource), VX_BT_TAG("bluetoothlocals.cpp"));
    source->Subscribe(kResourceBtServer);
    // The first source is kept, because FinalRelease needs it to unsubscribe.
    if (!m_indicationSource)
        m_indicationSource = source;

    // The product type, when a product is present; nothing of this step fails the hand-over.
    ATL::CComQIPtr<IProductDetection> detection(detectionObject);
    if (!detection)
        return;
    ATL::CComPtr<IUnknown> productObject;
    ATL::CComPtr<IUnknown> productTypeObject;
    // The result needs no test of its own: without an object the pointer stays null, and the check
    // of `product` below ends the step.
    detection->GetProductObject(&productObject);
    if (FAILED(detection->GetProductTypeObject(&productTypeObject)))
        return;
    ATL::CComQIPtr<IVxProductType> product(productObject);
    ATL::CComQIPtr<IVxProductType> productType(productTypeObject);
    VARIANT_BOOL present = VARIANT_FALSE;
    if (!product || !productType || FAILED(product->IsPresent(&present)) || present == VARIANT_FALSE)
        return;
    ATL::CComBSTR text;
    if (SUCCEEDED(productType->GetProductType(&text)))
        StoreProductType(text);
}

// Receive callback of the indication stream. Data of another kind or value is turned into an
// exception that ends in the handlers below, so none escapes into the stream's calling thread.
void CBluetoothLocals::OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind)
{
    CTraceScope trace("CBluetoothLocals::OnDataReceived", GetLog());
    try {
        Ozm::ThrowIfFalse(kind == kDravikKind && value == kDataValue, VX_BT_TAG("bluetoothlocals.cpp"), GetLog());
        if (data && length) {
            const std::vector<BYTE> dropped(data, data + length);
            (void)dropped;
        }
    } catch (const std::exception& e) {
        Ozm::HResultFromException(GetLog(), e);
    } catch (...) {
        Ozm::ReportUnexpectedError(GetLog());
    }
}

// Receives indications from the subscribed source and looks for the one that says the server's
// module is ready. Other resources are passed over silently, an unreadable message is reported
// with the code from ReadIndicationBytes, and a readable message that does not match is ignored.
void CBluetoothLocals::OnIndicationMsg(VARIANT message, long resource)
{
    CTraceScope trace("CBluetoothLocals::OnIndicationMsg", GetLog());
    try {
        if (resource != kResourceBtServer)
            return;
        std::vector<unsigned char> bytes;
        const HRESULT hr = vx::ReadIndicationBytes(message, bytes);
        if (FAILED(hr)) {
            ReportFrameworkError(GetLog(), hr);
            return;
        }
        // The size test must come first, as it guards the three index reads. Only bytes 9, 10 and
        // 13 are compared; the rest may hold anything. Signalling an event that is already set
        // changes nothing, so repeated messages do no harm.
        if (bytes.size() >= kModuleInitializedSize && bytes[9] == kModuleInitialized9 &&
            bytes[10] == kModuleInitialized10 && bytes[13] == kModuleInitialized13 && m_moduleInitialized)
            SetEvent(m_moduleInitialized);
    } catch (const std::exception& e) {
        Ozm::HResultFromException(GetLog(), e);
    } catch (...) {
        Ozm::ReportUnexpectedError(GetLog());
    }
}

// Both product events end in the same handler, which uses nothing but the product object.
void CBluetoothLocals::OnProductEvent1(bool, bool, bool, IUnknown* product, long) { OnProductEvent(product); }
void CBluetoothLocals::OnProductEvent2(bool, bool, bool, IUnknown* product, long) { OnProductEvent(product); }

void CBluetoothLocals::OnProductEvent(IUnknown* product)
{
    // This reset also happens for a null product, while the stored product type is then kept.
    m_pnsMediaActive = false;
    m_variant = 0;
    // A new product replaces the type even when the caller had set the variant: the fallback
    // keys must not name the previous product.
    if (!product)
        return;
    ATL::CComQIPtr<IVxProductType> typed(product);
    ATL::CComBSTR text;
    // If the interface is missing or the call yields no text, `text` stays null and an empty type
    // is stored, which still removes the previous product's name.
    if (typed)
        typed->GetProductType(&text);
    StoreProductType(text);
}

void CBluetoothLocals::StoreProductType(BSTR productType)
{
    // Converted before the lock is taken, so that only the swap runs under it. The old text is
    // freed when `text` goes out of scope, after Unlock.
    std::wstring text = ThroughAnsi(productType, productType ? SysStringLen(productType) : 0);
    Lock();
    m_productType.swap(text);
    Unlock();
}

// Returns a copy made under the lock, because a product event may swap the string on another
// thread at any moment.
std::wstring CBluetoothLocals::ProductType()
{
    Lock();
    std::wstring copy = m_productType;
    Unlock();
    return copy;
}

// ---- variant ----------------------------------------------------------------------------

STDMETHODIMP CBluetoothLocals::put_Variant(long variant)
{
    CTraceScope trace("CBluetoothLocals::put_Variant", GetLog());
    // Any value is stored, even one that SetVariantFlags ignores. Storing 0 makes DetectVariant
    // read the configuration again.
    m_variant = variant;
    m_variantGiven = true;
    SetVariantFlags(variant);
    return S_OK;
}

STDMETHODIMP CBluetoothLocals::get_Variant(long* variant)
{
    CTraceScope trace("CBluetoothLocals::get_Variant", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!variant)
            return Error(kErrNullPointer);
        // Read once, so the value handed out and the value tested are the same even if a product
        // event resets the member in between. An unknown variant writes 0 to the caller and then
        // returns the error.
        const long known = m_variant;
        *variant = known;
        if (known == 0)
            return Error(kErrNullPointer);
        return S_OK;
    });
}

void CBluetoothLocals::SetVariantFlags(long variant)
{
    // A value outside 1-8 names no chip or system: the flags stay as they are.
    if (variant < 1 || variant > 8)
        return;
    // Follows the numbering in DetectBluetoothVariant: odd variants are zos, even ones sos, and 5
    // and 6 are the ti pair. Variant 6 gives m_zos false and m_ti true; variant 3 gives the
    // reverse. m_chip is not touched.
    m_zos = (variant % 2) == 1;
    m_ti = variant == 5 || variant == 6;
}

// A variant that is already known, whether set by the caller or found earlier, wins over the
// configuration and only refreshes the flags.
HRESULT CBluetoothLocals::DetectVariant()
{
    CTraceScope trace("CBluetoothLocals::DetectVariant", GetLog());
    const long variant = m_variant;
    if (variant != 0) {
        SetVariantFlags(variant);
        return S_OK;
    }
    const HRESULT hr = DetectBluetoothVariant();
    // An unusable configuration counts as success and leaves the variant at 0, so S_OK does not
    // prove that a variant was found. Other failures reach the caller.
    return hr == kErrBadConfiguration ? S_OK : hr;
}

HRESULT CBluetoothLocals::DetectBluetoothVariant()
{
    CTraceScope trace("CBluetoothLocals::DetectBluetoothVariant", GetLog());
    HRESULT hr = ReadBluetoothConfiguration();
    // Only E_FAIL leads to the product-specific keys. A configuration that was read but names an
    // unknown system or chip returns kErrBadConfiguration and is not looked up a second time.
    if (hr == E_FAIL)
        hr = ReadProductApiBluetoothConfiguration();
    if (FAILED(hr))
        return hr;

    Lock();
    const std::wstring chip = m_chip;
    Unlock();
    const bool zevko = chip == kZevko;
    const bool broadcom = chip == kBroadcom;
    long variant = 0;
    // The readers have set m_zos, m_ti and m_chip by now. What remains after ti, zevko and
    // broadcom is csr, the last value in each row. The pairs are not regular: csr is 1 or 4, zevko
    // 3 or 2, ti 5 or 6, broadcom 7 or 8, with zos first. For example, sos with zevko gives 2.
    if (m_zos)
        variant = m_ti ? 5 : zevko ? 3 : broadcom ? 7 : 1;
    else
        variant = m_ti ? 6 : zevko ? 2 : broadcom ? 8 : 4;
    m_variant = variant;
    return S_OK;
}

HRESULT CBluetoothLocals::ReadBluetoothConfiguration()
{
    CTraceScope trace("CBluetoothLocals::ReadBluetoothConfiguration", GetLog());
    // The chip of an earlier read is cleared first, so that a failure further down cannot leave it
    // behind. m_zos keeps its old value until a system name has been recognised.
    m_ti = false;
    Lock();
    m_chip.clear();
    Unlock();

    ATL::CComPtr<IVxConfigurationServices> services = vx::framework::GetService<IVxConfigurationServices>(
        GetSubsystemAccess(), SUBSYSTEM_Framework, VX_BT_TAG("bluetoothlocals.cpp"));
    ATL::CComPtr<IUnknown> manager;
    HRESULT hr = services->GetConfigurationManager(&manager);
    ATL::CComPtr<IVxConfigurationNode> node;
    // Takes the manager call's result along, so one check below covers both steps. A failure there
    // leaves as an exception and never reaches the E_FAIL test in DetectBluetoothVariant; only the
    // result of ReadVariantKeys does.
    hr = vx::framework::OpenConfigurationNodeOfManager(hr, manager, &node);
    Ozm::ThrowIfFailed(hr, VX_BT_TAG("bluetoothlocals.cpp"), GetLog());
    return ReadVariantKeys(node, kOsPath, kChipPath);
}

HRESULT CBluetoothLocals::ReadProductApiBluetoothConfiguration()
{
    CTraceScope trace("CBluetoothLocals::ReadProductApiBluetoothConfiguration", GetLog());
    m_ti = false;
    Lock();
    m_chip.clear();
    Unlock();

    ATL::CComPtr<IVxConfigurationServices> services = vx::framework::GetService<IVxConfigurationServices>(
        GetSubsystemAccess(), SUBSYSTEM_Framework, VX_BT_TAG("bluetoothlocals.cpp"));
    ATL::CComPtr<IUnknown> nodeObject;
    const HRESULT hr = services->GetProductApiConfiguration(&nodeObject);
    if (hr == kNoProductApiConfiguration) {
        // A missing product configuration is reported as an error only when one is required.
        // Otherwise it becomes kErrBadConfiguration, which DetectVariant turns into S_OK with the
        // variant still unknown.
        if (m_configurationRequired)
            return ReportFrameworkError(GetLog(), kNoProductApiConfiguration);
        return Error(kErrBadConfiguration);
    }
    if (FAILED(hr))
        return hr;
    ATL::CComQIPtr<IVxConfigurationNode> node(nodeObject);
    Ozm::ThrowIfNoInterface(node, __uuidof(IVxConfigurationNode), VX_BT_TAG("bluetoothlocals.cpp"));

    // Copied once, so both paths name the same product even if a product event arrives between
    // them.
    const std::wstring productType = ProductType();
    return ReadVariantKeys(node, kProductApiPrefix + productType + kProductApiOs,
                           kProductApiPrefix + productType + kProductApiChip);
}

// Reads the system key, then the chip key, and sets the flags from them. A failed GetText is
// returned unchanged, because DetectBluetoothVariant decides on its fallback by that code. A text
// that is not recognised resets the variant and gives kErrBadConfiguration. The system flag is set
// before the chip is read, so it may have changed even when this method fails.
HRESULT CBluetoothLocals::ReadVariantKeys(IVxConfigurationNode* node, const std::wstring& osPath,
                                          const std::wstring& chipPath)
{
    ATL::CComBSTR osValue;
    HRESULT hr = node->GetText(ATL::CComBSTR(osPath.c_str()), &osValue);
    if (FAILED(hr))
        return hr;
    const std::wstring os = Lower(osValue);
    if (os == kZos) {
        m_zos = true;
    } else if (os == kSos) {
        m_zos = false;
    } else {
        m_variant = 0;
        return Error(kErrBadConfiguration);
    }

    ATL::CComBSTR chipValue;
    hr = node->GetText(ATL::CComBSTR(chipPath.c_str()), &chipValue);
    if (FAILED(hr))
        return hr;
    const std::wstring chip = Lower(chipValue);
    if (chip == kTi) {
        m_ti = true;
    } else if (chip == kZevko || chip == kCsr || chip == kBroadcom) {
        // These three chips share the same flag; DetectBluetoothVariant tells them apart by
        // m_chip.
        m_ti = false;
    } else {
        m_variant = 0;
        return Error(kErrBadConfiguration);
    }
    // Stored only after both keys were recognised, so m_chip holds one of the four known names or
    // stays empty as the callers left it.
    Lock();
    m_chip = chip;
    Unlock();
    return S_OK;
}
