# Flags for every target of the project, products and tools alike.
#
# Paths: no object keeps the folder it was built in, so two clones in different folders build the
# same bytes (file names in debug information and __FILE__ are relative to the source tree).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
string(FIND "${CMAKE_BINARY_DIR}/" "${PROJECT_SOURCE_DIR}/" inside)
if(NOT inside EQUAL 0)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()

# Hardening: symbols bound at load time with the relocations read-only afterwards, and the C
# library's checked string and buffer functions where the compiler can see the sizes. Fortified
# calls need an optimised build and sit badly under the sanitizers' own interceptors, so the
# sanitized and unoptimised builds go without.
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT DRV0960_SANITIZED)
  add_compile_definitions($<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:_FORTIFY_SOURCE=2>)
endif()
