# The release configuration (-DVREX_RELEASE=ON, built by scripts/release): one executable that runs
# on any amd64 Linux with glibc. OpenSSL, nghttp2, protobuf, snappy, zlib and the C++ runtime are
# linked from their static archives; glibc stays dynamic because its resolver and user database
# load modules at run time. Built as RelWithDebInfo; the executable is stripped and its debug
# information goes to vrex.debug.
# Included before the find_package calls, which pick the static archives from the settings here.
option(VREX_RELEASE "Build the self-contained release executable" OFF)

# The protobuf runtime the messages link. The client only encodes and parses, so the release uses
# the lite runtime (no descriptors or reflection: smaller, and nothing to register at start-up);
# the tests print messages through reflection and keep the full one.
set(VREX_PROTOBUF protobuf::libprotobuf)
set(VREX_PROTOC_CPP_MODE "")

if(NOT VREX_RELEASE)
  return()
endif()
if(VREX_SANITIZE)
  message(FATAL_ERROR "VREX_RELEASE and VREX_SANITIZE exclude each other")
endif()

# Only the client itself: the tests and benchmarks use the full protobuf runtime.
set(VREX_TESTS OFF)
set(VREX_BENCH OFF)
set(VREX_PROTOBUF protobuf::libprotobuf-lite)
set(VREX_PROTOC_CPP_MODE "lite:")

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
set(Protobuf_USE_STATIC_LIBS TRUE)
# nghttp2 and snappy come through pkg-config, whose imported targets use find_library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)

# Position-independent, every start has the loader relocate about 50,000 pointers in the static
# OpenSSL tables and copy their 400 KiB of pages: more than half of what `vrex --version` costs.
# So the release executable has a fixed address by default; glibc, the heap, the stack and
# every mapping keep their random addresses. VREX_RELEASE_PIE=ON trades that start-up time back.
option(VREX_RELEASE_PIE "Link the release executable position-independent" OFF)
if(VREX_RELEASE_PIE)
  add_link_options(-Wl,-z,pack-relative-relocs)
else()
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
endif()

# vrex_release_executable(<target>): the release's own parts of the executable. OpenSSL probes
# the processor when it initialises rather than at every start (main/openssl_cpuid_release.cpp);
# after linking, the debug information moves into <file>.debug and the executable, stripped,
# names it.
function(vrex_release_executable target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/main/openssl_cpuid_release.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=OPENSSL_cpuid_setup)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
