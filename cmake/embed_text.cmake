# cmake -DIN=<file> -DOUT=<cpp> -DSYMBOL=<name> -P embed_text.cmake
file(READ ${IN} content)
string(FIND "${content}" ")vantorel_txt\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} contains the raw-string delimiter")
endif()
file(WRITE ${OUT} "// Generated from ${IN}. Do not edit.\n#include <string_view>\n\n"
    "extern std::string_view const ${SYMBOL};\n"
    "std::string_view const ${SYMBOL} = R\"vantorel_txt(${content})vantorel_txt\";\n")
