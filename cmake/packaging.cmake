# Packages made by CPack from the install components (cpack --config CPackConfig.cmake in the
# build tree):
#   Linux:   a .tar.gz of the whole install, and two .deb files, orinlink (runtime: the shared
#            library and the programs) and orinlink-dev (headers, CMake and pkg-config files)
#   Windows: a .zip of the whole install (DLL, import library, headers, CMake package, orincc.exe)
set(CPACK_PACKAGE_NAME orinlink)
set(CPACK_PACKAGE_VENDOR "orinlink")
set(CPACK_PACKAGE_CONTACT "orinlink developers <orinlink@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Values exchanged with a spreadsheet over UDP, and XV3 models read into half-edge meshes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  # The archive holds the whole install; the .deb files one component each.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME orinlink)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME orinlink-dev)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # The system libraries that the programs and the library link, found by dpkg-shlibdeps;
  # liborinlink itself is in the same package.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "python3-uno, libreoffice-calc-nogui")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "orinlink (= ${PROJECT_VERSION})")
endif()
include(CPack)
