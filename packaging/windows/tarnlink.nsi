; tarnlink's installer for 64-bit Windows, made by makensis (cmake/WindowsPackage.cmake):
;   makensis /DVERSION=x.y.z /DSTAGE=folder /DOUTFILE=setup.exe tarnlink.nsi
; STAGE holds what is installed: the two programs and the texts. Installs into
; Program Files\tarnlink for every user, with a Start-menu entry and an
; uninstaller in Add/Remove Programs that removes exactly what it installed.
; A 64-bit installer, like the programs: it runs where they run, and Wine
; without its 32-bit half runs it too.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnlink"

Name "tarnlink ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tarnlink"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "tarnlink"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "tarnlink ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 tarnlink developers, MIT License"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "tarnlink needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "tarnlink"
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnlink.exe"
  File "${STAGE}\tarnlink-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\tarnlink.lnk" "$INSTDIR\tarnlink.exe" "" "$INSTDIR\tarnlink.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tarnlink"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "tarnlink"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnlink.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a folder the user filled stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\tarnlink.lnk"
  Delete "$INSTDIR\tarnlink.exe"
  Delete "$INSTDIR\tarnlink-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
