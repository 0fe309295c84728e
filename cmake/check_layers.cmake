# Fails when a file of the program's own folders includes a POSIX, socket or
# curses header: the program reaches the machine only through the platform
# layer (platform/dos.h, bios.h, pc.h), and only the platform, the node and
# the front ends may call the system beneath it.
#
# Run as: cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P check_layers.cmake
set(system_headers
    "unistd" "fcntl" "poll" "signal" "dirent" "pthread" "termios" "pwd" "grp" "netdb" "spawn" "dlfcn"
    "sys/[a-z_]+" "netinet/[a-z_]+" "arpa/[a-z_]+" "curses" "ncurses" "ncursesw/[a-z_]+" "term" "panel" "menu"
    "form")
list(JOIN system_headers "|" alternatives)
set(forbidden "^[ \t]*#[ \t]*include[ \t]*<(${alternatives})\\.h>")

file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*/*.cpp" "${SOURCE_DIR}/src/*/*.h")
set(faults "")
foreach(file IN LISTS sources)
    if(file MATCHES "/src/(platform|node|front)/")
        continue()
    endif()
    file(STRINGS "${file}" lines REGEX "${forbidden}")
    foreach(line IN LISTS lines)
        string(APPEND faults "\n  ${file}: ${line}")
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "The program's folders reach the system only through the platform layer:${faults}")
endif()
file(WRITE "${STAMP}" "layers checked\n")
