// A small station host: loads the library as a station application does, hands its objects the
// stand-in host, and runs a WLAN test plan on the simulated phone behind the station stand-in.
//
//   vx_demo.exe [-v]      -v also prints every frame exchanged with the phone
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "atl/atl.h"
#include "demo/simulated_phone.h"
#include "host/testhost.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace {

constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
constexpr wchar_t kProductConfiguration[] = L"product_configuration.xml";
constexpr wchar_t kStationFolder[] = L"station\\v5";
constexpr wchar_t kStationFile[] = L"cmn_lqm.dll";
constexpr wchar_t kStreamsKey[] = L"Software\\Zevko\\OZM\\Communication API";
constexpr wchar_t kStreamsValue[] = L"StreamsDll";

using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
}

std::string Narrow(const std::wstring& text)
{
    return ATL::WideToNarrow(text);
}

// The description of the thread's COM error information, or a note that there is none.
std::string ErrorText()
{
    ATL::CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "(no error text)";
    ATL::CComBSTR description;
    info->GetDescription(&description);
    return description ? Narrow(std::wstring(description, description.Length())) : "(no error text)";
}

// The station library's registry value names the folder of the simulated phone.
bool PointStationAt(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStreamsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG error = RegSetValueExW(key, kStreamsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                      static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return error == ERROR_SUCCESS;
}

class CLibrary {
public:
    explicit CLibrary(const wchar_t* path) : m_module(LoadLibraryW(path)) {}
    ~CLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

// An object of the library, created through its class factory and handed the host.
template <class I>
HRESULT CreateFromLibrary(HMODULE library, REFCLSID clsid, ISubsystemAccess* access, ATL::CComPtr<I>& out)
{
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(library, "DllGetClassObject"));
    if (!getClassObject)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ATL::CComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    ATL::CComPtr<I> object;
    hr = factory->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    ATL::CComQIPtr<ISetSubsystemAccess> target(object);
    if (!target)
        return E_NOINTERFACE;
    hr = target->SetSubsystemAccess(access);
    if (FAILED(hr))
        return hr;
    out = object;
    return S_OK;
}

class CPlan {
public:
    explicit CPlan(std::FILE* out) : m_out(out) {}

    // Runs one step: prints what it does, then its result or the COM error text.
    void Step(const char* what, const std::function<HRESULT(std::string*)>& run)
    {
        ++m_steps;
        std::fprintf(m_out, "[%d] %s\n", m_steps, what);
        std::fflush(m_out);
        SetErrorInfo(0, nullptr);
        std::string result;
        const HRESULT hr = run(&result);
        if (SUCCEEDED(hr)) {
            ++m_passed;
            std::fprintf(m_out, "    ok: %s\n", result.c_str());
        } else {
            std::fprintf(m_out, "    FAILED 0x%08lX: %s\n", static_cast<unsigned long>(hr), ErrorText().c_str());
        }
        std::fflush(m_out);
    }

    bool AllPassed() const { return m_passed == m_steps; }
    void Summary() const { std::fprintf(m_out, "\n%d of %d steps passed\n", m_passed, m_steps); }

private:
    std::FILE* m_out;
    int m_steps = 0;
    int m_passed = 0;
};

const char* AccessTypeText(long accessType)
{
    switch (accessType) {
    case 1: return "answered by the WLAN module (resource 0x58)";
    case 2: return "answered by the phone's WLAN server (resource 0xB2)";
    default: return "access type not set";
    }
}

int Run(bool verbose)
{
    const std::wstring folder = ProgramFolder();
    const std::wstring stationFolder = folder + L"\\" + kStationFolder;

    // The simulated phone lives in the station stand-in the library will load.
    if (!PointStationAt(stationFolder)) {
        std::fprintf(stderr, "cannot write the station registry value\n");
        return 2;
    }
    CLibrary station((stationFolder + L"\\" + kStationFile).c_str());
    auto setAnswerHook =
        station.Get() ? reinterpret_cast<PFN_PhoneSetAnswerHook>(GetProcAddress(station.Get(), "PhoneSetAnswerHook"))
                      : nullptr;
    if (!setAnswerHook) {
        std::fprintf(stderr, "cannot load the station stand-in from %s\n", Narrow(stationFolder).c_str());
        return 2;
    }
    demo::SimulatedPhone phone;
    phone.trace = verbose ? stdout : nullptr;
    setAnswerHook(&demo::AnswerLikeAPhone, &phone);

    vx::host::TestHostOptions options;
    options.configurationFile = folder + L"\\" + kProductConfiguration;
    std::unique_ptr<vx::host::CTestHost> host = vx::host::CreateTestHost(options);

    CLibrary library(kLibrary);
    if (!library.Get()) {
        std::fprintf(stderr, "cannot load %s\n", Narrow(kLibrary).c_str());
        setAnswerHook(nullptr, nullptr);
        return 2;
    }
    std::printf("WLAN test plan on the simulated phone (station %s)\n\n", Narrow(stationFolder).c_str());

    bool passed = false;
    {
        ATL::CComPtr<IWlanConfiguration2> configuration;
        ATL::CComPtr<IWlanTx> transmitter;
        CPlan plan(stdout);
        plan.Step("Create the WLAN configuration and transmitter objects", [&](std::string* result) {
            HRESULT hr = CreateFromLibrary(library.Get(), CLSID_WlanConfiguration, host->Access(), configuration);
            if (SUCCEEDED(hr))
                hr = CreateFromLibrary(library.Get(), CLSID_WlanTx, host->Access(), transmitter);
            if (SUCCEEDED(hr)) {
                // The host's WLAN service hands these out to the library's WLAN classes.
                host->SetWlanObject(vx::host::WlanSlot::Configuration, configuration);
                host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter);
                *result = "created through the library's class factories";
            }
            return hr;
        });
        if (configuration && transmitter) {
            plan.Step("Read the WLAN type", [&](std::string* result) {
                ATL::CComPtr<IWlanTypeInformation> information;
                const HRESULT hr = configuration->ReadWlanType(&information);
                if (FAILED(hr))
                    return hr;
                LONG type = 0, accessType = 0;
                information->get_WlanType(&type);
                information->get_WlanAccessType(&accessType);
                *result = "WLAN type " + std::to_string(type) + ", " + AccessTypeText(accessType);
                return hr;
            });
            plan.Step("Start a TX packet-error-rate test: channel 6, data rate 7, 1500-byte packets, 2000 frames",
                      [&](std::string* result) {
                          ATL::CComPtr<IWlanTxPerParameters> parameters;
                          HRESULT hr = transmitter->CreateTxPerParameters(&parameters);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_Channel(6);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_DataRate(7);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_PacketLength(1500);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_NumberOfFrames(2000);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_PacketInterval(100);
                          if (SUCCEEDED(hr))
                              hr = parameters->put_DestinationMacAddress(ATL::CComBSTR(L"0024E8A1B2C3"));
                          if (SUCCEEDED(hr))
                              hr = transmitter->StartTxPer(parameters);
                          if (SUCCEEDED(hr))
                              *result = "the phone is transmitting";
                          return hr;
                      });
            plan.Step("Stop the transmitter", [&](std::string* result) {
                const HRESULT hr = transmitter->StopTx();
                *result = "stopped";
                return hr;
            });
            plan.Step("Start a carrier wave on channel 11", [&](std::string* result) {
                const HRESULT hr = transmitter->StartTxCarrierWave(11);
                *result = "the phone is sending a carrier";
                return hr;
            });
            plan.Step("Stop the transmitter", [&](std::string* result) {
                const HRESULT hr = transmitter->StopTx();
                *result = "stopped";
                return hr;
            });
        }
        plan.Summary();
        passed = plan.AllPassed();

        // The host lets go of what its WLAN service holds before the objects go.
        host->SetWlanObject(vx::host::WlanSlot::Configuration, nullptr);
        host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
    }
    host.reset();
    setAnswerHook(nullptr, nullptr);
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: vx_demo [-v]\n");
            return 2;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "COM did not start\n");
        return 2;
    }
    const int result = Run(verbose);
    CoUninitialize();
    return result;
}
