# Compiles resource files (dialog templates, bitmaps, icons, raw data) into a program.
#
#   add_resources(<target> <listfile>)
#
# Each line of the list file names one resource: a type, an identifier and a file path
# relative to the list file. The type is BITMAP, ICON, DIALOG or any other word (a type
# looked up by that name); the identifier is an integer or a name (letters, digits, _ . -).
# Blank lines and lines starting with # are skipped:
#
#   DIALOG 102        updater.dlg
#   BITMAP miseAjourU bitmaps/miseAjourU.bmp
#
# The generated source registers every resource at start-up in the table behind
# FindResource, LoadBitmap and LoadIcon. On a static library the source is handed to the
# programs that link it, so the registration is never dropped by the linker.
#
# Run as a script (cmake -P) it writes the generated source: -DLIST=<listfile> -DOUT=<cpp>.

function(_resources_parse listfile out_entries)
  file(STRINGS ${listfile} lines)
  get_filename_component(base ${listfile} DIRECTORY)
  set(entries)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+\"?([A-Za-z0-9_.-]+)\"?[ \t]+(.+)$")
      message(FATAL_ERROR "${listfile}: cannot read resource line: ${line}")
    endif()
    set(path ${CMAKE_MATCH_3})
    if(NOT IS_ABSOLUTE ${path})
      set(path ${base}/${path})
    endif()
    list(APPEND entries "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${path}")
  endforeach()
  set(${out_entries} ${entries} PARENT_SCOPE)
endfunction()

function(_resources_key word out)
  string(TOUPPER ${word} upper)
  if(word MATCHES "^[0-9]+$")
    set(${out} "MAKEINTRESOURCE(${word})" PARENT_SCOPE)
  elseif(upper STREQUAL "BITMAP")
    set(${out} "RT_BITMAP" PARENT_SCOPE)
  elseif(upper STREQUAL "ICON")
    set(${out} "RT_GROUP_ICON" PARENT_SCOPE)
  elseif(upper STREQUAL "DIALOG")
    set(${out} "RT_DIALOG" PARENT_SCOPE)
  else()
    set(${out} "\"${word}\"" PARENT_SCOPE)
  endif()
endfunction()

function(_resources_generate listfile outfile)
  _resources_parse(${listfile} entries)
  set(body "// Generated from ${listfile}: edit that list, not this file.\n")
  string(APPEND body "#include \"draw/Resources.h\"\n\n#include <cstddef>\n\nnamespace {\n")
  set(index 0)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 type)
    list(GET parts 1 name)
    list(GET parts 2 path)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${listfile}: no file ${path}")
    endif()
    file(READ ${path} hex HEX)
    string(LENGTH "${hex}" hexlength)
    math(EXPR size "${hexlength} / 2")
    if(size EQUAL 0)
      set(bytes "0x00,")
    else()
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    endif()
    if(type MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${listfile}: a resource type is a word: ${type}")
    endif()
    _resources_key(${type} typekey)
    if(name MATCHES "^[0-9]+$")
      set(namekey "MAKEINTRESOURCE(${name})")
    else()
      set(namekey "\"${name}\"")
    endif()
    string(APPEND body "// ${type} ${name}: ${path}\n")
    string(APPEND body "alignas(8) const unsigned char data${index}[] = {${bytes}};\n")
    string(APPEND body "const platform::draw::ResourceRegistrar registrar${index}(${typekey}, ${namekey},\n")
    string(APPEND body "    {reinterpret_cast<const std::byte*>(data${index}), ${size}});\n\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND body "} // namespace\n")
  file(WRITE ${outfile}.tmp "${body}")
  file(COPY_FILE ${outfile}.tmp ${outfile} ONLY_IF_DIFFERENT)
  file(REMOVE ${outfile}.tmp)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  _resources_generate(${LIST} ${OUT})
  return()
endif()

function(add_resources target listfile)
  # This file, wherever the function is called from: it runs itself as a script.
  set(_RESOURCES_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  get_filename_component(listfile ${listfile} ABSOLUTE)
  _resources_parse(${listfile} entries)
  set(files)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 2 path)
    list(APPEND files ${path})
  endforeach()
  # A new line in the list needs a new dependency list: read the list again then.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listfile})
  get_filename_component(stem ${listfile} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${listfile} -DOUT=${out} -P ${_RESOURCES_SCRIPT}
    DEPENDS ${listfile} ${files} ${_RESOURCES_SCRIPT}
    COMMENT "Compiling the resources of ${listfile}"
    VERBATIM)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY" OR kind STREQUAL "INTERFACE_LIBRARY" OR kind STREQUAL "OBJECT_LIBRARY")
    add_custom_target(${target}_${stem}_resources DEPENDS ${out})
    add_dependencies(${target} ${target}_${stem}_resources)
    target_sources(${target} INTERFACE ${out})
  else()
    target_sources(${target} PRIVATE ${out})
  endif()
endfunction()
