// Raises one server-API error and prints its description: run from a folder of its own, it shows
// where the library finds its error texts.
#include <cstdio>

#include "vx_server/helpers/oza_impl.h"

int main()
{
    try {
        Ozm::ServerApi::CheckFieldSet(false, "probe");
    } catch (const Ozm::ServerApi::CException& e) {
        std::printf("%s", e.what());
        return 0;
    }
    return 1;
}
