// The class name as the system writes it into log records and stream names ("class CWlanTx").
// g++'s typeid names are mangled, so every class states its name once with VX_CLASS_NAME.
#pragma once

template <class T>
struct VxClassName;  // no default: a class without a name does not compile

#define VX_WIDEN_(text) L##text
#define VX_WIDEN(text) VX_WIDEN_(text)

#define VX_CLASS_NAME(T)                                                 \
    template <>                                                          \
    struct VxClassName<T> {                                              \
        static constexpr const char* value = "class " #T;                \
        static constexpr const wchar_t* wide = L"class " VX_WIDEN(#T);   \
    }

template <class T>
constexpr const char* ClassTypeName()
{
    return VxClassName<T>::value;
}
