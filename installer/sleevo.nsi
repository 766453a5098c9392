; The setup program of Sleevo: puts gen_sleevo.dll and its files into the player's folder and
; writes an uninstaller. script/package compiles it with makensis and defines
;   VERSION   the CMake project version (1.2.3)
;   STAGE     the folder holding the files to install, laid out as in the player's folder
;   OUTFILE   the setup program to write
; The user's cover.ini and blacklist.txt (plugins\sleevo\) are never written nor removed here.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel highest
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE (script/package does)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sleevo"
!define PLUGIN_DIR "plugins\sleevo"
!define UNINSTALLER "${PLUGIN_DIR}\uninstall-sleevo.exe"

Name "Sleevo ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Sleevo ${VERSION}"
; No InstallDir: .onInit finds the player's folder, and an empty $INSTDIR there means no /D=.
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "Sleevo"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "Sleevo cover plug-in setup"
VIAddVersionKey LegalCopyright "Copyright (C) 2026 The Sleevo developers"
VIAddVersionKey CompanyName "The Sleevo developers"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs Sleevo ${VERSION}, the album cover plug-in, into the player's plugins folder.$\r$\n$\r$\nClose the player before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\${PLUGIN_DIR}\LICENSE.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the player's folder (the one that holds winamp.exe). Sleevo goes into its plugins folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Player folder"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckPlayerFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Sleevo is installed. Start the player and turn the cover window on in the plug-in's settings (Preferences, Plug-ins, General Purpose)."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Sleevo is removed"
!define MUI_FINISHPAGE_TEXT "Sleevo's plug-in and picture are removed. Your settings (plugins\sleevo\cover.ini) and blacklist (plugins\sleevo\blacklist.txt) are kept in the player's folder, for a later install."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; Where the player is: the default value of its own key (per user, then per machine), else the
; folder of the uninstaller its own setup registered (per machine, then per user), else the usual
; folder. On 64-bit Windows this 32-bit installer reads the 32-bit view, where the player's keys are.
!macro FolderFromUninstaller ROOT
  ${If} $0 == ""
    ReadRegStr $0 ${ROOT} "Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp" "UninstallString"
    ${If} $0 != ""
      StrCpy $1 $0 1
      ${If} $1 == '"'
        StrCpy $0 $0 "" 1
        StrCpy $0 $0 -1
      ${EndIf}
      ${GetParent} $0 $0
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  ; /D= on the command line wins.
  ${If} $INSTDIR != ""
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "Software\Winamp" ""
  ${If} $0 == ""
    ReadRegStr $0 HKLM "Software\Winamp" ""
  ${EndIf}
  !insertmacro FolderFromUninstaller HKLM
  !insertmacro FolderFromUninstaller HKCU
  ${If} $0 == ""
    StrCpy $0 "$PROGRAMFILES\Winamp"
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

Function CheckPlayerFolder
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$INSTDIR holds no winamp.exe, so it does not look like the player's folder.$\r$\n$\r$\nInstall there anyway?" /SD IDYES IDYES +2
    Abort
  ${EndIf}
FunctionEnd

; A DLL the running player has loaded cannot be opened for writing. Asked before anything is
; written, so that a refusal leaves the old plug-in whole, not half replaced.
!macro WaitForUnlocked FILE
  ${If} ${FileExists} "${FILE}"
    ${Do}
      ClearErrors
      FileOpen $0 "${FILE}" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${FILE} is in use. Close the player, then click Retry." /SD IDCANCEL IDRETRY +3
      DetailPrint "${FILE} is in use: nothing was changed"
      SetErrorLevel 3
      Quit
    ${Loop}
  ${EndIf}
!macroend

!macro WriteUninstallEntry ROOT
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "Sleevo ${VERSION} (album cover plug-in)"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "The Sleevo developers"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\winamp.exe"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "EstimatedSize" $2
!macroend

Section "Sleevo"
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    DetailPrint "Warning: $INSTDIR holds no winamp.exe"
  ${EndIf}
  !insertmacro WaitForUnlocked "$INSTDIR\plugins\gen_sleevo.dll"
  !insertmacro WaitForUnlocked "$INSTDIR\${UNINSTALLER}"

  SetOverwrite on
  SetOutPath "$INSTDIR\plugins"
  File "${STAGE}\plugins\gen_sleevo.dll"
  SetOutPath "$INSTDIR\${PLUGIN_DIR}"
  File "${STAGE}\${PLUGIN_DIR}\audioCover.jpg"
  File "${STAGE}\${PLUGIN_DIR}\LICENSE.txt"
  File "${STAGE}\${PLUGIN_DIR}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ${GetSize} "$INSTDIR\${PLUGIN_DIR}" "/S=0K /G=0" $2 $3 $4
  ${GetSize} "$INSTDIR\plugins" "/M=gen_sleevo.dll /S=0K /G=0" $3 $4 $5
  IntOp $2 $2 + $3
  ; Add/Remove Programs: per machine when we may write there, else per user.
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ${If} ${Errors}
    !insertmacro WriteUninstallEntry HKCU
  ${Else}
    !insertmacro WriteUninstallEntry HKLM
  ${EndIf}
SectionEnd

; The uninstaller lives in plugins\sleevo\, so the player's folder is two levels up.
Var PlayerDir

Function un.onInit
  ${GetParent} $INSTDIR $PlayerDir
  ${GetParent} $PlayerDir $PlayerDir
FunctionEnd

Section "Uninstall"
  ${If} ${FileExists} "$PlayerDir\plugins\gen_sleevo.dll"
    ${Do}
      ClearErrors
      FileOpen $0 "$PlayerDir\plugins\gen_sleevo.dll" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$PlayerDir\plugins\gen_sleevo.dll is in use. Close the player, then click Retry." /SD IDCANCEL IDRETRY +3
      SetErrorLevel 3
      Quit
    ${Loop}
  ${EndIf}
  Delete "$PlayerDir\plugins\gen_sleevo.dll"
  Delete "$INSTDIR\audioCover.jpg"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall-sleevo.exe"
  ; Empty only when the user kept no settings here; cover.ini and blacklist.txt stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
