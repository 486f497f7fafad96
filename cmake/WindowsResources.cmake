# ov_add_windows_resources(<target>)
#
# Links the executable's resources into <target>: the version block, the icon group 32512 made
# from icons/icon.ico, and the side-by-side manifest. The product name, version and identifier
# are read from context/identity.h, their one source, when the build is configured.

set(OV_IDENTITY_HEADER "${PROJECT_SOURCE_DIR}/context/identity.h")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${OV_IDENTITY_HEADER}")

# Sets <out_var> to the text of the constant `<name>` in context/identity.h.
function(ov_identity_value name out_var)
  file(READ "${OV_IDENTITY_HEADER}" header)
  if(NOT header MATCHES "std::string_view ${name} = \"([^\"\\\\]*)\";")
    message(FATAL_ERROR "${OV_IDENTITY_HEADER}: no plain text constant ${name}")
  endif()
  set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(ov_add_windows_resources target)
  ov_identity_value(kProductName product)
  ov_identity_value(kVersion version)
  ov_identity_value(kIdentifier identifier)

  # The numeric versions are major.minor.patch with a fourth part 0; any pre-release or build
  # part stays in the text versions only.
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "kVersion \"${version}\" does not start with major.minor.patch")
  endif()
  foreach(part 1 2 3)
    if(CMAKE_MATCH_${part} GREATER 65535)
      message(FATAL_ERROR "kVersion \"${version}\": a part exceeds the 16 bits of a file version")
    endif()
  endforeach()
  set(OV_RC_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

  # The company is the middle element of the reverse-domain identifier (us.<company>.desktop).
  string(REPLACE "." ";" identifier_parts "${identifier}")
  list(LENGTH identifier_parts identifier_length)
  if(NOT identifier_length EQUAL 3)
    message(FATAL_ERROR "kIdentifier \"${identifier}\" is not of the form tld.company.product")
  endif()
  list(GET identifier_parts 1 OV_RC_COMPANY)

  set(OV_RC_PRODUCT "${product}")
  set(OV_RC_VERSION "${version}")
  set(OV_RC_ICON "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  set(OV_RC_MANIFEST "${PROJECT_SOURCE_DIR}/resources/ombrevalline.manifest")

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  set(rc "${out_dir}/${target}.rc")
  set(object "${out_dir}/${target}.res.o")
  configure_file("${PROJECT_SOURCE_DIR}/resources/ombrevalline.rc.in" "${rc}" @ONLY)
  add_custom_command(
    OUTPUT "${object}"
    COMMAND "${CMAKE_RC_COMPILER}" -O coff -i "${rc}" -o "${object}"
    DEPENDS "${rc}" "${OV_RC_ICON}" "${OV_RC_MANIFEST}"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${object}")
endfunction()
