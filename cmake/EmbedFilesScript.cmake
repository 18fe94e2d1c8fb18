# Script mode: writes OUT, a C++ source that holds every file in FILES (relative
# to BASE) as a byte array, and an index from "web/<name>" to its bytes.
# Sorted, so the generated source is the same bytes whatever order the
# caller lists the files in.
list(SORT FILES)
set(body "// Generated from the page files; do not edit.\n#include \"web/embedded.h\"\n\nnamespace pelloquin::web {\nnamespace {\n")
set(index "")
set(n 0)
foreach(f ${FILES})
  file(READ ${BASE}/${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char file${n}[] = {${bytes}0};\n")
  string(APPEND index "      {\"web/${f}\", {reinterpret_cast<const char*>(file${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::map<std::string_view, std::string_view>& embeddedFiles() {\n  static const std::map<std::string_view, std::string_view> files{\n${index}  };\n  return files;\n}\n\n}  // namespace pelloquin::web\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
