# What the Windows build adds to the project's settings (included by the top
# CMakeLists.txt when WIN32; the toolchain is cmake/toolchains/).

# Windows 7 (what Wine reports) and later; the wide-character Windows API.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# velmoran_windows_program(<target>): makes <target> a Windows desktop
# program: no console, wide-character entry point (wWinMain, -municode), and
# its resources: the icon, the version information (from PROJECT_VERSION) and
# the manifest (packaging/windows/velmoran.rc.in).
function(velmoran_windows_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_options(${target} PRIVATE -municode)
    target_compile_options(${target} PRIVATE -municode)
    target_sources(${target} PRIVATE ${VELMORAN_WINDOWS_RESOURCES})
endfunction()
