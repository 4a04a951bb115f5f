# The Windows setup program (CPack's NSIS generator) and a portable zip of the same
# folder: the programs and driver libraries side by side, where the programs find them.
install(FILES copyright DESTINATION . RENAME copyright.txt)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME t728k-upl)
set(CPACK_PACKAGE_VENDOR "t728k-upl maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "load firmware into Zelkoran T728K modules over USB serial adapters")
set(CPACK_PACKAGE_FILE_NAME t728k-upl-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Program Files\t728k-upl, the 64-bit one.
set(CPACK_PACKAGE_INSTALL_DIRECTORY t728k-upl)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME t728k-upl)
set(CPACK_NSIS_DISPLAY_NAME "t728k-upl ${PROJECT_VERSION}")
# A page that offers to put the folder on PATH; the uninstaller takes it off again.
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit setup program, as the programs are: it also runs where 32-bit ones cannot (wine64 alone).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
include(CPack)
