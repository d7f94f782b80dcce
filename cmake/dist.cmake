# The DOS user's package, OUT/wd1024-VERSION-dos.zip: WD1024.EXE, README.TXT, DOSBOX.CFG (the
# configuration of examples/dosbox/dosbox.conf, when the tree has it) and CHECKSUM.TXT, with
# 8.3 names and the text files' lines ending in CR LF. Run at each `make dist`, so that it
# takes the files as they are then:
#   cmake -DIMAGE=WD1024.EXE -DSOURCE=ROOT -DOUT=FOLDER -DVERSION=V -P cmake/dist.cmake
cmake_minimum_required(VERSION 3.25)
foreach(arg IMAGE SOURCE OUT VERSION)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "dist.cmake: -D${arg}= is missing")
  endif()
endforeach()

set(name wd1024-${VERSION}-dos)
set(stage ${OUT}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

# A text for DOS: CR LF line ends.
function(write_dos_text path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

file(COPY_FILE ${IMAGE} ${stage}/WD1024.EXE)
set(files WD1024.EXE README.TXT)

# README.TXT: the lines marked @IF_DOSBOX@ tell of DOSBOX.CFG, and only when it is packed.
file(READ ${SOURCE}/image/dist/README.TXT readme)
string(REPLACE "@VERSION@" "${VERSION}" readme "${readme}")
set(conf ${SOURCE}/examples/dosbox/dosbox.conf)
if(EXISTS ${conf})
  file(READ ${conf} text)
  write_dos_text(${stage}/DOSBOX.CFG "${text}")
  list(APPEND files DOSBOX.CFG)
  string(REPLACE "@IF_DOSBOX@" "" readme "${readme}")
else()
  string(REGEX REPLACE "@IF_DOSBOX@[^\n]*\n" "" readme "${readme}")
endif()
write_dos_text(${stage}/README.TXT "${readme}")

set(sums "")
foreach(f ${files})
  file(SHA256 ${stage}/${f} sum)
  string(APPEND sums "${sum}  ${f}\n")
endforeach()
write_dos_text(${stage}/CHECKSUM.TXT "${sums}")
list(APPEND files CHECKSUM.TXT)

# Written beside and renamed into place: a failed run leaves the last package as it was.
set(zip ${OUT}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip}.part --format=zip -- ${files}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${zip}.part)
  message(FATAL_ERROR "dist.cmake: cannot write ${zip}")
endif()
file(RENAME ${zip}.part ${zip})
message(STATUS "wrote ${zip}")
