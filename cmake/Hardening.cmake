# The release build takes Debian's hardening flags, as dpkg-buildflags gives them with
# every hardening feature on (fortify, stack protector, format checks, relro, bindnow):
# what ships is built as a Debian package's build would build it. Optimisation and
# debug information stay the build type's; the prefix map dpkg-buildflags adds for
# reproducible builds names the folder it was asked from, so it is left out too. The
# sanitizer builds (Debug) do without: fortify needs optimisation and fights ASan.
set(DEBIAN_HARDENING OFF)
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (package dpkg-dev): the release build is not hardened")
  return()
endif()

function(debian_hardening_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${text}")
  list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

debian_hardening_flags(CPPFLAGS cpp_flags)
debian_hardening_flags(CFLAGS c_flags)
debian_hardening_flags(CXXFLAGS cxx_flags)
debian_hardening_flags(LDFLAGS ld_flags)
add_compile_options(${cpp_flags})
foreach(flag IN LISTS c_flags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS cxx_flags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
add_link_options(${ld_flags})
set(DEBIAN_HARDENING ON)
message(STATUS "Debian hardening: ${cpp_flags} ${cxx_flags} ${ld_flags}")
