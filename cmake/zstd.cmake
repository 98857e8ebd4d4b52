# zstd, which compresses the recording and decodes it where a trace is read, as one target,
# twinholster_zstd, for both platforms: natively Debian's libzstd-dev; for Windows, which Debian
# packages no zstd for, a static library compiled here from Debian's own source package, which
# tools/setup fetches into build/sources/zstd. Only what the writer and the reader need: the
# common code, the compressor and the decompressor, single-threaded, no legacy formats.
if(NOT WIN32)
  find_package(zstd 1.5 CONFIG REQUIRED)
  add_library(twinholster_zstd INTERFACE)
  target_link_libraries(twinholster_zstd INTERFACE zstd::libzstd_shared)
  return()
endif()

set(TWINHOLSTER_ZSTD_SOURCE ${PROJECT_SOURCE_DIR}/build/sources/zstd CACHE PATH
    "Debian's libzstd source package, unpacked (tools/setup fetches it)")
set(zstd_lib ${TWINHOLSTER_ZSTD_SOURCE}/lib)
if(NOT EXISTS ${zstd_lib}/zstd.h OR NOT EXISTS ${TWINHOLSTER_ZSTD_SOURCE}/debian/changelog)
  message(FATAL_ERROR "${TWINHOLSTER_ZSTD_SOURCE}: no zstd source there. twinholster-trace.asi "
          "compresses its recording with zstd, which the Windows build compiles from Debian's "
          "source package libzstd; tools/setup fetches it there (apt-get source libzstd, from "
          "this machine's Debian archive), and could not: it needs the network once (see what "
          "tools/setup said)")
endif()
# "libzstd (1.5.4+dfsg2-5) unstable; urgency=medium": the package and its version.
file(STRINGS ${TWINHOLSTER_ZSTD_SOURCE}/debian/changelog zstd_release LIMIT_COUNT 1)
string(REGEX REPLACE "^([^ ]+) \\(([^)]+)\\).*" "\\1 \\2" TWINHOLSTER_ZSTD_PACKAGE
       "${zstd_release}")
message(STATUS "zstd: Debian's ${TWINHOLSTER_ZSTD_PACKAGE}, from ${TWINHOLSTER_ZSTD_SOURCE}")
# The licence its notice comes from, for the recording's zip.
set(TWINHOLSTER_ZSTD_LICENSE ${TWINHOLSTER_ZSTD_SOURCE}/LICENSE)

enable_language(C)
set(zstd_sources "")
foreach(file common/debug.c common/entropy_common.c common/error_private.c
             common/fse_decompress.c common/xxhash.c common/zstd_common.c
             compress/fse_compress.c compress/hist.c compress/huf_compress.c
             compress/zstd_compress.c compress/zstd_compress_literals.c
             compress/zstd_compress_sequences.c compress/zstd_compress_superblock.c
             compress/zstd_double_fast.c compress/zstd_fast.c compress/zstd_lazy.c
             compress/zstd_ldm.c compress/zstd_opt.c decompress/huf_decompress.c
             decompress/zstd_ddict.c decompress/zstd_decompress.c
             decompress/zstd_decompress_block.c)
  list(APPEND zstd_sources ${zstd_lib}/${file})
endforeach()
add_library(twinholster_zstd STATIC ${zstd_sources})
target_include_directories(twinholster_zstd SYSTEM PUBLIC ${zstd_lib})
# Built as zstd's own build builds it, but single-threaded (no ZSTD_MULTITHREAD) and without
# the assembly decoder, which is for ELF and Mach-O only; C, so the project's C++ warnings do
# not apply.
target_compile_definitions(twinholster_zstd PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0
                                                    XXH_NAMESPACE=ZSTD_)
