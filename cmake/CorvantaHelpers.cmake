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

# One Qt Test executable per tests/**/tst_*.cpp; widgets run offscreen, and the program's log lines are off
# (a test that reads them switches its categories on, see tests/support/log_category_switch.h).
function(corvanta_add_tests root)
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${root}/tst_*.cpp")
    set(_pch_owner "")
    foreach(_t IN LISTS _tests)
        get_filename_component(_name "${_t}" NAME_WE)
        add_executable(${_name} "${_t}")
        target_link_libraries(${_name} PRIVATE corvanta_testsupport)
        if(_pch_owner)
            target_precompile_headers(${_name} REUSE_FROM ${_pch_owner})
        else()
            target_precompile_headers(${_name} PRIVATE ${CORVANTA_TEST_PCH_HEADERS})
            set(_pch_owner ${_name})
        endif()
        add_test(NAME ${_name} COMMAND ${_name})
        set_tests_properties(${_name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANTA_BACKEND_URL=;CORVANTA_ANON_KEY=;QT_LOGGING_RULES=corvanta.*=false"
            TIMEOUT 300)
    endforeach()
endfunction()
