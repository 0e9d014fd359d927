set(VX_WINE_IDL_DIR /usr/include/wine/wine/windows)
set(VX_WINE_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows)

# widl: NAME.idl -> generated/NAME.h, NAME_i.c and, with TLB, NAME.tlb.
function(vx_add_idl target idl_file)
  cmake_parse_arguments(ARG "TLB" "" "" ${ARGN})
  get_filename_component(base ${idl_file} NAME_WE)
  get_filename_component(abs ${idl_file} ABSOLUTE)
  get_filename_component(dir ${abs} DIRECTORY)
  file(GLOB idl_deps CONFIGURE_DEPENDS ${dir}/*.idl)
  set(widl ${VX_WIDL} --win32 -I${dir} -I${VX_WINE_IDL_DIR} -L${VX_WINE_TLB_DIR})
  set(outputs ${VX_GENERATED}/${base}.h ${VX_GENERATED}/${base}_i.c)
  set(commands
    COMMAND ${widl} -h -H ${VX_GENERATED}/${base}.h ${abs}
    COMMAND ${widl} -u -U ${VX_GENERATED}/${base}_i.c ${abs})
  if(ARG_TLB)
    list(APPEND outputs ${VX_GENERATED}/${base}.tlb)
    list(APPEND commands COMMAND ${widl} -t -T ${VX_GENERATED}/${base}.tlb ${abs})
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${idl_deps} VERBATIM)
  add_custom_target(${target}_gen DEPENDS ${outputs})
  add_library(${target} STATIC ${VX_GENERATED}/${base}_i.c)
  add_dependencies(${target} ${target}_gen)
  target_include_directories(${target} PUBLIC ${VX_GENERATED})
endfunction()

# windmc + windres: a resource-only DLL holding one message table.
function(vx_add_message_dll name mc_file)
  get_filename_component(abs ${mc_file} ABSOLUTE)
  get_filename_component(base ${mc_file} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${base})
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${out}/${base}.rc ${out}/${base}.h
    COMMAND ${VX_WINDMC} -U -h ${out} -r ${out} ${abs}
    DEPENDS ${abs}
    VERBATIM)
  add_library(${name} SHARED ${out}/${base}.rc ${CMAKE_SOURCE_DIR}/messages/resource_only.c)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE -nostdlib -Wl,-e,_vx_resource_only_entry@12)
endfunction()

# A GoogleTest program run by ctest under Wine.
function(vx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${VX_BIN})
endfunction()
