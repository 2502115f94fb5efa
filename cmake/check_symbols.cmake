# The dependency rule between the library's folders, checked once more on the compiled objects:
#   cmake -DNM=nm -DFOLDERS="link=protocol,model|model=platform|..."
#         -DOBJECTS_<folder>="a.o,b.o" ... -DSTAMP=... -P this
# A symbol that a folder's objects need and that another folder defines must come from a folder
# that it may use. The one way back up is the session class's own interface, declared in orlk.h:
# ORLK's members (defined across the folders), the exported ORLK... functions, Cell, and the
# module globals.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" entries "${FOLDERS}")
set(folders "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "=.*" "" folder "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" uses "${entry}")
  string(REPLACE "," ";" uses_${folder} "${uses}")
  list(APPEND folders ${folder})
endforeach()

# Reads one folder's symbols: the strong definitions into def_<symbol> = folder, and the
# symbols that it needs into needs_<folder>.
foreach(folder IN LISTS folders)
  string(REPLACE "," ";" objects "${OBJECTS_${folder}}")
  execute_process(COMMAND ${NM} -C -g ${objects} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on the objects of ${folder}/")
  endif()
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(needs_${folder} "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* ([TDBR]) (.*)$")
      set("def_${CMAKE_MATCH_2}" ${folder})
      set("own_${folder}_${CMAKE_MATCH_2}" 1)
    elseif(line MATCHES "^ +U (.*)$")
      list(APPEND needs_${folder} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

set(faults "")
foreach(folder IN LISTS folders)
  set(allowed ${folder} ${uses_${folder}})
  foreach(symbol IN LISTS needs_${folder})
    if(DEFINED "own_${folder}_${symbol}" OR NOT DEFINED "def_${symbol}")
      continue()
    endif()
    set(key "def_${symbol}")
    set(owner "${${key}}")
    if(owner IN_LIST allowed)
      continue()
    endif()
    set(session_globals "theSession|responseHandler|cellBuffer|currentModel|nextTextureNumber")
    if(symbol MATCHES "^ORLK|^Cell\\(|^(${session_globals})$")
      continue()
    endif()
    list(APPEND faults "${folder}/ may not use ${owner}/: ${symbol}")
  endforeach()
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The library's objects break the dependency rule:\n  ${text}\n"
                      "(the rule is declared with orinlink_folder() in CMakeLists.txt)")
endif()
file(TOUCH ${STAMP})
