# Files below these folders of src/app hold widgets and belong to the app module;
# everything else under src/app builds into corvanta_core, which never sees Qt Widgets.
set(CORVANTA_WIDGET_DIRS layout screens ui views app_update/pages)

function(corvanta_collect_sources root out_core out_widgets)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.h")
    set(_core "")
    set(_widgets "")
    foreach(_f IN LISTS _all)
        file(RELATIVE_PATH _rel "${root}" "${_f}")
        set(_is_widget FALSE)
        # Files at the top of src/app (start-up, routes, module entry) are the module's own.
        if(NOT _rel MATCHES "/")
            set(_is_widget TRUE)
        endif()
        foreach(_d IN LISTS CORVANTA_WIDGET_DIRS)
            string(LENGTH "${_d}/" _len)
            string(SUBSTRING "${_rel}" 0 ${_len} _head)
            if(_head STREQUAL "${_d}/")
                set(_is_widget TRUE)
            endif()
        endforeach()
        if(_is_widget)
            list(APPEND _widgets "${_f}")
        else()
            list(APPEND _core "${_f}")
        endif()
    endforeach()
    set(${out_core} ${_core} PARENT_SCOPE)
    set(${out_widgets} ${_widgets} PARENT_SCOPE)
endfunction()

# Headers nearly every test includes: compiled once, then reused by every test executable.
set(CORVANTA_TEST_PCH_HEADERS
    <QtTest> <QSignalSpy> <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QVariant> <QDateTime> <QDebug>
    <QPointer> <QTimer> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <qcorotask.h> <functional>
    <memory> <optional> <QApplication> <QWidget> <QLabel> <QLineEdit> <QPushButton>)

# The classes of one tests/ folder link into one program (compiling and linking a program per class was most of
# a clean build). CTest runs each class as its own test, in a process of its own, under the file's name tst_xxx; a
# link bin/tst_xxx and a target tst_xxx stand for it as before. A file with a main of its own (QTEST_MAIN or
# `int main`) stays a program by itself. Widgets run offscreen, and the program's log lines are off (a test that
# reads them switches its categories on, see tests/support/log_category_switch.h).
set(CORVANTA_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;CORVANTA_BACKEND_URL=;CORVANTA_ANON_KEY=;QT_LOGGING_RULES=corvanta.*=false")
# Optimisation of the test code only (the libraries under test keep the build type's).
set(CORVANTA_TEST_OPTIMISATION -O0 CACHE STRING "Optimisation flag of test code; empty keeps the build type's")
# A test file's classes are compiled in batches of this many per translation unit (0: one file per unit).
set(CORVANTA_TEST_UNITY_BATCH 4 CACHE STRING "Test files compiled together in one unit (0 keeps one per unit)")

function(corvanta_add_tests root)
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${root}/tst_*.cpp")
    set(_pch_owner "")
    set(_suites "")
    foreach(_t IN LISTS _tests)
        get_filename_component(_name "${_t}" NAME_WE)
        file(READ "${_t}" _text)
        if(_text MATCHES "QTEST_(GUILESS_|APPLESS_)?MAIN\\(|\nint main\\(")
            add_executable(${_name} "${_t}")
            set(_target ${_name})
            set(_command ${_name})
            list(APPEND _standalone ${_name})
        else()
            get_filename_component(_dir "${_t}" DIRECTORY)
            file(RELATIVE_PATH _rel "${root}" "${_dir}")
            string(REPLACE "/" "_" _suite "tests_${_rel}")
            if(_rel STREQUAL "")
                set(_suite tests_top)
            endif()
            if(NOT _suite IN_LIST _suites)
                list(APPEND _suites ${_suite})
                add_executable(${_suite} ${root}/tools/test_suite_main.cpp)
            endif()
            target_sources(${_suite} PRIVATE "${_t}")
            set_property(TARGET ${_suite} APPEND PROPERTY CORVANTA_SUITE_TESTS ${_name})
            # The name a script builds and runs, as when each class was a program of its own.
            add_custom_target(${_name} DEPENDS ${_suite})
            set(_target ${_suite})
            set(_command ${_suite} ${_name})
        endif()
        set_property(GLOBAL PROPERTY CORVANTA_TEST_TARGET_${_name} ${_target})
        add_test(NAME ${_name} COMMAND ${_command})
        set_tests_properties(${_name} PROPERTIES ENVIRONMENT "${CORVANTA_TEST_ENVIRONMENT}" TIMEOUT 300)
    endforeach()
    foreach(_target IN LISTS _suites _standalone)
        target_link_libraries(${_target} PRIVATE corvanta_testsupport)
        # A result the test ignores (a wait that timed out, say) is a build error, not a silent pass.
        target_compile_options(${_target} PRIVATE -Werror=unused-result)
        # Test code is compiled unoptimised: it was a good part of a clean build, and what it tests (the program's
        # libraries) keeps its optimisation.
        target_compile_options(${_target} PRIVATE ${CORVANTA_TEST_OPTIMISATION})
        # Moc of a test file needs no built library: it can run while the libraries still compile.
        set_target_properties(${_target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
        # The test files include their own moc output, so the program's moc unit is empty: loading the large
        # precompiled header into it cost more than any test file.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/mocs_compilation.cpp
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        if(_pch_owner)
            target_precompile_headers(${_target} REUSE_FROM ${_pch_owner})
        else()
            target_precompile_headers(${_target} PRIVATE ${CORVANTA_TEST_PCH_HEADERS})
            set(_pch_owner ${_target})
        endif()
    endforeach()
    foreach(_suite IN LISTS _suites)
        if(CORVANTA_TEST_UNITY_BATCH GREATER 0)
            set_target_properties(${_suite} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANTA_TEST_UNITY_BATCH})
            set_source_files_properties(${root}/tools/test_suite_main.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
        get_target_property(_names ${_suite} CORVANTA_SUITE_TESTS)
        set(_links "")
        foreach(_name IN LISTS _names)
            list(APPEND _links COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${_suite}>
                 $<TARGET_FILE_DIR:${_suite}>/${_name})
        endforeach()
        add_custom_command(TARGET ${_suite} POST_BUILD ${_links} VERBATIM)
    endforeach()
endfunction()

# The program that holds test tst_xxx (its folder's program, or its own), for settings that test needs.
function(corvanta_test_target name out)
    get_property(_target GLOBAL PROPERTY CORVANTA_TEST_TARGET_${name})
    set(${out} "${_target}" PARENT_SCOPE)
endfunction()

# AutoMoc hands moc the compiler's own include folders too; a wrapper leaves them out (see the script). What moc writes
# is the same, byte for byte: it never reads a macro of the C++ library.
function(corvanta_use_quick_moc dir)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
        get_target_property(_automoc ${_t} AUTOMOC)
        if(_automoc)
            set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${CORVANTA_QUICK_MOC})
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_d IN LISTS _subdirs)
        corvanta_use_quick_moc(${_d})
    endforeach()
endfunction()

function(corvanta_setup_quick_moc)
    get_target_property(_moc Qt6::moc LOCATION)
    set(_skipped "")
    foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND _skipped "\"-I${_dir}\"")
    endforeach()
    if(NOT _moc OR NOT _skipped)
        return()
    endif()
    list(JOIN _skipped "|" CORVANTA_MOC_SKIPPED)
    set(CORVANTA_REAL_MOC ${_moc})
    set(CORVANTA_QUICK_MOC ${CMAKE_BINARY_DIR}/moc_without_compiler_headers.sh)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/moc_without_compiler_headers.sh.in ${CORVANTA_QUICK_MOC} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    corvanta_use_quick_moc(${CMAKE_SOURCE_DIR})
endfunction()
