# Writes the package's compressed changelog from CHANGELOG.md, in Debian's changelog format and
# without a time stamp in the compressed file (packaging/debian-changelog.awk does the format):
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog.gz -DPACKAGE=<name> \
#     "-DMAINTAINER=Name <address>" -P cmake/debian-changelog.cmake
execute_process(
  COMMAND awk -v "package=${PACKAGE}" -v "maintainer=${MAINTAINER}"
    -f "${CMAKE_CURRENT_LIST_DIR}/../packaging/debian-changelog.awk" "${CHANGELOG}"
  OUTPUT_FILE "${OUTPUT}.text" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "awk could not turn ${CHANGELOG} into a Debian changelog: ${status}")
endif()
execute_process(COMMAND gzip -9 -n -c "${OUTPUT}.text" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUTPUT}.text: ${status}")
endif()
