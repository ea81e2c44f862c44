# Quorvin's GNOME Shell extension, in its two formats: GNOME 43 and 44 load a
# legacy script (imports.*, init()), 45 and later an ES module. Both share one
# body, data/gnome-shell/watch.js, between a head and a tail of their own;
# each format is an extension of its own uuid whose metadata lists only the
# versions that can load it, so both can be installed side by side and the
# shell loads the one it can. The assembled extensions land in
# <build>/gnome-shell/<uuid>/ (what the tests load and `cmake --install` puts
# in the system extensions folder), and the program embeds them for
# `quorvin --install-gnome-extension`.
include(GNUInstallDirs)
set(QUORVIN_GNOME_SOURCE ${CMAKE_SOURCE_DIR}/data/gnome-shell)
set(QUORVIN_GNOME_OUT ${CMAKE_BINARY_DIR}/gnome-shell)
set(QUORVIN_GNOME_FORMATS 43 45)
set(QUORVIN_GNOME_EMBEDDED ${CMAKE_BINARY_DIR}/generated/gnome-shell/gnome_extension_files.cpp)
set(QUORVIN_GNOME_UUIDS)

# Writes a file only when its text changed, so a fresh configure rebuilds
# nothing (file(CONFIGURE) would also replace @...@ in the text).
function(quorvin_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

set(embedded "// Written by cmake/gnome.cmake from data/gnome-shell: do not edit.\n")
string(APPEND embedded "#include <cstddef>\n\nnamespace quorvin::telemetry::gnome_embedded {\n")
string(APPEND embedded "struct File {\n  const char* folder;\n  const char* name;\n  const char* contents;\n};\n")
string(APPEND embedded "extern const File kFiles[];\nextern const std::size_t kFileCount;\n")
string(APPEND embedded "const File kFiles[] = {\n")
set(file_count 0)
foreach(format ${QUORVIN_GNOME_FORMATS})
  set(dir ${QUORVIN_GNOME_SOURCE}/${format})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${dir}/head.js ${dir}/tail.js ${dir}/metadata.json ${QUORVIN_GNOME_SOURCE}/watch.js)
  file(READ ${dir}/metadata.json metadata)
  string(JSON uuid GET "${metadata}" uuid)
  list(APPEND QUORVIN_GNOME_UUIDS ${uuid})
  file(READ ${dir}/head.js head)
  file(READ ${QUORVIN_GNOME_SOURCE}/watch.js body)
  file(READ ${dir}/tail.js tail)
  set(extension "${head}${body}${tail}")
  quorvin_write_if_changed(${QUORVIN_GNOME_OUT}/${uuid}/extension.js "${extension}")
  quorvin_write_if_changed(${QUORVIN_GNOME_OUT}/${uuid}/metadata.json "${metadata}")
  foreach(name extension.js metadata.json)
    if(name STREQUAL "extension.js")
      set(contents "${extension}")
    else()
      set(contents "${metadata}")
    endif()
    string(FIND "${contents}" ")qvgnome\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "data/gnome-shell/${format}: the text )qvgnome\" cannot be embedded")
    endif()
    string(APPEND embedded "    {\"${uuid}\", \"${name}\", R\"qvgnome(${contents})qvgnome\"},\n")
    math(EXPR file_count "${file_count} + 1")
  endforeach()
endforeach()
string(APPEND embedded "};\nconst std::size_t kFileCount = ${file_count};\n}  // namespace quorvin::telemetry::gnome_embedded\n")
quorvin_write_if_changed(${QUORVIN_GNOME_EMBEDDED} "${embedded}")
target_sources(quorvin_telemetry PRIVATE ${QUORVIN_GNOME_EMBEDDED})

foreach(uuid ${QUORVIN_GNOME_UUIDS})
  install(DIRECTORY ${QUORVIN_GNOME_OUT}/${uuid} DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
endforeach()
