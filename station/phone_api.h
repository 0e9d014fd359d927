/* Control of the simulated phone behind the stand-in station library (cmn_lqm.dll / w_rp.dll).
 *
 * Every variant DLL exports these functions beside the LQM entry points. Each loaded DLL is its
 * own phone: a test loads the variant the registry points at and calls these functions through
 * GetProcAddress on that same module (tests/support/station_fixture.h does this).
 *
 * What a sent frame gets back, in this order of precedence:
 *   1. the first matching answer added with PhoneAnswerMatching,
 *   2. the oldest answer queued with PhoneAnswerNext,
 *   3. the answer hook (PhoneSetAnswerHook), if any,
 *   4. nothing: the next receive of the sender fails at once with PHONE_E_TIMEOUT.
 * An answer is handed to every registration whose filters accept it (the sender's object id is in
 * byte 7 when it echoes the request), like any message from the phone: to its received-message
 * callback on the library's thread when one is set, else into its receive queue.
 */
#ifndef VX_STATION_PHONE_API_H
#define VX_STATION_PHONE_API_H

#include <windows.h>
#include <unknwn.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PHONE_API __stdcall

/* What LQMReceive returns when nothing is queued: it never waits. */
#define PHONE_E_TIMEOUT ((HRESULT)0x800705B4L) /* HRESULT_FROM_WIN32(ERROR_TIMEOUT) */

/* Values the library hands to the received-message callback and to LQMReceive's two further
 * outputs after the bytes and their length. */
#define PHONE_RECEIVE_VALUE 1u
#define PHONE_RECEIVE_KIND 3u

/* The largest message the phone takes or gives. */
#define PHONE_MAX_MESSAGE 0x20000u

/* Answer flags. */
#define PHONE_ECHO_OBJECT_ID 0x01u   /* reply byte 7 := request byte 7 */
#define PHONE_ECHO_TRANSACTION 0x02u /* reply byte 8 := request byte 8 */
#define PHONE_OTHER_TRANSACTION 0x04u /* reply byte 8 := request byte 8 + 1 */
#define PHONE_SET_LENGTH 0x08u       /* reply bytes 4-5 := reply length - 6, big-endian */
#define PHONE_NO_ANSWER 0x10u        /* the request is taken and not answered */
#define PHONE_ANSWER_DEFAULT (PHONE_ECHO_OBJECT_ID | PHONE_ECHO_TRANSACTION | PHONE_SET_LENGTH)

/* When an indication is delivered. */
#define PHONE_NOW 0u
#define PHONE_AFTER_NEXT_REPLY 1u
/* Right after the next reply as well, addressed to the sender of the request that reply answers:
 * byte 7 := that request's byte 7 (a further message that passes the sender's object-id filter). */
#define PHONE_AFTER_NEXT_REPLY_TO_SENDER 2u

/* Options (PhoneSetOptions). */
#define PHONE_OPTION_NO_GROW 0x01u /* a message longer than the receive buffer is not grown into:
                                      the buffer is filled and the full length reported, as a
                                      misbehaving library would */
#define PHONE_OPTION_EARLY_UNREGISTER 0x02u /* LQMUnregister returns without waiting for a
                                      callback of the registration that is running, and the
                                      messages already queued for its callback are still
                                      delivered afterwards, as a library may do */

/* The library functions, as journal entries and failure targets. */
enum PhoneCallId {
    PHONE_CALL_REGISTER = 1,
    PHONE_CALL_UNREGISTER,
    PHONE_CALL_SEND,
    PHONE_CALL_RECEIVE,
    PHONE_CALL_CLEAR_BUFFER,
    PHONE_CALL_DEFINE_FILTER,
    PHONE_CALL_GET_OBJECT_ID,
    PHONE_CALL_ENABLE_OBJECT_ID_FILTER,
    PHONE_CALL_RELEASE_OBJECT_ID,
    PHONE_CALL_GET_UTID,
    PHONE_CALL_SET_ON_RECEIVED_CALLBACK,
    PHONE_CALL_OTHER /* one of the entry points the system never calls */
};

/* One call into the library, in call order. value[] by call:
 *   REGISTER: [0] the last argument (the system passes 9); handle = the new handle; data = the
 *             client name, UTF-16 without terminator
 *   SEND: [0] kind, [1] the 5th argument, [2] send time-out, [3..5] the 7th to 9th arguments;
 *         data = the frame as handed over
 *   RECEIVE: [0] receive time-out, [1..3] the 8th to 10th arguments, [4] buffer capacity on entry,
 *            [5] buffer capacity on return; data = the message delivered (none on failure)
 *   CLEAR_BUFFER: [0] number of queued messages discarded
 *   DEFINE_FILTER: [0] word count; data = the words
 *   GET_OBJECT_ID: [0] the id returned
 *   ENABLE_OBJECT_ID_FILTER: [0] the flag byte
 *   GET_UTID: [0] the id returned (handle 0)
 *   SET_ON_RECEIVED_CALLBACK: [0] 1 when a callback was given, 0 when cleared
 *   OTHER: the data holds the export name (8-bit)
 */
typedef struct PhoneCallRecord {
    DWORD call;   /* enum PhoneCallId */
    DWORD handle; /* the registration handle passed (or returned by REGISTER) */
    LONG result;  /* what the function returned */
    DWORD value[6];
    DWORD dataLength;
    DWORD threadId; /* thread that made the call */
} PhoneCallRecord;

typedef struct PhoneRegistrationInfo {
    DWORD handle;
    IUnknown* connection; /* as registered (the library holds a reference until unregistered) */
    WCHAR clientName[64];
    BYTE objectId;
    BOOL objectIdFilter;
    BOOL objectIdReleased;
    DWORD filterWordCount; /* 0: no message filter */
    BOOL hasCallback;
    DWORD queuedMessages;
} PhoneRegistrationInfo;

/* Answers a request programmatically: gets the frame as sent, writes the reply into `reply`
 * (capacity bytes) and returns its length; 0 means no answer. A return above `capacity` asks to be
 * called again with at least that capacity. *flags starts as PHONE_ANSWER_DEFAULT and may be
 * changed. Runs on the sender's thread, with no lock of the library held: it may call
 * PhoneSendIndication. */
typedef DWORD(PHONE_API* PhoneAnswerHook)(void* context, const BYTE* request, DWORD requestLength,
                                          BYTE* reply, DWORD capacity, DWORD* flags);

/* Forgets every answer, hook, failure, option, pending indication and journal entry; resets
 * LQMGetUTID to 1. Registrations stay, with what their receive queues hold. */
void PHONE_API PhoneReset(void);

/* Queues an answer for the next request that no matching answer takes. */
HRESULT PHONE_API PhoneAnswerNext(const BYTE* reply, DWORD length, DWORD flags);

/* Adds an answer for requests whose first patternLength bytes equal `pattern` where `mask` has bits
 * set (a null mask compares every byte; an empty pattern matches every request). times: how many
 * requests it answers; 0 = all of them. */
HRESULT PHONE_API PhoneAnswerMatching(const BYTE* pattern, const BYTE* mask, DWORD patternLength,
                                      const BYTE* reply, DWORD length, DWORD flags, DWORD times);

/* Installs (or with null removes) the answer hook. */
void PHONE_API PhoneSetAnswerHook(PhoneAnswerHook hook, void* context);

/* An unsolicited message from the phone, now or right after the next reply is delivered. */
HRESULT PHONE_API PhoneSendIndication(const BYTE* bytes, DWORD length, DWORD when);

/* The next `count` calls of that library function fail with hr (doing nothing else). */
void PHONE_API PhoneFailCall(DWORD call, HRESULT hr, DWORD count);

void PHONE_API PhoneSetOptions(DWORD options);

/* Waits until the library thread has delivered everything handed to it so far. FALSE on time-out. */
BOOL PHONE_API PhoneWaitDelivered(DWORD timeoutMs);

/* Id of the library's delivery thread, 0 while it does not run. */
DWORD PHONE_API PhoneGetDeliveryThreadId(void);

/* The journal. PhoneGetCallData copies up to capacity bytes and returns the record's data length. */
DWORD PHONE_API PhoneGetCallCount(void);
BOOL PHONE_API PhoneGetCall(DWORD index, PhoneCallRecord* record);
DWORD PHONE_API PhoneGetCallData(DWORD index, BYTE* buffer, DWORD capacity);

/* Live registrations, in registration order. */
DWORD PHONE_API PhoneGetRegistrationCount(void);
BOOL PHONE_API PhoneGetRegistration(DWORD index, PhoneRegistrationInfo* info);

/* Pointer types for GetProcAddress. */
typedef void(PHONE_API* PFN_PhoneReset)(void);
typedef HRESULT(PHONE_API* PFN_PhoneAnswerNext)(const BYTE*, DWORD, DWORD);
typedef HRESULT(PHONE_API* PFN_PhoneAnswerMatching)(const BYTE*, const BYTE*, DWORD, const BYTE*, DWORD,
                                                    DWORD, DWORD);
typedef void(PHONE_API* PFN_PhoneSetAnswerHook)(PhoneAnswerHook, void*);
typedef HRESULT(PHONE_API* PFN_PhoneSendIndication)(const BYTE*, DWORD, DWORD);
typedef void(PHONE_API* PFN_PhoneFailCall)(DWORD, HRESULT, DWORD);
typedef void(PHONE_API* PFN_PhoneSetOptions)(DWORD);
typedef BOOL(PHONE_API* PFN_PhoneWaitDelivered)(DWORD);
typedef DWORD(PHONE_API* PFN_PhoneGetDeliveryThreadId)(void);
typedef DWORD(PHONE_API* PFN_PhoneGetCallCount)(void);
typedef BOOL(PHONE_API* PFN_PhoneGetCall)(DWORD, PhoneCallRecord*);
typedef DWORD(PHONE_API* PFN_PhoneGetCallData)(DWORD, BYTE*, DWORD);
typedef DWORD(PHONE_API* PFN_PhoneGetRegistrationCount)(void);
typedef BOOL(PHONE_API* PFN_PhoneGetRegistration)(DWORD, PhoneRegistrationInfo*);

/* Filter words of LQMDefineFilter: a conjunction of byte tests,
 *   PHONE_FILTER_OFFSET n  PHONE_FILTER_EQUALS v  [PHONE_FILTER_AND  PHONE_FILTER_OFFSET ...]
 * "byte n of the message is v (and ...)". A message too short for an offset does not pass.
 * A count of 0 removes the filter; a malformed list fails with E_INVALIDARG and keeps the old one. */
#define PHONE_FILTER_OFFSET 0x10000001u
#define PHONE_FILTER_EQUALS 0x10000002u
#define PHONE_FILTER_AND 0x10000200u

#ifdef __cplusplus
}
#endif

#endif /* VX_STATION_PHONE_API_H */
