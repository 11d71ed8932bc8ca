# Helpers shared by every folder's CMakeLists.txt.

# suite_add_library(<name> LIBS <libs...>)
# One static library from every source of the calling folder (and its subfolders), main.cpp excepted.
function(suite_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# suite_add_test(<name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [ENV <k=v...>])
# One test executable per class under test, registered with CTest.
function(suite_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tests_mock Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT 600
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.multimedia*=false;${ARG_ENV}")
endfunction()

# suite_add_tests_in_folder(LIBS <libs...> [LABELS ...])
# Registers every tst_*.cpp of the calling folder as its own test executable.
function(suite_add_tests_in_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    suite_add_test(${base} SOURCES ${src} LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
  endforeach()
endfunction()

# suite_add_e2e_test(<name> PROGRAM <target> SCRIPT <file> [TIMEOUT <s>] [ENV <k=v...>])
# A whole program run by tests/e2e/run_e2e.sh under a private X server, session bus and
# accessibility bus, and driven by the script through the accessibility tree.
function(suite_add_e2e_test name)
  cmake_parse_arguments(ARG "" "PROGRAM;SCRIPT;TIMEOUT" "ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.sh $<TARGET_FILE_DIR:${ARG_PROGRAM}>
                   ${ARG_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SCRIPT})
  set_tests_properties(${name} PROPERTIES
    LABELS "e2e"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_LOGGING_RULES=qt.multimedia*=false;${ARG_ENV}")
endfunction()
