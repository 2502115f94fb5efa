# Writes OUTPUT, a C++ file that holds the page's files as byte arrays (see page_assets.h).
# cmake -DOUTPUT=... -DPAGE_DIR=... -P embed_page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/page_files.cmake)
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS ORINSHEET_PAGE_FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 url)
  list(GET parts 1 name)
  list(GET parts 2 type)
  file(READ "${PAGE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${url}\", \"${type}\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from sheet/page by embed_page.cmake; edit those files instead.\n"
  "#include \"sheet/page_assets.h\"\n\nnamespace orinsheet {\nnamespace {\n${arrays}}  // namespace\n\n"
  "const PageAsset kPageAssets[] = {\n${table}};\n"
  "const std::size_t kPageAssetCount = sizeof kPageAssets / sizeof kPageAssets[0];\n\n"
  "}  // namespace orinsheet\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
