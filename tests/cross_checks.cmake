# Checks of a Windows cross build that need no test program of its own: included by
# tests/CMakeLists.txt, and by the top-level CMakeLists.txt for a cross build without test
# programs (the 32-bit tree, which Wine here cannot run).

# The names of exports_expected.txt in orinlink.dll's export table, read with the cross
# toolchain's objdump.
string(REGEX REPLACE "-g\\+\\+[^/]*$" "" orinlink_tool_prefix "${CMAKE_CXX_COMPILER}")
find_program(ORINLINK_CXXFILT NAMES ${orinlink_tool_prefix}-c++filt c++filt REQUIRED)
add_test(NAME exports.dll_exports_every_name
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/dll_exports_check.sh $<TARGET_FILE:orinlink>
                 ${CMAKE_CURRENT_LIST_DIR}/exports_expected.txt ${CMAKE_OBJDUMP}
                 ${ORINLINK_CXXFILT})

# scripts/wine-run refuses a program that this Wine cannot run (a 32-bit one), with a failing
# status, and runs a 64-bit one: here orincc.exe of this tree.
# A 64-bit user program away from orinlink.dll: wine-run names the DLL that Wine cannot find.
set(orinlink_user_program "")
if(TARGET send_values AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(orinlink_user_program $<TARGET_FILE:send_values>)
endif()
add_test(NAME wine_run.refuses_what_it_cannot_run
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine_run_check.sh
                 ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:orincc>
                 ${orinlink_user_program})
