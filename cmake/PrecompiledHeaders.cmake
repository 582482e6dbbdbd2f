# Precompiled headers for the targets that see Qt or GoogleTest, so that a tree parses Qt's widget
# headers and gtest.h a few times rather than once for every source. Included at the end of the
# top-level CMakeLists.txt, once every target exists: quoltera_precompile_headers() walks the
# targets of every folder, so no folder's CMakeLists.txt has to name a header.
#
# A target is given only headers its own usage requirements already put on its include path (a
# target that links Qt privately passes no Qt to those that link it), and the targets of ui/,
# components/ and animation/ get no Qt header at all, so their files still cannot use Qt by
# accident; gtest.h is precompiled only beside Qt's headers, as alone it costs more than it saves.
# Targets whose compilations agree on everything a precompiled header depends on (the headers,
# position-independent code, options, the macros the headers see) share one header (REUSE_FROM):
# with GCC a small target of its own builds it, with other compilers the first of them with no
# definitions of its own. A compiler ignores a precompiled header built with other settings,
# which would cost time and prove nothing; CMake asks GCC to say so (-Winvalid-pch), an error
# with QUOLTERA_WERROR. A set of targets with fewer sources than QUOLTERA_PCH_MIN_SOURCES gets
# none, as the header would cost more than it saves.
#
# A precompiled header is included before everything else, so a header whose own source includes
# it first no longer shows, by compiling, that it includes all it needs: QUOLTERA_HEADER_CHECK
# compiles each header of a target with precompiled headers alone, with none.

option(QUOLTERA_PCH "Precompile the Qt and GoogleTest headers of the targets that use them" ON)
# A check of the sources, as the tests are: a build without them (a packager's) leaves it out.
option(QUOLTERA_HEADER_CHECK
       "Compile each header of the class library alone, with no precompiled header"
       ${BUILD_TESTING})
set(QUOLTERA_PCH_MIN_SOURCES 5 CACHE STRING
    "The fewest sources a set of targets needs to get a precompiled header")

set(quoltera_pch_qt <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtGui/QAccessible>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QSpinBox>)
set(quoltera_pch_gtest <gtest/gtest.h>)

# The imported targets whose headers TARGET sees, and the definitions and options that reach its
# compilations from the targets it links: a walk of its link libraries and, from there, of their
# INTERFACE_LINK_LIBRARIES, past $<LINK_ONLY:...> (a private link of a static library, which
# carries no usage requirements).
function(quoltera_pch_visible target out_seen out_flags)
    set(seen "")
    set(flags "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    set(visited "")
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<" OR NOT TARGET "${item}" OR item IN_LIST visited)
            continue()
        endif()
        list(APPEND visited ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(imported)
            list(APPEND seen ${item})
        endif()
        foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
            get_target_property(value ${item} ${property})
            if(value AND NOT imported)
                list(APPEND flags ${value})
            endif()
        endforeach()
        get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
        if(next)
            list(APPEND queue ${next})
        endif()
    endwhile()
    set(${out_seen} ${seen} PARENT_SCOPE)
    set(${out_flags} ${flags} PARENT_SCOPE)
endfunction()

function(quoltera_pch_targets_of dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        quoltera_pch_targets_of(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(quoltera_pch_cpp_sources target out)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(quoltera_precompile_headers)
    if(NOT QUOLTERA_PCH)
        return()
    endif()
    quoltera_pch_targets_of(${PROJECT_SOURCE_DIR} targets)
    # Their code has no Qt of its own, though ui/ passes Qt's core headers on with the resources
    # it compiles in.
    set(qt_free "^${PROJECT_SOURCE_DIR}/(ui|components|animation)(/|$)")
    set(groups "")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        quoltera_pch_cpp_sources(${target} sources)
        if(NOT sources)
            continue()
        endif()
        get_target_property(skip ${target} DISABLE_PRECOMPILE_HEADERS)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(skip OR own OR reuse)
            continue()
        endif()
        quoltera_pch_visible(${target} seen flags)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(headers "")
        if("Qt6::Widgets" IN_LIST seen AND NOT source_dir MATCHES "${qt_free}")
            list(APPEND headers ${quoltera_pch_qt})
        endif()
        # gtest.h alone is not worth its precompiled header (it costs more than the sources that
        # use it save); beside Qt's it is.
        if(headers AND "GTest::gtest" IN_LIST seen)
            list(APPEND headers ${quoltera_pch_gtest})
        endif()
        if(NOT headers)
            continue()
        endif()
        # What a precompiled header depends on besides the headers: whether the code is position
        # independent (Qt asks for it of whatever links it, and GCC writes it into the header),
        # the options, and the macros. GCC compares only the macros that were defined where the
        # header was built or that the headers use, and -Winvalid-pch (which CMake adds; an error
        # with QUOLTERA_WERROR) says when it meets one that differs; so for GCC a target of its
        # own, which sees only Qt Widgets and GoogleTest, builds the header, and the macros of
        # the others (QtTest's folders of each test, a fixture's folder) do not part them. Other
        # compilers compare every definition: there the first target with none of its own builds
        # it for those whose definitions are the same.
        get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
        set(kind LIBRARY)
        if(type STREQUAL "EXECUTABLE")
            set(kind EXECUTABLE)
        endif()
        if("Qt6::Core" IN_LIST seen)
            set(pic "${pic}-qt")
        endif()
        get_target_property(options ${target} COMPILE_OPTIONS)
        get_target_property(own_definitions ${target} COMPILE_DEFINITIONS)
        set(definitions "")
        if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # QtTest defines the folders of each target that sees it.
            get_target_property(binary_dir ${target} BINARY_DIR)
            set(definitions ${own_definitions} ${source_dir} ${binary_dir})
            list(SORT seen)
            list(APPEND definitions ${seen} ${flags})
        endif()
        string(SHA1 key "${headers}|${kind}|${pic}|${options}|${definitions}")
        if(NOT key IN_LIST groups)
            list(APPEND groups ${key})
            set(members_${key} "")
            set(count_${key} 0)
            set(headers_${key} ${headers})
            set(kind_${key} ${kind})
            set(options_${key} ${options})
        endif()
        list(APPEND members_${key} ${target})
        # A target is walked after those it links, so the first never needs the others.
        if(NOT DEFINED owner_${key} AND NOT own_definitions)
            set(owner_${key} ${target})
        endif()
        list(LENGTH sources n)
        math(EXPR count_${key} "${count_${key}} + ${n}")
    endforeach()

    set(precompiled "")
    set(number 0)
    foreach(key ${groups})
        if(count_${key} LESS QUOLTERA_PCH_MIN_SOURCES)
            continue()
        endif()
        set(members ${members_${key}})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            math(EXPR number "${number} + 1")
            set(first quoltera_pch_${number})
            set(source ${CMAKE_BINARY_DIR}/pch/${first}.cpp)
            if(kind_${key} STREQUAL "EXECUTABLE")
                file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
                add_executable(${first} EXCLUDE_FROM_ALL ${source})
            else()
                file(CONFIGURE OUTPUT ${source}
                     CONTENT "namespace { [[maybe_unused]] int unused; }\n")
                add_library(${first} STATIC EXCLUDE_FROM_ALL ${source})
            endif()
            target_link_libraries(${first} PRIVATE Qt6::Widgets)
            if(quoltera_pch_gtest IN_LIST headers_${key})
                target_link_libraries(${first} PRIVATE GTest::gtest)
            endif()
            if(options_${key})
                target_compile_options(${first} PRIVATE ${options_${key}})
            endif()
        else()
            if(NOT DEFINED owner_${key})
                list(GET members 0 owner_${key})
            endif()
            set(first ${owner_${key}})
            list(REMOVE_ITEM members ${first})
        endif()
        target_precompile_headers(${first} PRIVATE ${headers_${key}})
        foreach(target ${members})
            target_precompile_headers(${target} REUSE_FROM ${first})
        endforeach()
        list(APPEND precompiled ${members_${key}})
        string(REPLACE ";" " " shown "${members_${key}}")
        message(VERBOSE
                "precompiled headers (${count_${key}} sources, built by ${first}): ${shown}")
    endforeach()
    if(QUOLTERA_HEADER_CHECK)
        quoltera_header_check("${precompiled}")
    endif()
endfunction()

# One object library that compiles each header of the project's own folders that a target with a
# precompiled header includes from its sources' folder or its include path, alone, as the first
# and only thing in a source file, with that target's include path and definitions.
function(quoltera_header_check precompiled)
    set(dir ${CMAKE_BINARY_DIR}/header_check)
    set(checks "")
    foreach(target ${precompiled})
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(NOT source_dir MATCHES "^${PROJECT_SOURCE_DIR}/(classlib|components|ui|animation)(/|$)")
            continue()
        endif()
        quoltera_pch_cpp_sources(${target} sources)
        set(folders "")
        foreach(source ${sources})
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
            cmake_path(GET source PARENT_PATH folder)
            list(APPEND folders ${folder})
        endforeach()
        get_target_property(includes ${target} INCLUDE_DIRECTORIES)
        if(includes)
            list(APPEND folders ${includes})
        endif()
        list(REMOVE_DUPLICATES folders)
        set(headers "")
        foreach(folder ${folders})
            if(folder MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT folder MATCHES "^\\$<")
                file(GLOB found ${folder}/*.h)
                list(APPEND headers ${found})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES headers)
        set(generated "")
        foreach(header ${headers})
            file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
            string(MAKE_C_IDENTIFIER ${name} id)
            set(file ${dir}/${target}/${id}.cpp)
            file(CONFIGURE OUTPUT ${file} CONTENT "#include \"${header}\"\n")
            list(APPEND generated ${file})
        endforeach()
        if(NOT generated)
            continue()
        endif()
        set(check header_check_${target})
        add_library(${check} OBJECT ${generated})
        set_target_properties(${check} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
        # The target's own compilation settings; the check builds none of its code.
        foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
            get_target_property(value ${target} ${property})
            if(value)
                set_property(TARGET ${check} PROPERTY ${property} ${value})
            endif()
        endforeach()
        target_include_directories(${check} PRIVATE ${folders})
        # An object library links nothing: this only brings the usage requirements.
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(libraries)
            target_link_libraries(${check} PRIVATE ${libraries})
        endif()
        list(APPEND checks ${check})
    endforeach()
    if(checks)
        add_custom_target(header_check ALL DEPENDS ${checks})
    endif()
endfunction()
