# Writes the table of the shipped web resources' MD5 digests as C++ (run with cmake -P).
#   -DOUTPUT=<file.cpp> -DFILES=<file|file|...>
string(REPLACE "|" ";" files "${FILES}")
set(rows "")
foreach(file IN LISTS files)
  if(file STREQUAL "")
    continue()
  endif()
  get_filename_component(name "${file}" NAME)
  file(MD5 "${file}" digest)
  string(APPEND rows "      {\"${name}\", \"${digest}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the shipped web resources (app/resources/integrity_table.cmake).
#include \"app/controls/integrity_checker.h\"

namespace kestrun {

const std::vector<ResourceDigest>& KTIntegrityChecker::shippedDigests() {
  static const std::vector<ResourceDigest> digests = {
${rows}  };
  return digests;
}

}  // namespace kestrun
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
