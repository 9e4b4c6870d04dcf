# Writes the files of IN ('|'-separated), each ended by a line break, as one
# zero-terminated byte array returned by sovir::resources::NAME().
string(REPLACE "|" ";" files "${IN}")
set(bytes "")
foreach(f ${files})
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," b "${hex}")
  string(APPEND bytes "${b}0x0a,\n")
endforeach()
file(WRITE "${OUT}"
  "namespace sovir::resources {\n"
  "static const unsigned char kData[] = {${bytes}0x00};\n"
  "const char* ${NAME}() { return reinterpret_cast<const char*>(kData); }\n"
  "}\n")
