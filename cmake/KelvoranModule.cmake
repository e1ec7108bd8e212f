# kelvoran_module(<name> [DEPS <targets>...])
# One library target per folder. Its sources are the .cpp files of the folder
# (not of sub-folders that are modules of their own); a folder without sources
# yet becomes an interface target, so every module exists and links from the start.
function(kelvoran_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kelvoran_test(<name> SOURCES <files>... [DEPS <targets>...] [LABELS <labels>...] [QT] [TIMEOUT <s>])
# A GoogleTest program run through CTest with the shared test main: every test
# runs in a fresh temporary working directory with QT_QPA_PLATFORM=offscreen.
# QT gives the program a QApplication for widget tests.
#
# Every test runs in every stage of CI: the plain build, AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer, so no label is needed to
# bring a threaded test under ThreadSanitizer. The labels there are:
#   jack   the test starts JACK servers and synths; such tests run one at a time.
#   x11    the test types into the real program on an X server of its own; such
#          tests run one at a time too.
set(KELVORAN_TEST_LABELS jack x11)

function(kelvoran_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  foreach(label IN LISTS ARG_LABELS)
    if(NOT label IN_LIST KELVORAN_TEST_LABELS)
      message(FATAL_ERROR "kelvoran_test(${name}): unknown label '${label}'. Every test runs under both "
        "sanitizers, so none selects a CI stage; the labels are: ${KELVORAN_TEST_LABELS}")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE kelvoran_qtestmain)
  else()
    target_link_libraries(${name} PRIVATE kelvoran_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # Tests with real JACK servers and synths run alone: on a machine busy with
  # other tests (under a sanitizer above all) their clients miss JACK cycles,
  # which no test of ours is about.
  # So do tests that type into the real program: on a busy machine a key can
  # reach a window before the one the user waits for has the focus.
  if("jack" IN_LIST ARG_LABELS OR "x11" IN_LIST ARG_LABELS)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
