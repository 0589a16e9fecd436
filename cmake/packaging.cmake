# `make package`: one Debian package with the window, the CLI, the desktop entry, the icon and
# the metadata software centres read. Libraries are declared from what the binaries link
# (dpkg-shlibdeps); the fonts and recognition data are read at run time, so they are named here.
include(GNUInstallDirs)
install(TARGETS kestrova-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kestrova_ocr)
  # Found by the programs relative to their own folder (recogniser_module.hpp).
  install(TARGETS kestrova_ocr LIBRARY DESTINATION lib/kestrova)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Kestrova maintainers <maintainers@kestrova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Converts documents on this machine, never uploading them: PDF to Word,
Excel, PowerPoint and DXF, scanned-style and searchable PDF, DXF to PDF,
CAJ to PDF, PDF split and merge. Includes the desktop window (kestrova)
and the command line (kestrova-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The binaries carry debug info in RelWithDebInfo; the package does not need it.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(kestrova_runtime_data fonts-dejavu-core fonts-wqy-zenhei)
if(KESTROVA_WITH_OCR)
  list(APPEND kestrova_runtime_data tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-osd)
endif()
list(JOIN kestrova_runtime_data ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Office documents to PDF are laid out by LibreOffice when it is there; the rest works without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libreoffice)
include(CPack)
