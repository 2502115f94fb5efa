# The dependency rule between the library's folders, run on every build by the top-level
# CMakeLists.txt:
#   cmake -DSOURCE_DIR=... -DFOLDERS="link=protocol,model|model=platform|..." -DSTAMP=... -P this
# Each #include "..." of a folder's sources names a path from the source root: the folder's own,
# one of the folders it may use, or a public header ("orinlink/..."). Anything else fails.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" entries "${FOLDERS}")
set(known "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "=.*" "" folder "${entry}")
  list(APPEND known ${folder})
endforeach()

set(faults "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "=.*" "" folder "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" uses "${entry}")
  string(REPLACE "," ";" uses "${uses}")
  set(allowed ${folder} ${uses} orinlink)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        list(APPEND faults "${file}: \"${header}\" is not a path from the source root")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" top "${header}")
      if(NOT top IN_LIST allowed)
        if(top IN_LIST known)
          list(APPEND faults "${file}: ${folder}/ may not use ${top}/ (\"${header}\")")
        else()
          list(APPEND faults "${file}: \"${header}\" is outside the library")
        endif()
      elseif(NOT EXISTS ${SOURCE_DIR}/${header} AND NOT EXISTS ${SOURCE_DIR}/include/${header})
        list(APPEND faults "${file}: \"${header}\" does not exist")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The library's folders break the dependency rule:\n  ${text}\n"
                      "(the rule is declared with orinlink_folder() in CMakeLists.txt)")
endif()
file(TOUCH ${STAMP})
