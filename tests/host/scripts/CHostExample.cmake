# Installs the build into a fresh prefix, builds examples/c-host.c as strict C99
# from the installed header and `pkg-config --cflags --libs k3containerUI`, and
# runs it on the installed module (cmake -P, from examples/CMakeLists.txt).
# BUILD, SOURCE, WORK, CC and SANITIZE (the build's sanitizers, or empty) come in.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install into ${prefix} failed:\n${err}")
endif()
file(GLOB_RECURSE placeholders ${prefix}/*.gitkeep)
if(placeholders)
  message(FATAL_ERROR "the install holds placeholders: ${placeholders}")
endif()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
foreach(query "--cflags;--libs" "--variable=module")
  execute_process(COMMAND pkg-config ${query} k3containerUI RESULT_VARIABLE status
                  OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${query} failed: ${err}")
  endif()
  list(APPEND answers "${out}")
endforeach()
list(GET answers 0 flags)
list(GET answers 1 module)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(sanitize)
if(SANITIZE)
  set(sanitize -fsanitize=${SANITIZE} -fno-omit-frame-pointer)
endif()
execute_process(COMMAND ${CC} -std=c99 -pedantic -Wall -Wextra -Werror ${sanitize} ${SOURCE} ${flags}
                        -o ${WORK}/c-host
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not build from the installed header:\n${out}${err}")
endif()

file(MAKE_DIRECTORY ${WORK}/root ${WORK}/home)
set(ENV{K3_SYSTEM_ROOT} ${WORK}/root)
set(ENV{K3_HOME} ${WORK}/home)
execute_process(COMMAND ${WORK}/c-host ${module} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Shown whole, so that the sanitizer scripts see any report in it.
message(STATUS "c-host printed:\n${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "c-host ended with ${status}")
endif()
foreach(expected "<version>1.0.0</version>" "module sends GetLocaleForApplet to Applet LocManager_CoreExt"
                 "  reply: en_US\n" "  reply: Quit\n")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "c-host did not print \"${expected}\"")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
