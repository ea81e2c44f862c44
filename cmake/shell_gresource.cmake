# Writes the GResource description of the built UI bundle: every file under
# UI_DIST, under the prefix the shell's URI scheme handler reads from.
# Usage: cmake -DUI_DIST=<dir> -DOUT_XML=<file> -P shell_gresource.cmake
if(NOT EXISTS "${UI_DIST}/index.html")
  message(FATAL_ERROR
    "The UI bundle is missing: ${UI_DIST}/index.html does not exist.\n"
    "Build it first: (cd ui && npm ci && npx vite build), or run 'make run' / 'make test'.")
endif()
file(GLOB_RECURSE files RELATIVE "${UI_DIST}" "${UI_DIST}/*")
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/quorvin/ui\">\n")
foreach(file ${files})
  string(REPLACE "&" "&amp;" escaped "${file}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(APPEND xml "    <file>${escaped}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
get_filename_component(out_dir "${OUT_XML}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
file(WRITE "${OUT_XML}" "${xml}")
