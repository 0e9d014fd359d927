// The cost of one phone operation: IWlanTx::StopTx through COM against a raw round trip of the
// same bytes through the station stand-in, with the phone answering at once.
//
//   raw        LQMClearBuffer + LQMSend + LQMReceive of a StopTx frame
//   nolog      StopTx on a host whose framework service gives no log writer
//   counting   StopTx with a log writer that answers IVxDiagnosticLogWrite2 and only counts
//   recording  StopTx with the test host's recording writer (for information)
//
// The modes run interleaved in rounds, so drift of the machine falls on all alike; each figure is
// the median over the rounds of the mean per call in one batch. Then heap bytes in use and handle
// counts before and after 100,000 calls of each StopTx mode without a recording writer.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/streamsource.h"
#include "host/testhost.h"
#include "station/phone_api.h"
#include "vx_common/communicationstream/lqmdll.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace {

using namespace Ozm::Communication;  // the LQM entry point types

// The library is loaded by bare name, so the loader's usual search finds it. The station file is
// instead loaded by a full path built from the program's folder.
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
// Relative to the program's folder. The folder alone goes into the registry value, and the file
// name is appended only when Run loads the module itself.
constexpr wchar_t kStationFolder[] = L"station\\v5";
constexpr wchar_t kStationFile[] = L"cmn_lqm.dll";
constexpr wchar_t kStreamsKey[] = L"Software\\Zevko\\OZM\\Communication API";
constexpr wchar_t kStreamsValue[] = L"StreamsDll";

// Each timed mode makes 21 * 2000 = 42000 calls. An odd number of rounds gives Median a true
// middle sample.
constexpr int kRounds = 21;
constexpr int kBatch = 2000;
// Keep this a multiple of 1000, the period of the journal reset in Run, or the two measurements in
// Growth would see journals of different lengths.
constexpr int kGrowthCalls = 100000;

// The WLAN test server's scheme, as the phone answers it.
constexpr BYTE kModule = 0x58;
// These values stand in byte 9 of a frame and the command in byte 10. A reply value is its request
// value plus one, here 0x5A and 0x5B.
constexpr BYTE kTypeRequest = 0x5A;
constexpr BYTE kTypeReply = 0x5B;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kStopTx = 0x30;

// The result has no trailing separator, so callers add one: C:\x\bench.exe gives C:\x. A path
// without any separator gives the current folder.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
}

bool PointStationAt(const std::wstring& folder)
{
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise. The key lies under the local machine
    // root, so the process needs write access there; a refusal makes Run stop with 2.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStreamsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value is in bytes and includes the terminator: a folder of 3 characters
    // is stored as (3 + 1) * 2 = 8 bytes.
    const LONG error = RegSetValueExW(key, kStreamsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                      static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return error == ERROR_SUCCESS;
}

// The phone: the WLAN type (7, at the module) and a plain success for every WLAN request.
DWORD PHONE_API AnswerAtOnce(void*, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity, DWORD* flags)
{
    *flags = PHONE_ANSWER_DEFAULT;
    // Byte 10 of the request is read below, so 11 bytes are the least that can be answered. The
    // longest reply is 18 bytes, which the 20 bytes cleared below cover. Returning 0 gives no
    // reply bytes.
    if (length < 11 || capacity < 20)
        return 0;
    std::memset(reply, 0, 20);
    reply[2] = 0x10;
    // The module and byte 8 are echoed from the request, so one hook serves the library's streams
    // and the raw exchange alike.
    reply[3] = request[3];
    reply[8] = request[8];
    if (request[9] == kTypeRequest) {
        // Nine bytes placed from byte 9 make a reply of 18. The last of them, 0x07, is the WLAN
        // type the library asks for on its first StopTx.
        const BYTE type[] = {kTypeReply, 0x00, 0x01, 0x4A, 0x00, 0x00, 0x01, 0x00, 0x07};
        std::memcpy(reply + 9, type, sizeof type);
        return 9 + sizeof type;
    }
    reply[9] = kWlanReply;
    // The answering command is the request's plus one, so StopTx 0x30 is answered by 0x31. With
    // the zero after it the reply is 12 bytes long, exactly the minimum CRawExchange::Call
    // accepts.
    reply[10] = static_cast<BYTE>(request[10] + 1);
    reply[11] = 0x00;
    return 12;
}

// ---- a log writer that only counts, behind a subsystem access of its own -----------------------

template <class I>
class CSimpleUnknown : public I {
public:
    // One pointer serves every accepted id, because the interfaces answered for all lie on the
    // single inheritance chain of I. A derived class adds ids through Answers and needs no
    // QueryInterface of its own. A refused id leaves null in the caller's pointer.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = Answers(iid) ? static_cast<I*>(this) : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    // Reaching zero destroys nothing. The count only keeps the COM contract, so an object of this
    // kind must outlive everybody who may still hold a pointer to it.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

protected:
    virtual bool Answers(REFIID iid) const
    {
        return InlineIsEqualGUID(iid, IID_IUnknown) || InlineIsEqualGUID(iid, __uuidof(I));
    }

private:
    LONG m_refs = 1;  // static lifetime: the benchmark owns these objects
};

// Fills the IDispatch slots that the interfaces used here inherit, so the concrete classes
// implement only their own methods. Callers are expected to use the vtable: a type information
// count of 0 matches the refusals of the other three methods.
template <class I>
class CDispatchStub : public CSimpleUnknown<I> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

protected:
    bool Answers(REFIID iid) const override
    {
        return CSimpleUnknown<I>::Answers(iid) || InlineIsEqualGUID(iid, IID_IDispatch);
    }
};

// Every write method ends in Count and leaves its arguments untouched, so the counting mode
// measures what the library spends on producing records, with next to nothing added for storing
// them.
class CCountingWriter final : public CDispatchStub<IVxDiagnosticLogWrite2> {
public:
    STDMETHODIMP WriteText(long, long, const char*, const char*) override { return Count(); }
    STDMETHODIMP WriteValue(long, long, const char*, long, const char*) override { return Count(); }
    STDMETHODIMP WriteScope(long, long, const char*, long, const char*) override { return Count(); }
    STDMETHODIMP WriteValueLength(long, long, const char*, long, unsigned long, const char*) override
    {
        return Count();
    }
    STDMETHODIMP WriteData(long, long, const char*, long, const byte*, unsigned long, const char*) override
    {
        return Count();
    }
    // Runs on over the whole program and is not reset. Run takes the difference around the timed
    // rounds, which leaves out the records written while the objects were opened.
    long calls = 0;

protected:
    // The plain writer interface is the same object: it declares no slot of its own.
    bool Answers(REFIID iid) const override
    {
        return CDispatchStub::Answers(iid) || InlineIsEqualGUID(iid, __uuidof(IVxDiagnosticLogWrite));
    }

private:
    HRESULT Count()
    {
        ++calls;
        return S_OK;
    }
};

class CCountingFramework final : public CDispatchStub<IVxFrameworkSubsystem> {
public:
    explicit CCountingFramework(IUnknown* writer) : m_writer(writer) {}
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP GetDiagnosticLog(IUnknown** writer) override
    {
        *writer = m_writer;
        // The caller receives a reference of its own to release, as COM requires for an out
        // pointer. The framework itself holds the writer without counting it, which the static
        // lifetime of both allows.
        m_writer->AddRef();
        return S_OK;
    }

private:
    IUnknown* m_writer;
};

// The test host's services, with the framework service replaced by the counting one.
class CCountingAccess final : public CSimpleUnknown<ISubsystemAccess> {
public:
    CCountingAccess(ISubsystemAccess* host, IUnknown* framework) : m_host(host), m_framework(framework) {}
    STDMETHODIMP GetSubsystem(REFGUID id, IUnknown** service) override
    {
        // Every other service comes from the test host unchanged, so the counting mode differs
        // from a normal host in its log writer alone.
        if (!InlineIsEqualGUID(id, SUBSYSTEM_Framework))
            return m_host->GetSubsystem(id, service);
        *service = m_framework;
        m_framework->AddRef();
        return S_OK;
    }

private:
    ISubsystemAccess* m_host;
    IUnknown* m_framework;
};

// ---- the objects under test ---------------------------------------------------------------------

using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// Goes through the DLL's own class object entry point, so the library needs no COM registration.
// The host is handed over before the object is returned, and an object that does not take it is
// dropped. Any failure gives a null pointer.
ATL::CComPtr<IUnknown> Create(HMODULE library, REFCLSID clsid, ISubsystemAccess* access)
{
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(library, "DllGetClassObject"));
    ATL::CComPtr<IClassFactory> factory;
    ATL::CComPtr<IUnknown> object;
    if (!getClassObject || FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object))))
        return nullptr;
    ATL::CComQIPtr<ISetSubsystemAccess> target(object);
    if (!target || FAILED(target->SetSubsystemAccess(access)))
        return nullptr;
    return object;
}

// A transmitter with its own configuration object on one host.
struct CTransmitter {
    ATL::CComPtr<IUnknown> configuration;
    ATL::CComPtr<IWlanTx> tx;
    vx::host::CTestHost* host = nullptr;

    bool Open(HMODULE library, vx::host::CTestHost& on, ISubsystemAccess* access)
    {
        host = &on;
        configuration = Create(library, CLSID_WlanConfiguration, access);
        if (!configuration)
            return false;
        // The configuration is put into the host's slot before the transmitter is created and
        // called, so it is in place when the first StopTx runs.
        on.SetWlanObject(vx::host::WlanSlot::Configuration, configuration);
        ATL::CComPtr<IUnknown> object = Create(library, CLSID_WlanTx, access);
        ATL::CComQIPtr<IWlanTx> typed(object);
        tx = typed;
        // Making this call here keeps the type request out of the timed batches, and it shows
        // early whether the whole path to the phone works.
        return tx && tx->StopTx() == S_OK;  // the first call asks the phone for the WLAN type
    }
    void Close()
    {
        tx.Release();
        // The host is null if Open was never called, so Close may be used then too. The slot is
        // emptied before the configuration is released, so the host does not keep the object past
        // this point.
        if (host)
            host->SetWlanObject(vx::host::WlanSlot::Configuration, nullptr);
        configuration.Release();
    }
};

// The raw round trip on a registration of its own, with the object-id filter on as the
// library's streams have it.
struct CRawExchange {
    PFN_LQMRegister lqmRegister = nullptr;
    PFN_LQMUnregister lqmUnregister = nullptr;
    PFN_LQMSend send = nullptr;
    PFN_LQMReceive receive = nullptr;
    PFN_LQMClearBuffer clear = nullptr;
    PFN_LQMGetObjectID getObjectId = nullptr;
    PFN_LQMEnableObjectIDFilter enableFilter = nullptr;
    ATL::CComPtr<IUnknown> source;
    DWORD handle = 0;
    // Bytes 9 and 10 are what AnswerAtOnce looks at: a WLAN request with the StopTx command. Byte
    // 7 stays 0 until Open has the object id of this registration.
    BYTE frame[12] = {0x00, 0x00, 0x10, kModule, 0x00, 0x06, 0x00, 0x00, 0x01, kWlanRequest, kStopTx, 0x00};
    // Comes from the process heap and is handed to the receive call by address together with its
    // capacity. Close frees whatever pointer the member holds at that time, so it must remain a
    // block of that heap.
    BYTE* buffer = nullptr;
    DWORD capacity = 1024;

    bool Open(HMODULE station)
    {
        lqmRegister = reinterpret_cast<PFN_LQMRegister>(GetProcAddress(station, "LQMRegister"));
        lqmUnregister = reinterpret_cast<PFN_LQMUnregister>(GetProcAddress(station, "LQMUnregister"));
        send = reinterpret_cast<PFN_LQMSend>(GetProcAddress(station, "LQMSend"));
        receive = reinterpret_cast<PFN_LQMReceive>(GetProcAddress(station, "LQMReceive"));
        clear = reinterpret_cast<PFN_LQMClearBuffer>(GetProcAddress(station, "LQMClearBuffer"));
        getObjectId = reinterpret_cast<PFN_LQMGetObjectID>(GetProcAddress(station, "LQMGetObjectID"));
        enableFilter = reinterpret_cast<PFN_LQMEnableObjectIDFilter>(GetProcAddress(station, "LQMEnableObjectIDFilter"));
        // All seven entry points are checked together before the first is called, so nothing has
        // been registered when one is missing.
        if (!lqmRegister || !lqmUnregister || !send || !receive || !clear || !getObjectId || !enableFilter)
            return false;
        if (FAILED(vx::host::CreateStreamSource(vx::host::StreamSourceKind::Plain, &source)))
            return false;
        if (FAILED(lqmRegister(source, &handle, L"raw", 9)))
            return false;
        BYTE objectId = 0;
        if (FAILED(getObjectId(handle, &objectId)) || FAILED(enableFilter(handle, 1)))
            return false;
        // With the filter on, the frame has to carry the id that this registration was given. The
        // id is known only after registering, which is why the frame cannot be constant.
        frame[7] = objectId;
        buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity));
        // One exchange is made as a trial, so a raw path that does not work ends the setup instead
        // of spoiling a timed batch.
        return buffer && Call() == S_OK;
    }
    HRESULT Call()
    {
        DWORD sent = 0, length = 0, value = 0, kind = 0;
        // Clearing first keeps a frame left from an earlier exchange from being taken for the
        // reply to this one. A failing step skips the ones after it.
        HRESULT hr = clear(handle);
        if (SUCCEEDED(hr))
            hr = send(handle, frame, sizeof frame, 3, 1, 5000, 0, 0, 0, &sent);
        if (SUCCEEDED(hr))
            hr = receive(handle, &buffer, &capacity, &length, &value, &kind, 5000, 0, 0, 0);
        // Success codes other than S_OK are folded into S_OK, because the measuring loops compare
        // with S_OK exactly. A reply under 12 bytes counts as a failure.
        return SUCCEEDED(hr) && length >= 12 ? S_OK : E_FAIL;
    }
    void Close()
    {
        if (handle)
            lqmUnregister(handle);
        handle = 0;
        source.Release();
        if (buffer)
            HeapFree(GetProcessHeap(), 0, buffer);
        buffer = nullptr;
    }
};

// ---- measuring ----------------------------------------------------------------------------------

double Now()
{
    // The frequency is fixed while the system runs, so it is read once, on the first call. That
    // happens before the counter is read, so the query does not fall into the interval being
    // timed.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The loop and the call through the lambda are part of the figure in every mode alike. A failure
// is noted in the shared flag, which is never cleared here, and the batch still runs to its end so
// that the divisor stays right. For example, 0.01 s over 2000 calls gives 5 us.
template <class Call>
double MicrosecondsPerCall(int calls, Call&& call, bool* failed)
{
    const double start = Now();
    for (int index = 0; index < calls; ++index) {
        if (call() != S_OK)
            *failed = true;
    }
    return (Now() - start) * 1e6 / calls;
}

// Takes a copy, so sorting leaves the caller's samples in order. Of 21 samples it returns index
// 10, the middle one; an even count would give the upper of the two middle ones. There must be at
// least one sample.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Bytes in use on every heap of the process.
long long HeapBytesInUse()
{
    // The list is on the stack, so taking the measurement does not itself allocate from the heaps
    // it measures.
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    long long total = 0;
    for (DWORD index = 0; index < count && index < 64; ++index) {
        // The lock keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked is left out of the total.
        if (!HeapLock(heaps[index]))
            continue;
        // A zeroed entry tells HeapWalk to start at the first block; each call then moves the same
        // entry on. Only allocated blocks are added, not free ranges or regions.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[index], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        }
        HeapUnlock(heaps[index]);
    }
    return total;
}

// Handles open in the process, counted by probing: Wine answers GetProcessHandleCount with 0.
long HandleCount()
{
    long count = 0;
    // Handle values are multiples of 4, so the probe tries 4 to 0xFFFC, 16383 values. The call
    // fails for a value that is not an open handle, which is how the two are told apart. The
    // figure is meant for comparing before with after.
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

struct Mode {
    const char* name;
    std::vector<double> samples;
};

// The result says whether all measured calls returned S_OK, not whether anything grew. Growth is
// only printed, for the reader to judge, and has no effect on the exit code.
template <class Call>
bool Growth(const char* name, Call&& call)
{
    // These calls let caches and buffers that are filled once reach their lasting size before the
    // first measurement. Their results are not looked at.
    for (int index = 0; index < 1000; ++index)
        call();
    const long long heapBefore = HeapBytesInUse();
    const long handlesBefore = HandleCount();
    bool failed = false;
    for (int index = 0; index < kGrowthCalls; ++index) {
        if (call() != S_OK)
            failed = true;
    }
    // Both figures are taken before anything is printed, so memory the output may need does not
    // show up as growth.
    const long long heapAfter = HeapBytesInUse();
    const long handlesAfter = HandleCount();
    std::printf("  %-9s heap %lld -> %lld bytes (%+lld), handles %ld -> %ld (%+ld)\n", name, heapBefore, heapAfter,
                heapAfter - heapBefore, handlesBefore, handlesAfter, handlesAfter - handlesBefore);
    return !failed;
}

int Run()
{
    const std::wstring folder = ProgramFolder();
    const std::wstring stationFolder = folder + L"\\" + kStationFolder;
    if (!PointStationAt(stationFolder)) {
        std::fprintf(stderr, "cannot write the station registry value\n");
        return 2;
    }
    HMODULE station = LoadLibraryW((stationFolder + L"\\" + kStationFile).c_str());
    HMODULE library = LoadLibraryW(kLibrary);
    auto setAnswerHook =
        station ? reinterpret_cast<PFN_PhoneSetAnswerHook>(GetProcAddress(station, "PhoneSetAnswerHook")) : nullptr;
    auto reset = station ? reinterpret_cast<PFN_PhoneReset>(GetProcAddress(station, "PhoneReset")) : nullptr;
    if (!setAnswerHook || !reset || !library) {
        std::fprintf(stderr, "cannot load the station stand-in or the library\n");
        return 2;
    }
    // The hook must be in place before the objects are opened, since each Open already makes a
    // real exchange with the phone.
    setAnswerHook(&AnswerAtOnce, nullptr);

    auto noLogHost = vx::host::CreateTestHost();
    noLogHost->FailLogWriter(S_FALSE);
    auto countingHost = vx::host::CreateTestHost();
    auto recordingHost = vx::host::CreateTestHost();
    // Static, because these three objects are never deleted by Release and the library's objects
    // may hold pointers to them until the transmitters are gone at the end of Run.
    static CCountingWriter writer;
    static CCountingFramework framework(static_cast<IVxDiagnosticLogWrite2*>(&writer));
    static CCountingAccess countingAccess(countingHost->Access(), static_cast<IVxFrameworkSubsystem*>(&framework));

    CRawExchange raw;
    CTransmitter noLog, counting, recording;
    if (!raw.Open(station) || !noLog.Open(library, *noLogHost, noLogHost->Access()) ||
        !counting.Open(library, *countingHost, &countingAccess) ||
        !recording.Open(library, *recordingHost, recordingHost->Access())) {
        std::fprintf(stderr, "cannot set up the objects under test\n");
        return 2;
    }
    // The journal of every library call would grow without end.
    reset();
    // Every reset in this function is followed by setting the hook again, so the phone goes on
    // answering whatever the reset clears.
    setAnswerHook(&AnswerAtOnce, nullptr);

    Mode modes[] = {{"raw", {}}, {"nolog", {}}, {"counting", {}}, {"recording", {}}};
    bool failed = false;
    const long writesBefore = writer.calls;
    for (int round = 0; round < kRounds; ++round) {
        modes[0].samples.push_back(MicrosecondsPerCall(kBatch, [&] { return raw.Call(); }, &failed));
        modes[1].samples.push_back(MicrosecondsPerCall(kBatch, [&] { return noLog.tx->StopTx(); }, &failed));
        modes[2].samples.push_back(MicrosecondsPerCall(kBatch, [&] { return counting.tx->StopTx(); }, &failed));
        modes[3].samples.push_back(MicrosecondsPerCall(kBatch, [&] { return recording.tx->StopTx(); }, &failed));
        // The recorded log and the journal are emptied between batches, outside the timed part.
        // The journal thus covers one round at most, 4 * 2000 = 8000 calls, and later rounds do
        // not pay for earlier ones.
        recordingHost->ClearLog();
        reset();
        setAnswerHook(&AnswerAtOnce, nullptr);
    }
    // Integer division by 21 * 2000 = 42000 calls: 84000 new records give 2 per call, and a
    // remainder is dropped. It is worked out here, before the growth runs add records of their
    // own.
    const long recordsPerCall = (writer.calls - writesBefore) / (kRounds * kBatch);

    std::printf("IWlanTx::StopTx against a raw round trip, median of %d rounds of %d calls\n", kRounds, kBatch);
    const double rawMedian = Median(modes[0].samples);
    for (const Mode& mode : modes) {
        const double median = Median(mode.samples);
        // The raw median is the divisor for every row, so the raw row itself shows 1.0x.
        std::printf("  %-9s %7.2f us/call  %5.1fx raw\n", mode.name, median, median / rawMedian);
    }
    std::printf("  (%ld records per call reach the counting writer)\n", recordsPerCall);

    std::printf("Growth over %d calls\n", kGrowthCalls);
    int round = 0;
    // The reset comes before the call it belongs to. Warming up ends at count 1000 and the
    // measured calls at 101000, so both measurements see a journal holding just the one call made
    // since a reset. Each mode adds 101000 to the shared count, so the second starts in the same
    // phase.
    auto resetJournal = [&] {
        // The stand-in's journal is the phone's, not the system's: emptied between calls.
        if (++round % 1000 == 0) {
            reset();
            setAnswerHook(&AnswerAtOnce, nullptr);
        }
    };
    // The operator is | and not ||, so both modes are measured and printed even if a call failed
    // in one of them.
    const bool growthFailed = !Growth("nolog", [&] {
        resetJournal();
        return noLog.tx->StopTx();
    }) | !Growth("counting", [&] {
        resetJournal();
        return counting.tx->StopTx();
    });

    raw.Close();
    noLog.Close();
    counting.Close();
    recording.Close();
    // The hook is removed only after all objects are closed, so a request sent while they shut
    // down would still be answered.
    setAnswerHook(nullptr, nullptr);
    // The figures have been printed by now even if a call failed; the exit code 1 marks them as
    // unusable. Setup failures return 2.
    if (failed || growthFailed) {
        std::fprintf(stderr, "a call failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 2;
    // All COM pointers are locals of Run, so they are released before COM is shut down below.
    const int result = Run();
    CoUninitialize();
    return result;
}
