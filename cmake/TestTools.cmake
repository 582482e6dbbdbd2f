# What the tests and the benchmarks need beyond the program's own build, looked for only when they
# are built. A tool that is missing does not stop the configure where it is looked for: each is
# noted with the Debian package that has it, and once every folder is read the top-level
# CMakeLists.txt stops on one line that names them all, so one apt-get installs what a machine
# lacks.
#
#   quoltera_find_test_program(VARIABLE NAME DEBIAN_PACKAGE [find_program's options...])
#   quoltera_find_test_package(PACKAGE DEBIAN_PACKAGE [find_package's options...])
#   quoltera_missing_test_tools(OUT): the line, or nothing when nothing is missing

function(quoltera_note_missing_test_tool what debian_package)
    set_property(GLOBAL APPEND PROPERTY QUOLTERA_MISSING_TEST_TOOLS "${what}")
    set_property(GLOBAL APPEND PROPERTY QUOLTERA_MISSING_TEST_PACKAGES "${debian_package}")
endfunction()

function(quoltera_find_test_program variable name debian_package)
    find_program(${variable} ${name} ${ARGN})
    if(NOT ${variable})
        quoltera_note_missing_test_tool(${name} ${debian_package})
    endif()
endfunction()

# A macro, so that the package's targets and variables are the caller's.
macro(quoltera_find_test_package package debian_package)
    find_package(${package} ${ARGN} QUIET)
    if(NOT ${package}_FOUND)
        # Named with the components asked for: "PACKAGE COMPONENT...".
        set(quoltera_what "${ARGN}")
        list(FIND quoltera_what COMPONENTS quoltera_at)
        if(quoltera_at GREATER_EQUAL 0)
            math(EXPR quoltera_at "${quoltera_at} + 1")
            list(SUBLIST quoltera_what ${quoltera_at} -1 quoltera_what)
        else()
            set(quoltera_what "")
        endif()
        string(JOIN " " quoltera_what ${package} ${quoltera_what})
        quoltera_note_missing_test_tool("${quoltera_what}" "${debian_package}")
    endif()
endmacro()

function(quoltera_missing_test_tools out)
    get_property(tools GLOBAL PROPERTY QUOLTERA_MISSING_TEST_TOOLS)
    get_property(packages GLOBAL PROPERTY QUOLTERA_MISSING_TEST_PACKAGES)
    set(line "")
    if(tools)
        list(REMOVE_DUPLICATES packages)
        list(JOIN tools ", " tools)
        list(JOIN packages " " packages)
        # The leading space keeps CMake from folding the line.
        set(line " The tests need ${tools}: install the Debian packages ${packages} (scripts/deps "
                 "tests installs every package the tests need), or configure with -DBUILD_TESTING=OFF")
        string(JOIN "" line ${line})
    endif()
    set(${out} "${line}" PARENT_SCOPE)
endfunction()
