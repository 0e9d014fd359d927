// The DLL's object map: the classes DllGetClassObject can create.
#pragma once

#include "atl/atl.h"

ATL::CObjectMap& VxObjectMap();
