# The Windows setup program (CPack's NSIS generator) and a portable zip of the same
# folder: the programs and driver libraries side by side, where the programs find them.
install(FILES copyright DESTINATION . RENAME copyright.txt)

# To try the window with nothing plugged in: a sample image of 16 pages and a short
# last part (about 10 s at 19200 baud), in a folder of its own, flashed on the
# simulated adapter. Printable text, so that whoever opens it sees what it is.
set(sample_text "T728K sample image for the simulated adapter: not firmware for a real module.\n")
string(LENGTH "${sample_text}" sample_line)
math(EXPR sample_lines "(16 * 256 + 100) / ${sample_line}")
string(REPEAT "${sample_text}" ${sample_lines} sample_image)
file(WRITE ${CMAKE_BINARY_DIR}/sample/T728K_01.ccy "${sample_image}")
install(FILES ${CMAKE_BINARY_DIR}/sample/T728K_01.ccy DESTINATION sample)
install(PROGRAMS try-without-hardware.cmd DESTINATION .)

set(CPACK_GENERATOR NSIS ZIP)
# The values reach the NSIS script as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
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
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!define MUI_FINISHPAGE_TEXT \"Put the firmware image T728K_01.ccy into your Documents\\T728K folder, then start T728K Uploader from the Start menu. T728K Uploader (no hardware) tries it on a simulated adapter.\"")
# Shortcuts: the window in the installing user's Documents\T728K, where the image goes,
# and on the simulated adapter in the sample's folder. A shortcut starts in the folder
# of the SetOutPath before it. SHGetFolderPath (5: Documents) gives that user's folder
# whether the setup installs for everyone or not; $DOCUMENTS would follow the scope.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  System::Call 'shell32::SHGetFolderPathW(p 0, i 5, p 0, i 0, w .r0)'
  SetOutPath "$0\T728K"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\T728K Uploader.lnk" "$INSTDIR\t728k-upl.exe"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\T728K Station.lnk" "$INSTDIR\t728k-station.exe"
  SetOutPath "$INSTDIR\sample"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\T728K Uploader (no hardware).lnk" "$INSTDIR\t728k-upl.exe" "--driver sim"
  SetOutPath "$INSTDIR"
]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\T728K Uploader.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\T728K Uploader (no hardware).lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\T728K Station.lnk"
]=])
# The user's images stay; their folder goes only when it is empty.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  System::Call 'shell32::SHGetFolderPathW(p 0, i 5, p 0, i 0, w .r0)'
  RMDir "$0\T728K"
]=])
include(CPack)
