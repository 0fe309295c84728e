# Fails the build when a module's reset is missing from the program's reset:
# every `void NAME_reset();` a header of the program's folders declares is
# either entered in MODULE_RESETS (src/core/core.cpp) or named below as a
# reset of something other than a module's state.
#
# Run as: cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P check_resets.cmake
cmake_minimum_required(VERSION 3.20)

# The program's reset itself, and resets the program makes while it runs,
# not at a fresh start: the ANSI interpreter's "reset" code and the
# type-ahead an ending script drops.
set(not_module_resets program_reset ansi_reset typeahead_reset)

file(GLOB_RECURSE headers "${SOURCE_DIR}/src/*/*.h")
list(FILTER headers EXCLUDE REGEX "/src/(platform|node|front)/")
file(READ "${SOURCE_DIR}/src/core/core.cpp" core)
string(REGEX MATCH "MODULE_RESETS\\[\\]\\)\\(\\) = {[^}]*}" table "${core}")
set(faults "")
foreach(header IN LISTS headers)
    file(STRINGS "${header}" declarations REGEX "^void [a-z_0-9]+_reset\\(\\);")
    foreach(line IN LISTS declarations)
        string(REGEX REPLACE "^void ([a-z_0-9]+_reset)\\(\\);.*$" "\\1" name "${line}")
        if(name IN_LIST not_module_resets)
            continue()
        endif()
        if(NOT table MATCHES "\n[ \t]+${name},")
            string(APPEND faults "\n  ${header}: ${name} is not in MODULE_RESETS")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "A module's reset is missing from the program's reset (src/core/core.cpp):${faults}")
endif()
file(WRITE "${STAMP}" "resets checked\n")
