# tl_windows_resources(TARGET DESCRIPTION): gives a Windows program the husky icon
# (Explorer, the Start menu, the taskbar before the window sets its own) and
# its version. The icon's images are the PNGs of assets/icons, stored as they
# are: the .rc names each as an icon image and writes the group that lists
# them, so no .ico file is made and no tool beyond windres is needed.
set(TL_ICON_SIZES 16 24 32 48 64 128 256)

function(tl_windows_resources target description)
  set(images "")
  set(group "")
  set(id 1)
  foreach(size ${TL_ICON_SIZES})
    set(png ${PROJECT_SOURCE_DIR}/assets/icons/husky-dog-${size}.png)
    file(SIZE ${png} bytes)
    math(EXPR id "${id} + 1")
    # RT_ICON (3): one image, PNG-compressed as Windows Vista and later read it.
    string(APPEND images "${id} 3 \"${png}\"\n")
    # Its GRPICONDIRENTRY: width and height bytes (0 stands for 256), no
    # palette, one plane, 32 bits, the image's size and its id.
    if(size EQUAL 256)
      set(wh 0)
    else()
      math(EXPR wh "${size} | (${size} << 8)")
    endif()
    string(APPEND group "  ${wh}, 0, 1, 32, ${bytes}L, ${id},\n")
  endforeach()
  list(LENGTH TL_ICON_SIZES count)
  set(TL_ICON_IMAGES "${images}")
  set(TL_ICON_COUNT ${count})
  set(TL_ICON_ENTRIES "${group}")
  string(REPLACE "." "," TL_VERSION_COMMAS "${PROJECT_VERSION}.0")
  set(TL_RC_DESCRIPTION "${description}")
  set(TL_RC_FILE "${target}.exe")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
