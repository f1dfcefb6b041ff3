# Appends a model trailer to a model file: a run of 32 asterisks, the trailer text, another run
# and CR LF.   cmake -DMODEL=<file> -DTRAILER=<text file> -P append_trailer.cmake
file(READ "${TRAILER}" text)
string(REPEAT "*" 32 stars)
file(APPEND "${MODEL}" "${stars}${text}${stars}\r\n")
