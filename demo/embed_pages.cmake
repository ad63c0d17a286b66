# Turns the files under pages/ into a C++ table so the server needs no files at
# run time. Invoked with -DSOURCE_DIR=... -DOUTPUT=... -DPAGES=a|b|c
string(REPLACE "|" ";" page_list "${PAGES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(page IN LISTS page_list)
    file(READ "${SOURCE_DIR}/${page}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # A trailing NUL keeps empty files legal and text pages usable as C strings.
    string(APPEND arrays "alignas(8) const unsigned char page_${index}[] = {${bytes}0x00};\n")
    string(APPEND entries "    {\"${page}\", page_${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from demo/pages by embed_pages.cmake; do not edit.
#include \"pages.h\"

namespace veilpane::demo {
namespace {
${arrays}} // namespace

const EmbeddedPage kEmbeddedPages[] = {
${entries}};
const size_t kEmbeddedPageCount = ${index};

} // namespace veilpane::demo
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
