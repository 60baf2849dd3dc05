# `make package`: a Debian package of the programs, made by CPack. Included
# from the top-level CMakeLists.txt after every install() rule is known.
set(YRT_PACKAGE_NAME yrt-browser)
set(YRT_PACKAGE_MAINTAINER "YRT Browser developers <yrt-browser@example.org>")
set(YRT_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${YRT_PACKAGE_NAME})

# Debian wants every package to carry its copyright and changelog in its
# documentation folder; the changelog compressed without a time stamp, so
# that the package is the same from one build to the next.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP_EXECUTABLE} -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(yrt_package_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${YRT_PACKAGE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${YRT_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "YRT Browser developers")
set(CPACK_PACKAGE_CONTACT ${YRT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${YRT_PACKAGE_MAINTAINER})
# A desktop program first, with a command-line tool beside it: neither is
# for developers' use, and "utils" is where Debian puts such viewers.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The viewer runs natively on a Wayland desktop through Qt's Wayland
# platform, which is a package of its own; X11's comes with Qt.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The viewer lays long lines out through Qt's own text engine, whose inside
# holds only for the Qt it was built against: Debian names that Qt's ABI.
# yrtmount mounts through fusermount3, which fuse3 brings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fuse3")
if(YRT_BUILD_GUI)
  find_package(Qt6 QUIET COMPONENTS Core)
  if(Qt6Core_VERSION)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, qt6-base-abi (= ${Qt6Core_VERSION})")
  endif()
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for YRT project files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"YRT Browser is a read-only desktop viewer for YRT project files: XML
documents that carry a set of text files, each as a file name and its
content in Base64, in a list of global files and a list of project files.
It shows both lists as a tree and the decoded text of the entry picked,
read in a Windows ANSI code page.
.
The package also holds yrtcat, which lists the files in a project file and
writes out their content or their text on the command line, and yrtmount,
which mounts a project file read-only with FUSE, every entry as a file.")
include(CPack)
