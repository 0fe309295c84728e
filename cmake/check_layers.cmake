# Fails the build when a file of src/ reaches past its layer:
# - the program's folders include no POSIX, socket, curses, file-stream,
#   thread, signal, clock or C stdio header and use no stderr or errno: they
#   reach the machine only through the platform layer (platform/dos.h,
#   bios.h, pc.h), and only the platform, the node and the front ends call
#   the system beneath it;
# - folders depend one way, downward: an #include "folder/..." names the
#   file's own folder or one beneath it.
#
# Run as: cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)

# The program's folders from the bottom up; each may include the ones before
# it, and the platform beneath them all.
set(program_layers base screen link transfer pms forward script terminal tools core)
# The machine beneath the program, and what each of its folders may include.
set(below_platform "")
set(below_node platform)
set(below_front platform)
set(previous platform)
foreach(layer IN LISTS program_layers)
    set(below_${layer} ${previous})
    list(APPEND previous ${layer})
endforeach()

set(system_headers
    "unistd" "fcntl" "poll" "signal" "dirent" "pthread" "termios" "pwd" "grp" "netdb" "spawn" "dlfcn"
    "sys/[a-z_]+" "netinet/[a-z_]+" "arpa/[a-z_]+" "curses" "ncurses" "ncursesw/[a-z_]+" "term" "panel" "menu"
    "form" "stdio" "errno" "time")
set(system_cpp_headers "fstream" "filesystem" "thread" "csignal" "chrono" "ctime" "cstdio" "cerrno" "iostream")
list(JOIN system_headers "|" alternatives)
list(JOIN system_cpp_headers "|" cpp_alternatives)
set(forbidden "^[ \t]*#[ \t]*include[ \t]*<((${alternatives})\\.h|${cpp_alternatives})>|(^|[^a-z_])(stderr|errno)([^a-z_]|$)")
# The one printf-style formatter of the program's own (base/format.h).
set(may_reach_stdio "/src/base/format.cpp$")

file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*/*.cpp" "${SOURCE_DIR}/src/*/*.h")
set(faults "")
foreach(file IN LISTS sources)
    string(REGEX REPLACE "^.*/src/([a-z_]+)/.*$" "\\1" folder "${file}")
    if(NOT DEFINED below_${folder})
        string(APPEND faults "\n  ${file}: folder '${folder}' has no place in the layers")
        continue()
    endif()
    if(NOT folder MATCHES "^(platform|node|front)$" AND NOT file MATCHES "${may_reach_stdio}")
        file(STRINGS "${file}" lines REGEX "${forbidden}")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^[ \t]*//")
                string(APPEND faults "\n  ${file}: reaches the system: ${line}")
            endif()
        endforeach()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*$" "\\1" target "${line}")
        if(NOT target STREQUAL folder AND NOT target IN_LIST below_${folder})
            string(APPEND faults "\n  ${file}: ${folder}/ may not include ${target}/: ${line}")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "A file reaches past its layer (see cmake/check_layers.cmake):${faults}")
endif()
file(WRITE "${STAMP}" "layers checked\n")
