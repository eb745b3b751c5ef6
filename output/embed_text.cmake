# Writes OUTPUT, a C++ file that defines the char array NAME holding the text
# of each INPUT (zero-terminated), so that the page's script and style stay
# files of their own in the source tree.
# Run as: cmake -DOUTPUT=... -DINPUTS="a.js;NAME_A;b.css;NAME_B" -P embed_text.cmake
set(text "// Made from the files named below at build time: edit those.\n")
list(LENGTH INPUTS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET INPUTS ${i} input)
  list(GET INPUTS ${j} name)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  get_filename_component(base "${input}" NAME)
  string(APPEND text "// ${base}\nextern const unsigned char ${name}[];\nconst unsigned char ${name}[] = {\n${hex}0x00 };\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
