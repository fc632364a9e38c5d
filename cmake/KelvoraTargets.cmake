# Helpers that turn each source folder into one target, so a new module is just a new file.

# Precompiled headers for the Qt libraries and their tests: most of a window file's compile time is parsing
# the Qt widget headers. They are made twice in all, once for the libraries and once for the test programs
# (whose own code is built with other options, below), each by a target of its own that compiles nothing
# else; every Qt target then loads one of the two. (The test files of the other libraries spend their time
# in code generation: a precompiled GoogleTest costs them more to load than it saves.)
# KELVORA_PCH=OFF turns this off, e.g. to check that every file includes what it uses.
option(KELVORA_PCH "Precompile the Qt headers once for the Qt libraries and once for their tests" ON)
set(KELVORA_PCH_QT <QAction> <QApplication> <QCheckBox> <QComboBox> <QGroupBox> <QHBoxLayout> <QImage>
    <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QPushButton> <QRadioButton> <QString> <QTimer>
    <QToolButton> <QVBoxLayout> <QWidget>)
# kelvora_qt_pch(<target> LIB|TEST)
function(kelvora_qt_pch target kind)
    if(NOT KELVORA_PCH)
        return()
    endif()
    string(TOLOWER "kelvora_qt_pch_${kind}" producer)
    if(NOT TARGET ${producer})
        # The producer's options are the least that its users share, so that each of them can load it: every
        # Qt target is built on the platform library (whose packages add -pthread) and Qt Widgets.
        set(anchor ${PROJECT_BINARY_DIR}/${producer}.cpp)
        file(CONFIGURE OUTPUT ${anchor} CONTENT "// Only the precompiled Qt headers are made from this file.\n")
        add_library(${producer} OBJECT ${anchor})
        target_link_libraries(${producer} PRIVATE platform Qt6::Widgets)
        if(kind STREQUAL "TEST")
            target_link_libraries(${producer} PRIVATE GTest::gtest)
            kelvora_test_code_options(${producer})
        endif()
        target_precompile_headers(${producer} PRIVATE ${KELVORA_PCH_QT})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${producer})
endfunction()

# The test programs' own code (fixtures, assertions, expected values) is built at -O1 in the optimised
# builds: it compiles in about two thirds of the time of -O2. The code under test, in the libraries, keeps
# the build's own optimisation; the test files only call it.
function(kelvora_test_code_options target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()

# kelvora_library(<name> [QT] [DIR <folder under src/>] [EXCLUDE <regex>] [DEPS <targets...>])
# QT turns on moc for the library and its tests.
# Builds src/<folder>/**.cpp into the static library kelvora_<name> (alias <name>) and, when
# tests/<folder>/ holds sources, the test program test_<name> registered with CTest.
function(kelvora_library name)
    cmake_parse_arguments(ARG "QT" "DIR;EXCLUDE" "DEPS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${name})
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.h)
    set(existing_deps)
    foreach(d IN LISTS ARG_DEPS)
        if(TARGET ${d})
            list(APPEND existing_deps ${d})
        endif()
    endforeach()
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    if(ARG_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    set(cpp_srcs ${srcs})
    list(FILTER cpp_srcs INCLUDE REGEX "\\.cpp$")
    if(cpp_srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${existing_deps})
        set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_QT})
        if(ARG_QT)
            kelvora_qt_pch(${name} LIB)
        endif()
    elseif(srcs)
        add_library(${name} INTERFACE ${srcs})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${existing_deps})
    else()
        return()
    endif()

    file(GLOB_RECURSE test_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
    if(ARG_EXCLUDE)
        list(FILTER test_srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(test_srcs)
        add_executable(test_${name} ${test_srcs})
        target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_libraries(test_${name} PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
        set_target_properties(test_${name} PROPERTIES AUTOMOC ${ARG_QT})
        kelvora_test_code_options(test_${name})
        if(ARG_QT)
            kelvora_qt_pch(test_${name} TEST)
        endif()
        gtest_discover_tests(test_${name}
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVORA_DATA_DIR=${PROJECT_BINARY_DIR}/data"
            TEST_PREFIX "${name}.")
    endif()
endfunction()

# kelvora_program(<name> DIR <folder under src/> DEPS <targets...>)
function(kelvora_program name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
    set(CMAKE_AUTOMOC ON)
    if(NOT srcs)
        return()
    endif()
    set(existing_deps)
    foreach(d IN LISTS ARG_DEPS)
        if(TARGET ${d})
            list(APPEND existing_deps ${d})
        endif()
    endforeach()
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${existing_deps})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
