/*
 * Loads a type library, finds one interface by its IID and turns the vtable offsets it declares
 * into a list of names ordered by slot. TypeLibrarySlots picks the type info to start from, and
 * Collect walks from there up the inheritance chain, filling a map keyed by slot. The list is laid
 * out from that map, and SlotNames lowers the expected names in the same way so that the two can
 * be compared.
 */
#include "tests/support/typelib_slots.h"

#include <oaidl.h>
#include <oleauto.h>

#include <map>

namespace vx {
namespace test {

namespace {
constexpr size_t kFirstSlot = 7;

template <class T>
struct Releaser {
    T* p = nullptr;
    ~Releaser()
    {
        if (p)
            p->Release();
    }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerNarrow(BSTR text)
{
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i)
        out += Lower(static_cast<char>(text[i]));
    return out;
}

const char* Prefix(INVOKEKIND kind)
{
    switch (kind) {
    case INVOKE_PROPERTYGET: return "get_";
    case INVOKE_PROPERTYPUT: return "put_";
    case INVOKE_PROPERTYPUTREF: return "putref_";
    default: return "";
    }
}

bool IsDispatchOrUnknown(ITypeInfo* info)
{
    TYPEATTR* attr = nullptr;
    // A type whose attributes cannot be read counts as the base, which ends the walk and keeps the
    // slots found so far.
    if (FAILED(info->GetTypeAttr(&attr)))
        return true;
    const bool base = IsEqualGUID(attr->guid, IID_IDispatch) || IsEqualGUID(attr->guid, IID_IUnknown);
    info->ReleaseTypeAttr(attr);
    return base;
}

// Adds the functions of `info` and of the interfaces it derives from, down to IDispatch.
void Collect(ITypeInfo* info, std::map<size_t, std::string>* slots)
{
    if (IsDispatchOrUnknown(info))
        return;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return;
    // The counts are copied out because attr is invalid after ReleaseTypeAttr.
    const WORD functions = attr->cFuncs;
    const WORD implemented = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)))
            continue;
        // The name is stored under oVft divided by the pointer size: with 4-byte pointers, offset
        // 28 is slot 7.
        BSTR name = nullptr;
        info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
        (*slots)[static_cast<size_t>(function->oVft) / sizeof(void*)] = Prefix(function->invkind) + LowerNarrow(name);
        SysFreeString(name);
        info->ReleaseFuncDesc(function);
    }
    if (implemented == 0)
        return;
    HREFTYPE baseType = 0;
    Releaser<ITypeInfo> base;
    if (SUCCEEDED(info->GetRefTypeOfImplType(0, &baseType)) && SUCCEEDED(info->GetRefTypeInfo(baseType, &base.p)))
        Collect(base.p, slots);
}
}  // namespace

std::vector<std::string> TypeLibrarySlots(const wchar_t* module, REFIID iid)
{
    Releaser<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(module, REGKIND_NONE, &library.p)))
        return {};
    Releaser<ITypeInfo> info;
    if (FAILED(library.p->GetTypeInfoOfGuid(iid, &info.p)))
        return {};
    // A dual interface is found as its dispatch side; its vtable side is implemented type -1.
    TYPEATTR* attr = nullptr;
    if (FAILED(info.p->GetTypeAttr(&attr)))
        return {};
    const bool dispatchSide = attr->typekind == TKIND_DISPATCH;
    info.p->ReleaseTypeAttr(attr);
    Releaser<ITypeInfo> vtableSide;
    ITypeInfo* start = info.p;
    HREFTYPE vtableType = 0;
    // If either step fails, the walk starts from the dispatch side instead.
    if (dispatchSide && SUCCEEDED(info.p->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableType)) &&
        SUCCEEDED(info.p->GetRefTypeInfo(vtableType, &vtableSide.p)))
        start = vtableSide.p;

    std::map<size_t, std::string> slots;
    Collect(start, &slots);
    std::vector<std::string> names;
    for (const auto& slot : slots) {
        if (slot.first < kFirstSlot)
            continue;
        // The map runs in ascending slot order, so resize only grows the list and gaps stay empty:
        // slots 7 and 9 give three names, the middle one "".
        names.resize(slot.first - kFirstSlot + 1);
        names[slot.first - kFirstSlot] = slot.second;
    }
    return names;
}

std::vector<std::string> SlotNames(std::vector<std::string> names)
{
    for (std::string& name : names)
        for (char& c : name)
            c = Lower(c);
    return names;
}

}  // namespace test
}  // namespace vx
