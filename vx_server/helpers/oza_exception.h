// The exception of the server-API message classes. Not one of the framework's exceptions: the
// stream and the features catch it as std::exception.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

namespace Ozm {
namespace ServerApi {

class CException : public std::exception {
public:
    // location: the throw site's tag; description: the formatted text of hr.
    CException(std::string location, HRESULT hr, std::string description)
        : m_location(std::move(location)), m_hr(hr), m_description(std::move(description)) {}

    const char* what() const noexcept override { return m_description.c_str(); }

    const std::string& GetLocation() const { return m_location; }
    HRESULT GetHResult() const { return m_hr; }
    const std::string& GetDescription() const { return m_description; }

private:
    std::string m_location;
    HRESULT m_hr;
    std::string m_description;
};

}  // namespace ServerApi
}  // namespace Ozm
