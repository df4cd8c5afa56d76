# Man pages, and the Debian package that `make package` builds with CPack.
# Sanitizer and fuzz builds are never shipped.
if(VAZI_SANITIZE OR VAZI_FUZZ)
  return()
endif()
include(GNUInstallDirs)

# Man pages: hand-written troff, gzipped as Debian wants them.
set(vazi_man_dir ${PROJECT_BINARY_DIR}/packaging/man1)
set(vazi_man_pages)
foreach(program vazizidiru vazizidiru-cli)
  if(NOT TARGET ${program})
    continue()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${program}.1.in
    ${PROJECT_BINARY_DIR}/packaging/${program}.1 @ONLY)
  # -n keeps name and time out of the archive, so equal pages give equal bytes.
  add_custom_command(
    OUTPUT ${vazi_man_dir}/${program}.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/${program}.1 ${vazi_man_dir}/${program}.1
    COMMAND gzip -9nf ${vazi_man_dir}/${program}.1
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${program}.1
    VERBATIM)
  list(APPEND vazi_man_pages ${vazi_man_dir}/${program}.1.gz)
endforeach()
if(NOT vazi_man_pages)
  return()
endif()
add_custom_target(vazi_man_pages ALL DEPENDS ${vazi_man_pages})
install(FILES ${vazi_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vazizidiru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tarvelix)
set(CPACK_PACKAGE_CONTACT "Tarvelix <vazizidiru@tarvelix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for ANSI/NIST-ITL biometric transaction files")
set(CPACK_PACKAGE_DESCRIPTION
  "Opens the transactions that fingerprint, face, palm and iris systems exchange\n\
(*.nist, *.an2, *.eft and the XML encoding), shows every record with its\n\
fields and decoded image (WSQ, Group 4, JPEG 2000, JPEG, PNG, raw), and\n\
shows fingerprints as two hands. Includes vazizidiru-cli, which lists,\n\
decodes and exports a transaction without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvelix.example/vazizidiru)
# The runtime dependencies come from dpkg-shlibdeps, never from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only the binary package; no source tarball of the work tree.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Packs into a temporary folder and checks what the package holds.
if(VAZI_TESTS AND TARGET vazizidiru AND TARGET vazizidiru-cli)
  add_test(NAME package_deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-package.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${VAZI_CORPUS_DIR})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300)
endif()
