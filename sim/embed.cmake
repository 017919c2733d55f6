# Writes a text file into a C++ source as a raw string constant: cmake -DINPUT= -DOUTPUT= -DNAME= -P
file(READ "${INPUT}" content)
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "constexpr char ${NAME}[] = R\"embedded_text(${content})embedded_text\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
