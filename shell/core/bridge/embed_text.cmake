# Writes a C++ source defining one std::string_view per input file, holding the file's text.
# Run as: cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DINPUTS=<a.js;b.js> -P embed_text.cmake
# Each constant is named k_<file stem> ("drag_region.js" -> k_drag_region).
set(body "// Generated from the page scripts by embed_text.cmake. Do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${stem}" stem)
  file(READ "${input}" text)
  string(FIND "${text}" ")ovjs\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the raw-string delimiter")
  endif()
  string(APPEND body "extern const std::string_view k_${stem};\nconst std::string_view k_${stem} = R\"ovjs(${text})ovjs\";\n")
endforeach()
string(APPEND body "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
