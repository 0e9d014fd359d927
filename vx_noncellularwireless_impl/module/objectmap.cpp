// To make a class creatable: include its header and add its row, ATL::ObjectEntry<CClass>().
#include "objectmap.h"

ATL::CObjectMap& VxObjectMap()
{
    static ATL::CObjectMap map{
    };
    return map;
}
