# The Windows packages, made by the `windows-packages` target (scripts/windows
# builds it after the programs):
#   tarnlink-VERSION-win64.zip        the portable programs and their texts
#   tarnlink-VERSION-win64-setup.exe  the same, installed by NSIS (packaging/windows/tarnlink.nsi)
# Both take the programs stripped of their debug information and the texts
# with Windows line ends; the programs need no DLL beyond Windows' own.
find_program(TL_MAKENSIS makensis)
set(tl_stage ${CMAKE_BINARY_DIR}/package-windows/tarnlink-${PROJECT_VERSION})
set(tl_zip ${CMAKE_BINARY_DIR}/tarnlink-${PROJECT_VERSION}-win64.zip)
set(tl_setup ${CMAKE_BINARY_DIR}/tarnlink-${PROJECT_VERSION}-win64-setup.exe)
set(tl_nsi ${PROJECT_SOURCE_DIR}/packaging/windows/tarnlink.nsi)

set(tl_texts "")
foreach(text README.md LICENSE THIRD-PARTY-NOTICES)
  get_filename_component(name ${text} NAME_WE)
  list(APPEND tl_texts COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/${text} -DTO=${tl_stage}/${name}.txt
       -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake)
endforeach()

add_custom_command(OUTPUT ${tl_zip} ${tl_setup}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tl_stage} ${tl_zip} ${tl_setup}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tl_stage}
  COMMAND ${CMAKE_STRIP} -o ${tl_stage}/tarnlink.exe $<TARGET_FILE:tarnlink>
  COMMAND ${CMAKE_STRIP} -o ${tl_stage}/tarnlink-cli.exe $<TARGET_FILE:tarnlink-cli>
  ${tl_texts}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package-windows
          ${CMAKE_COMMAND} -E tar cf ${tl_zip} --format=zip tarnlink-${PROJECT_VERSION}
  COMMAND ${TL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${tl_stage} -DOUTFILE=${tl_setup} ${tl_nsi}
  DEPENDS tarnlink tarnlink-cli ${tl_nsi} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
  COMMENT "Packing ${tl_zip} and ${tl_setup}"
  VERBATIM)
add_custom_target(windows-packages DEPENDS ${tl_zip} ${tl_setup})
set(TL_WINDOWS_SETUP ${tl_setup})
set(TL_WINDOWS_ZIP ${tl_zip})
