# What every target of the build shares, in one place: the include root, the
# warnings, the sanitizers, the fuzzers' instrumentation and the hardening of
# what is shipped. The options these read are declared in the top
# CMakeLists.txt. The settings apply to the whole tree by folder, so a new
# library or program gets them without being named here; a new library only
# links velmoran_include_root (or a header file set based at the top folder).

# Every include names the file's path from the top folder, so that an include
# line shows the layer it reaches into: #include "section/SlotCodec.h".
add_library(velmoran_include_root INTERFACE)
target_include_directories(velmoran_include_root INTERFACE
                           "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    "$<$<BOOL:${VELMORAN_WERROR}>:-Werror>")

# The fuzzers need clang; another compiler builds without them.
set(VELMORAN_FUZZING OFF)
if(VELMORAN_FUZZ)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(VELMORAN_FUZZING ON)
    else()
        message(WARNING "VELMORAN_FUZZ needs clang; the fuzz targets are not built")
    endif()
endif()

# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer: for the
# sanitizer build, and under the fuzzers, where the code they call gets
# coverage instrumentation too, so the fuzzer sees into it and a fault there
# is reported where it is. Only a fuzz target links libFuzzer itself
# (fuzz/CMakeLists.txt).
if(VELMORAN_SANITIZE OR VELMORAN_FUZZING)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer
                        "$<$<BOOL:${VELMORAN_FUZZING}>:-fsanitize=fuzzer-no-link>")
    add_link_options(-fsanitize=address,undefined)
endif()

# Everything else is hardened as Debian builds its packages: checked buffer
# functions in optimised builds, relocations resolved at start and then
# read-only. Not under the sanitizers or the fuzzers, which check memory
# themselves.
# MinGW-w64's checked functions would need its libssp; the Windows build
# goes without.
if(NOT VELMORAN_SANITIZE AND NOT VELMORAN_FUZZING AND NOT WIN32)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
    add_link_options("LINKER:-z,relro" "LINKER:-z,now")
endif()

# For a folder whose code is not shipped (the tests): no hardening there. Test
# code calls some system functions for their effect alone, which the checked
# buffer functions turn into warnings.
function(velmoran_not_shipped)
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
        get_directory_property(options ${property})
        list(FILTER options EXCLUDE REGEX "_FORTIFY_SOURCE|relro|,now")
        set_directory_properties(PROPERTIES ${property} "${options}")
    endforeach()
endfunction()

# Links a program with the phone library it is given: GBP, or a stand-in with
# the same five exports (the tests' scripted library). The layer that calls
# the five functions (phone/) links only GBP::api and names the program's
# VELMORAN_PHONE_LIBRARY after itself, so on every link line the library
# comes after the calls into it.
function(velmoran_link_phone_library program library)
    set_property(TARGET ${program} PROPERTY VELMORAN_PHONE_LIBRARY ${library})
    target_link_libraries(${program} PRIVATE phone ${library})
endfunction()

# Links a program with GBP loaded when it is first needed: on Linux the
# stand-in phone_library_on_demand, which loads libGBP.so at the first
# InitGBPMode or GBPPrepare through the program's RUNPATH (in the build tree
# GBP's folder, installed the one packaging/ sets); on Windows GBP itself.
function(velmoran_link_phone_library_on_demand program)
    if(TARGET phone_library_on_demand)
        velmoran_link_phone_library(${program} phone_library_on_demand)
        set_property(TARGET ${program} APPEND PROPERTY BUILD_RPATH "$<TARGET_FILE_DIR:GBP>")
        target_link_options(${program} PRIVATE "LINKER:--enable-new-dtags")
    else()
        velmoran_link_phone_library(${program} GBP)
    endif()
endfunction()
