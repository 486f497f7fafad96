# ov_add_asset_table(TARGET <lib> SITE_URL <url> FUNCTION <qualified name>
#                    [CONTENT_DIRS <dir>...])
#
# Makes the static library <lib> holding an embedded asset table and defining
# `ov::AssetTable <qualified name>()`, declared in the generated header "<lib>.h" (on the
# library's public include path). The table holds the local page, made from dist/index.html with
# <url> written into its reconnect button, plus every file below each extra content dir (keys are
# "/" + the path relative to that dir). The generated page's path is left in the target property
# OV_LOCAL_PAGE.
function(ov_add_asset_table)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;SITE_URL;FUNCTION" "CONTENT_DIRS")
  foreach(required TARGET SITE_URL FUNCTION)
    if(NOT arg_${required})
      message(FATAL_ERROR "ov_add_asset_table: ${required} is required")
    endif()
  endforeach()

  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}")
  set(page_dir "${gen_dir}/page")
  set(page "${page_dir}/index.html")
  set(page_source "${PROJECT_SOURCE_DIR}/dist/index.html")

  add_custom_command(
    OUTPUT "${page}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${page_dir}"
    COMMAND ov_local_page_gen --source "${page_source}" --output "${page}"
            --site-url "${arg_SITE_URL}"
    DEPENDS ov_local_page_gen "${page_source}"
    COMMENT "Writing the local page for ${arg_SITE_URL}"
    VERBATIM)

  set(content_args --dir "${page_dir}")
  set(content_files "${page}")
  foreach(dir IN LISTS arg_CONTENT_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
    list(APPEND content_files ${files})
    list(APPEND content_args --dir "${dir}")
  endforeach()

  set(out_cpp "${gen_dir}/${arg_TARGET}.cpp")
  set(out_h "${gen_dir}/include/${arg_TARGET}.h")
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_h}"
    COMMAND ov_asset_table_gen --function "${arg_FUNCTION}" --cpp "${out_cpp}" --header "${out_h}"
            ${content_args}
    DEPENDS ov_asset_table_gen ${content_files}
    COMMENT "Compressing the embedded asset table ${arg_TARGET}"
    VERBATIM)

  add_library(${arg_TARGET} STATIC "${out_cpp}" "${out_h}")
  target_include_directories(${arg_TARGET} PUBLIC "${gen_dir}/include")
  target_link_libraries(${arg_TARGET} PUBLIC ov_core)
  set_target_properties(${arg_TARGET} PROPERTIES OV_LOCAL_PAGE "${page}")
endfunction()
