# What the Windows build adds to the project's settings (included by the top
# CMakeLists.txt when WIN32; the toolchain is cmake/toolchains/).

# Velmoran for Windows is a 32-bit x86 program, as the phone maker's GBP.DLL
# is a 32-bit DLL that no 64-bit program can load; cmake/toolchains/
# mingw-w64-i686.cmake builds it.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "Velmoran for Windows is built as a 32-bit x86 program only (the phone "
                        "maker's GBP.DLL is 32-bit): use cmake/toolchains/mingw-w64-i686.cmake, "
                        "as scripts/windows does")
endif()

# The program calls the phone library through a helper in assembly
# (gbp/call/win32/), assembled by the toolchain's C compiler.
enable_language(ASM)

# Every program is large-address-aware: it gets 4 GB of address space on
# 64-bit Windows (and under Wine), not 2 GB, so a picture of 100 megapixels,
# which the imaging component holds at its own depth (800 MB for 16-bit RGBA)
# beside the program's 400 MB at 8 bits, has room.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--large-address-aware>)

# Windows 7 (what Wine reports) and later; the wide-character Windows API.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# velmoran_windows_resources(<target> <description> [PROGRAM]): gives the
# target's file its version information (from PROJECT_VERSION); a PROGRAM
# also gets the icon (VELMORAN_WINDOWS_ICON, velmoran.ico written by
# scripts/windows with velmoran-icon --ico) and the manifest
# (packaging/windows/).
function(velmoran_windows_resources target description)
    cmake_parse_arguments(PARSE_ARGV 2 arg "PROGRAM" "" "")
    get_target_property(type ${target} TYPE)
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    set(rc_internal_name ${output_name})
    set(rc_description "${description}")
    set(rc_program_resources "")
    if(type STREQUAL "EXECUTABLE")
        set(rc_file_name ${output_name}.exe)
        set(rc_file_type VFT_APP)
    else()
        set(rc_file_name ${output_name}.dll)
        set(rc_file_type VFT_DLL)
    endif()
    set(dir ${CMAKE_BINARY_DIR}/resources/${target})
    if(arg_PROGRAM)
        set(VELMORAN_MANIFEST_ARCHITECTURE x86)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/velmoran.manifest.in
                       ${dir}/${output_name}.manifest @ONLY)
        string(APPEND rc_program_resources
               "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${dir}/${output_name}.manifest\"\n")
        if(VELMORAN_WINDOWS_ICON)
            # The first icon resource is the one Explorer and the window show.
            string(APPEND rc_program_resources "1 ICON \"${VELMORAN_WINDOWS_ICON}\"\n")
        else()
            message(STATUS "No VELMORAN_WINDOWS_ICON: ${rc_file_name} has no icon")
        endif()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${dir}/version.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/version.rc)
endfunction()

# velmoran_windows_console_program(<target>): a console program started
# through the wide-character entry point (wmain, -municode), so a command line
# in any language reaches it intact.
function(velmoran_windows_console_program target)
    target_compile_options(${target} PRIVATE -municode)
    target_link_options(${target} PRIVATE -municode)
endfunction()

# velmoran_windows_program(<target>): makes <target> the Windows desktop
# program: no console, the wide-character entry point (wmain or wWinMain,
# -municode), its icon, version information and manifest.
function(velmoran_windows_program target)
    velmoran_windows_console_program(${target})
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    velmoran_windows_resources(${target} "Velmoran" PROGRAM)
endfunction()

# velmoran_windows_stdcall_exports(<DLL target> <file.def>): a 32-bit DLL
# whose __stdcall exports leave it under their plain names (InitGBPMode, not
# InitGBPMode@4: --kill-at), with an import library made by dlltool from the
# same .def (names with @n, -k), through which a caller that declares them
# __stdcall binds them by their plain names.
function(velmoran_windows_stdcall_exports target def)
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D $<TARGET_FILE_NAME:${target}>
                               -l $<TARGET_LINKER_FILE:${target}>
                       VERBATIM)
endfunction()
