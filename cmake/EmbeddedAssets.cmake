# Builds the front end (ui/, Vite) and compiles its output into a target as the brotli asset table.
#   vantorel_embed_ui(<target>)
# The npm steps rerun whenever a file of the front end's sources or manifests changes.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

if(NOT TARGET vantorel_asset_gen)
    add_executable(vantorel_asset_gen ${CMAKE_CURRENT_LIST_DIR}/asset_gen/asset_gen.cpp)
    target_link_libraries(vantorel_asset_gen PRIVATE PkgConfig::BROTLIENC)
endif()

function(vantorel_embed_ui target)
    set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
    set(dist_dir ${ui_dir}/dist)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets)
    file(MAKE_DIRECTORY ${out_dir})

    # Re-globbed at every build, so a front end that appears later is picked up.
    file(GLOB ui_manifest CONFIGURE_DEPENDS ${ui_dir}/package.json)
    set(ui_stamp "")
    if(ui_manifest)
        file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS
            ${ui_dir}/src/* ${ui_dir}/public/* ${ui_dir}/scripts/* ${ui_dir}/*.html ${ui_dir}/*.json ${ui_dir}/*.ts ${ui_dir}/*.js
            ${ui_dir}/*.mjs ${ui_dir}/*.cjs)
        set(ui_stamp ${out_dir}/ui-build.stamp)
        add_custom_command(OUTPUT ${ui_stamp}
            # Installed again when the lock file changed since; xterm.js is patched again when the
            # patches changed (the script leaves a patched bundle as it is).
            COMMAND sh -c "[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund"
            COMMAND node scripts/patch-xterm.mjs
            COMMAND npm run build
            COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
            WORKING_DIRECTORY ${ui_dir}
            DEPENDS ${ui_inputs}
            COMMENT "Building the front end"
            USES_TERMINAL
            VERBATIM)
    else()
        message(WARNING "ui/package.json not found: the program embeds no front end")
    endif()

    set(table_cpp ${out_dir}/embedded_assets.cpp)
    set(table_blob ${out_dir}/embedded_assets.bin)
    add_custom_command(OUTPUT ${table_cpp} ${table_blob}
        COMMAND vantorel_asset_gen ${dist_dir} ${table_cpp} ${table_blob}
        DEPENDS vantorel_asset_gen ${ui_stamp}
        COMMENT "Compressing the front end into the asset table")
    # The table's object embeds the blob with .incbin, which CMake cannot see.
    set_source_files_properties(${table_cpp} PROPERTIES OBJECT_DEPENDS ${table_blob})
    target_sources(${target} PRIVATE ${table_cpp})
endfunction()

# Turns a text file into a C++ source defining `std::string_view const <symbol>` with its content.
#   vantorel_embed_text(<target> <file> <symbol>)
function(vantorel_embed_text target file symbol)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_text/${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_text.cmake
        DEPENDS ${file} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_text.cmake
        COMMENT "Embedding ${symbol}")
    target_sources(${target} PRIVATE ${out})
endfunction()
