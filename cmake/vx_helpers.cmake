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
#   vx_add_message_dll(name file.mc)
#   vx_add_message_dll(name FRAGMENTS folder): every folder/*.mc joined in name order.
function(vx_add_message_dll name)
  cmake_parse_arguments(ARG "" "FRAGMENTS" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_mc)
  file(MAKE_DIRECTORY ${out})
  if(ARG_FRAGMENTS)
    get_filename_component(dir ${ARG_FRAGMENTS} ABSOLUTE)
    file(GLOB fragments CONFIGURE_DEPENDS ${dir}/*.mc)
    list(SORT fragments)
    set(mc ${out}/${name}.mc)
    add_custom_command(
      OUTPUT ${mc}
      COMMAND ${CMAKE_COMMAND} -E cat ${fragments} > ${mc}
      DEPENDS ${fragments}
      VERBATIM)
  else()
    get_filename_component(mc ${ARG_UNPARSED_ARGUMENTS} ABSOLUTE)
  endif()
  get_filename_component(base ${mc} NAME_WE)
  add_custom_command(
    OUTPUT ${out}/${base}.rc ${out}/${base}.h
    COMMAND ${CMAKE_COMMAND} -DMC=${mc} -P ${CMAKE_SOURCE_DIR}/cmake/check_message_ids.cmake
    COMMAND ${VX_WINDMC} -U -h ${out} -r ${out} ${mc}
    DEPENDS ${mc} ${CMAKE_SOURCE_DIR}/cmake/check_message_ids.cmake
    VERBATIM)
  add_library(${name} SHARED ${out}/${base}.rc ${CMAKE_SOURCE_DIR}/messages/resource_only.c)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE -nostdlib -Wl,-e,_vx_resource_only_entry@12)
endfunction()

# windres: a resource-only DLL from one .rc file (string tables).
function(vx_add_resource_dll name rc_file)
  get_filename_component(abs ${rc_file} ABSOLUTE)
  add_library(${name} SHARED ${abs} ${CMAKE_SOURCE_DIR}/messages/resource_only.c)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE -nostdlib -Wl,-e,_vx_resource_only_entry@12)
endfunction()

# A GoogleTest program run by ctest under Wine.
function(vx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${VX_BIN})
  # Wine reports a crash on the console; the exit code alone has been seen to hide it.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "Unhandled (page fault|exception)")
endfunction()
